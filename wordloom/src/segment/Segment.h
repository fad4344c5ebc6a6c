// CSegment: one sentence into up to ten candidate word lists.
//
// SegmentSentence builds the atoms and word graph, weights each pair of
// adjacent words with a smoothed bigram cost (PairCost), finds every
// cheapest path and writes each as a word list with numerals and time words
// merged. The name recognisers then add words to PathWordGraph(), and
// ResegmentWithNewWords searches again over that graph. A graph whose words
// form one path from the first to the last (so no bigram count could change
// the outcome) is written out without the costs and the search.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/Dictionary.h"
#include "graph/DynamicArray.h"
#include "segment/NShortPath.h"
#include "graph/SegGraph.h"
#include "base/WordItem.h"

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
    CSegGraph& Graph() { return m_graph; }
    const CSegGraph& Graph() const { return m_graph; }

    // -ln of the smoothed probability of a word pair, from the frequency `fa`
    // of the first word and the frequency `fab` of the pair.
    static double PairCost(double fa, uint32_t fab, double bigramLambda);

    // Turns `source` (a word graph, row-first) into `target` (column-first):
    // vertex k is the k-th word of `source`; an edge a -> b for every word b
    // starting where a ends, weighted by PairCost (plus a's value when a
    // stands for a class word). Rebuilds the word-index map.
    void BuildBigramGraph(const CDynamicArray& source, CDynamicArray* target,
                          const CDictionary& coreDictionary, const CDictionary& bigramDictionary,
                          double bigramLambda);

    // Rewrites a path of bigram-graph vertices (ended by -1) into the atom
    // positions where its words begin, plus the end of the last word, ended
    // by -1. Uses the word-index map of the last BuildBigramGraph.
    void ToAtomPath(std::vector<int>* path) const;

    // Writes candidate `index` from atom path paths[index], merging numerals
    // and time expressions, and records each item in PathWordGraph().
    void EmitWords(const std::vector<std::vector<int>>& paths, int index);

    // Whether a numeral `t` followed by 年 reads as a year.
    static bool IsYearText(const char* t);

    const std::vector<int32_t>& WordIndexMap() const { return m_wordIndexMap; }

