// CQueue and CNShortPath: all cheapest paths through a weighted graph.
//
// The graph is a PathGraph, a list of edges; edge (row, col, value) leads
// from vertex row to vertex col with weight value. Vertex 0 is the start,
// maxVertex the end. For every vertex the search keeps the smallest path
// weight and every predecessor reaching it; the paths reaching the end with
// that weight are then listed, at most MaxPaths of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/DynamicArray.h"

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
// no edges): the edges of a column-first CDynamicArray, as PathGraphOf gives
// them.
struct PathEdge {
    int32_t row;
    int32_t col;
    double value;
};
struct PathGraph {
    std::vector<PathEdge> edges;
    uint32_t maxVertex = 0;
};

// The edges of a column-first graph (byRow false) as a PathGraph.
PathGraph PathGraphOf(const CDynamicArray& graph);

class CNShortPath {
public:
    static constexpr int MaxPaths = 10;
    static constexpr double Infinity = 10000;

    // `graph` is borrowed and must outlive this object.
    explicit CNShortPath(const PathGraph& graph);

    // Starts over on the graph's current content, keeping the storage of
    // the previous search (a holder that searches one graph sentence after
    // sentence need not allocate each time).
    void Reset();

    // For every vertex, the smallest path weight from vertex 0 and every
    // predecessor reaching it with that weight: the sources of the cheapest
    // incoming edges, in edge order (ascending source).
    void ComputeShortestPaths();

    // Lists the cheapest paths to the end vertex, at most MaxPaths, into
    // (*paths)[0 .. *count - 1], each the vertices from 0 to the end in
    // increasing order followed by -1. With fewer than two vertices the one
    // path is 0, 1. A path array grows as needed.
    void CollectPaths(std::vector<std::vector<int>>* paths, int* count);

    int NodeTotal() const { return m_nNodeTotal; }
    // The smallest path weight of vertex v (Infinity when absent).
    double BestCost(int v) const { return m_bestCosts[static_cast<size_t>(v)]; }

private:
    // Queues every predecessor of v with its path weight through the edges
    // into v, which start at edge `firstEdge`.
    void QueueCandidates(int v, size_t firstEdge, CQueue* candidates) const;
    // The predecessors of v the queue gives when a weight is NaN or exactly
    // Infinity (where the plain minimum does not hold: Infinity reads as "no
    // weight yet"), written to `out` (room for one per edge into v); returns
    // their number.
    uint32_t AppendQueuedPredecessors(int v, size_t firstEdge, int32_t* out);
    void EnumeratePaths(int vertex, std::vector<std::vector<int>>* paths);

    const PathGraph& m_graph;
    int m_nNodeTotal = 0;
    int m_nPathCount = 0;
    std::vector<double> m_bestCosts;  // by vertex
    // The predecessors of v are m_predList[m_predStart[v] .. m_predStart[v + 1]).
    std::vector<uint32_t> m_predStart;
    std::vector<int32_t> m_predList;
    struct StackEntry {
        int32_t vertex;
        uint32_t cursor;  // the next predecessor to try
    };
    std::vector<StackEntry> m_stack;
};
