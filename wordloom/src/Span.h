// CSpan: a hidden-Markov tagger over one word list.
//
// The tagger runs in one of two modes:
//  - role mode (kinds 1 person names, 2 place names, 3 transliterated
//    names): every word gets the roles it may play in a name (surname, given
//    name character, place head, ordinary word, ...) from a role dictionary,
//    the cheapest role sequence is chosen with role-transition statistics,
//    and names are read off that sequence into Found();
//  - part-of-speech mode (kind 0): every word gets its candidate tags from
//    the core dictionary and its own handle, and the chosen tag replaces the
//    word's handle.
//
// The list is tagged in chunks: a chunk ends at the first word with exactly
// one candidate, which is also position 0 (the context) of the next chunk.
// Position k of a chunk is kept in fixed tables of kRows rows; the tables
// live on the heap, so a CSpan is cheap to hold on the stack.
//
// Not thread-safe; one TagWords at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ContextStat.h"
#include "LookupCache.h"
#include "WordItem.h"

class CDictionary;

class CSpan {
public:
    enum Mode : int {
        PartOfSpeechMode = 0,
        PersonMode = 1,
        PlaceMode = 2,
        TranslitMode = 3,
    };

    // Positions of a chunk, position 0 (the context) included; a chunk that
    // fills them gets one terminal position more, hence kRows.
    static constexpr int kMaxPositions = 120;
    static constexpr int kRows = kMaxPositions + 1;
    // Candidates of one position; the list is ended by -1 in one extra slot.
    static constexpr int kMaxTags = 20;
    // Names kept per word list; further names are dropped.
    static constexpr int kMaxFound = 200;

    // Role values with a fixed meaning in every role dictionary.
    static constexpr int kRoleOrdinary = 0;  // a word of the core dictionary
    static constexpr int kRoleBegin = 100;   // the begin marker
    static constexpr int kRoleEnd = 101;     // the end marker
    static constexpr int kRoleSplit = 44;    // a word placed as its first character and the rest

    // Tag given in part-of-speech mode to a word that has no candidate tag (a
    // character neither in the core dictionary nor a class word): "x", the
    // tag of a character that is not analysed.
    static constexpr PosHandle kNoCandidateTag = 0x7800;

    // A name found in the last TagWords: byte offsets in the sentence the
    // word list was made from (end exclusive) and its cost.
    struct FoundName {
        int32_t start;
        int32_t end;
        double cost;
    };

    // How the core dictionary knows each word of a list: its number of
    // entries (0: not a dictionary word) and their total frequency. Several
    // role taggers over one list share these lookups.
    struct CoreCounts {
        int32_t entries[kMaxWordItems];
        double total[kMaxWordItems];
    };
    // Fills *counts for every word of `words` from `core`, through `cache`.
    static void CountInCore(const WordList& words, const CDictionary& core, CHandlesCache& cache,
                            CoreCounts* counts);

    CSpan();
    ~CSpan();
    CSpan(const CSpan&) = delete;
    CSpan& operator=(const CSpan&) = delete;

    void SetMode(int mode) { m_nSpanMode = mode; }

    // Forgets the dictionary answers kept from earlier calls; needed after a
    // dictionary passed to TagWords was reloaded.
    void ForgetLookups() {
        m_dict1Cache.Clear();
        m_dict2Cache.Clear();
    }
    int SpanMode() const { return m_nSpanMode; }

    // The role or tag transition statistics; loaded once by the owner. Taking
    // them for change makes the tagger rebuild its transition costs before the
    // next TagWords.
    CContextStat& Transitions() {
        m_bCostsStale = true;
        return m_transitions;
    }
    const CContextStat& Transitions() const { return m_transitions; }

    // Tags `words` (ended by an item with empty text). Role mode: `dict1` is
    // the core dictionary and `dict2` the role dictionary; the names found are
    // in Found() afterwards and `words` is not changed. Part-of-speech mode:
    // both are the core dictionary; every word's handle becomes its tag and
    // its value the dictionary frequency of the word with that tag (when the
    // value was positive and the word is in the dictionary).
    //
    // `coreCounts`, when given, must be CountInCore of `words` with `dict1`;
    // it saves the role mode's core-dictionary lookups.
    void TagWords(WordList& words, const CDictionary& dict1, const CDictionary& dict2,
                  const CoreCounts* coreCounts = nullptr);

    int FoundCount() const { return m_nFoundCount; }
    const FoundName& Found(int i) const;

private:
    struct Tables;

    int FillCandidates(const WordList& words, int start, const CDictionary& dict1,
                       const CDictionary& dict2);
    // The roles of one text in the role dictionary; count -1 when not looked up.
    struct RoleList {
        int count = -1;
        int32_t roles[kMaxTags];
        int32_t frequencies[kMaxTags];
    };
    // `word` is the index of the word the position holds whole, or -1.
    void FillRoleCandidates(int k, int word, const CDictionary& dict1, const CDictionary& dict2,
                            RoleList& known);
    void FillPosCandidates(int k, const WordItem& word, const CDictionary& core);
    void AddCandidate(int k, int tag, double cost);
    void GuessRoles(int k);
    void RunViterbi();
    void TraceBest();
    void AssignTags(WordList& words, int start, const CDictionary& core);
    void RecognizePersons(const CDictionary& roleDictionary);
    void RecognizeRuns(const CDictionary& roleDictionary);
    double NameCost(int first, int count, const CDictionary& roleDictionary) const;
    void RecordName(int startOffset, int endOffset, double cost);
    void PrepareTransitionCosts();
    // -ln TransitionProb of two tags, by their TagColumn.
    double TransitionCost(int prevColumn, int nextColumn) const {
        return m_transitionCosts[static_cast<size_t>(prevColumn) * m_nCostColumns + nextColumn];
    }
    // Column of a tag in the cost table: 0 for a tag the statistics lack.
    int TagColumn(int tag) const {
        if (tag >= 0 && static_cast<size_t>(tag) < m_columnOfTag.size()) return m_columnOfTag[tag];
        return m_transitions.TagIndex(tag) + 1;
    }
    // TagFrequency of the statistics, through the column table.
    int TagCount(int tag) const { return m_columnFrequency[TagColumn(tag)]; }

    int m_nSpanMode = PartOfSpeechMode;
    CContextStat m_transitions;
    int m_nFoundCount = 0;
    int m_nRunningOffset = 0;
    int m_nPositionCount = 1;
    // Index of the word whose first character was placed and whose rest is
    // still to come (role 44), or -1.
    int m_nSplitWord = -1;
    const CoreCounts* m_pCoreCounts = nullptr;  // during TagWords only
    CHandlesCache m_dict1Cache;
    CHandlesCache m_dict2Cache;
    std::unique_ptr<Tables> m_tables;
    // -ln TransitionProb for every pair of known tags (plus column 0 for the
    // unknown ones), computed once per load: the dynamic programme asks for
    // it for every pair of candidates.
    std::vector<double> m_transitionCosts;
    size_t m_nCostColumns = 0;
    // TagColumn of every tag value below kDirectTags (all role numbers and
    // two-letter handles), and the tag frequency of each column.
    static constexpr size_t kDirectTags = 0x7B00;
    std::vector<int16_t> m_columnOfTag;
    std::vector<int32_t> m_columnFrequency;
    bool m_bCostsStale = true;
};
