#include "tagging/Span.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/CharClass.h"
#include "base/MachineHints.h"
#include "store/Dictionary.h"
#include "GbkText.h"
#include "TaggerText.h"

namespace {

constexpr double kInfiniteCost = std::numeric_limits<double>::infinity();

// The text of a position that holds none (the context, the terminal): empty,
// but with a valid pointer, as the dictionaries expect of any text.
constexpr std::string_view kNoText("");

// std::log of small counts, looked up: the costs take the log of a count or
// frequency for every candidate of every position.
constexpr int64_t kLnTableSize = 4096;
const std::vector<double> kLnTable = [] {
    std::vector<double> table(kLnTableSize);
    for (int64_t i = 0; i < kLnTableSize; ++i) table[i] = std::log(static_cast<double>(i));
    return table;
}();

// Exactly std::log(x) for an integer x.
double LnCount(int64_t x) {
    if (x >= 0 && x < kLnTableSize) return kLnTable[x];
    return std::log(static_cast<double>(x));
}

// 1 / denominator, infinite for a zero denominator (an unseen role).
double Fraction(double denominator) {
    return denominator == 0 ? kInfiniteCost : 1.0 / denominator;
}

// A person-name pattern: role letters ("A" + role), and the factor that
// enters the name's cost as -ln factor. CDCD records nothing; it only lets a
// transliterated run skip ahead.
struct PersonPattern {
    const char* roles;
    int length;
    double factor;
};

constexpr PersonPattern kPersonPatterns[] = {
    {"BBCD", 4, 0.003606}, {"BBC", 3, 0.000021}, {"BBE", 3, 0.001314}, {"BBZ", 3, 0.000315},
    {"BCD", 3, 0.656624},  {"BEE", 3, 0.000021}, {"BE", 2, 0.146116},  {"BG", 2, 0.009136},
    {"BXD", 3, 0.000042},  {"BZ", 2, 0.038971},  {"CDCD", 4, 0},       {"CD", 2, 0.090367},
    {"EE", 2, 0.000273},   {"FB", 2, 0.009157},  {"Y", 1, 0.034324},   {"XD", 2, 0.009735},
};

// The last candidate index that keeps its place as the best of a Viterbi
// step against candidates that are not strictly cheaper.
constexpr int kLastStickyBest = 10;

constexpr int RoleOfLetter(char letter) {
    return letter - 'A';
}

// The roles some person pattern starts with, as a bit set: a position with
// any other role starts no name.
constexpr uint32_t kPatternStarts = [] {
    uint32_t starts = 0;
    for (const PersonPattern& pattern : kPersonPatterns) {
        starts |= uint32_t{1} << RoleOfLetter(pattern.roles[0]);
    }
    return starts;
}();
static_assert(RoleOfLetter('Z') < 32);

bool StartsPattern(int role) {
    return role >= 0 && role < 32 && ((kPatternStarts >> role) & 1) != 0;
}

}  // namespace

// The per-call scratch of a tagger: the positions of the chunk being tagged.
struct CSpan::Tables {
    int32_t chosenTag[kRows];
    // The text each position holds: a whole word of the list, a part of one,
    // or empty (position 0 and the terminal). Points into the word list.
    std::string_view spanText[kRows];
    int32_t wordEnd[kRows];
    // The candidates of each position: an answer of the memo, or `own`.
    const Candidate* candidates[kRows];
    int32_t candidateCount[kRows];
    Candidate own[kRows][kMaxTags];
    // The cost of the best path ending in each candidate (RunViterbi).
    double pathCost[kRows][kMaxTags];
    uint8_t backLink[kRows][kMaxTags];
    // Part-of-speech mode: the memo's answer for each position's word (the
    // dictionary's tags and their frequencies), which AssignTags reads.
    Answer entry[kRows];
    // The memo's answer for each word of the list, when it had one before
    // the list was tagged (FetchWordAnswers), and each word's key.
    ShortTextKey wordKey[kMaxWordItems];
    Answer wordAnswer[kMaxWordItems];
    bool wordFound[kMaxWordItems];
    // The candidates of a text just computed (CandidatesOf).
    TextCandidates computed;
    FoundName found[kMaxFound];
};

namespace {

// The word a chunk after word `next` starts with, or -1 past the list's end.
int NextChunkStart(const WordList& words, int next) {
    return next < kMaxWordItems && words[next].text[0] != '\0' ? next : -1;
}

}  // namespace

