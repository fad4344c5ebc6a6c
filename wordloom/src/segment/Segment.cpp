#include "segment/Segment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/CharClass.h"
#include "store/Dictionary.h"
#include "GbkText.h"
#include "base/MachineHints.h"
#include "segment/NShortPath.h"

namespace {

// Smoothing constants of the bigram cost: the corpus size behind the
// frequencies (2079997) plus 80000 for unseen events, and its reciprocal.
constexpr double kSmoothingTotal = 2159997;
constexpr double kUnseenShare = 0.0000004807699241873907;  // 1 / 2079997
constexpr double kSeenShare = 0.9999995192300758;          // 1 - 1 / 2079997
constexpr int kClassWordHandle = 2;                        // handle of a class word's own frequency
constexpr int kBigramHandle = 3;
constexpr int kMapStride = CSegGraph::kMaxAtoms;  // row * kMapStride + col
constexpr uint32_t kMaxRowTable = 1 << 16;        // rows BuildBigramGraph tabulates

bool IsNumeral(const std::string& text) {
    return IsNumberText(text.c_str()) || IsChineseNumberText(text.c_str());
}

bool EndsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

void SetItem(WordItem* item, std::string_view text, int handle, double value) {
    CopyTextCut(item->text, sizeof item->text, text);
    item->handle = handle;
    item->value = value;
}

}  // namespace

CSegment::CSegment()
    : m_candidates(std::make_unique<std::array<WordList, kMaxCandidates>>()),
      m_numeralCache(std::make_unique<std::array<NumeralCell, kNumeralCells>>()) {
    for (WordList& list : *m_candidates) {
        list[0].text[0] = '\0';
        list[0].handle = -1;
        list[0].value = 0;
    }
}

CSegment::~CSegment() = default;

double CSegment::PairCost(double fa, uint32_t fab, double bigramLambda) {
    double p = bigramLambda * (1 + fa) / kSmoothingTotal +
               (1 - bigramLambda) * (kSeenShare * fab / (1 + fa) + kUnseenShare);
    return -std::log(p);
}

bool CSegment::SegmentSentence(const char* sentence, const CDictionary& coreDictionary,
                               const CDictionary& bigramDictionary, double bigramLambda) {
    m_graph.BuildWordGraph(sentence, coreDictionary);
    if (EmitSingleChain(m_graph.WordGraph(), coreDictionary, bigramLambda, false)) {
        // No pass over the word graph left anything for the second search.
        m_bPrevValid = false;
        return true;
    }
    PreparePairs(m_graph.WordGraph(), coreDictionary, bigramDictionary, bigramLambda);
    RunPaths(false);
    return true;
}

bool CSegment::ResegmentWithNewWords(const CDictionary& bigramDictionary,
                                     const CDictionary& coreDictionary, double bigramLambda) {
    if (KeepPlainCandidate(coreDictionary, bigramLambda)) return true;
    if (EmitSingleChain(m_pathWordGraph, coreDictionary, bigramLambda, true)) return true;
    PreparePairs(m_pathWordGraph, coreDictionary, bigramDictionary, bigramLambda);
    RunPaths(true);
    return true;
}

bool CSegment::KeepPlainCandidate(const CDictionary& coreDictionary, double bigramLambda) {
    // The first search wrote one candidate, each item one word of its path
    // written as it stands, and recorded exactly those words. When neither
    // they nor the candidate have changed since, the search over them can
    // only give that path again (IsSingleChain), and writing it out again
    // gives each item from the same atoms, value and handle: the same
    // candidate, and the same words recorded. Only the word graph has to
    // take the recorded words, as the search would have it.
    if (!m_bPlainCandidate || m_nCandidateCount != 1 ||
        m_pathWordGraph.Version() != m_nPlainCandidateVersion ||
        m_graph.WordGraph().Version() != m_nPlainGraphVersion) {
        return false;
    }
    const size_t items = m_plainCandidate.size();
    if (std::memcmp((*m_candidates)[0].data(), m_plainCandidate.data(), items * sizeof(WordItem)) !=
            0 ||
        !IsSingleChain(m_pathWordGraph, coreDictionary, bigramLambda)) {
        return false;
    }
    m_bPlainCandidate = false;
    const std::vector<GraphEdge>& words = m_pathWordGraph.Edges();
    const size_t wordCount = words.size();
    m_wordIndexMap.resize(wordCount);
    for (size_t a = 0; a < wordCount; ++a) {
        m_wordIndexMap[a] = words[a].row * kMapStride + words[a].col;
    }
    m_graph.WordGraph().CopyFrom(m_pathWordGraph);
    return true;
}

