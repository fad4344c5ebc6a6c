#include "segment/BigramGraph.h"

#include <algorithm>
#include <cmath>

#include "graph/SegGraph.h"

namespace {

// Smoothing constants of the bigram cost: the corpus size behind the
// frequencies (2079997) plus 80000 for unseen events, and its reciprocal.
constexpr double kSmoothingTotal = 2159997;
constexpr double kUnseenShare = 0.0000004807699241873907;  // 1 / 2079997
constexpr double kSeenShare = 0.9999995192300758;          // 1 - 1 / 2079997
constexpr int kClassWordHandle = 2;  // handle of a class word's own frequency
constexpr int kBigramHandle = 3;
constexpr char kJoiner = '@';

// Rows a word graph can have: its rows are atom positions.
constexpr uint32_t kRowLimit = CSegGraph::kMaxAtoms;

// Room for n items in a working vector that never shrinks (so that a
// smaller sentence followed by a larger one does not construct items again).
template <typename T>
T* Room(std::vector<T>& items, size_t n) {
    if (items.size() < n) items.resize(n);
    return items.data();
}

}  // namespace

double CBigramGraph::PairCost(double fa, uint32_t fab, double bigramLambda) {
    double p = bigramLambda * (1 + fa) / kSmoothingTotal +
               (1 - bigramLambda) * (kSeenShare * fab / (1 + fa) + kUnseenShare);
    return -std::log(p);
}

double CBigramGraph::FirstWordFrequency(const GraphEdge& word,
                                        const CDictionary& coreDictionary) {
    return word.handle >= 0 ? word.value : coreDictionary.FrequencyOf(word.text, kClassWordHandle);
}

void CBigramGraph::Build(const CDynamicArray& source, const CDictionary& coreDictionary,
                         const CDictionary& bigramDictionary, double bigramLambda) {
    const std::vector<GraphEdge>& words = source.Edges();
    PrepareWords(words, coreDictionary, bigramDictionary);
    ListPairs(words);
    CountPairs(bigramDictionary);
    CostPairs(words, bigramLambda);
    OrderEdges(words.size());
}

void CBigramGraph::PrepareWords(const std::vector<GraphEdge>& words,
                                const CDictionary& coreDictionary,
                                const CDictionary& bigramDictionary) {
    // Every word is prepared once, as either half of the keys "A@B", so that
    // counting its pairs neither builds the keys nor hashes its text again.
    const size_t wordCount = words.size();
    CDictionary::JoinedWord* const joined = Room(m_scratch.joined, wordCount);
    double* const firstFrequency = Room(m_scratch.firstFrequency, wordCount);
    for (size_t a = 0; a < wordCount; ++a) {
        const GraphEdge& word = words[a];
        bigramDictionary.PrepareJoined(word.text, kJoiner, &joined[a]);
        firstFrequency[a] = FirstWordFrequency(word, coreDictionary);
    }
}

void CBigramGraph::ListPairs(const std::vector<GraphEdge>& words) {
    // A word's pairs are the words of the row it ends at, which follow one
    // another in a row-first graph: words rowStart[r] .. rowStart[r + 1] - 1
    // begin at atom r.
    // The last word has the largest row.
    const uint32_t rows = words.empty() ? 0
                                        : static_cast<uint32_t>(std::min<uint64_t>(
                                              kRowLimit, uint64_t{static_cast<uint32_t>(
                                                             words.back().row)} + 1));
    std::vector<uint32_t>& rowStart = m_scratch.rowStart;
    rowStart.assign(rows + 1, 0);
    for (const GraphEdge& word : words) {
        if (static_cast<uint32_t>(word.row) < rows) ++rowStart[word.row + 1];
    }
    for (size_t r = 0; r < rows; ++r) rowStart[r + 1] += rowStart[r];
    m_scratch.pairs.clear();
    for (size_t a = 0; a < words.size(); ++a) {
        const uint32_t end = static_cast<uint32_t>(words[a].col);
        if (end >= rows) continue;
        for (uint32_t b = rowStart[end]; b < rowStart[end + 1]; ++b) {
            m_scratch.pairs.push_back(CDictionary::JoinedPair{static_cast<uint32_t>(a), b});
        }
    }
}

void CBigramGraph::CountPairs(const CDictionary& bigramDictionary) {
    // One batch: the look-ups are memory-bound, and the store overlaps them.
    const size_t pairCount = m_scratch.pairs.size();
    bigramDictionary.FrequenciesOfJoined(m_scratch.joined.data(), m_scratch.pairs.data(),
                                         pairCount, kJoiner, kBigramHandle,
                                         Room(m_scratch.pairFrequency, pairCount));
}

void CBigramGraph::CostPairs(const std::vector<GraphEdge>& words, double bigramLambda) {
    // A pair never seen costs what every unseen pair of the same first word
    // costs (most pairs are unseen): worked out once, at the first of them.
    const size_t pairCount = m_scratch.pairs.size();
    double* const pairCost = Room(m_scratch.pairCost, pairCount);
    size_t unseenOf = SIZE_MAX;
    double unseenCost = 0;
    for (size_t k = 0; k < pairCount; ++k) {
        const size_t a = m_scratch.pairs[k].first;
        const double fa = m_scratch.firstFrequency[a];
        const uint32_t fab = static_cast<uint32_t>(m_scratch.pairFrequency[k]);
        double cost;
        if (fab != 0) {
            cost = PairCost(fa, fab, bigramLambda);
        } else {
            if (unseenOf != a) {
                unseenOf = a;
                unseenCost = PairCost(fa, 0, bigramLambda);
            }
            cost = unseenCost;
        }
        if (words[a].handle < 0) cost += words[a].value;
        pairCost[k] = cost;
    }
}

void CBigramGraph::OrderEdges(size_t wordCount) {
    // The search reads edges in (col, row) order: a counting sort by second
    // word (stable, so first words stay ascending) puts the pairs in it.
    const std::vector<CDictionary::JoinedPair>& pairs = m_scratch.pairs;
    std::vector<uint32_t>& start = m_scratch.orderStart;
    start.assign(wordCount + 1, 0);
    for (const CDictionary::JoinedPair& pair : pairs) ++start[pair.second + 1];
    for (size_t b = 0; b < wordCount; ++b) start[b + 1] += start[b];
    m_graph.edges.resize(pairs.size());
    uint32_t maxVertex = 0;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const CDictionary::JoinedPair& pair = pairs[k];
        m_graph.edges[start[pair.second]++] = PathEdge{
            static_cast<int32_t>(pair.first), static_cast<int32_t>(pair.second),
            m_scratch.pairCost[k]};
        maxVertex = std::max({maxVertex, pair.first, pair.second});
    }
    m_graph.maxVertex = maxVertex;
}