CSpan::CSpan() : m_tables(std::make_unique<Tables>()) {
    std::fill(std::begin(m_tables->spanText), std::end(m_tables->spanText), kNoText);
    PrepareTransitionCosts();
}

CSpan::~CSpan() = default;

void CSpan::ShareMemo(CTextMemo* memo) {
    const int slot = memo->Join();
    if (slot < 0) return;  // no room: the tagger keeps a memo of its own
    m_ownMemo.reset();
    m_pMemo = memo;
    m_nMemoSlot = slot;
    m_memoSource = MemoSource{};  // nothing of this tagger's is in it yet
}

const CSpan::FoundName& CSpan::Found(int i) const {
    return m_tables->found[i];
}

void CSpan::SetMode(int mode) {
    if (mode == m_nSpanMode) return;
    m_nSpanMode = mode;
    PrepareTransitionCosts();  // the score terms are built for one mode
}

LoadOutcome CSpan::LoadTransitions(const char* resourceName, const std::string& packPath) {
    const LoadOutcome outcome = m_transitions.LoadFromPack(resourceName, packPath);
    if (outcome == LoadOutcome::Loaded) PrepareTransitionCosts();
    return outcome;
}

bool CSpan::LoadTransitionsFromBuffer(const void* data, size_t size) {
    if (!m_transitions.LoadFromBuffer(data, size)) return false;
    PrepareTransitionCosts();
    return true;
}

double CSpan::ScoreTermFromStatistics(int prev, int next) const {
    return std::log(m_transitions.TransitionProb(prev, next) + 1) -
           std::log(m_transitions.TagFrequency(prev) + 1.0);
}

void CSpan::PrepareTransitionCosts() {
    const std::vector<int32_t>& tags = m_transitions.Tags();
    m_nCostColumns = tags.size() + 1;
    m_transitionCosts.assign(m_nCostColumns * m_nCostColumns, 0);
    // Column 0 stands for any tag the statistics lack; one below the smallest
    // tag (or 0 without tags) is such a tag.
    const int unknown = tags.empty() ? 0 : tags.front() - 1;
    for (size_t i = 0; i < m_nCostColumns; ++i) {
        const int prev = i == 0 ? unknown : tags[i - 1];
        for (size_t j = 0; j < m_nCostColumns; ++j) {
            const int next = j == 0 ? unknown : tags[j - 1];
            m_transitionCosts[j * m_nCostColumns + i] =
                -std::log(m_transitions.TransitionProb(prev, next));
        }
    }
    m_columnFrequency.assign(m_nCostColumns, 0);
    for (size_t i = 1; i < m_nCostColumns; ++i) {
        m_columnFrequency[i] = m_transitions.TagFrequency(tags[i - 1]);
    }
    m_scoreTerms.clear();
    if (m_nSpanMode == PartOfSpeechMode) {
        m_scoreTerms.resize(m_nCostColumns * m_nCostColumns);
        for (size_t i = 0; i < m_nCostColumns; ++i) {
            const int prev = i == 0 ? unknown : tags[i - 1];
            for (size_t j = 0; j < m_nCostColumns; ++j) {
                const int next = j == 0 ? unknown : tags[j - 1];
                m_scoreTerms[i * m_nCostColumns + j] = ScoreTermFromStatistics(prev, next);
            }
        }
    }
    m_columnOfTag.clear();  // TagColumn falls back to the bisection meanwhile
    if (m_nCostColumns <= 0x7FFF) {
        // TagIndex(tag) + 1 for every tag below kDirectTags: 0 unless listed,
        // else one past its first index (filled backwards so that the first
        // of equal tags wins, as in the bisection).
        std::vector<int16_t> columns(kDirectTags, 0);
        for (size_t i = tags.size(); i-- > 0;) {
            if (tags[i] >= 0 && static_cast<size_t>(tags[i]) < kDirectTags) {
                columns[static_cast<size_t>(tags[i])] = static_cast<int16_t>(i + 1);
            }
        }
        m_columnOfTag = std::move(columns);
    }
}

// Flattened: see MachineHints.h.
WORDLOOM_FLATTEN void CSpan::TagWords(WordList& words, const CDictionary& dict1,
                                      const CDictionary& dict2) {
    FollowStores(dict1, dict2);
    m_pMemo->Prepare(m_nMemoSlot);
    FetchWordAnswers(words);
    StartList();
    int start = 0;
    while (start >= 0 && start < kMaxWordItems && words[start].text[0] != '\0') {
        const int chunkStart = start;
        start = FillCandidates(words, chunkStart, dict1, dict2);
        ChooseTags();
        switch (m_nSpanMode) {
            case PartOfSpeechMode:
                AssignTags(words, chunkStart, dict1);
                break;
            case PersonMode:
                RecognizePersons(dict1, dict2);
                break;
            default:
                RecognizeRuns(dict2);
                break;
        }
        CarryContext();
    }
}

