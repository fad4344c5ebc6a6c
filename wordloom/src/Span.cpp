#include "Span.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "CharClass.h"
#include "Dictionary.h"
#include "GbkText.h"
#include "TaggerText.h"

namespace {

constexpr double kInfiniteCost = std::numeric_limits<double>::infinity();

// std::log of small counts, looked up: the costs take the log of a count or
// frequency for every candidate of every position.
constexpr int64_t kLnTableSize = 4096;
const std::vector<double> kLnTable = [] {
    std::vector<double> table(kLnTableSize);
    for (int64_t i = 0; i < kLnTableSize; ++i) table[i] = std::log(static_cast<double>(i));
    return table;
}();

// Exactly std::log(x) for an integer x. Larger counts recur too (a role's
// count plus a small number, for every candidate of that role): they are
// remembered in a small direct-mapped memo per thread.
double LnCount(int64_t x) {
    if (x < 0) return std::log(static_cast<double>(x));
    if (x < kLnTableSize) return kLnTable[x];
    struct Cell {
        int64_t x = -1;  // no count: the memo holds counts >= kLnTableSize
        double value = 0;
    };
    static thread_local std::array<Cell, 1024> memo;
    Cell& cell = memo[static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull >> 54];
    if (cell.x != x) {
        cell.x = x;
        cell.value = std::log(static_cast<double>(x));
    }
    return cell.value;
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

int RoleOfLetter(char letter) {
    return letter - 'A';
}

}  // namespace

struct CSpan::Tables {
    int32_t chosenTag[kRows];
    char spanWords[kRows][kWordTextBytes];
    int32_t wordEnd[kRows];
    int32_t candidateTags[kRows][kMaxTags + 1];
    // Part-of-speech mode: the dictionary entries of each position's word,
    // kept for AssignTags (dictCount -1: not looked up).
    int32_t dictHandles[kRows][kMaxTags];
    int32_t dictFrequencies[kRows][kMaxTags];
    int32_t dictCount[kRows];
    // TagColumn of each candidate tag.
    int32_t candidateColumn[kRows][kMaxTags + 1];
    double candidateCost[kRows][kMaxTags + 1];
    uint8_t backLink[kRows][kMaxTags + 1];
    // Candidates per position, kept beside the -1 terminator so that empty
    // positions are cheap to recognise.
    int32_t candidateCount[kRows];
    FoundName found[kMaxFound];
};

CSpan::CSpan() : m_tables(std::make_unique<Tables>()) {
    std::memset(m_tables.get(), 0, sizeof(Tables));
}

CSpan::~CSpan() = default;

const CSpan::FoundName& CSpan::Found(int i) const {
    return m_tables->found[i];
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
            m_transitionCosts[i * m_nCostColumns + j] =
                -std::log(m_transitions.TransitionProb(prev, next));
        }
    }
    m_columnFrequency.assign(m_nCostColumns, 0);
    for (size_t i = 1; i < m_nCostColumns; ++i) {
        m_columnFrequency[i] = m_transitions.TagFrequency(tags[i - 1]);
    }
    m_columnOfTag.clear();  // TagColumn falls back to the bisection meanwhile
    if (m_nCostColumns <= 0x7FFF) {
        std::vector<int16_t> columns(kDirectTags);
        for (size_t tag = 0; tag < kDirectTags; ++tag) {
            columns[tag] = static_cast<int16_t>(m_transitions.TagIndex(static_cast<int>(tag)) + 1);
        }
        m_columnOfTag = std::move(columns);
    }
    m_bCostsStale = false;
}

void CSpan::CountInCore(const WordList& words, const CDictionary& core, CHandlesCache& cache,
                        CoreCounts* counts) {
    int32_t handles[kMaxTags];
    int32_t frequencies[kMaxTags];
    for (int a = 0; a < kMaxWordItems && words[a].text[0] != '\0'; ++a) {
        const int m = cache.HandlesOf(core, words[a].text, handles, frequencies, kMaxTags);
        double total = 0;
        for (int i = 0; i < m; ++i) total += frequencies[i];
        counts->entries[a] = m;
        counts->total[a] = total;
    }
}