bool CSegment::EmitSingleChain(const CDynamicArray& source, const CDictionary& coreDictionary,
                               double bigramLambda, bool copyPathWords) {
    if (!IsSingleChain(source, coreDictionary, bigramLambda)) return false;
    // The search could only give the path through every word in order: the
    // pair costs would decide nothing.
    const size_t wordCount = source.size();
    const std::vector<GraphEdge>& words = source.Edges();
    m_wordIndexMap.resize(wordCount);
    for (size_t a = 0; a < wordCount; ++a) {
        m_wordIndexMap[a] = words[a].row * kMapStride + words[a].col;
    }
    if (m_paths.size() < static_cast<size_t>(CNShortPath::MaxPaths)) {
        m_paths.resize(CNShortPath::MaxPaths);
    }
    std::vector<int>& path = m_paths[0];
    path.resize(wordCount + 1);
    for (size_t a = 0; a < wordCount; ++a) path[a] = static_cast<int>(a);
    path[wordCount] = -1;
    m_nCandidateCount = 1;
    EmitCandidates(copyPathWords);
    return true;
}

bool CSegment::IsSingleChain(const CDynamicArray& source, const CDictionary& coreDictionary,
                             double bigramLambda) {
    // The bigram graph of a row-first graph whose words each end where the
    // next begins, every word longer than nothing, is the chain of edges
    // a -> a + 1: each row holds one word, and none starts where the last
    // ends. Over such a chain the search keeps the one path unless a path
    // weight reaches Infinity exactly or is not a number. A pair cost is
    // -ln p with p >= min(1, lambda) / kSmoothingTotal when 0 <= lambda <= 1
    // and the first word's frequency fa is >= 0, so at most
    // ln(kSmoothingTotal) < kMaxPairCost; with fa and the added class-word
    // values finite, no weight is NaN. A bound on every partial sum well
    // below Infinity then leaves rounding no way to reach it.
    constexpr double kMaxPairCost = 15;
    constexpr double kMaxFinite = 1e300;
    constexpr double kMaxPathWeight = CNShortPath::Infinity * 0.9;
    const std::vector<GraphEdge>& words = source.Edges();
    const size_t wordCount = words.size();
    if (wordCount < 2 || !source.ByRow() || !(bigramLambda >= 0 && bigramLambda <= 1)) return false;
    double bound = 0;
    for (size_t a = 0; a < wordCount; ++a) {
        const GraphEdge& word = words[a];
        if (word.row < 0 || word.col <= word.row) return false;
        if (a + 1 == wordCount) break;
        if (words[a + 1].row != word.col) return false;
        double fa;
        double added = 0;
        if (word.handle >= 0) {
            fa = word.value;
        } else {
            fa = coreDictionary.FrequencyOf(word.text, kClassWordHandle);
            if (!(std::fabs(word.value) <= kMaxFinite)) return false;
            added = std::max(word.value, 0.0);
        }
        if (!(fa >= 0 && fa <= kMaxFinite)) return false;
        bound += kMaxPairCost + added;
        if (!(bound <= kMaxPathWeight)) return false;
    }
    return true;
}

void CSegment::RunPaths(bool copyPathWords) {
    // Path arrays grow as they are filled, so no sentence can overflow them
    // (a sentence of single-byte punctuation has as many words as bytes).
    // They, and the search's storage, are kept from sentence to sentence.
    if (m_paths.size() < static_cast<size_t>(CNShortPath::MaxPaths)) {
        m_paths.resize(CNShortPath::MaxPaths);
    }
    int count = 0;
    if (m_pathFinder == nullptr) {
        m_pathFinder = std::make_unique<CNShortPath>(m_pathGraph);
    } else {
        m_pathFinder->Reset();
    }
    m_pathFinder->ComputeShortestPaths();
    m_pathFinder->CollectPaths(&m_paths, &count);
    m_nCandidateCount = count;
    EmitCandidates(copyPathWords);
}

void CSegment::EmitCandidates(bool copyPathWords) {
    m_bPlainCandidate = false;
    if (copyPathWords) {
        // EmitWords reads values and handles from the word graph, which must
        // now hold the recognisers' words too.
        m_graph.WordGraph().MoveFrom(&m_pathWordGraph);
    } else {
        m_pathWordGraph.Clear();
    }
    for (int i = 0; i < m_nCandidateCount; ++i) {
        std::vector<int>& path = m_paths[static_cast<size_t>(i)];
        m_vertexPath.assign(path.begin(), path.end());
        ToAtomPath(&path);
        EmitPath(path, &m_vertexPath, i);
    }
    if (!copyPathWords && m_nCandidateCount == 1 && m_bLastEmitPlain) {
        const WordList& list = (*m_candidates)[0];
        m_plainCandidate.assign(list.begin(), list.begin() + m_nLastEmitItems + 1);
        m_nPlainCandidateVersion = m_pathWordGraph.Version();
        m_nPlainGraphVersion = m_graph.WordGraph().Version();
        m_bPlainCandidate = true;
    }
}

namespace {

// Room for n items in a working vector that never shrinks (so that a
// smaller sentence followed by a larger one does not construct items again).
template <typename T>
T* Room(std::vector<T>& items, size_t n) {
    if (items.size() < n) items.resize(n);
    return items.data();
}

}  // namespace