void CSpan::FollowStores(const CDictionary& dict1, const CDictionary& dict2) {
    const MemoSource source{dict1.Generation(), dict2.Generation(), m_transitions.Generation(),
                            m_nSpanMode};
    if (m_pMemo == nullptr) {
        m_ownMemo = std::make_unique<CTextMemo>();
        m_pMemo = m_ownMemo.get();
        m_nMemoSlot = m_pMemo->Join();
    } else if (source == m_memoSource) {
        return;
    }
    m_pMemo->Forget(m_nMemoSlot);
    m_memoSource = source;
}

void CSpan::FetchWordAnswers(const WordList& words) {
    Tables& t = *m_tables;
    int n = 0;
    for (; n < kMaxWordItems && words[n].text[0] != '\0'; ++n) {
        t.wordKey[n] = ShortTextKey(words[n].text);
        m_pMemo->PrefetchCell(t.wordKey[n]);
    }
    for (int i = 0; i < n; ++i) {
        t.wordFound[i] = t.wordKey[i].length <= ShortTextKey::kExactBytes &&
                         m_pMemo->Find(t.wordKey[i], m_nMemoSlot, &t.wordAnswer[i]);
        if (t.wordFound[i]) PrefetchRead(t.wordAnswer[i].candidates);
    }
}

CSpan::Answer CSpan::WordCandidates(int index, std::string_view text, const CDictionary& dict1,
                                    const CDictionary& dict2) {
    const Tables& t = *m_tables;
    return t.wordFound[index] ? t.wordAnswer[index] : CandidatesOf(text, dict1, dict2);
}

void CSpan::StartList() {
    Tables& t = *m_tables;
    const int begin = m_nSpanMode == PartOfSpeechMode ? 0 : kRoleBegin;
    t.own[0][0] = {begin, TagColumn(begin), 0};
    t.candidates[0] = t.own[0];
    t.candidateCount[0] = 1;
    t.pathCost[0][0] = 0;
    t.wordEnd[0] = 0;
    t.spanText[0] = kNoText;
    m_nPositionCount = 1;
    m_nFoundCount = 0;
    m_nRunningOffset = 0;
    m_nSplitWord = -1;
}

void CSpan::ChooseTags() {
    if (m_nPositionCount != 2) {
        TraceBest();
        return;
    }
    // Most chunks are one word with one candidate: TraceBest's answer
    // without its loops (the same sums in the same order).
    Tables& t = *m_tables;
    const Candidate& from = t.candidates[0][0];
    const Candidate& to = t.candidates[1][0];
    t.backLink[1][0] = 0;
    t.pathCost[1][0] = to.cost + (t.pathCost[0][0] + TransitionCost(from.column, to.column));
    if (t.spanText[1].empty()) {
        t.chosenTag[1] = -1;
    } else {
        t.chosenTag[1] = to.tag;
        t.chosenTag[2] = -1;
    }
}

void CSpan::CarryContext() {
    // The last position (one candidate, or the terminal) is the context of
    // the next chunk.
    Tables& t = *m_tables;
    const int last = m_nPositionCount - 1;
    t.own[0][0] = t.candidates[last][0];
    t.candidates[0] = t.own[0];
    t.candidateCount[0] = 1;
    t.pathCost[0][0] = t.pathCost[last][0];
    t.wordEnd[0] = m_nRunningOffset;
    t.spanText[0] = kNoText;
    m_nPositionCount = 1;
}

int CSpan::FillCandidates(const WordList& words, int start, const CDictionary& dict1,
                          const CDictionary& dict2) {
    Tables& t = *m_tables;
    int k = 1;
    int next = start;
    while (next < kMaxWordItems && words[next].text[0] != '\0' && k < kMaxPositions) {
        t.candidateCount[k] = 0;
        t.candidates[k] = t.own[k];
        if (m_nSpanMode == PartOfSpeechMode) {
            PlacePosWord(k, words, next, dict1);
            ++next;
        } else {
            next = PlaceRoleWord(k, words, next, dict1, dict2);
        }
        t.wordEnd[k] = t.wordEnd[k - 1] + static_cast<int32_t>(t.spanText[k].size());
        m_nRunningOffset = t.wordEnd[k];
        if (t.candidateCount[k] == 1) {
            // An unambiguous position ends the chunk.
            m_nPositionCount = k + 1;
            t.spanText[k + 1] = kNoText;
            return NextChunkStart(words, next);
        }
        ++k;
    }
    m_nPositionCount = CloseChunk(k);
    return NextChunkStart(words, next);
}

