#include "segment/NShortPath.h"

#include <algorithm>

PathGraph PathGraphOf(const CDynamicArray& graph) {
    PathGraph list;
    list.edges.reserve(graph.Edges().size());
    for (const GraphEdge& e : graph.Edges()) list.edges.push_back(PathEdge{e.row, e.col, e.value});
    list.maxVertex = static_cast<uint32_t>(std::max(graph.MaxRow(), graph.MaxCol()));
    return list;
}

// Items are stored last-first: m_items.back() is the first item of the list.

void CQueue::InsertSorted(int vertex, int rank, double weight) {
    // Walk from the first item (the vector's end) to the first item whose
    // weight is >= `weight`; the new item goes just before it.
    size_t pos = m_items.size();
    while (pos > 0 && m_items[pos - 1].weight < weight) --pos;
    m_items.insert(pos, QueueItem{vertex, rank, weight});
}

bool CQueue::TakeFirst(QueueItem* item) {
    if (m_items.empty()) return false;
    *item = m_items.back();
    m_items.pop_back();
    if (m_nCursor > 0) --m_nCursor;
    return true;
}

bool CQueue::NextAtCursor(QueueItem* item) {
    if (m_nCursor >= m_items.size()) return false;
    *item = m_items[m_items.size() - 1 - m_nCursor];
    ++m_nCursor;
    return true;
}

CNShortPath::CNShortPath(const PathGraph& graph) : m_graph(graph) { Reset(); }

void CNShortPath::Reset() {
    m_nNodeTotal = 1 + static_cast<int>(m_graph.maxVertex);
    m_nPathCount = 0;
    m_bestCosts.assign(static_cast<size_t>(m_nNodeTotal), Infinity);
    m_predStart.assign(static_cast<size_t>(m_nNodeTotal) + 1, 0);
}

