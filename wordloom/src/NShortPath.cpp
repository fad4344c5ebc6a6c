/*
 * Finds the cheapest paths from vertex 0 to the last vertex in two passes. ComputeShortestPaths
 * gives each later vertex its smallest distinct path weights and the predecessors behind them;
 * CollectPaths must follow it, as it walks those predecessor lists back from the end. The walk
 * keeps its place in the cursors of the stored lists, so listing paths changes shared state.
 */
#include "NShortPath.h"

#include <algorithm>

// Items are stored last-first: m_items.back() is the first item of the list.

void CQueue::InsertSorted(int vertex, int rank, double weight) {
    // Walk from the first item (the vector's end) to the first item whose
    // weight is >= `weight`; the new item goes just before it.
    size_t pos = m_items.size();
    while (pos > 0 && m_items[pos - 1].weight < weight) --pos;
    // With weights 1, 3, 5 stored as 5, 3, 1, a new 3 goes to index 2 and so comes before the old
    // 3 in list order.
    m_items.insert(pos, QueueItem{vertex, rank, weight});
}

bool CQueue::TakeFirst(QueueItem* item) {
    if (m_items.empty()) return false;
    *item = m_items.back();
    m_items.pop_back();
    // The cursor counts from the first item, so it moves back by one to stay on the same next
    // item.
    if (m_nCursor > 0) --m_nCursor;
    return true;
}

bool CQueue::NextAtCursor(QueueItem* item) {
    if (m_nCursor >= m_items.size()) return false;
    *item = m_items[m_items.size() - 1 - m_nCursor];
    ++m_nCursor;
    return true;
}

CNShortPath::CNShortPath(const CDynamicArray& graph, int keptWeights)
    : m_graph(graph),
      m_nKeptWeights(std::max(keptWeights, 1)),
      m_nNodeTotal(1 + static_cast<int>(std::max(graph.MaxCol(), graph.MaxRow()))) {
    const size_t cells = static_cast<size_t>(m_nNodeTotal) * m_nKeptWeights;
    m_predecessors.resize(cells);
    m_bestCosts.assign(cells, Infinity);
}

void CNShortPath::ComputeShortestPaths() {
    const std::vector<GraphEdge>& edges = m_graph.Edges();
    CQueue candidates;  // emptied for every vertex; one allocation for all
    // Increasing order works when edges lead to higher vertices: the costs of u must be final
    // before v reads them. The predecessor lists are expected to be empty at the start.
    for (int v = 1; v < m_nNodeTotal; ++v) {
        candidates.Clear();
        for (size_t e = m_graph.FirstAtOrAfter(v); e < edges.size() && edges[e].col == v; ++e) {
            const int u = edges[e].row;
            const double w = edges[e].value;
            // Vertex 0 keeps the cost Infinity, so the rank loop below would drop its edges; their
            // path weight is just w.
            if (u == 0) {
                candidates.InsertSorted(0, 0, w);
                continue;
            }
            if (u < 0 || u >= m_nNodeTotal) continue;
            for (int k = 0; k < m_nKeptWeights; ++k) {
                // Ranks fill from the smallest weight up, so the first Infinity ends them.
                if (m_bestCosts[Index(u, k)] == Infinity) break;
                candidates.InsertSorted(u, k, m_bestCosts[Index(u, k)] + w);
            }
        }
        for (int k = 0; k < m_nKeptWeights; ++k) m_bestCosts[Index(v, k)] = Infinity;
        int k = 0;
        CQueue::QueueItem item;
        while (candidates.TakeFirst(&item)) {
            double& best = m_bestCosts[Index(v, k)];
            if (best == Infinity) {
                best = item.weight;
            } else if (item.weight > best) {
                // Candidates 2, 2, 3 give rank 0 the weight 2 with two predecessors and rank 1 the
                // weight 3; with one kept weight the 3 ends the loop before k can index the next
                // vertex's cells. Weights are compared exactly, without a tolerance.
                if (++k == m_nKeptWeights) break;
                m_bestCosts[Index(v, k)] = item.weight;
            }
            // Equal weights left the queue latest first; inserting each at the front turns them
            // round again, so predecessors stand in edge order.
            m_predecessors[Index(v, k)].InsertSorted(item.vertex, item.rank);
        }
    }
}

