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
// A position's candidates depend only on its text (and, in part-of-speech
// mode, on the word's own handle and value): the tagger computes them once
// per text and remembers them in a bounded table (its own, or a slot of one
// that several taggers share, see ShareMemo), forgotten when a store changes
// (ForgetLookups, Transitions, SetMode) or the table is full.
//
// Not thread-safe; one TagWords at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tagging/Roles.h"
#include "store/ContextStat.h"
#include "tagging/TextMemo.h"
#include "base/WordItem.h"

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
    // Candidates of one position; further candidates are dropped.
    static constexpr int kMaxTags = 20;
    // Names kept per word list; further names are dropped.
    static constexpr int kMaxFound = 200;

    // The role numbers (Roles.h), as CSpan::kRoleSplit and so on.
    using enum Role;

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

    CSpan();
    ~CSpan();
    CSpan(const CSpan&) = delete;
    CSpan& operator=(const CSpan&) = delete;

    void SetMode(int mode);

    // Forgets the dictionary answers kept from earlier calls; needed after a
    // dictionary passed to TagWords was reloaded. A shared cache (below) is
    // its owner's to clear.
    void ForgetLookups();

    // Makes the tagger remember its candidates in a slot of `memo`, which the
    // taggers of one engine share (they look up the same texts one after
    // another); the tagger keeps its own table when `memo` has no free slot.
    // Called before the first TagWords; the memo must outlive the tagger's
    // use of it. ForgetLookups and the other forgetting rules drop only this
    // tagger's answers.
    void ShareMemo(CTextMemo* memo);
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
    // What the dictionaries say about a text is remembered across calls (see
    // ForgetLookups).
    void TagWords(WordList& words, const CDictionary& dict1, const CDictionary& dict2);

    // ln(TransitionProb(prev, next) + 1) - ln(TagFrequency(prev) + 1) of the
    // statistics, the term a ranking adds for each pair of adjacent tags. In
    // part-of-speech mode it comes from a table built with the transition
    // costs (by the first TagWords after the statistics changed).
    double ScoreTerm(int prev, int next) const {
        if (m_bCostsStale || m_scoreTerms.empty()) return ScoreTermFromStatistics(prev, next);
        return m_scoreTerms[static_cast<size_t>(TagColumn(prev)) * m_nCostColumns +
                            TagColumn(next)];
    }

    int FoundCount() const { return m_nFoundCount; }
    const FoundName& Found(int i) const;

private:
    struct Tables;

    // One candidate of a position: its tag, the tag's TagColumn, and the cost
    // of the tag at the position (RunViterbi adds the best path to it).
    using Candidate = CTextMemo::Candidate;
    using TextKey = CTextMemo::Key;

    int FillCandidates(const WordList& words, int start, const CDictionary& dict1,
                       const CDictionary& dict2);
    // This tagger's memo run of `text`, whose memo cell is `cell` (looked up,
    // or computed and added) in role mode.
    const CTextMemo::Run& RoleEntry(std::string_view text, size_t cell, const CDictionary& dict1,
                                    const CDictionary& dict2);
    // This tagger's memo run of `text` in part-of-speech mode.
    const CTextMemo::Run& PosEntry(std::string_view text, size_t cell, const CDictionary& core);
    // Finds the memo cells of words[0 ..] (into the memo's WordCells(),
    // unless another tagger of the same shared list found them) and starts
    // fetching the cells and this tagger's runs, all before any is needed.
    void FetchWordCells(const WordList& words);
    // The slow halves of RoleEntry and PosEntry: compute and add the run of a
    // text the memo's cell `cell` (holding the text `text`) lacks.
    const CTextMemo::Run& AddRoleEntry(std::string_view text, size_t cell, const CDictionary& dict1,
                                       const CDictionary& dict2);
    const CTextMemo::Run& AddPosEntry(std::string_view text, size_t cell, const CDictionary& core);
    // The role candidates of a position holding `text`, the roles looked up
    // as `lookup` in `dict2`; writes at most kMaxTags into `out` and returns
    // how many. *split (when not null) is set to whether `lookup`'s roles
    // include kRoleSplit.
    int ComputeRoleCandidates(std::string_view text, std::string_view lookup,
                              const CDictionary& dict1, const CDictionary& dict2, Candidate* out,
                              bool* split);
    // Adds to `out` (holding *count candidates, at most kMaxTags) the guessed
    // roles of a text the role dictionary does not know.
    void GuessRoles(const char* text, Candidate* out, int* count) const;
    void FillPosCandidates(int k, const WordItem& word, size_t cell, const CDictionary& core);
    // Appends candidates from..end of memo run `run` to position k.
    void CopyEntryCandidates(int k, const CTextMemo::Run& run, int from);
    // Makes position k's candidates its own copy, so that they may be added to.
    void OwnCandidates(int k);
    void AddCandidate(int k, int tag, double cost);
    void RunViterbi();
    void TraceBest();
    void AssignTags(WordList& words, int start, const CDictionary& core);
    void RecognizePersons(const CDictionary& roleDictionary);
    void RecognizeRuns(const CDictionary& roleDictionary);
    double NameCost(int first, int count, const CDictionary& roleDictionary) const;
    void RecordName(int startOffset, int endOffset, double cost);
    void PrepareTransitionCosts();
    double ScoreTermFromStatistics(int prev, int next) const;
    // Forgets this tagger's remembered candidate runs (the costs or the
    // dictionaries they came from changed).
    void ClearMemo();
    // -ln TransitionProb of two tags, by their TagColumn.
    double TransitionCost(int prevColumn, int nextColumn) const {
        return m_transitionCosts[static_cast<size_t>(nextColumn) * m_nCostColumns + prevColumn];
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
    std::unique_ptr<Tables> m_tables;
    // The candidates computed for each text seen, in slot m_nMemoSlot of
    // *m_pMemo (m_ownMemo unless shared): a position's candidates depend
    // only on its text (and in part-of-speech mode on the word's own handle
    // and value, which are applied on top). The dictionaries the runs came
    // from.
    std::unique_ptr<CTextMemo> m_ownMemo;
    CTextMemo* m_pMemo = nullptr;
    int m_nMemoSlot = 0;
    const CDictionary* m_pMemoDict1 = nullptr;
    const CDictionary* m_pMemoDict2 = nullptr;
    // -ln TransitionProb for every pair of known tags (plus column 0 for the
    // unknown ones), computed once per load: the dynamic programme asks for
    // it for every pair of candidates. Stored by next column, so that the
    // costs into one candidate are contiguous.
    std::vector<double> m_transitionCosts;
    size_t m_nCostColumns = 0;
    // TagColumn of every tag value below kDirectTags (all role numbers and
    // two-letter handles), and the tag frequency of each column.
    static constexpr size_t kDirectTags = 0x7B00;
    std::vector<int16_t> m_columnOfTag;
    std::vector<int32_t> m_columnFrequency;
    // ScoreTerm by the columns of prev (row) and next; part-of-speech mode
    // only, else empty.
    std::vector<double> m_scoreTerms;
    bool m_bCostsStale = true;
};