void CSpan::TagWords(WordList& words, const CDictionary& dict1, const CDictionary& dict2,
                     const CoreCounts* coreCounts) {
    if (m_bCostsStale) PrepareTransitionCosts();
    m_pCoreCounts = coreCounts;
    Tables& t = *m_tables;
    t.candidateTags[0][0] = m_nSpanMode == PartOfSpeechMode ? 0 : kRoleBegin;
    t.candidateColumn[0][0] = TagColumn(t.candidateTags[0][0]);
    t.candidateCost[0][0] = 0;
    t.candidateTags[0][1] = -1;
    t.candidateCount[0] = 1;
    m_nPositionCount = 1;
    m_nFoundCount = 0;
    m_nRunningOffset = 0;
    m_nSplitWord = -1;
    t.wordEnd[0] = 0;
    t.spanWords[0][0] = '\0';

    int start = 0;
    while (start >= 0 && start < kMaxWordItems && words[start].text[0] != '\0') {
        const int chunkStart = start;
        start = FillCandidates(words, chunkStart, dict1, dict2);
        TraceBest();
        switch (m_nSpanMode) {
            case PartOfSpeechMode:
                AssignTags(words, chunkStart, dict1);
                break;
            case PersonMode:
                RecognizePersons(dict2);
                break;
            default:
                RecognizeRuns(dict2);
                break;
        }
        // The last position (one candidate, or the terminal) is the context of
        // the next chunk.
        const int last = m_nPositionCount - 1;
        t.candidateTags[0][0] = t.candidateTags[last][0];
        t.candidateColumn[0][0] = t.candidateColumn[last][0];
        t.candidateCost[0][0] = t.candidateCost[last][0];
        t.candidateTags[0][1] = -1;
        t.candidateCount[0] = 1;
        m_nPositionCount = 1;
        t.wordEnd[0] = m_nRunningOffset;
        t.spanWords[0][0] = '\0';
    }
}

void CSpan::AddCandidate(int k, int tag, double cost) {
    Tables& t = *m_tables;
    int& count = t.candidateCount[k];
    if (count >= kMaxTags) return;  // further candidates are dropped
    t.candidateTags[k][count] = tag;
    t.candidateColumn[k][count] = TagColumn(tag);
    t.candidateCost[k][count] = cost;
    ++count;
    t.candidateTags[k][count] = -1;
}

int CSpan::FillCandidates(const WordList& words, int start, const CDictionary& dict1,
                          const CDictionary& dict2) {
    Tables& t = *m_tables;
    int k = 1;
    int a = start;
    RoleList roles;
    while (a < kMaxWordItems && words[a].text[0] != '\0' && k < kMaxPositions) {
        const char* word = words[a].text;
        const size_t wordLength = std::strlen(word);
        std::string_view placed(word, wordLength);
        if (m_nSpanMode != PartOfSpeechMode) {
            // A role-44 word takes two positions: its first character, then the
            // rest. The split is on a character boundary (the first two bytes
            // for a hanzi) and only when a rest remains.
            // The roles of the whole word are looked up once, for the split
            // test and as the position's roles.
            const size_t firstLength = CharLength(word);
            roles.count = -1;
            if (m_nSplitWord == a) {
                placed.remove_prefix(firstLength);
                m_nSplitWord = -1;
                ++a;
            } else if (firstLength < wordLength) {
                roles.count =
                    m_dict2Cache.HandlesOf(dict2, placed, roles.roles, roles.frequencies, kMaxTags);
                bool split = false;
                for (int i = 0; i < roles.count; ++i) split = split || roles.roles[i] == kRoleSplit;
                if (roles.count == kMaxTags && !split) split = dict2.Contains(placed, kRoleSplit);
                if (split) {
                    placed = placed.substr(0, firstLength);
                    m_nSplitWord = a;
                    roles.count = -1;
                } else {
                    ++a;
                }
            } else {
                ++a;
            }
        } else {
            ++a;
        }
        CopyTextCut(t.spanWords[k], kWordTextBytes, placed);
        t.wordEnd[k] = t.wordEnd[k - 1] + static_cast<int32_t>(placed.size());
        m_nRunningOffset = t.wordEnd[k];

        t.candidateCount[k] = 0;
        t.candidateTags[k][0] = -1;
        if (m_nSpanMode == PartOfSpeechMode) {
            FillPosCandidates(k, words[a - 1], dict1);
        } else {
            // The position holds word a - 1 whole unless a split is under way
            // or this is its first character.
            const bool whole = m_nSplitWord < 0 && placed.size() == wordLength;
            FillRoleCandidates(k, whole ? a - 1 : -1, dict1, dict2, roles);
        }

        if (t.candidateCount[k] == 1) {
            m_nPositionCount = k + 1;
            t.spanWords[k + 1][0] = '\0';
            return a < kMaxWordItems && words[a].text[0] != '\0' ? a : -1;
        }
        ++k;
    }

    // The chunk ended with an ambiguous (or, in part-of-speech mode, empty)
    // position: close it with a terminal position that carries one
    // candidate. Row kMaxPositions exists for a chunk that filled every
    // position.
    if (k > 1) {
        t.candidateCount[k] = 0;
        AddCandidate(k, m_nSpanMode == PartOfSpeechMode ? kBeginHandle : kRoleEnd, 0);
        t.spanWords[k][0] = '\0';
        t.wordEnd[k] = t.wordEnd[k - 1];
        ++k;
    }
    m_nPositionCount = k;
    return a < kMaxWordItems && words[a].text[0] != '\0' ? a : -1;
}