int CSpan::PlaceRoleWord(int k, const WordList& words, int index, const CDictionary& dict1,
                         const CDictionary& dict2) {
    Tables& t = *m_tables;
    const std::string_view word(words[index].text, t.wordKey[index].length);
    // The split is on a character boundary (the first two bytes for a
    // hanzi) and only when a rest remains.
    const size_t firstLength = CharLength(word.data());
    std::string_view placed = word;
    int next = index + 1;
    Answer found{};
    bool haveFound = false;
    if (m_nSplitWord == index) {
        placed.remove_prefix(firstLength);  // the rest, after its first character
        m_nSplitWord = -1;
    } else if (firstLength < word.size()) {
        found = WordCandidates(index, word, dict1, dict2);
        haveFound = !found.split;  // else the first character has candidates of its own
        if (found.split) {
            placed = word.substr(0, firstLength);
            m_nSplitWord = index;
            next = index;
        }
    }
    t.spanText[k] = placed;
    const std::string_view joiner = SubstituteJoiner(k, placed);
    if (!joiner.empty()) {
        t.candidateCount[k] =
            ComputeRoleCandidates(placed, joiner, dict1, dict2, t.own[k], nullptr);
    } else {
        if (!haveFound) {
            found = placed.size() == word.size() ? WordCandidates(index, word, dict1, dict2)
                                                 : CandidatesOf(placed, dict1, dict2);
        }
        CopyCandidates(k, found, 0);
    }
    return next;
}

void CSpan::PlacePosWord(int k, const WordList& words, int index, const CDictionary& core) {
    Tables& t = *m_tables;
    const WordItem& word = words[index];
    const std::string_view text(word.text, t.wordKey[index].length);
    t.spanText[k] = text;
    const Answer found = WordCandidates(index, text, core, core);
    t.entry[k] = found;
    const PosHandle h = word.handle;
    const double v = word.value;
    if (h > 0) {
        // A dictionary word's value is its count, a whole number: LnCount
        // gives its logarithm exactly and mostly from its table.
        const double lnValue =
            v >= 1 && v < 0x1p62 && v == static_cast<double>(static_cast<int64_t>(v))
                ? LnCount(static_cast<int64_t>(v))
                : std::log(v);
        double cost = v > 0 ? LnCount(int64_t{TagCount(h)} + 1) - lnValue : kInfiniteCost;
        if (cost < 0) cost = 0;
        AddCandidate(k, h, cost);
        return;
    }
    int first = 0;
    if (h < 0) {
        // A class word: its class tag first, at the cost the segmenter or the
        // recogniser gave it; the dictionary's first tag is not used.
        AddCandidate(k, -h, v);
        first = 1;
    }
    CopyCandidates(k, found, first);
}

int CSpan::CloseChunk(int k) {
    if (k == 1) return 1;  // nothing placed
    // The chunk ended with an ambiguous (or, in part-of-speech mode, empty)
    // position: a terminal position with one candidate closes it. Row
    // kMaxPositions exists for a chunk that filled every position.
    Tables& t = *m_tables;
    t.candidateCount[k] = 0;
    t.candidates[k] = t.own[k];
    AddCandidate(k, m_nSpanMode == PartOfSpeechMode ? kBeginHandle : kRoleEnd, 0);
    t.spanText[k] = kNoText;
    t.wordEnd[k] = t.wordEnd[k - 1];
    return k + 1;
}

CSpan::Answer CSpan::CandidatesOf(std::string_view text, const CDictionary& dict1,
                                 const CDictionary& dict2) {
    // Longer texts are not told apart by their key: computed every time.
    const bool remembered = text.size() <= ShortTextKey::kExactBytes;
    const ShortTextKey key(text);
    Answer answer;
    if (remembered && m_pMemo->Find(key, m_nMemoSlot, &answer)) return answer;
    TextCandidates& computed = m_tables->computed;
    if (m_nSpanMode == PartOfSpeechMode) {
        ComputePosCandidates(text, dict1, &computed);
    } else {
        computed.count = ComputeRoleCandidates(text, text, dict1, dict2, computed.candidates,
                                               &computed.split);
    }
    answer = {computed.candidates, computed.frequencies, computed.count, computed.split};
    return remembered ? m_pMemo->Store(key, m_nMemoSlot, answer)
                      : m_pMemo->Keep(m_nMemoSlot, answer);
}