void CNShortPath::CollectPaths(std::vector<std::vector<int>>* paths, int* count) {
    if (paths->size() < static_cast<size_t>(MaxPaths)) paths->resize(MaxPaths);
    m_nPathCount = 0;
    if (m_nNodeTotal < 2) {
        (*paths)[0] = {0, 1, -1};
        *count = 1;
        return;
    }
    const int end = m_nNodeTotal - 1;
    // Lower ranks go first, so the limit of MaxPaths cuts off the dearer paths.
    for (int k = 0; k < m_nKeptWeights && m_bestCosts[Index(end, k)] < Infinity; ++k) {
        EnumeratePaths(end, k, paths);
        if (m_nPathCount >= MaxPaths) break;
    }
    *count = m_nPathCount;
}

// Depth-first listing: if end vertex 3 has predecessors 1 and 2, both reached from 0, it records
// 0, 1, 3, pops 1, takes 2 from the cursor of 3 and records 0, 2, 3.
void CNShortPath::EnumeratePaths(int vertex, int rank, std::vector<std::vector<int>>* paths) {
    if (m_nPathCount >= MaxPaths) return;
    // The stack holds the path from the end vertex (bottom) towards vertex 0
    // (top); each entry's predecessor cursor marks the next alternative.
    CQueue stack;
    stack.InsertSorted(vertex, rank);

    auto record = [&]() {
        std::vector<int>& path = (*paths)[static_cast<size_t>(m_nPathCount)];
        path.clear();
        path.push_back(0);
        stack.ResetCursor();
        CQueue::QueueItem item;
        while (stack.NextAtCursor(&item)) path.push_back(item.vertex);
        path.push_back(-1);
        ++m_nPathCount;
    };
    auto predecessorsOf = [&](const CQueue::QueueItem& item) -> CQueue& {
        return m_predecessors[Index(item.vertex, item.rank)];
    };

    bool descend = true;
    while (true) {
        if (descend) {
            // Follow first predecessors from the top down to vertex 0.
            bool reachedStart = true;
            CQueue::QueueItem top = stack.Front();
            while (top.vertex > 0) {
                CQueue& predecessors = predecessorsOf(top);
                // An entry can be reached again through another successor, and its alternatives
                // must then start from the first.
                predecessors.ResetCursor();
                CQueue::QueueItem next;
                if (!predecessors.NextAtCursor(&next)) {
                    reachedStart = false;  // a dead end; only damaged graphs have one
                    break;
                }
                // Vertex 0 is not pushed, since record writes it itself.
                if (next.vertex <= 0) break;
                stack.InsertSorted(next.vertex, next.rank);
                top = next;
            }
            if (reachedStart) {
                record();
                if (m_nPathCount >= MaxPaths) return;
            }
        }
        // Backtrack to the nearest entry with an unexplored predecessor.
        descend = false;
        while (!stack.Empty()) {
            CQueue& predecessors = predecessorsOf(stack.Front());
            if (predecessors.Size() <= 1 || predecessors.CursorAtEnd()) {
                CQueue::QueueItem popped;
                stack.TakeFirst(&popped);
                continue;
            }
            CQueue::QueueItem next;
            predecessors.NextAtCursor(&next);
            // The stack already holds a whole path here, so it is recorded without a descent and
            // the same top entry is tried again.
            if (next.vertex <= 0) {
                record();
                if (m_nPathCount >= MaxPaths) return;
            } else {
                stack.InsertSorted(next.vertex, next.rank);
                descend = true;
            }
            break;
        }
        if (!descend && stack.Empty()) return;
    }
}
