/*
 * Keeps a sparse table of edges as one vector sorted by row and column, with the member flag
 * m_bByRow choosing which of the two leads. Single inserts and exact lookups use binary search, so
 * every change to the vector must preserve that order. Bulk insertion merges and re-sorts the
 * whole list at once. The largest row and column seen are tracked alongside the edges, and
 * FindEdge uses them to turn down coordinates outside the table.
 */
#include "graph/DynamicArray.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr double kNoEdgeValue = 10000;
}

// Inserts at the sorted position, shifting later edges back. If the coordinates are already
// present, only value and handle are replaced and the first text stays, the same rule PutEdges
// follows.
void CDynamicArray::PutEdgeInside(int row, int col, double value, int handle,
                                  std::string_view text) {
    uint32_t r = static_cast<uint32_t>(row);
    uint32_t c = static_cast<uint32_t>(col);
    m_nMaxRow = std::max(m_nMaxRow, r);
    m_nMaxCol = std::max(m_nMaxCol, c);
    auto it = std::partition_point(m_edges.begin(), m_edges.end(),
                                   [&](const GraphEdge& e) { return Before(e, r, c); });
    if (it != m_edges.end() && it->row == row && it->col == col) {
        it->value = value;
        it->handle = handle;
    } else {
        m_edges.insert(it, GraphEdge{row, col, value, handle, std::string(text)});
    }
}

// A negative row or column is a wildcard. True means only that the coordinates lie within the
// largest row and column seen: a gap inside those bounds also returns true, with value 10000 and
// handle 0.
bool CDynamicArray::FindEdge(int row, int col, double* value, int* handle) const {
    *value = kNoEdgeValue;
    *handle = 0;
    if ((row >= 0 && static_cast<uint32_t>(row) > m_nMaxRow) ||
        (col >= 0 && static_cast<uint32_t>(col) > m_nMaxCol)) {
        return false;
    }
    const GraphEdge* found = nullptr;
    if (row >= 0 && col >= 0) {
        found = Edge(row, col);
    } else {
        // A wildcard: the first edge in list order that matches the rest.
        for (const GraphEdge& e : m_edges) {
            if ((row < 0 || e.row == row) && (col < 0 || e.col == col)) {
                found = &e;
                break;
            }
        }
    }
    if (found != nullptr) {
        *value = found->value;
        *handle = found->handle;
    }
    return true;
}

const GraphEdge* CDynamicArray::Edge(int row, int col) const {
    uint32_t r = static_cast<uint32_t>(row);
    uint32_t c = static_cast<uint32_t>(col);
    auto it = std::partition_point(m_edges.begin(), m_edges.end(),
                                   [&](const GraphEdge& e) { return Before(e, r, c); });
    if (it != m_edges.end() && it->row == row && it->col == col) return &*it;
    return nullptr;
}

void CDynamicArray::Clear() {
    m_edges.clear();
    m_nMaxRow = 0;
    m_nMaxCol = 0;
}

void CDynamicArray::CopyFrom(const CDynamicArray& other) {
    if (&other == this) return;
    m_edges = other.m_edges;
    m_nMaxRow = other.m_nMaxRow;
    m_nMaxCol = other.m_nMaxCol;
    // This array keeps its own ordering flag, so edges taken from an array sorted the other way
    // must be re-sorted before any binary search.
    if (m_bByRow != other.m_bByRow) {
        std::stable_sort(
            m_edges.begin(), m_edges.end(), [this](const GraphEdge& a, const GraphEdge& b) {
                return Before(a, static_cast<uint32_t>(b.row), static_cast<uint32_t>(b.col));
            });
    }
}

void CDynamicArray::MoveFrom(CDynamicArray* other) {
    if (other == this || m_bByRow != other->m_bByRow) {
        CopyFrom(*other);
        other->Clear();
        return;
    }
    // Both arrays share one ordering, so swapping the vectors avoids copying texts; the edges held
    // here before go to the other array and are cleared there.
    m_edges.swap(other->m_edges);
    m_nMaxRow = other->m_nMaxRow;
    m_nMaxCol = other->m_nMaxCol;
    other->Clear();
}

// Index of the first edge whose leading coordinate is at least the key, or the edge count if there
// is none. With leading coordinates 0, 0, 2, 5, key 1 gives 2 and key 6 gives 4.
size_t CDynamicArray::FirstAtOrAfter(int key) const {
    uint32_t k = static_cast<uint32_t>(key);
    auto it = std::partition_point(m_edges.begin(), m_edges.end(), [&](const GraphEdge& e) {
        return static_cast<uint32_t>(m_bByRow ? e.row : e.col) < k;
    });
    return static_cast<size_t>(it - m_edges.begin());
}

void CDynamicArray::PutEdges(std::vector<GraphEdge> edges) {
    for (const GraphEdge& e : edges) {
        m_nMaxRow = std::max(m_nMaxRow, static_cast<uint32_t>(e.row));
        m_nMaxCol = std::max(m_nMaxCol, static_cast<uint32_t>(e.col));
    }
    // The old edges, then the new ones, are numbered in that order; sorting
    // (list key, number) is a stable sort by list key, done on small plain
    // records instead of moving the edges (and their texts) around.
    struct SortKey {
        uint64_t key;
        uint32_t number;
    };
    const size_t oldCount = m_edges.size();
    std::vector<SortKey> order;
    order.reserve(oldCount + edges.size());
    auto keyOf = [this](const GraphEdge& e) {
        const uint64_t row = static_cast<uint32_t>(e.row);
        const uint64_t col = static_cast<uint32_t>(e.col);
        // The leading coordinate fills the high 32 bits, so one integer comparison orders by it
        // first: row 1, column 2 by row gives 4294967298, after every edge of row 0.
        return m_bByRow ? (row << 32) | col : (col << 32) | row;
    };
    for (size_t i = 0; i < oldCount; ++i) {
        order.push_back(SortKey{keyOf(m_edges[i]), static_cast<uint32_t>(i)});
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        order.push_back(SortKey{keyOf(edges[i]), static_cast<uint32_t>(oldCount + i)});
    }
    std::sort(order.begin(), order.end(), [](const SortKey& a, const SortKey& b) {
        return a.key != b.key ? a.key < b.key : a.number < b.number;
    });
    // Equal keys are adjacent in insertion order: the first keeps its text,
    // the last gives value and handle.
    std::vector<GraphEdge> old = std::move(m_edges);
    m_edges.clear();
    m_edges.reserve(order.size());
    for (const SortKey& k : order) {
        GraphEdge& e = k.number < oldCount ? old[k.number] : edges[k.number - oldCount];
        // Compares with the last stored edge because earlier ones have been moved from. An old
        // edge (1,2) with value 5 and text A, followed by a new one with value 7 and text B, ends
        // as value 7 with text A.
        if (!m_edges.empty() && m_edges.back().row == e.row && m_edges.back().col == e.col) {
            m_edges.back().value = e.value;
            m_edges.back().handle = e.handle;
        } else {
            m_edges.push_back(std::move(e));
        }
    }
}
