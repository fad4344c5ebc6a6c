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
// Position k of a chunk is kept in fixed tables of kRows rows, the per-call
// scratch; they live on the heap, so a CSpan is cheap to hold on the stack.
//
// A position's candidates depend only on its text (and, in part-of-speech
// mode, on the word's own handle and value, applied on top): the tagger
// remembers them per text in a slot of a CTextMemo (its own, or one the
// taggers of an engine share), and renews the memo when the dictionaries,
// the statistics or the mode differ from those the answers came from, so a
// reloaded store is never answered from memory.
//
// Not thread-safe; one TagWords at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/WordItem.h"
#include "store/ContextStat.h"
#include "store/LoadStatus.h"
#include "tagging/Roles.h"
#include "tagging/TextMemo.h"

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

    // Makes the tagger remember its candidates in a slot of `memo`, which the
    // taggers of one engine share (they look up the same texts one after
    // another); the tagger keeps a memo of its own when `memo` has no free
    // slot. Called before the first TagWords; the memo must outlive the
    // tagger's use of it.
    void ShareMemo(CTextMemo* memo);

    // Sets the mode; the transition costs are rebuilt for it.
    void SetMode(int mode);
    int SpanMode() const { return m_nSpanMode; }

    // Loads the role or tag transition statistics from the resource
    // `resourceName` of the pack at `packPath` and builds the transition
    // costs from them. On failure the statistics stay as they were.
    LoadOutcome LoadTransitions(const char* resourceName, const std::string& packPath);
    // As LoadTransitions, from the bytes of a resource in memory; returns
    // whether it loaded.
    bool LoadTransitionsFromBuffer(const void* data, size_t size);
    const CContextStat& Transitions() const { return m_transitions; }

    // Tags `words` (ended by an item with empty text). Role mode: `dict1` is
    // the core dictionary and `dict2` the role dictionary; the names found are
    // in Found() afterwards and `words` is not changed. Part-of-speech mode:
    // both are the core dictionary; every word's handle becomes its tag and
    // its value the dictionary frequency of the word with that tag (when the
    // value was positive and the word is in the dictionary).
    //
    // What the stores say about a text is remembered across calls while the
    // stores keep their generations.
    void TagWords(WordList& words, const CDictionary& dict1, const CDictionary& dict2);

    // ln(TransitionProb(prev, next) + 1) - ln(TagFrequency(prev) + 1) of the
    // statistics, the term a ranking adds for each pair of adjacent tags. In
    // part-of-speech mode it comes from a table built with the transition
    // costs.
    double ScoreTerm(int prev, int next) const {
        if (m_scoreTerms.empty()) return ScoreTermFromStatistics(prev, next);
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
    // What a position holding a text gets from the stores, whatever the word
    // around it: its candidates; in role mode whether the text's roles
    // include kRoleSplit; in part-of-speech mode the dictionary frequency of
    // each candidate (the candidates are then the dictionary's tags).
    using Answer = CTextMemo::Answer;
    // An answer as computed, before the memo keeps it.
    struct TextCandidates {
        int32_t count = 0;
        bool split = false;
        Candidate candidates[kMaxTags];
        int32_t frequencies[kMaxTags];
    };
    // The state of the stores a remembered answer was computed from.
    struct MemoSource {
        uint64_t dict1 = 0;
        uint64_t dict2 = 0;
        uint64_t statistics = 0;
        int mode = -1;
        bool operator==(const MemoSource&) const = default;
    };
    // Renews the memo when the stores or the mode differ from those the
    // remembered answers came from.
    void FollowStores(const CDictionary& dict1, const CDictionary& dict2);
    // Looks up the memo's answers for the words of the list before tagging
    // it, and starts loading their cells and candidates: the cache misses of
    // a list then overlap instead of following one another (measured: the
    // engine about 10-15 % faster).
    void FetchWordAnswers(const WordList& words);
    // The candidates of word `index` of the list, whole (see CandidatesOf).
    Answer WordCandidates(int index, std::string_view text, const CDictionary& dict1,
                          const CDictionary& dict2);
    // Starts a word list: position 0 holds the begin marker.
    void StartList();
    // Fills the positions of the chunk that starts at word `start`; returns
    // the index of the word the next chunk starts with, or -1 at the end.
    int FillCandidates(const WordList& words, int start, const CDictionary& dict1,
                       const CDictionary& dict2);
    // Places word `index` at position k in role mode (a word with the split
    // role takes two positions: its first character, then the rest); returns
    // the index of the word the next position starts with.
    int PlaceRoleWord(int k, const WordList& words, int index, const CDictionary& dict1,
                      const CDictionary& dict2);
    // Places word `index` at position k in part-of-speech mode.
    void PlacePosWord(int k, const WordList& words, int index, const CDictionary& core);
    // Ends a chunk whose positions 1 .. k - 1 are filled and ambiguous: a
    // terminal position with one candidate follows them, unless there are
    // none. Returns the position count.
    int CloseChunk(int k);
    // Chooses the cheapest tag sequence of the chunk into chosenTag.
    void ChooseTags();
    // The chunk's last position becomes position 0 of the next chunk.
    void CarryContext();

    // The candidates of a position holding `text`: remembered, or computed
    // (and remembered when the text is short enough to be a memo key). The
    // reference is valid until the next call.
    Answer CandidatesOf(std::string_view text, const CDictionary& dict1, const CDictionary& dict2);
    // The part-of-speech candidates of `text`: the core dictionary's tags.
    void ComputePosCandidates(std::string_view text, const CDictionary& core,
                              TextCandidates* out) const;
    // The role candidates of a position holding `text`, the roles looked up
    // as `lookup` in `dict2`; writes at most kMaxTags into `out` and returns
    // how many. *split (when not null) is set to whether `lookup`'s roles
    // include kRoleSplit.
    int ComputeRoleCandidates(std::string_view text, std::string_view lookup,
                              const CDictionary& dict1, const CDictionary& dict2, Candidate* out,
                              bool* split) const;
    // How often the core dictionary counts `placed`, a single character, as
    // a word that is not a person name (0 for longer texts).
    static double CountAsOtherWord(std::string_view placed, const CDictionary& core);
    // The extra cost of name part `role` (seen `roleCount` times) for a
    // character counted `asWord` times as a word of its own; 0 for other roles.
    static double CommonWordDoubt(int role, int32_t roleCount, double asWord);
    // Adds to `out` (holding *count candidates, at most kMaxTags) the guessed
    // roles of a text the role dictionary does not know.
    void GuessRoles(const char* text, Candidate* out, int* count) const;
    // The full-width joiner an ASCII "." or "-" placed at position k stands
    // for in a transliterated name, or "" when it stands for itself.
    std::string_view SubstituteJoiner(int k, std::string_view placed) const;
    // Appends candidates from .. end of `found` to position k.
    void CopyCandidates(int k, const Answer& found, int from);
    // Makes position k's candidates its own copy, so that they may be added to.
    void OwnCandidates(int k);
    void AddCandidate(int k, int tag, double cost);

    void RunViterbi();
    void TraceBest();
    void AssignTags(WordList& words, int start, const CDictionary& core);
    void RecognizePersons(const CDictionary& core, const CDictionary& roleDictionary);
    // Whether `text`, one character, has a function-word tag (conjunction,
    // adverb, preposition, ...) as its most frequent tag in `core`.
    static bool IsChieflyFunctionWord(std::string_view text, const CDictionary& core);
    void RecognizeRuns(const CDictionary& roleDictionary);
    double NameCost(int first, int count, const CDictionary& roleDictionary) const;
    void RecordName(int startOffset, int endOffset, double cost);
    void PrepareTransitionCosts();
    double ScoreTermFromStatistics(int prev, int next) const;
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
    // still to come (the split role), or -1.
    int m_nSplitWord = -1;
    std::unique_ptr<Tables> m_tables;
    // The candidates computed for each text seen, in slot m_nMemoSlot of
    // *m_pMemo (m_ownMemo unless shared), computed from m_memoSource.
    std::unique_ptr<CTextMemo> m_ownMemo;
    CTextMemo* m_pMemo = nullptr;
    int m_nMemoSlot = 0;
    MemoSource m_memoSource;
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
};