void CSpan::ComputePosCandidates(std::string_view text, const CDictionary& core,
                                 TextCandidates* out) const {
    int32_t handles[kMaxTags];
    const int m = core.HandlesOf(text, handles, out->frequencies, kMaxTags);
    for (int i = 0; i < m; ++i) {
        out->candidates[i] = {
            handles[i], TagColumn(handles[i]),
            LnCount(int64_t{TagCount(handles[i])} + m) - LnCount(int64_t{out->frequencies[i]} + 1)};
    }
    out->count = m;
    out->split = false;
}

std::string_view CSpan::SubstituteJoiner(int k, std::string_view placed) const {
    // A transliterated name is often written with an ASCII dot or hyphen
    // between its parts; the role dictionary knows the full-width forms.
    if (m_nSpanMode != TranslitMode || (placed != "." && placed != "-")) return {};
    const std::string_view before = m_tables->spanText[k - 1];
    if (before.empty() || ClassifyChar(before.data()) != ClassHanzi) return {};
    return placed == "." ? std::string_view(kMiddleDot) : std::string_view(kFullWidthHyphen);
}

void CSpan::CopyCandidates(int k, const Answer& found, int from) {
    Tables& t = *m_tables;
    int& count = t.candidateCount[k];
    if (count == 0 && from == 0) {
        // The whole answer: the position points at it (answers hold at most
        // kMaxTags candidates).
        t.candidates[k] = found.candidates;
        count = found.count;
        return;
    }
    const int n = std::min(found.count - from, kMaxTags - count);
    if (n <= 0) return;
    OwnCandidates(k);
    std::copy_n(found.candidates + from, n, t.own[k] + count);
    count += n;
}

void CSpan::OwnCandidates(int k) {
    Tables& t = *m_tables;
    if (t.candidates[k] == t.own[k]) return;
    std::copy(t.candidates[k], t.candidates[k] + t.candidateCount[k], t.own[k]);
    t.candidates[k] = t.own[k];
}

void CSpan::AddCandidate(int k, int tag, double cost) {
    Tables& t = *m_tables;
    int& count = t.candidateCount[k];
    if (count >= kMaxTags) return;  // further candidates are dropped
    OwnCandidates(k);
    t.own[k][count] = {tag, TagColumn(tag), cost};
    ++count;
}

int CSpan::ComputeRoleCandidates(std::string_view placed, std::string_view lookup,
                                 const CDictionary& dict1, const CDictionary& dict2, Candidate* out,
                                 bool* split) const {
    int count = 0;
    auto add = [&](int tag, double cost) {
        if (count < kMaxTags) out[count++] = {tag, TagColumn(tag), cost};
    };

    int32_t roles[kMaxTags];
    int32_t frequencies[kMaxTags];
    const int n = dict2.HandlesOf(lookup, roles, frequencies, kMaxTags);
    if (split != nullptr) {
        bool found = false;
        for (int i = 0; i < n; ++i) found = found || roles[i] == kRoleSplit;
        if (n == kMaxTags && !found) found = dict2.Contains(lookup, kRoleSplit);
        *split = found;
    }
    const double asWord = m_nSpanMode == PersonMode ? CountAsOtherWord(placed, dict1) : 0;
    for (int i = 0; i < n; ++i) {
        add(roles[i], LnCount(int64_t{TagCount(roles[i])} + n + 1) -
                          LnCount(int64_t{frequencies[i]} + 1) +
                          CommonWordDoubt(roles[i], frequencies[i], asWord));
    }
    if (placed == kSentenceBegin) {
        add(kRoleBegin, 0);
    } else if (placed == kSentenceEnd) {
        add(kRoleEnd, 0);
    } else {
        int32_t handles[kMaxTags];
        int32_t counts[kMaxTags];
        const int m = dict1.HandlesOf(placed, handles, counts, kMaxTags);
        // Whole numbers: the sum is exact, and LnCount is std::log of it.
        int64_t total = 0;
        for (int i = 0; i < m; ++i) total += counts[i];
        if (m >= 1) {
            add(kRoleOrdinary,
                LnCount(int64_t{TagCount(kRoleOrdinary)} + n + 1) - LnCount(total + 1));
        }
    }
    if (count == 0) {
        char text[kWordTextBytes];  // GuessRoles reads a NUL-terminated text
        CopyTextCut(text, sizeof(text), placed);
        GuessRoles(text, out, &count);
    }
    return count;
}