void CSpan::FillRoleCandidates(int k, int word, const CDictionary& dict1, const CDictionary& dict2,
                               RoleList& known) {
    Tables& t = *m_tables;
    const char* text = t.spanWords[k];
    std::string_view lookup = text;
    if (m_nSpanMode == TranslitMode && ClassifyChar(t.spanWords[k - 1]) == ClassHanzi) {
        // A transliterated name is often written with an ASCII dot or hyphen
        // between its parts; the role dictionary knows the full-width forms.
        if (lookup == ".") {
            lookup = kMiddleDot;
        } else if (lookup == "-") {
            lookup = kFullWidthHyphen;
        }
    }

    // `known` holds the roles of the whole word when FillCandidates looked
    // them up already (the position then holds the whole word).
    if (known.count < 0) {
        known.count =
            m_dict2Cache.HandlesOf(dict2, lookup, known.roles, known.frequencies, kMaxTags);
    }
    const int n = known.count;
    const int32_t* roles = known.roles;
    const int32_t* frequencies = known.frequencies;
    for (int i = 0; i < n; ++i) {
        AddCandidate(
            k, roles[i],
            LnCount(int64_t{TagCount(roles[i])} + n + 1) - LnCount(int64_t{frequencies[i]} + 1));
    }
    if (std::strcmp(text, kSentenceBegin) == 0) {
        AddCandidate(k, kRoleBegin, 0);
    } else if (std::strcmp(text, kSentenceEnd) == 0) {
        AddCandidate(k, kRoleEnd, 0);
    } else {
        int m = 0;
        double total = 0;
        if (m_pCoreCounts != nullptr && word >= 0) {
            m = m_pCoreCounts->entries[word];
            total = m_pCoreCounts->total[word];
        } else {
            int32_t handles[kMaxTags];
            int32_t counts[kMaxTags];
            m = m_dict1Cache.HandlesOf(dict1, text, handles, counts, kMaxTags);
            for (int i = 0; i < m; ++i) total += counts[i];
        }
        if (m >= 1) {
            AddCandidate(k, kRoleOrdinary,
                         LnCount(int64_t{TagCount(kRoleOrdinary)} + n + 1) - std::log(total + 1));
        }
    }
    if (t.candidateCount[k] == 0) GuessRoles(k);
}

