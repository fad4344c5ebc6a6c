// CSegment: one sentence into up to ten candidate word lists.
//
// SegmentSentence runs the steps of the algorithm: build the atoms and word
// graph (CSegGraph), build the bigram graph over its words (CBigramGraph),
// search its cheapest paths (CNShortPath), and write each path as a word
// list with numerals and time words merged. The name recognisers then add
// words to PathWordGraph(), and ResegmentWithNewWords searches again over
// that graph. A graph whose words form one path from the first to the last
// (so no bigram count could change the outcome) is written out without the
// costs and the search.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/WordItem.h"
#include "graph/DynamicArray.h"
#include "graph/SegGraph.h"
#include "segment/BigramGraph.h"
#include "segment/NShortPath.h"
#include "store/Dictionary.h"

class CSegment {
public:
    CSegment();
    ~CSegment();
    CSegment(const CSegment&) = delete;
    CSegment& operator=(const CSegment&) = delete;

    // Segments `sentence` (NUL-terminated GBK, normally between "始##始" and
    // "末##末") into candidates. Always true; CandidateCount() is 0 when no
    // path reaches the end.
    bool SegmentSentence(const char* sentence, const CDictionary& coreDictionary,
                         const CDictionary& bigramDictionary, double bigramLambda);

    // Searches again over PathWordGraph() (the words of the current candidates
    // plus the recognisers' words) and replaces the candidates. Always true.
    bool ResegmentWithNewWords(const CDictionary& bigramDictionary,
                               const CDictionary& coreDictionary, double bigramLambda);

    int CandidateCount() const { return m_nCandidateCount; }
    // Candidate i (0 <= i < kMaxCandidates), ended by an item with empty text
    // and handle -1.
    WordList& Candidate(int i) { return (*m_candidates)[i]; }
    const WordList& Candidate(int i) const { return (*m_candidates)[i]; }

    // Every word written to a candidate, by (first atom, end atom), with its
    // value, handle and graph text (the class word for numerals and time).
    CDynamicArray& PathWordGraph() { return m_pathWordGraph; }
    const CDynamicArray& PathWordGraph() const { return m_pathWordGraph; }
    const CSegGraph& Graph() const { return m_graph; }

    // The bigram graph of `source` (a word graph, row-first) as a
    // column-first graph: vertex k is the k-th word of `source`; an edge
    // a -> b for every word b starting where a ends, weighted as the search
    // weighs it (CBigramGraph), with a's handle.
    static void BuildBigramGraph(const CDynamicArray& source, CDynamicArray* target,
                                 const CDictionary& coreDictionary,
                                 const CDictionary& bigramDictionary, double bigramLambda);

    // Whether a numeral `t` followed by 年 reads as a year.
    static bool IsYearText(const char* t);

private:
    // The steps of a search over `source` (the word graph or PathWordGraph()):
    // the cheapest paths as bigram-graph vertex paths (each ended by -1)
    // into m_scratch.paths and their number into m_nCandidateCount.
    void SearchPaths(const CDynamicArray& source, const CDictionary& coreDictionary,
                     const CDictionary& bigramDictionary, double bigramLambda);
    // The one path through every word of `source`, in order.
    void TakeSingleChain(const CDynamicArray& source);
    // Whether a search over the bigram graph of `source` can only give one
    // path, through every word of `source` in order (so pair costs need not
    // be known): true only when that is sure for any bigram counts.
    static bool IsSingleChain(const CDynamicArray& source, const CDictionary& coreDictionary,
                              double bigramLambda);

    // Writes candidates 0 .. m_nCandidateCount - 1 from m_scratch.paths.
    // With fromPathWords the word graph first takes PathWordGraph()'s words
    // (the vertices of the search); PathWordGraph() then holds the words
    // written.
    void WriteCandidates(bool fromPathWords);
    // The atom positions where the words of vertex path `vertices` begin,
    // plus the end of the last word, ended by -1.
    void AtomPathOf(const std::vector<int>& vertices, std::vector<int>* atoms) const;

    // Writing one candidate from an atom path (step j: the word from atom
    // atoms[j] to atoms[j + 1]; `vertices`: the bigram-graph path it came
    // from). Each item is a plain word, or a numeral or time expression
    // merged from several steps.
    struct Step {
        int start;
        int end;
        double value;
        int handle;
    };
    void WritePath(const std::vector<int>& atoms, const std::vector<int>& vertices,
                   WordList& list);
    // The number of leading steps of `atoms` that are valid words.
    size_t ValidSteps(const std::vector<int>& atoms) const;
    // Step j with the value and handle of its word; its text in
    // m_scratch.stepText.
    Step ReadStep(const std::vector<int>& atoms, const std::vector<int>& vertices,
                  size_t j);
    // Writes the item(s) beginning at numeral step j into list[*n ..];
    // returns the step after them.
    size_t WriteNumeralAt(const std::vector<int>& atoms, size_t stepCount, size_t j,
                          const Step& step, WordList& list, int* n);
    // The text of step k, atom by atom.
    std::string StepTextOf(const std::vector<int>& atoms, size_t k) const;
    // Steps j .. last whose texts joined still read as a number (text: step
    // j's), and the text of the step after them when there is one.
    struct NumeralRun {
        std::string text;
        std::string next;
        bool hasNext;
        size_t last;
    };
    NumeralRun ExtendNumeral(const std::vector<int>& atoms, size_t stepCount, size_t j,
                             const std::string& text) const;
    // Writes a range dash opening *text (at atom `start`) as an item of its
    // own when it is one, taking it off *text; returns where the rest begins.
    int SplitRangeDash(WordList& list, int* n, int start, std::string* text);
    // The item a numeral run becomes: a numeral, or a time word when a time
    // unit, 年 or 点 makes it one; up to step endStep.
    struct NumeralItem {
        std::string text;
        int handle;
        double value;
        std::string graphText;
        size_t endStep;
    };
    NumeralItem NumeralItemOf(const std::vector<int>& atoms, size_t j, const Step& step,
                              const NumeralRun& run) const;
    // Writes list[(*n)++] and records its word (start, end) in PathWordGraph().
    void WriteItem(WordList& list, int* n, int start, int end, std::string_view text,
                   int handle, double value, std::string_view graphText);
    // Whether `text` reads as a number (IsNumberText or IsChineseNumberText).
    static bool IsNumeral(const std::string& text);

    std::unique_ptr<std::array<WordList, kMaxCandidates>> m_candidates;
    int m_nCandidateCount = 0;
    CDynamicArray m_pathWordGraph{true};
    CSegGraph m_graph;
    CBigramGraph m_bigramGraph;
    CNShortPath m_pathFinder{m_bigramGraph.Graph()};  // searches m_bigramGraph

    // Working storage of one search and its writing, kept between sentences
    // so that it is not allocated again for every sentence.
    struct Scratch {
        std::vector<std::vector<int>> paths;  // vertex paths, up to MaxPaths
        std::vector<int> atoms;               // the atom path being written
        std::string stepText;                 // the text of the step being written
    };
    Scratch m_scratch;
};