double CSpan::CountAsOtherWord(std::string_view placed, const CDictionary& core) {
    if (placed.size() != 2) return 0;  // one GBK character
    int32_t handles[kMaxTags];
    int32_t counts[kMaxTags];
    const int m = core.HandlesOf(placed, handles, counts, kMaxTags);
    double total = 0;
    for (int i = 0; i < m; ++i) {
        if (handles[i] != kHandleNr) total += counts[i];
    }
    return total;
}

double CSpan::CommonWordDoubt(int role, int32_t roleCount, double asWord) {
    // The role statistics come from newspaper text, dense with names; in a
    // short chat sentence they make names of conjunctions, adverbs and verbs
    // (和小红, 李华去). A character the core dictionary counts far more often
    // as a word of its own than the role dictionary counts it in this part of
    // a name pays half the log of the ratio on top: the role must then win by
    // its context. Half: a full log lost names in the held-out news.
    constexpr double kDoubtWeight = 0.5;
    if (role < kRoleNamePart1 || role > kRoleNamePart4 || asWord <= roleCount) return 0;
    return kDoubtWeight * std::log((asWord + 1) / (roleCount + 1.0));
}

void CSpan::GuessRoles(const char* text, Candidate* out, int* count) const {
    const size_t length = std::strlen(text);
    auto f = [this](int role) -> double { return TagCount(role); };
    auto add = [&](int role, double cost) {
        if (*count < kMaxTags) out[(*count)++] = {role, TagColumn(role), cost};
    };
    auto ordinary = [&] { add(kRoleOrdinary, Fraction(f(kRoleOrdinary) + 1)); };
    // Each role of `list` at the cost 1 / (scale * F(role) + plus).
    auto roles = [&](std::initializer_list<int> list, double scale, double plus) {
        for (int role : list) add(role, Fraction(scale * f(role) + plus));
    };
    const auto kNameParts = {+kRoleNamePart1, +kRoleNamePart2, +kRoleNamePart3, +kRoleNamePart4};
    const auto kSyllableParts = {+kRoleNamePart1, +kRoleNamePart2, +kRoleNamePart3};
    const auto kContextRoles = {+kRoleAfterName, +kRoleBetweenNames, +kRoleGuessedContext};
    const auto kLongRoles = {+kRoleGuessedLong1, +kRoleGuessedLong2, +kRoleGuessedLong3};

    switch (m_nSpanMode) {
        case PersonMode:
        case PlaceMode: {
            if (m_nSpanMode == PersonMode &&
                (std::strcmp(text, kTimesSign) == 0 || std::strcmp(text, kTimesSignTwice) == 0)) {
                add(kRoleWithheldName, Fraction(f(kRoleWithheldName) + 1));
            } else if (length == 2) {
                ordinary();
                const int charClass = ClassifyChar(text);
                if (charClass == ClassHanzi || charClass == ClassOther) roles(kNameParts, 1, 1);
                roles(kContextRoles, 8, 0);
            } else if (length >= 4) {
                ordinary();
                roles(kContextRoles, 8, 0);
            } else {
                ordinary();
            }
            break;
        }
        case TranslitMode: {
            if (IsAllHanzi(text)) {
                ordinary();
                if (length >= 4) {
                    roles(kLongRoles, 8, 0);
                } else if (length == 2) {
                    roles(kSyllableParts, 2, 1);
                    roles({kRoleGuessedSyllable4}, 8, 1);
                    roles(kContextRoles, 4, 1);
                    roles({kRoleGuessedSyllable1, kRoleGuessedSyllable2, kRoleGuessedSyllable3}, 2, 1);
                    roles(kLongRoles, 8, 0);
                }
            } else if (IsAllFwLetters(text)) {
                ordinary();
                roles({kRoleNamePart1}, 1, 1);
                roles({kRoleAfterName}, 1, 1);
                roles({kRoleNamePart2, kRoleNamePart3, kRoleBetweenNames, kRoleGuessedContext}, 2, 1);
                roles(kLongRoles, 8, 0);
            } else {
                ordinary();
                roles(kLongRoles, 8, 0);
            }
            break;
        }
        default:
            break;  // part of speech: no guess
    }
}

