// CQueue and CNShortPath: all cheapest paths through a weighted graph.
//
// The graph is a CDynamicArray in column-first order (byRow false), or a
// PathGraph (the same edges as a plain list); edge (row, col, value) leads
// from vertex row to vertex col with weight value. Vertex 0 is the start,
// 1 + max(MaxRow, MaxCol) - 1 the end. For every
// vertex the search keeps the keptWeights smallest distinct path weights and
// every predecessor reaching each; the paths reaching the end with those
// weights are then listed, at most MaxPaths of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DynamicArray.h"

// A list of (vertex, rank, weight) items in ascending weight order; among
// equal weights the item inserted last comes first. Serves as priority
// queue, as predecessor list and (with weight 0) as a stack.
class CQueue {
public:
    struct QueueItem {
        int32_t vertex;
        int32_t rank;
        double weight;
    };

    // Inserts before the first item whose weight is >= `weight`.
    void InsertSorted(int vertex, int rank, double weight = 0);
    // Removes the first item into *item; false when empty.
    bool TakeFirst(QueueItem* item);
    bool Empty() const { return m_items.empty(); }
    void Clear() {
        m_items.clear();
        m_nCursor = 0;
    }
    size_t Size() const { return m_items.size(); }
    const QueueItem& Front() const { return m_items.back(); }

    // Walking without removing: reset to the first item, then read and
    // advance; false once past the last item.
    void ResetCursor() { m_nCursor = 0; }
    bool NextAtCursor(QueueItem* item);
    bool CursorAtEnd() const { return m_nCursor >= m_items.size(); }

private:
    // A vector that keeps its first few items inside the object: most lists
    // (a vertex's predecessors above all) hold one or two items, and a heap
    // block per vertex and sentence cost more than the search itself.
    class ItemStore {
    public:
        static constexpr size_t kInline = 4;

        bool empty() const { return size() == 0; }
        size_t size() const { return m_bSpilled ? m_heap.size() : m_nSize; }
        void clear() {
            m_nSize = 0;
            m_heap.clear();
            m_bSpilled = false;
        }
        QueueItem& operator[](size_t i) { return m_bSpilled ? m_heap[i] : m_inline[i]; }
        const QueueItem& operator[](size_t i) const { return m_bSpilled ? m_heap[i] : m_inline[i]; }
        const QueueItem& back() const { return (*this)[size() - 1]; }
        void pop_back() {
            if (m_bSpilled) {
                m_heap.pop_back();
            } else {
                --m_nSize;
            }
        }
        // Inserts `item` before position `pos` (0 <= pos <= size()).
        void insert(size_t pos, const QueueItem& item) {
            if (!m_bSpilled && m_nSize < kInline) {
                for (size_t i = m_nSize; i > pos; --i) m_inline[i] = m_inline[i - 1];
                m_inline[pos] = item;
                ++m_nSize;
                return;
            }
            if (!m_bSpilled) {
                m_heap.assign(m_inline, m_inline + m_nSize);
                m_bSpilled = true;
            }
            m_heap.insert(m_heap.begin() + static_cast<std::ptrdiff_t>(pos), item);
        }

    private:
        QueueItem m_inline[kInline];
        size_t m_nSize = 0;  // items in m_inline while not spilled
        bool m_bSpilled = false;
        std::vector<QueueItem> m_heap;  // all items once spilled
    };

    // Stored last-first, so that the frequent insert at the front and
    // TakeFirst work at the end.
    ItemStore m_items;
    size_t m_nCursor = 0;
};

// A graph as a plain list of weighted edges, for a holder that has no use
// for edge handles and texts: edges in (col, row) order, no (row, col)
// twice, row and col not negative and at most maxVertex (0 when there are
// no edges). It searches as the CDynamicArray (byRow false) of the same
// edges would.
struct PathEdge {
    int32_t row;
    int32_t col;
    double value;
};
struct PathGraph {
    std::vector<PathEdge> edges;
    uint32_t maxVertex = 0;
};

class CNShortPath {
public:
    static constexpr int MaxPaths = 10;
    static constexpr double Infinity = 10000;

    // `graph` is borrowed and must outlive this object.
    explicit CNShortPath(const CDynamicArray& graph, int keptWeights = 1);
    // A search with one kept weight over `graph`, borrowed likewise.
    explicit CNShortPath(const PathGraph& graph);

    // Starts over on the graph's current content, keeping the storage of
    // the previous search (a holder that searches one graph sentence after
    // sentence need not allocate each time).
    void Reset();

    void ComputeShortestPaths();

    // Lists the cheapest paths to the end vertex, at most MaxPaths, into
    // (*paths)[0 .. *count - 1], each the vertices from 0 to the end in
    // increasing order followed by -1. With fewer than two vertices the one
    // path is 0, 1. A path array grows as needed.
    void CollectPaths(std::vector<std::vector<int>>* paths, int* count);

    int NodeTotal() const { return m_nNodeTotal; }
    // k-th smallest path weight of vertex v (Infinity when absent).
    double BestCost(int v, int k) const { return m_bestCosts[Index(v, k)]; }

private:
    size_t Index(int v, int k) const { return static_cast<size_t>(v) * m_nKeptWeights + k; }
    void EnumeratePaths(int vertex, int rank, std::vector<std::vector<int>>* paths);

    // One kept weight (what the segmenter uses) needs no queues: a vertex's
    // predecessors are the sources of its cheapest incoming paths, listed
    // in the order the queues would give, one flat list for all vertices.
    bool SingleWeight() const {
        return m_list != nullptr || (m_nKeptWeights == 1 && !m_graph->ByRow());
    }
    // Edge is GraphEdge or PathEdge: edges[0 .. count) in (col, row) order.
    template <typename Edge>
    void ComputeSingle(const Edge* edges, size_t count);
    // Queues every (predecessor, rank) of v with its path weight through the
    // edges into v, which start at edges[firstEdge].
    template <typename Edge>
    void QueueCandidates(int v, const Edge* edges, size_t edgeCount, size_t firstEdge,
                         CQueue* candidates) const;
    // The predecessors of v the queues give when a weight is NaN or exactly
    // Infinity (where the rule above does not hold), written to `out` (room
    // for one per edge into v); returns their number.
    template <typename Edge>
    uint32_t AppendQueuedPredecessors(int v, const Edge* edges, size_t count, size_t firstEdge,
                                      int32_t* out);
    void EnumerateSingle(int vertex, std::vector<std::vector<int>>* paths);

    const CDynamicArray* m_graph = nullptr;  // exactly one of these is set
    const PathGraph* m_list = nullptr;
    int m_nKeptWeights;
    int m_nNodeTotal;
    int m_nPathCount = 0;
    std::vector<CQueue> m_predecessors;  // by Index(v, k); unused with SingleWeight()
    std::vector<double> m_bestCosts;     // by Index(v, k)
    // SingleWeight(): the predecessors of v are
    // m_predList[m_predStart[v] .. m_predStart[v + 1]).
    std::vector<uint32_t> m_predStart;
    std::vector<int32_t> m_predList;
    struct StackEntry {
        int32_t vertex;
        uint32_t cursor;  // the next predecessor to try
    };
    std::vector<StackEntry> m_stack;
};