void CSpan::FillPosCandidates(int k, const WordItem& word, const CDictionary& core) {
    Tables& t = *m_tables;
    const PosHandle h = word.handle;
    const double v = word.value;
    int32_t* handles = t.dictHandles[k];
    int32_t* frequencies = t.dictFrequencies[k];
    const int m = m_dict1Cache.HandlesOf(core, word.text, handles, frequencies, kMaxTags);
    t.dictCount[k] = m;
    if (h > 0) {
        double cost = v > 0 ? LnCount(int64_t{TagCount(h)} + 1) - std::log(v) : kInfiniteCost;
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
    for (int i = first; i < m; ++i) {
        AddCandidate(
            k, handles[i],
            LnCount(int64_t{TagCount(handles[i])} + m) - LnCount(int64_t{frequencies[i]} + 1));
    }
}

void CSpan::GuessRoles(int k) {
    const char* text = m_tables->spanWords[k];
    const size_t length = std::strlen(text);
    auto f = [this](int role) -> double { return TagCount(role); };
    auto ordinary = [&] { AddCandidate(k, kRoleOrdinary, Fraction(f(kRoleOrdinary) + 1)); };
    auto roles = [&](std::initializer_list<int> list, double scale, double plus) {
        for (int role : list) AddCandidate(k, role, Fraction(scale * f(role) + plus));
    };

    switch (m_nSpanMode) {
        case PersonMode:
        case PlaceMode: {
            if (m_nSpanMode == PersonMode &&
                (std::strcmp(text, kTimesSign) == 0 || std::strcmp(text, kTimesSignTwice) == 0)) {
                AddCandidate(k, 6, Fraction(f(6) + 1));
            } else if (length == 2) {
                ordinary();
                const int charClass = ClassifyChar(text);
                if (charClass == ClassHanzi || charClass == ClassOther) roles({1, 2, 3, 4}, 1, 1);
                roles({11, 12, 13}, 8, 0);
            } else if (length >= 4) {
                ordinary();
                roles({11, 12, 13}, 8, 0);
            } else {
                ordinary();
            }
            break;
        }
        case TranslitMode: {
            if (IsAllHanzi(text)) {
                ordinary();
                if (length >= 4) {
                    roles({41, 42, 43}, 8, 0);
                } else if (length == 2) {
                    roles({1, 2, 3}, 2, 1);
                    roles({30}, 8, 1);
                    roles({11, 12, 13}, 4, 1);
                    roles({21, 22, 23}, 2, 1);
                    roles({41, 42, 43}, 8, 0);
                }
            } else if (IsAllFwLetters(text)) {
                ordinary();
                roles({1}, 1, 1);
                roles({11}, 1, 1);
                roles({2, 3, 12, 13}, 2, 1);
                roles({41, 42, 43}, 8, 0);
            } else {
                ordinary();
                roles({41, 42, 43}, 8, 0);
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
        if (t.candidateCount[k] == 0) continue;
        for (int j = 0; j < t.candidateCount[k]; ++j) {
            int best = 0;
            double bestCost = 0;
            for (int i = 0; i < t.candidateCount[prev]; ++i) {
                const double c =
                    t.candidateCost[prev][i] +
                    TransitionCost(t.candidateColumn[prev][i], t.candidateColumn[k][j]);
                if (i == 0 || c < bestCost || best > 10) {
                    best = i;
                    bestCost = c;
                }
            }
            t.backLink[k][j] = static_cast<uint8_t>(best);
            t.candidateCost[k][j] += bestCost;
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
        if (t.spanWords[k][0] != '\0') t.chosenTag[k] = t.candidateTags[k][best];
        best = t.backLink[k][best];
    }
    if (t.spanWords[m_nPositionCount - 1][0] == '\0') {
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
        const int entries = t.dictCount[i];
        if (word.value <= 0 || entries == 0) continue;  // kept unless a dictionary word
        if (entries >= kMaxTags) {
            // The kept list may be cut short: ask the dictionary.
            word.value = core.FrequencyOf(word.text, tag);
            continue;
        }
        word.value = 0;  // a tag the word lacks
        for (int e = 0; e < entries; ++e) {
            if (t.dictHandles[i][e] == tag) {
                word.value = t.dictFrequencies[i][e];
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
                LnCount(int64_t{roleDictionary.FrequencyOf(t.spanWords[k], t.chosenTag[k])} + 1);
    }
    return cost;
}

void CSpan::RecordName(int startOffset, int endOffset, double cost) {
    if (m_nFoundCount >= kMaxFound) return;  // further names are dropped
    m_tables->found[m_nFoundCount++] = {startOffset, endOffset, cost};
}

void CSpan::RecognizePersons(const CDictionary& roleDictionary) {
    const Tables& t = *m_tables;
    // Roles of positions 1 .. last; chosenTag[last + 1] is -1.
    int last = 0;
    while (last + 1 < kRows && t.chosenTag[last + 1] != -1) ++last;
    auto roleAt = [&](int k) { return k >= 1 && k <= last ? t.chosenTag[k] : -1; };
    auto isDot = [&](int k) { return k < kRows && std::strcmp(t.spanWords[k], kMiddleDot) == 0; };

    int i = 1;
    while (i <= last) {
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
            if (pattern.factor == 0) {  // CDCD
                std::string joined;
                for (int m = 0; m < length; ++m) joined += t.spanWords[i + m];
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
    const Tables& t = *m_tables;
    const int32_t* tag = t.chosenTag;
    if (tag[1] == -1) return;
    int c = 1;
    int d = 1;
    int i = 1;
    int a = 1;
    int e = 1;
    // Every loop below stops at the -1 that ends the chosen roles, which is
    // at most at row kRows - 1.
    auto skipRun = [&](int role, int* position) {
        int count = 0;
        while (*position < kRows && tag[*position] == role) {
            ++*position;
            ++count;
        }
        return count;
    };
    auto followingThrees = [&] {
        const int threes = skipRun(3, &e);
        if (threes > 0) {
            c += threes - 1;
            d = c;
        }
    };
    while (i < kRows && tag[i] != -1) {
        if (tag[i] == 1) {
            a = i;
            e = i + 1;
            const int ones = skipRun(1, &e);
            if (ones > 0) {
                c += ones - 1;
                d = c;
            }
            skipRun(2, &e);
            followingThrees();
        } else if (tag[i] == 2) {
            a = i;
            ++c;
            d = c;
            e = i + 1;
            skipRun(2, &e);
            followingThrees();
        }
        if (e > a) {
            // The cost takes in the position after the name.
            RecordName(t.wordEnd[a - 1], t.wordEnd[e - 1],
                       NameCost(a, e - a + 1, roleDictionary) + std::log(static_cast<double>(d)));
            c = d;
            a = e;
        }
        i = i < e ? e : i + 1;
    }
}
