#include "segment/BigramGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/MachineHints.h"

namespace {

// Smoothing constants of the bigram cost: the corpus size behind the
// frequencies (2079997) plus 80000 for unseen events, and its reciprocal.
constexpr double kSmoothingTotal = 2159997;
constexpr double kUnseenShare = 0.0000004807699241873907;  // 1 / 2079997
constexpr double kSeenShare = 0.9999995192300758;          // 1 - 1 / 2079997
constexpr int kClassWordHandle = 2;  // handle of a class word's own frequency
constexpr int kBigramHandle = 3;
constexpr char kJoiner = '@';
// The cost cache's answers depend on nothing but the key.
constexpr uint64_t kPureGeneration = 1;

uint64_t BitsOf(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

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

uint64_t CBigramGraph::CostKey::Hash() const {
    // Frequencies are whole numbers, so the low bits of faBits are zero: the
    // cell comes from the product's high bits.
    const uint64_t mix = (faBits ^ lambdaBits) * kHashMultiplier ^ fab * kHashMultiplier2;
    return mix >> 40;
}

void CBigramGraph::Build(const CDynamicArray& source, const CDictionary& coreDictionary,
                         const CDictionary& bigramDictionary, double bigramLambda) {
    const std::vector<GraphEdge>& words = source.Edges();
    PrepareWords(words, coreDictionary, bigramDictionary);
    ListPairs(source);
    CountPairs(bigramDictionary);
    CostPairs(words, bigramLambda);
    OrderEdges(words.size());
}

void CBigramGraph::PrepareWords(const std::vector<GraphEdge>& words,
                                const CDictionary& coreDictionary,
                                const CDictionary& bigramDictionary) {
    // Every word is prepared once, as either half of the keys "A@B", so that
    // counting its pairs neither builds the keys nor hashes its text again.
    CDictionary::JoinedWord* const joined = Room(m_scratch.joined, words.size());
    double* const firstFrequency = Room(m_scratch.firstFrequency, words.size());
    for (size_t a = 0; a < words.size(); ++a) {
        const GraphEdge& word = words[a];
        PrepareWord(bigramDictionary, word.text, &joined[a]);
        firstFrequency[a] = word.handle >= 0
                                ? word.value
                                : coreDictionary.FrequencyOf(word.text, kClassWordHandle);
    }
}

void CBigramGraph::PrepareWord(const CDictionary& bigramDictionary, std::string_view text,
                               CDictionary::JoinedWord* prepared) {
    if (!ShortWordKey::Fits(text)) {
        bigramDictionary.PrepareJoined(text, kJoiner, prepared);
        return;
    }
    const ShortWordKey key(text);
    const uint64_t generation = bigramDictionary.Generation();
    if (const CDictionary::JoinedWord* known = m_wordCache.Find(key, generation)) {
        *prepared = *known;
        prepared->text = text;
        return;
    }
    bigramDictionary.PrepareJoined(text, kJoiner, prepared);
    m_wordCache.Store(key, generation, *prepared);
}

void CBigramGraph::ListPairs(const CDynamicArray& source) {
    // A word's pairs are the words of the row it ends at, which follow one
    // another in a row-first graph.
    const std::vector<GraphEdge>& words = source.Edges();
    m_scratch.pairs.clear();
    for (size_t a = 0; a < words.size(); ++a) {
        const int32_t end = words[a].col;
        for (size_t b = source.FirstAtOrAfter(end); b < words.size() && words[b].row == end; ++b) {
            m_scratch.pairs.push_back(
                CDictionary::JoinedPair{static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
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
    // costs: worked out once per first word.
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
            cost = CachedPairCost(fa, fab, bigramLambda);
        } else {
            if (unseenOf != a) {
                unseenOf = a;
                unseenCost = CachedPairCost(fa, 0, bigramLambda);
            }
            cost = unseenCost;
        }
        if (words[a].handle < 0) cost += words[a].value;
        pairCost[k] = cost;
    }
}

double CBigramGraph::CachedPairCost(double fa, uint32_t fab, double bigramLambda) {
    const CostKey key{BitsOf(fa), BitsOf(bigramLambda), fab};
    if (const double* known = m_costCache.Find(key, kPureGeneration)) return *known;
    const double cost = PairCost(fa, fab, bigramLambda);
    m_costCache.Store(key, kPureGeneration, cost);
    return cost;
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
