// CBigramGraph: the weighted graph the cheapest-path search runs over.
//
// Given a word graph (row-first: row = first atom of a word, col = one past
// its last; atoms below CSegGraph::kMaxAtoms), vertex k is the k-th word; there is an edge a -> b for every
// word b starting where word a ends, weighted by the smoothed bigram cost of
// the pair (PairCost), plus a's value when a stands for a class word
// (negative handle). Build goes through the steps: prepare each word once as
// a half of the bigram keys "A@B", list the pairs, count them in the bigram
// store, cost them, and put the edges in the search's (col, row) order.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/DynamicArray.h"
#include "segment/NShortPath.h"
#include "store/Dictionary.h"

class CBigramGraph {
public:
    // -ln of the smoothed probability of a word pair, from the frequency `fa`
    // of the first word and the frequency `fab` of the pair.
    static double PairCost(double fa, uint32_t fab, double bigramLambda);

    // The frequency `fa` of `word` as the first word of a pair: its value, or
    // for a class word (negative handle) the class word's own frequency.
    static double FirstWordFrequency(const GraphEdge& word, const CDictionary& coreDictionary);

    // Builds the graph of `source` into Graph(). `source` must stay
    // unchanged while Graph() is used.
    void Build(const CDynamicArray& source, const CDictionary& coreDictionary,
               const CDictionary& bigramDictionary, double bigramLambda);

    // The last built graph (empty before the first Build); its address stays
    // the same for the life of this object.
    const PathGraph& Graph() const { return m_graph; }

private:
    // The steps of Build, in order.
    void PrepareWords(const std::vector<GraphEdge>& words, const CDictionary& coreDictionary,
                      const CDictionary& bigramDictionary);
    void ListPairs(const std::vector<GraphEdge>& words);
    void CountPairs(const CDictionary& bigramDictionary);
    void CostPairs(const std::vector<GraphEdge>& words, double bigramLambda);
    void OrderEdges(size_t wordCount);

    // Working storage of one Build, kept between calls so that it is not
    // allocated again for every sentence. Each vector is indexed by word
    // (the source's edge number), by pair (its number in `pairs`) or by atom.
    struct Scratch {
        std::vector<CDictionary::JoinedWord> joined;  // by word
        std::vector<double> firstFrequency;           // by word: fa as a first word
        std::vector<uint32_t> rowStart;               // by atom: its first word
        std::vector<CDictionary::JoinedPair> pairs;   // by first word, then second
        std::vector<int32_t> pairFrequency;           // by pair: fab
        std::vector<double> pairCost;                 // by pair: the edge weight
        std::vector<uint32_t> orderStart;             // the counting sort's buckets
    };
    Scratch m_scratch;
    PathGraph m_graph;
};