void CSegment::BuildBigramGraph(const CDynamicArray& source, CDynamicArray* target,
                                const CDictionary& coreDictionary,
                                const CDictionary& bigramDictionary, double bigramLambda) {
    PreparePairs(source, coreDictionary, bigramDictionary, bigramLambda);
    // The pairs are in the target's order: each edge is appended.
    const std::vector<GraphEdge>& words = source.Edges();
    target->Clear();
    for (const PathEdge& edge : m_pathGraph.edges) {
        target->PutEdge(edge.row, edge.col, edge.value,
                        words[static_cast<size_t>(edge.row)].handle);
    }
}

void CSegment::PreparePairs(const CDynamicArray& source, const CDictionary& coreDictionary,
                            const CDictionary& bigramDictionary, double bigramLambda) {
    const std::vector<GraphEdge>& words = source.Edges();
    const size_t wordCount = words.size();
    m_wordIndexMap.resize(wordCount);
    for (size_t a = 0; a < wordCount; ++a) {
        m_wordIndexMap[a] = words[a].row * kMapStride + words[a].col;
    }

    // Every word is hashed once, as either half of the keys "A@B"; the pairs
    // are then listed (by first word, then second) and all their bigram
    // counts looked up in one batch (the lookups are memory-bound; a batch
    // lets them overlap).
    //
    // The search over the recognisers' words (ResegmentWithNewWords) sees
    // mostly words of the sentence's word graph again: while that graph and
    // the bigram store are as the last pass over the graph left them, a word
    // with the same atoms and text takes that pass's preparation, and a pair
    // of two such words its count. A pass over the word graph keeps its
    // results for that.
    const CDynamicArray& wordGraph = m_graph.WordGraph();
    const bool fromWordGraph = &source == &wordGraph;
    const bool reuse =
        !fromWordGraph && m_bPrevValid && source.ByRow() && wordGraph.ByRow() &&
        wordGraph.Version() == m_nPrevGraphVersion && &bigramDictionary == m_pPrevDictionary &&
        bigramDictionary.Generation() == m_nPrevDictionaryId && wordGraph.size() == m_nPrevWordCount;
    if (fromWordGraph) m_bPrevValid = false;
    CDictionary::JoinedWord* const joined =
        Room(fromWordGraph ? m_prevJoined : m_joinedWords, wordCount);
    uint32_t* const pairStart = Room(fromWordGraph ? m_prevPairStart : m_pairStart, wordCount);
    uint32_t* const firstSecond =
        Room(fromWordGraph ? m_prevFirstSecond : m_firstSecond, wordCount);
    double* const firstFrequency = Room(m_firstFrequency, wordCount);
    int32_t* const prevIndex = reuse ? Room(m_prevIndex, wordCount) : nullptr;

    if (m_wordCache == nullptr || m_pWordCacheDictionary != &bigramDictionary ||
        m_nWordCacheDictionaryId != bigramDictionary.Generation()) {
        if (m_wordCache == nullptr)
            m_wordCache = std::make_unique<std::array<WordCell, kWordCells>>();
        m_wordCache->fill(WordCell{});
        m_pWordCacheDictionary = &bigramDictionary;
        m_nWordCacheDictionaryId = bigramDictionary.Generation();
    }
    // Without reuse every word goes to the word cache. Its cells are spread
    // over more memory than the nearest caches hold: all of a sentence's
    // cells are located and their loads started first, so that the loads
    // overlap instead of waiting one after another.
    WordProbe* const probes = reuse ? nullptr : Room(m_wordProbes, wordCount);
    if (!reuse) {
        const WordCell* const cells = m_wordCache->data();
        for (size_t a = 0; a < wordCount; ++a) {
            const std::string_view text = words[a].text;
            if (text.size() > sizeof(WordCell{}.key)) {
                probes[a].index = kNoWordCell;
                continue;
            }
            probes[a].index = WordCellOf(text, probes[a].key);
            // A cell spans two cache lines.
            const char* const cell = reinterpret_cast<const char*>(&cells[probes[a].index]);
            PrefetchRead(cell);
            PrefetchRead(cell + sizeof(WordCell) - 1);
        }
    }
    const std::vector<GraphEdge>& prevWords = wordGraph.Edges();
    size_t p = 0;  // merge position in prevWords, which is in (row, col) order too
    for (size_t a = 0; a < wordCount; ++a) {
        const GraphEdge& first = words[a];
        bool prepared = false;
        if (reuse) {
            const uint32_t row = static_cast<uint32_t>(first.row);
            const uint32_t col = static_cast<uint32_t>(first.col);
            while (p < prevWords.size() && (static_cast<uint32_t>(prevWords[p].row) < row ||
                                            (static_cast<uint32_t>(prevWords[p].row) == row &&
                                             static_cast<uint32_t>(prevWords[p].col) < col))) {
                ++p;
            }
            prevIndex[a] = -1;
            if (p < prevWords.size() && prevWords[p].row == first.row &&
                prevWords[p].col == first.col && prevWords[p].text == first.text) {
                joined[a] = m_prevJoined[p];
                joined[a].text = first.text;
                prevIndex[a] = static_cast<int32_t>(p);
                prepared = true;
            }
        }
        if (prepared) {
        } else if (probes != nullptr && probes[a].index != kNoWordCell) {
            PrepareWordAt(bigramDictionary, first.text, probes[a].key, probes[a].index, &joined[a]);
        } else {
            PrepareWord(bigramDictionary, first.text, &joined[a]);
        }
        firstFrequency[a] = first.handle >= 0
                                ? first.value
                                : coreDictionary.FrequencyOf(first.text, kClassWordHandle);
    }

    // The words of a row-first graph that start at atom r are
    // [m_rowStart[r], m_rowStart[r + 1]); rows are atom numbers, so the
    // table is small (a graph with larger rows is searched instead).
    const bool rowTable = source.ByRow() && source.MaxRow() < kMaxRowTable;
    if (rowTable) {
        const size_t rows = static_cast<size_t>(source.MaxRow()) + 2;
        m_rowStart.assign(rows, 0);
        for (const GraphEdge& word : words) ++m_rowStart[static_cast<uint32_t>(word.row) + 1];
        for (size_t r = 1; r < rows; ++r) m_rowStart[r] += m_rowStart[r - 1];
    }
    // A's pairs are m_pairs[pairStart[a] ..], their second words from
    // firstSecond[a] on, one after another.
    size_t pairCount = 0;
    if (rowTable) {
        // The table gives each word's pairs: the words of the row it ends at.
        for (size_t a = 0; a < wordCount; ++a) {
            const uint32_t end = static_cast<uint32_t>(words[a].col);
            if (end <= source.MaxRow()) pairCount += m_rowStart[end + 1] - m_rowStart[end];
        }
        CDictionary::JoinedPair* const pairs = Room(m_pairs, pairCount);
        size_t k = 0;
        for (size_t a = 0; a < wordCount; ++a) {
            const uint32_t end = static_cast<uint32_t>(words[a].col);
            pairStart[a] = static_cast<uint32_t>(k);
            firstSecond[a] = 0;
            if (end > source.MaxRow()) continue;
            const uint32_t last = m_rowStart[end + 1];
            firstSecond[a] = m_rowStart[end];
            for (uint32_t b = m_rowStart[end]; b < last; ++b) {
                pairs[k++] = CDictionary::JoinedPair{static_cast<uint32_t>(a), b};
            }
        }
    } else {
        m_pairs.clear();
        for (size_t a = 0; a < wordCount; ++a) {
            const int32_t end = words[a].col;
            pairStart[a] = static_cast<uint32_t>(m_pairs.size());
            size_t b = source.FirstAtOrAfter(end);
            firstSecond[a] = static_cast<uint32_t>(b);
            for (; b < wordCount && words[b].row == end; ++b) {
                m_pairs.push_back(
                    CDictionary::JoinedPair{static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
            }
        }
        pairCount = m_pairs.size();
    }
    int32_t* const pairFrequency =
        Room(fromWordGraph ? m_prevPairFrequency : m_pairFrequency, pairCount);
    if (!reuse) {
        bigramDictionary.FrequenciesOfJoined(joined, m_pairs.data(), pairCount, '@', kBigramHandle,
                                             pairFrequency);
    } else {
        // The pair (a, b) of words seen before as (a', b') was pair
        // m_prevPairStart[a'] + (b' - m_prevFirstSecond[a']) then: the same
        // atoms make b' follow a'.
        m_lookupPairs.clear();
        m_lookupIndex.clear();
        for (size_t k = 0; k < pairCount; ++k) {
            const int32_t a = prevIndex[m_pairs[k].first];
            const int32_t b = prevIndex[m_pairs[k].second];
            if (a >= 0 && b >= 0) {
                pairFrequency[k] = m_prevPairFrequency[m_prevPairStart[static_cast<size_t>(a)] +
                                                       (static_cast<uint32_t>(b) -
                                                        m_prevFirstSecond[static_cast<size_t>(a)])];
            } else {
                m_lookupPairs.push_back(m_pairs[k]);
                m_lookupIndex.push_back(static_cast<uint32_t>(k));
            }
        }
        int32_t* const found = Room(m_lookupFrequency, m_lookupPairs.size());
        bigramDictionary.FrequenciesOfJoined(joined, m_lookupPairs.data(), m_lookupPairs.size(),
                                             '@', kBigramHandle, found);
        for (size_t i = 0; i < m_lookupIndex.size(); ++i)
            pairFrequency[m_lookupIndex[i]] = found[i];
    }

    // Costs, by first word: a pair never seen costs what every unseen pair
    // of the same first word costs, worked out once. Other costs come from
    // a table of recent (fa, fab) results: frequent words and small counts
    // recur from sentence to sentence, and a logarithm costs more than a
    // look-up. A remembered cost is the one PairCost gave for the same
    // arguments, so the results are the same to the bit.
    double* const pairCost = Room(m_pairCost, pairCount);
    uint64_t lambdaBits = 0;
    std::memcpy(&lambdaBits, &bigramLambda, sizeof lambdaBits);
    if (m_costCache == nullptr || lambdaBits != m_nCostLambdaBits) {
        if (m_costCache == nullptr)
            m_costCache = std::make_unique<std::array<CostCell, kCostCells>>();
        m_costCache->fill(CostCell{});
        m_nCostLambdaBits = lambdaBits;
    }
    CostCell* const costCells = m_costCache->data();
    // The cells of the seen pairs are located and their loads started
    // first, as for the word cache above.
    uint32_t* const costIndex = Room(m_costIndex, pairCount);
    // A first word's unseen pairs share one cost, looked up at the first of
    // them (the loop below takes it there).
    size_t lastUnseen = SIZE_MAX;
    for (size_t k = 0; k < pairCount; ++k) {
        const size_t a = m_pairs[k].first;
        const uint32_t fab = static_cast<uint32_t>(pairFrequency[k]);
        if (fab == 0) {
            if (lastUnseen == a) continue;
            lastUnseen = a;
        }
        uint64_t faBits = 0;
        std::memcpy(&faBits, &firstFrequency[a], sizeof faBits);
        const uint64_t mix = faBits * kHashMultiplier ^ fab * kHashMultiplier2;
        costIndex[k] = static_cast<uint32_t>((mix >> 40) & (kCostCells - 1));
        PrefetchRead(&costCells[costIndex[k]]);
    }
    auto costOf = [&](size_t k, size_t a, uint32_t fab) {
        uint64_t faBits = 0;
        std::memcpy(&faBits, &firstFrequency[a], sizeof faBits);
        CostCell& cell = costCells[costIndex[k]];
        if (cell.fab == fab && cell.faBits == faBits) return cell.cost;
        const double cost = PairCost(firstFrequency[a], fab, bigramLambda);
        cell.faBits = faBits;
        cell.fab = fab;
        cell.cost = cost;
        return cost;
    };
    size_t unseenOf = SIZE_MAX;
    double unseenCost = 0;
    for (size_t k = 0; k < pairCount; ++k) {
        const size_t a = m_pairs[k].first;
        const uint32_t fab = static_cast<uint32_t>(pairFrequency[k]);
        double cost;
        if (fab == 0) {
            if (unseenOf != a) {
                unseenOf = a;
                unseenCost = costOf(k, a, 0);
            }
            cost = unseenCost;
        } else {
            cost = costOf(k, a, fab);
        }
        if (words[a].handle < 0) cost += words[a].value;
        pairCost[k] = cost;
    }

    // The target is column-first: a counting sort by second word (stable,
    // so first words stay ascending) puts the pairs in its order. Vertex
    // numbers are positions in `source`, which is what a bisection of the
    // (sorted) word-index map for an edge's key gives.
    m_pairOrder.assign(wordCount + 1, 0);
    for (size_t k = 0; k < pairCount; ++k) ++m_pairOrder[m_pairs[k].second + 1];
    for (size_t b = 0; b < wordCount; ++b) m_pairOrder[b + 1] += m_pairOrder[b];
    uint32_t* const sortedPairs = Room(m_sortedPairs, pairCount);
    for (size_t k = 0; k < pairCount; ++k) {
        sortedPairs[m_pairOrder[m_pairs[k].second]++] = static_cast<uint32_t>(k);
    }
    m_pathGraph.edges.resize(pairCount);
    PathEdge* const edges = m_pathGraph.edges.data();
    uint32_t maxVertex = 0;
    for (size_t i = 0; i < pairCount; ++i) {
        const uint32_t k = sortedPairs[i];
        const CDictionary::JoinedPair& pair = m_pairs[k];
        edges[i] = PathEdge{static_cast<int32_t>(pair.first), static_cast<int32_t>(pair.second),
                            pairCost[k]};
        maxVertex = std::max({maxVertex, pair.first, pair.second});
    }
    m_pathGraph.maxVertex = maxVertex;

    if (fromWordGraph) {
        m_nPrevWordCount = wordCount;
        m_nPrevGraphVersion = wordGraph.Version();
        m_pPrevDictionary = &bigramDictionary;
        m_nPrevDictionaryId = bigramDictionary.Generation();
        m_bPrevValid = true;
    }
}

namespace {

static_assert(std::endian::native == std::endian::little, "text keys load bytes in memory order");

// The first n <= 16 bytes of p, zero-padded into out[0] (bytes 0-7) and
// out[1] (bytes 8-15) as std::memcpy into zeroed words would put them, with
// fixed-size loads that stay within the n bytes.
inline void LoadPadded16(const char* p, size_t n, uint64_t out[2]) {
    uint64_t lo = 0;
    uint64_t hi = 0;
    if (n >= 8) {
        std::memcpy(&lo, p, 8);
        if (n > 8) {
            std::memcpy(&hi, p + n - 8, 8);
            hi >>= 8 * (16 - n);
        }
    } else if (n >= 4) {
        uint32_t head = 0;
        uint32_t tail = 0;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        lo = head | (static_cast<uint64_t>(tail) << (8 * (n - 4)));
    } else if (n > 0) {
        lo = static_cast<uint64_t>(static_cast<unsigned char>(p[0])) |
             static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << (8 * (n / 2)) |
             static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << (8 * (n - 1));
    }
    out[0] = lo;
    out[1] = hi;
}

}  // namespace

inline uint32_t CSegment::WordCellOf(std::string_view text, uint64_t key[2]) {
    // The key is the text zero-padded: equal keys and lengths are equal texts.
    LoadPadded16(text.data(), text.size(), key);
    uint64_t mix = key[0] * kHashMultiplier ^ key[1] * kHashMultiplier2;
    mix ^= text.size();
    return static_cast<uint32_t>((mix >> 40) & (kWordCells - 1));
}

inline void CSegment::PrepareWordAt(const CDictionary& bigramDictionary, std::string_view text,
                                    const uint64_t key[2], uint32_t index,
                                    CDictionary::JoinedWord* prepared) {
    WordCell& cell = (*m_wordCache)[index];
    if (cell.length == static_cast<int32_t>(text.size()) && cell.key[0] == key[0] &&
        cell.key[1] == key[1]) {
        *prepared = cell.prepared;
        prepared->text = text;
        return;
    }
    bigramDictionary.PrepareJoined(text, '@', prepared);
    cell.key[0] = key[0];
    cell.key[1] = key[1];
    cell.length = static_cast<int32_t>(text.size());
    cell.prepared = *prepared;
}

inline void CSegment::PrepareWord(const CDictionary& bigramDictionary, std::string_view text,
                                  CDictionary::JoinedWord* prepared) {
    if (text.size() > sizeof(WordCell{}.key)) {
        bigramDictionary.PrepareJoined(text, '@', prepared);
        return;
    }
    uint64_t key[2];
    const uint32_t index = WordCellOf(text, key);
    PrepareWordAt(bigramDictionary, text, key, index, prepared);
}

void CSegment::ToAtomPath(std::vector<int>* path) const {
    // In place: atom i comes from vertex i.
    std::vector<int>& atoms = *path;
    size_t n = 0;
    int last = -1;
    for (; n < atoms.size(); ++n) {
        const int v = atoms[n];
        if (v < 0) break;
        if (static_cast<size_t>(v) >= m_wordIndexMap.size()) break;
        atoms[n] = m_wordIndexMap[static_cast<size_t>(v)] / kMapStride;
        last = v;
    }
    atoms.resize(n);
    if (last >= 0 && m_wordIndexMap[static_cast<size_t>(last)] > 0) {
        atoms.push_back(m_wordIndexMap[static_cast<size_t>(last)] % kMapStride);
    }
    atoms.push_back(-1);
}

inline uint32_t CSegment::NumeralCellOf(const NumeralKey& key, size_t length) {
    uint64_t mix = key.words[0] * kHashMultiplier;
    mix ^= key.words[1] * kHashMultiplier2;
    mix ^= key.words[2] * 0x165667B19E3779F9ull;
    mix ^= key.words[3] * 0xD6E8FEB86659FD93ull;
    mix ^= length;
    return static_cast<uint32_t>((mix >> 40) & (kNumeralCells - 1));
}

inline bool CSegment::IsNumeralAt(uint32_t index, const NumeralKey& key, std::string_view text) {
    // The key's words are the text zero-padded: equal keys and lengths are
    // equal texts.
    NumeralCell& cell = (*m_numeralCache)[index];
    if (cell.length == static_cast<int32_t>(text.size()) && cell.key.words[0] == key.words[0] &&
        cell.key.words[1] == key.words[1] && cell.key.words[2] == key.words[2] &&
        cell.key.words[3] == key.words[3]) {
        return cell.numeral;
    }
    const bool numeral = IsNumeral(std::string(text));
    cell.key = key;
    cell.length = static_cast<int32_t>(text.size());
    cell.numeral = numeral;
    return numeral;
}

bool CSegment::IsYearText(const char* t) {
    const size_t length = std::strlen(t);
    bool allAscii = true;
    for (const char* p = t; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) allAscii = false;
    }
    if (allAscii && (length == 4 || (length == 2 && t[0] > '4'))) return true;
    if (IsNumberText(t) && (length >= 6 || (length == 4 && IsCharInList(t, kYearLeadDigits)))) {
        return true;
    }
    if (length >= 3 && CountCharsInSet(t, kYearDigits) == static_cast<int>(length / 2)) return true;
    if (length == 8 && CountCharsInSet(t, kThousandZero) == 2) return true;
    if (length == 2 && CountCharsInSet(t, kThousand) == 1) return true;
    if (length == 4 && CountCharsInSet(t, kHeavenlyStems) == 1 &&
        CountCharsInSet(t + 2, kEarthlyBranches) == 1) {
        return true;
    }
    return false;
}

void CSegment::EmitWords(const std::vector<std::vector<int>>& paths, int index) {
    EmitPath(paths[static_cast<size_t>(index)], nullptr, index);
}

size_t CSegment::ProbeSteps(const std::vector<int>& path) {
    // Step j is the word from atom path[j] to atom path[j + 1].
    const int atomTotal = m_graph.AtomTotal();
    auto stepValid = [&](size_t j) {
        return j + 1 < path.size() && path[j] >= 0 && path[j + 1] >= 0 && path[j] < path[j + 1] &&
               path[j + 1] <= atomTotal;
    };
    // Each step's text goes to a zero-padded key when it fits (most words),
    // and the key's numeral-cache cell is looked up: for all steps first,
    // starting the cells' loads, so that they overlap instead of waiting one
    // after another.
    StepProbe* const probes = Room(m_stepProbes, path.size());
    const NumeralCell* const numeralCells = m_numeralCache->data();
    size_t stepCount = 0;
    for (; stepValid(stepCount); ++stepCount) {
        StepProbe& probe = probes[stepCount];
        probe.key = NumeralKey{};
        char* const keyBytes = reinterpret_cast<char*>(probe.key.words);
        size_t length = 0;
        bool keyed = true;
        for (int a = path[stepCount]; a < path[stepCount + 1]; ++a) {
            const size_t bytes = static_cast<size_t>(m_graph.AtomBytes(a));
            if (length + bytes > sizeof probe.key.words) {
                keyed = false;
                break;
            }
            // Most atoms are one double-byte character.
            if (bytes == 2) {
                std::memcpy(keyBytes + length, m_graph.AtomText(a), 2);
            } else {
                std::memcpy(keyBytes + length, m_graph.AtomText(a), bytes);
            }
            length += bytes;
        }
        probe.length = static_cast<uint32_t>(length);
        probe.cell = keyed ? NumeralCellOf(probe.key, length) : kNoNumeralCell;
        if (keyed) PrefetchRead(&numeralCells[probe.cell]);
    }
    return stepCount;
}

void CSegment::StepWordData(const std::vector<int>& path, const std::vector<int>* vertices,
                            size_t j, double* value, int* handle) const {
    const int s = path[j];
    const int e = path[j + 1];
    const CDynamicArray& wordGraph = m_graph.WordGraph();
    const std::vector<GraphEdge>& wordEdges = wordGraph.Edges();
    // Step j is the word of vertex j when the vertex path is at hand: that
    // edge is the one FindEdge would find (keys are unique).
    if (vertices != nullptr && j < vertices->size()) {
        const int vertex = (*vertices)[j];
        if (vertex >= 0 && static_cast<size_t>(vertex) < wordEdges.size() &&
            wordEdges[static_cast<size_t>(vertex)].row == s &&
            wordEdges[static_cast<size_t>(vertex)].col == e) {
            *value = wordEdges[static_cast<size_t>(vertex)].value;
            *handle = wordEdges[static_cast<size_t>(vertex)].handle;
            return;
        }
    }
    wordGraph.FindEdge(s, e, value, handle);
}

void CSegment::EmitPath(const std::vector<int>& path, const std::vector<int>* vertices, int index) {
    WordList& list = (*m_candidates)[static_cast<size_t>(index)];
    const int capacity = kMaxWordItems - 1;  // the last item ends the list
    auto stepText = [&](size_t j) {
        std::string text;
        for (int a = path[j]; a < path[j + 1]; ++a) text.append(m_graph.AtomText(a));
        return text;
    };
    // Steps 0 .. stepCount - 1 are valid; every walk below stops at the
    // first step that is not.
    const size_t stepCount = ProbeSteps(path);
    const StepProbe* const probes = m_stepProbes.data();

    int n = 0;
    size_t j = 0;
    bool plain = true;  // every item one step, written as a plain word
    while (n < capacity && j < stepCount) {
        const int s = path[j];
        const int e = path[j + 1];
        int p = s;
        double v = 0;
        int h = 0;
        StepWordData(path, vertices, j, &v, &h);
        // The step's text: in its key when keyed, else in a string.
        const StepProbe& probe = probes[j];
        const NumeralKey& key = probe.key;
        const size_t length = probe.length;
        const bool keyed = probe.cell != kNoNumeralCell;
        std::string_view text;
        if (keyed) {
            text = std::string_view(reinterpret_cast<const char*>(key.words), length);
        } else {
            m_stepText.clear();
            for (int a = s; a < e; ++a) {
                m_stepText.append(m_graph.AtomText(a), static_cast<size_t>(m_graph.AtomBytes(a)));
            }
            text = m_stepText;
        }

        // Numeral merge: extend over the following words while the text
        // still reads as a number. A merged item never grows past what a
        // WordItem holds; the word that would overflow starts the next item.
        if (!(keyed ? IsNumeralAt(probe.cell, key, text) : IsNumeral(std::string(text)))) {
            // The common case: a plain word (as below with t empty). A keyed
            // text fits an item whole: the zero-padded key ends it.
            WordItem& item = list[static_cast<size_t>(n++)];
            if (keyed && sizeof item.text > sizeof key.words) {
                std::memcpy(item.text, key.words, sizeof key.words);
                item.text[length] = '\0';
                item.handle = h;
                item.value = v;
            } else {
                SetItem(&item, text, h, v);
            }
            m_pathWordGraph.PutEdge(p, e, v, h, text);
            ++j;
            continue;
        }
        plain = false;
        std::string t;
        std::string next;
        bool hasNext = false;
        size_t last = j;  // last step the item covers
        {
            t = text;
            while (last + 1 < stepCount) {
                std::string word = stepText(last + 1);
                std::string joined = t + word;
                if (joined.size() <= static_cast<size_t>(kMaxWordBytes) && IsNumeral(joined)) {
                    t = std::move(joined);
                    ++last;
                } else {
                    next = std::move(word);
                    hasNext = true;
                    break;
                }
            }
        }

        if (t.empty()) {
            // Recorded under the atoms' text, as written (not the class word
            // of a letter-string edge).
            SetItem(&list[static_cast<size_t>(n++)], text, h, v);
            m_pathWordGraph.PutEdge(p, e, v, h, text);
            j = last + 1;
            continue;
        }
        // A lone character that passes the numeral tests without being a
        // number (第 上 成 ± — ＋ ∶ · ． ／, + - . /) stays a plain word. "Two
        // characters long" is two bytes here: one double-byte character of
        // the list. Read as four bytes, every lone 上 or 成 would become a
        // numeral.
        const bool loneDoubleByte = t.size() == 2 && IsCharInList(t.c_str(), kNumeralPairs);
        const bool loneSingleByte = t.size() == 1 && std::strchr("+-./", t[0]) != nullptr;
        if (loneDoubleByte || loneSingleByte) {
            SetItem(&list[static_cast<size_t>(n++)], t, h, v);
            m_pathWordGraph.PutEdge(p, path[last + 1], v, h, t);
            j = last + 1;
            continue;
        }
        if (t == kDoubleDash || t == kEmDash || t == "-") {
            SetItem(&list[static_cast<size_t>(n++)], t, kHandleW, 0);
            m_pathWordGraph.PutEdge(p, path[last + 1], 0, kHandleW, t);
            j = last + 1;
            continue;
        }

        // A numeral. A dash right after a numeral or time item, directly
        // before digits, is a range mark ("三—五"): it becomes its own item.
        // Only a dash that is an atom of its own is split off, so that the
        // recorded edges always cover whole atoms.
        if (n > 0) {
            const int previous = std::abs(list[static_cast<size_t>(n - 1)].handle);
            const char* dash =
                t.compare(0, 2, kEmDash) == 0 ? kEmDash : (t[0] == '-' ? "-" : nullptr);
            if ((previous == kHandleM || previous == kHandleT) && dash != nullptr &&
                t.size() > std::strlen(dash) && std::strcmp(m_graph.AtomText(p), dash) == 0 &&
                n < capacity - 1) {
                SetItem(&list[static_cast<size_t>(n++)], dash, kHandleW, 0);
                m_pathWordGraph.PutEdge(p, p + 1, 0, kHandleW, dash);
                t.erase(0, std::strlen(dash));
                p = p + 1;
            }
        }

        int handle = kNumberHandle;
        double value = 0;
        std::string graphText = kNumberWord;
        size_t endStep = last;
        const bool nextFits =
            hasNext && t.size() + next.size() <= static_cast<size_t>(kMaxWordBytes);
        const bool nextIsTimeUnit = next == kYue || next == kRi || next == kShi ||
                                    next == kFenMinute || next == kMiao || next == kYueFen;
        // The separator test looks at the last two bytes, as a character of
        // the list; a single byte at the end cannot match a double-byte one.
        const bool endsWithWideSeparator =
            t.size() >= 2 && IsCharInList(t.c_str() + t.size() - 2, kNumberEndSeparators);
        const bool endsWithNarrowSeparator = t.back() == '.' || t.back() == '/';
        if (nextIsTimeUnit) {
            // A time unit that would overflow the item is left for the next step.
            if (nextFits) {
                t += next;
                endStep = last + 1;
                handle = kTimeHandle;
                graphText = kTimeWord;
            }
        } else if (next == kNian) {
            if (nextFits && IsYearText(t.c_str())) {
                t += next;
                endStep = last + 1;
                handle = kTimeHandle;
                graphText = kTimeWord;
            }
        } else if (EndsWith(t, kDian)) {
            handle = kTimeHandle;
            graphText = kTimeWord;
        } else if (endsWithWideSeparator || endsWithNarrowSeparator) {
            const size_t firstChar = CharLength(t.c_str());
            if (t.size() > firstChar && last > j) {
                // Drop the separator's word; it is processed again as the
                // next step.
                t.resize(t.size() - stepText(last).size());
                endStep = last - 1;
            } else if (t.size() <= firstChar) {
                // Only the separator: keeps the word graph's data, value too.
                handle = h;
                value = v;
                graphText = t;
            }
            // Otherwise the separator ends the item's only word: cutting it
            // would leave nothing to emit, so the item stays whole.
        }
        SetItem(&list[static_cast<size_t>(n++)], t, handle, value);
        m_pathWordGraph.PutEdge(p, path[endStep + 1], value, handle, graphText);
        j = endStep + 1;
    }
    list[static_cast<size_t>(n)].text[0] = '\0';
    list[static_cast<size_t>(n)].handle = -1;
    list[static_cast<size_t>(n)].value = 0;
    m_bLastEmitPlain = plain;
    m_nLastEmitItems = n;
}