void CSpan::RunViterbi() {
    Tables& t = *m_tables;
    // A position without candidates (part-of-speech mode only) is
    // transparent: the next position links to the last one that has
    // candidates. Position 0 always has one.
    int prev = 0;
    for (int k = 1; k < m_nPositionCount; ++k) {
        const int count = t.candidateCount[k];
        if (count == 0) continue;
        const Candidate* from = t.candidates[prev];
        const double* fromCost = t.pathCost[prev];
        const int fromCount = t.candidateCount[prev];
        const Candidate* to = t.candidates[k];
        for (int j = 0; j < count; ++j) {
            const double* into =
                &m_transitionCosts[static_cast<size_t>(to[j].column) * m_nCostColumns];
            int best = 0;
            double bestCost = fromCost[0] + into[from[0].column];
            for (int i = 1; i < fromCount; ++i) {
                const double c = fromCost[i] + into[from[i].column];
                // Past kLastStickyBest the best gives way to every later
                // candidate, cheaper or not: the taggers have always chosen
                // so, and their output depends on it.
                if (c < bestCost || best > kLastStickyBest) {
                    best = i;
                    bestCost = c;
                }
            }
            t.backLink[k][j] = static_cast<uint8_t>(best);
            t.pathCost[k][j] = to[j].cost + bestCost;
        }
        prev = k;
    }
}

void CSpan::TraceBest() {
    RunViterbi();
    Tables& t = *m_tables;
    int best = 0;
    for (int k = m_nPositionCount - 1; k >= 1; --k) {
        if (t.candidateCount[k] == 0) {
            // Transparent: `best` indexes the candidates of the position before.
            t.chosenTag[k] = m_nSpanMode == PartOfSpeechMode ? kNoCandidateTag : kRoleOrdinary;
            continue;
        }
        if (!t.spanText[k].empty()) t.chosenTag[k] = t.candidates[k][best].tag;
        best = t.backLink[k][best];
    }
    if (t.spanText[m_nPositionCount - 1].empty()) {
        t.chosenTag[m_nPositionCount - 1] = -1;
    } else {
        t.chosenTag[m_nPositionCount] = -1;
    }
}

void CSpan::AssignTags(WordList& words, int start, const CDictionary& core) {
    const Tables& t = *m_tables;
    for (int i = 1; i < m_nPositionCount && t.chosenTag[i] != -1; ++i) {
        const int index = start + i - 1;
        if (index >= kMaxWordItems) break;
        WordItem& word = words[index];
        const int tag = t.chosenTag[i];
        word.handle = tag;
        const Answer& entry = t.entry[i];
        const int entries = entry.count;
        if (word.value <= 0 || entries == 0) continue;  // kept unless a dictionary word
        if (entries >= kMaxTags) {
            // The kept list may be cut short: ask the dictionary.
            word.value = core.FrequencyOf(word.text, tag);
            continue;
        }
        word.value = 0;  // a tag the word lacks
        for (int e = 0; e < entries; ++e) {
            if (entry.candidates[e].tag == tag) {
                word.value = entry.frequencies[e];
                break;
            }
        }
    }
}

double CSpan::NameCost(int first, int count, const CDictionary& roleDictionary) const {
    const Tables& t = *m_tables;
    double cost = 0;
    for (int k = first; k < first + count && k < kRows; ++k) {
        cost += LnCount(int64_t{TagCount(t.chosenTag[k])} + 1) -
                LnCount(int64_t{roleDictionary.FrequencyOf(t.spanText[k], t.chosenTag[k])} + 1);
    }
    return cost;
}

bool CSpan::IsChieflyFunctionWord(std::string_view text, const CDictionary& core) {
    if (text.size() != 2) return false;  // one GBK character
    int32_t handles[kMaxTags];
    int32_t counts[kMaxTags];
    const int m = core.HandlesOf(text, handles, counts, kMaxTags);
    int best = -1;
    for (int i = 0; i < m; ++i) {
        if (best < 0 || counts[i] > counts[best]) best = i;
    }
    if (best < 0) return false;
    // Conjunction, adverb, preposition, auxiliary, modal particle, pronoun,
    // interjection, onomatopoeia.
    constexpr PosHandle kFunctionTags[] = {MakePosHandle('c'), MakePosHandle('d'),
                                           MakePosHandle('p'), MakePosHandle('u'),
                                           MakePosHandle('y'), MakePosHandle('r'),
                                           MakePosHandle('e'), MakePosHandle('o')};
    return std::find(std::begin(kFunctionTags), std::end(kFunctionTags), handles[best]) !=
           std::end(kFunctionTags);
}