void CNShortPath::QueueCandidates(int v, size_t firstEdge, CQueue* candidates) const {
    const std::vector<PathEdge>& edges = m_graph.edges;
    for (size_t e = firstEdge; e < edges.size() && edges[e].col == v; ++e) {
        const int u = edges[e].row;
        const double w = edges[e].value;
        if (u == 0) {
            candidates->InsertSorted(0, 0, w);
            continue;
        }
        if (u < 0 || u >= m_nNodeTotal) continue;
        if (m_bestCosts[static_cast<size_t>(u)] == Infinity) continue;
        candidates->InsertSorted(u, 0, m_bestCosts[static_cast<size_t>(u)] + w);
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
    if (m_bestCosts[static_cast<size_t>(end)] < Infinity) EnumeratePaths(end, paths);
    *count = m_nPathCount;
}

void CNShortPath::ComputeShortestPaths() {
    // Keeping one weight per vertex, the queues of the general search keep, for each vertex, every incoming
    // path of the smallest weight, and list their sources in edge order
    // (ascending source): candidates of equal weight leave the queue newest
    // first and each goes to the front of the predecessor list. So the
    // predecessors are the sources whose path weight equals the minimum, in
    // edge order. The sums are the queues' (best[u] + w), so the weights are
    // the same to the bit.
    const PathEdge* const edges = m_graph.edges.data();
    const size_t edgeCount = m_graph.edges.size();
    // A vertex has at most as many predecessors as incoming edges.
    if (m_predList.size() < edgeCount) m_predList.resize(edgeCount);
    int32_t* const list = m_predList.data();
    double* const bestCosts = m_bestCosts.data();
    uint32_t listEnd = 0;
    size_t e = 0;
    m_predStart[0] = 0;
    m_predStart[1] = 0;
    for (int v = 1; v < m_nNodeTotal; ++v) {
        // Edges are in (col, row) order: the edges into v follow those into
        // smaller vertices.
        while (e < edgeCount && static_cast<uint32_t>(edges[e].col) < static_cast<uint32_t>(v)) ++e;
        const size_t firstEdge = e;
        const uint32_t listStart = listEnd;
        bool any = false;
        bool unusual = false;
        double best = Infinity;
        for (; e < edgeCount && edges[e].col == v; ++e) {
            const int u = edges[e].row;
            double weight;
            if (u == 0) {
                weight = edges[e].value;
            } else {
                if (u < 0 || u >= m_nNodeTotal) continue;
                const double from = bestCosts[u];
                if (from == Infinity) continue;
                weight = from + edges[e].value;
            }
            if (weight != weight) unusual = true;
            if (!any || weight < best) {
                any = true;
                best = weight;
                listEnd = listStart;
                list[listEnd++] = u;
            } else if (weight == best) {
                best = weight;  // the queue's first of equals is the newest (0 and -0)
                list[listEnd++] = u;
            }
        }
        if (any && (unusual || best == Infinity)) {
            listEnd = listStart + AppendQueuedPredecessors(v, firstEdge, list + listStart);
        } else {
            bestCosts[v] = any ? best : Infinity;
        }
        m_predStart[static_cast<size_t>(v) + 1] = listEnd;
    }
}

uint32_t CNShortPath::AppendQueuedPredecessors(int v, size_t firstEdge, int32_t* out) {
    CQueue candidates;
    QueueCandidates(v, firstEdge, &candidates);
    double& best = m_bestCosts[static_cast<size_t>(v)];
    best = Infinity;
    std::vector<int32_t> taken;
    CQueue::QueueItem item;
    while (candidates.TakeFirst(&item)) {
        if (best == Infinity) {
            best = item.weight;
        } else if (item.weight > best) {
            break;
        }
        taken.push_back(item.vertex);
    }
    // Each taken item went to the front of the list.
    std::copy(taken.rbegin(), taken.rend(), out);
    return static_cast<uint32_t>(taken.size());
}

void CNShortPath::EnumeratePaths(int vertex, std::vector<std::vector<int>>* paths) {
    // Depth first from the end vertex, each vertex's predecessors in list
    // order; the cursor of a stack entry is the next predecessor to try (a
    // vertex is on the stack at most once: predecessors are smaller vertices).
    if (m_nPathCount >= MaxPaths) return;
    m_stack.clear();
    m_stack.push_back(StackEntry{vertex, 0});
    auto record = [&]() {
        std::vector<int>& path = (*paths)[static_cast<size_t>(m_nPathCount)];
        const size_t depth = m_stack.size();
        path.resize(depth + 2);
        int* const out = path.data();
        out[0] = 0;
        for (size_t i = 0; i < depth; ++i) out[i + 1] = m_stack[depth - 1 - i].vertex;
        out[depth + 1] = -1;
        ++m_nPathCount;
    };
    auto first = [&](int v) { return m_predStart[static_cast<size_t>(v)]; };
    auto size = [&](int v) {
        return m_predStart[static_cast<size_t>(v) + 1] - m_predStart[static_cast<size_t>(v)];
    };

    bool descend = true;
    while (true) {
        if (descend) {
            // Follow first predecessors from the top down to vertex 0.
            bool reachedStart = true;
            while (m_stack.back().vertex > 0) {
                StackEntry& top = m_stack.back();
                if (size(top.vertex) == 0) {
                    top.cursor = 0;
                    reachedStart = false;  // a dead end; only damaged graphs have one
                    break;
                }
                top.cursor = 1;
                const int next = m_predList[first(top.vertex)];
                if (next <= 0) break;
                m_stack.push_back(StackEntry{next, 0});
            }
            if (reachedStart) {
                record();
                if (m_nPathCount >= MaxPaths) return;
            }
        }
        // Backtrack to the nearest entry with an unexplored predecessor.
        descend = false;
        while (!m_stack.empty()) {
            StackEntry& top = m_stack.back();
            const uint32_t count = size(top.vertex);
            if (count <= 1 || top.cursor >= count) {
                m_stack.pop_back();
                continue;
            }
            const int next = m_predList[first(top.vertex) + top.cursor];
            ++top.cursor;
            if (next <= 0) {
                record();
                if (m_nPathCount >= MaxPaths) return;
            } else {
                m_stack.push_back(StackEntry{next, 0});
                descend = true;
            }
            break;
        }
        if (!descend && m_stack.empty()) return;
    }
}