private:
    // BuildBigramGraph without the target: the pairs (edges of the bigram
    // graph, in its order) go to m_pathGraph only.
    void PreparePairs(const CDynamicArray& source, const CDictionary& coreDictionary,
                      const CDictionary& bigramDictionary, double bigramLambda);
    // bigramDictionary.PrepareJoined(text, '@', prepared), remembered for
    // short texts (most words recur from sentence to sentence).
    void PrepareWord(const CDictionary& bigramDictionary, std::string_view text,
                     CDictionary::JoinedWord* prepared);
    // The word-cache cell of `text` (at most 16 bytes), and its key.
    static uint32_t WordCellOf(std::string_view text, uint64_t key[2]);
    // PrepareWord for such a text through its cell.
    void PrepareWordAt(const CDictionary& bigramDictionary, std::string_view text,
                       const uint64_t key[2], uint32_t index, CDictionary::JoinedWord* prepared);
    // Searches m_pathGraph and writes the candidates.
    void RunPaths(bool copyPathWords);
    // Writes candidates 0 .. m_nCandidateCount - 1 from the bigram-graph
    // vertex paths in m_paths (each ended by -1), through the word-index
    // map. With copyPathWords the word graph takes PathWordGraph()'s words
    // first; PathWordGraph() then holds the candidates' words.
    void EmitCandidates(bool copyPathWords);
    // ResegmentWithNewWords when the first search's one candidate and the
    // words it recorded are unchanged and need not be written again: true
    // after leaving everything as writing them would; else false.
    bool KeepPlainCandidate(const CDictionary& coreDictionary, double bigramLambda);
    // When IsSingleChain(source, ...): writes the one candidate as RunPaths
    // would and returns true; else false.
    bool EmitSingleChain(const CDynamicArray& source, const CDictionary& coreDictionary,
                         double bigramLambda, bool copyPathWords);
    // Whether a search over the bigram graph of `source` can only give one
    // path, through every word of `source` in order (so pair costs need not
    // be known): true only when that is sure for any bigram counts.
    static bool IsSingleChain(const CDynamicArray& source, const CDictionary& coreDictionary,
                              double bigramLambda);
    // EmitWords for atom path `path`; `vertices`, when given, is the
    // bigram-graph path it came from (step j is then word vertices[j]).
    void EmitPath(const std::vector<int>& path, const std::vector<int>* vertices, int index);
    // The first steps of EmitPath. ProbeSteps fills m_stepProbes for the
    // steps of `path` (step j: atoms path[j] .. path[j + 1]) up to the first
    // invalid one, starting the loads of their numeral-cache cells; returns
    // the number of valid steps. StepWordData gives the value and handle of
    // step j's word in the word graph.
    size_t ProbeSteps(const std::vector<int>& path);
    void StepWordData(const std::vector<int>& path, const std::vector<int>* vertices, size_t j,
                      double* value, int* handle) const;
    // A text of up to 32 bytes, zero-padded.
    struct NumeralKey {
        uint64_t words[4];
    };
    // The numeral-cache cell of `key`, the key of a text of `length` bytes.
    static uint32_t NumeralCellOf(const NumeralKey& key, size_t length);
    // Whether `text` (the text of `key`, whose cell is `index`) reads as a
    // number (IsNumberText or IsChineseNumberText), remembered: most words
    // of a text recur.
    bool IsNumeralAt(uint32_t index, const NumeralKey& key, std::string_view text);
    // A step of the path EmitPath writes: its text as a key (when it fits)
    // and the key's cell.
    struct StepProbe {
        NumeralKey key;
        uint32_t length;
        uint32_t cell;  // kNoNumeralCell: the text does not fit a key
    };
    static constexpr uint32_t kNoNumeralCell = ~0u;

    std::unique_ptr<std::array<WordList, kMaxCandidates>> m_candidates;
    int m_nCandidateCount = 0;
    CDynamicArray m_pathWordGraph{true};
    CSegGraph m_graph;
    std::vector<int32_t> m_wordIndexMap;

    // Working storage of BuildBigramGraph, kept between sentences.
    PathGraph m_pathGraph;  // the bigram graph's vertices, edges and weights
    std::vector<CDictionary::JoinedWord> m_joinedWords;
    std::vector<double> m_firstFrequency;
    std::vector<CDictionary::JoinedPair> m_pairs;
    std::vector<int32_t> m_pairFrequency;
    std::vector<double> m_pairCost;
    std::vector<uint32_t> m_pairOrder;
    std::vector<uint32_t> m_sortedPairs;
    std::vector<uint32_t> m_rowStart;
    std::vector<uint32_t> m_pairStart;
    std::vector<uint32_t> m_firstSecond;
    std::vector<int32_t> m_prevIndex;
    std::vector<CDictionary::JoinedPair> m_lookupPairs;
    std::vector<uint32_t> m_lookupIndex;
    std::vector<int32_t> m_lookupFrequency;
    // Recent PairCost results, by (fa, fab) (fab 0 for a first word's unseen
    // pairs), for the lambda whose bits are m_nCostLambdaBits.
    struct CostCell {
        uint64_t faBits = 0;
        uint64_t fab = ~0ull;  // ~0: empty (a count is 32 bits)
        double cost = 0;
    };
    static constexpr size_t kCostCells = 16384;  // a power of two
    std::unique_ptr<std::array<CostCell, kCostCells>> m_costCache;
    std::vector<uint32_t> m_costIndex;  // by pair: the cell its cost is looked up in
    uint64_t m_nCostLambdaBits = 0;
    // Recent PrepareJoined results, by text (up to 16 bytes), valid for the
    // store m_pWordCacheDictionary with content m_nWordCacheDictionaryId.
    struct WordCell {
        uint64_t key[2] = {0, 0};  // the text zero-padded
        int32_t length = -1;       // -1: empty
        CDictionary::JoinedWord prepared;
    };
    static constexpr size_t kWordCells = 4096;  // a power of two
    std::unique_ptr<std::array<WordCell, kWordCells>> m_wordCache;
    // A word's cell and key, worked out ahead of the look-up.
    struct WordProbe {
        uint64_t key[2];
        uint32_t index;  // kNoWordCell: the text is too long for a cell
    };
    static constexpr uint32_t kNoWordCell = ~0u;
    std::vector<WordProbe> m_wordProbes;
    const CDictionary* m_pWordCacheDictionary = nullptr;
    uint64_t m_nWordCacheDictionaryId = 0;
    // What the last pass over the word graph prepared and counted, valid
    // while the graph's version and the bigram store are unchanged.
    bool m_bPrevValid = false;
    size_t m_nPrevWordCount = 0;
    uint64_t m_nPrevGraphVersion = 0;
    const CDictionary* m_pPrevDictionary = nullptr;
    uint64_t m_nPrevDictionaryId = 0;
    std::vector<CDictionary::JoinedWord> m_prevJoined;
    std::vector<uint32_t> m_prevPairStart;
    std::vector<uint32_t> m_prevFirstSecond;
    std::vector<int32_t> m_prevPairFrequency;

    // Working storage of RunPaths and EmitWords.
    std::unique_ptr<CNShortPath> m_pathFinder;  // searches m_pathGraph
    std::vector<std::vector<int>> m_paths;
    std::vector<int> m_vertexPath;
    std::string m_stepText;
    struct NumeralCell {
        NumeralKey key{};
        int32_t length = -1;  // -1: empty
        bool numeral = false;
    };
    static constexpr size_t kNumeralCells = 4096;  // a power of two
    std::unique_ptr<std::array<NumeralCell, kNumeralCells>> m_numeralCache;
    std::vector<StepProbe> m_stepProbes;
    // Whether the last EmitPath wrote every item from one step as a plain
    // word, and how many items it wrote.
    bool m_bLastEmitPlain = false;
    int m_nLastEmitItems = 0;
    // Set by a first search that wrote one such candidate: its items (with
    // the ending one), and the versions of PathWordGraph() and of the word
    // graph (rebuilt with the atoms) right after.
    bool m_bPlainCandidate = false;
    uint64_t m_nPlainCandidateVersion = 0;
    uint64_t m_nPlainGraphVersion = 0;
    std::vector<WordItem> m_plainCandidate;
};