void CSpan::RecordName(int startOffset, int endOffset, double cost) {
    if (m_nFoundCount >= kMaxFound) return;  // further names are dropped
    m_tables->found[m_nFoundCount++] = {startOffset, endOffset, cost};
}

void CSpan::RecognizePersons(const CDictionary& core, const CDictionary& roleDictionary) {
    const Tables& t = *m_tables;
    // Roles of positions 1 .. last; chosenTag[last + 1] is -1.
    int last = 0;
    while (last + 1 < kRows && t.chosenTag[last + 1] != -1) ++last;
    auto roleAt = [&](int k) { return k >= 1 && k <= last ? t.chosenTag[k] : -1; };
    auto isDot = [&](int k) { return k < kRows && t.spanText[k] == kMiddleDot; };

    int i = 1;
    while (i <= last) {
        if (!StartsPattern(t.chosenTag[i])) {
            ++i;
            continue;
        }
        bool recorded = false;
        for (const PersonPattern& pattern : kPersonPatterns) {
            const int length = pattern.length;
            if (i + length - 1 > last) continue;
            bool match = true;
            for (int m = 0; m < length && match; ++m) {
                match = roleAt(i + m) == RoleOfLetter(pattern.roles[m]);
            }
            if (!match) continue;
            // A "·" right before or after binds the characters to a
            // transliterated name.
            if (isDot(i - 1) || isDot(i + length)) continue;
            if (std::strcmp(pattern.roles, "FB") == 0) {
                const int after = roleAt(i + 2);
                if (after == RoleOfLetter('C') || after == RoleOfLetter('E') ||
                    after == RoleOfLetter('G')) {
                    continue;
                }
            }
            // A given name without a surname has only its two characters to
            // go by; in chat they are often an adverb and an adjective
            // (价格太贵): such a name needs characters that are not chiefly
            // function words.
            if (pattern.roles[0] == 'C' && (IsChieflyFunctionWord(t.spanText[i], core) ||
                                            IsChieflyFunctionWord(t.spanText[i + 1], core))) {
                continue;
            }
            if (pattern.factor == 0) {  // CDCD
                std::string joined;
                for (int m = 0; m < length; ++m) joined += t.spanText[i + m];
                if (TranslitCharCount(joined.c_str()) > 0) i += 3;
                continue;
            }
            RecordName(t.wordEnd[i - 1], t.wordEnd[i + length - 1],
                       NameCost(i, length, roleDictionary) - std::log(pattern.factor));
            i += length;
            recorded = true;
            break;
        }
        if (!recorded) ++i;
    }
}

void CSpan::RecognizeRuns(const CDictionary& roleDictionary) {
    // A run of name parts (surnames, then first and second given characters)
    // is a name of the kind; each run's cost grows with ln(costTally), where
    // the tally counts the runs and the extra parts of runs so far.
    const Tables& t = *m_tables;
    const int32_t* tag = t.chosenTag;
    if (tag[1] == -1) return;
    int tally = 1;
    int costTally = 1;
    int position = 1;
    int first = 1;  // first position of the run
    int end = 1;    // one past its last position
    // Every loop below stops at the -1 that ends the chosen roles, which is
    // at most at row kRows - 1.
    auto skipRun = [&](int role, int* at) {
        int count = 0;
        while (*at < kRows && tag[*at] == role) {
            ++*at;
            ++count;
        }
        return count;
    };
    auto followingThirds = [&] {
        const int thirds = skipRun(kRoleNamePart3, &end);
        if (thirds > 0) {
            tally += thirds - 1;
            costTally = tally;
        }
    };
    while (position < kRows && tag[position] != -1) {
        if (tag[position] == kRoleNamePart1) {
            first = position;
            end = position + 1;
            const int firsts = skipRun(kRoleNamePart1, &end);
            if (firsts > 0) {
                tally += firsts - 1;
                costTally = tally;
            }
            skipRun(kRoleNamePart2, &end);
            followingThirds();
        } else if (tag[position] == kRoleNamePart2) {
            first = position;
            ++tally;
            costTally = tally;
            end = position + 1;
            skipRun(kRoleNamePart2, &end);
            followingThirds();
        }
        if (end > first) {
            // The cost takes in the position after the name.
            RecordName(t.wordEnd[first - 1], t.wordEnd[end - 1],
                       NameCost(first, end - first + 1, roleDictionary) +
                           std::log(static_cast<double>(costTally)));
            tally = costTally;
            first = end;
        }
        position = position < end ? end : position + 1;
    }
}
