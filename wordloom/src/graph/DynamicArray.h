// CDynamicArray: a sparse matrix of graph edges kept in one sorted order.
//
// An edge (row, col) carries a value, a handle and a text. The word graph
// uses row = first atom of a word and col = one past its last atom; the
// bigram graph uses row = from-vertex and col = to-vertex. Edges are kept
// sorted by (row, col) when byRow is true and by (col, row) otherwise,
// ascending; holders iterate them in that order through Edges().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct GraphEdge {
    int32_t row;
    int32_t col;
    double value;
    int32_t handle;
    std::string text;  // empty when the edge has none
};

class CDynamicArray {
public:
    explicit CDynamicArray(bool byRow = true) : m_bByRow(byRow) {}

    // Sets value and handle of edge (row, col) when it exists (its text
    // stays); otherwise inserts a new edge at its sorted place with `text`.
    // row and col must not be negative. An edge that sorts after the last
    // one (graphs are mostly built in list order) is appended without a
    // search.
    void PutEdge(int row, int col, double value, int handle, std::string_view text = {}) {
        const uint32_t r = static_cast<uint32_t>(row);
        const uint32_t c = static_cast<uint32_t>(col);
        if (!m_edges.empty() && !Before(m_edges.back(), r, c)) {
            PutEdgeInside(row, col, value, handle, text);
            return;
        }
        if (r > m_nMaxRow) m_nMaxRow = r;
        if (c > m_nMaxCol) m_nMaxCol = c;
        GraphEdge& edge = m_edges.emplace_back();
        edge.row = row;
        edge.col = col;
        edge.value = value;
        edge.handle = handle;
        if (!text.empty()) edge.text.append(text.data(), text.size());
    }

    // Adds many edges at once, as PutEdge would one by one in the given order
    // (a later edge with the same (row, col) updates value and handle only),
    // sorting once instead of inserting each.
    void PutEdges(std::vector<GraphEdge> edges);

    // Looks up edge (row, col); -1 for row or col matches any value, taking
    // the first match in list order. *value starts as 10000 and *handle as 0
    // and are set only when an edge matches. Returns false only when row >
    // MaxRow() or col > MaxCol() (a wildcard passes this test); true
    // otherwise, whether or not an edge matched.
    bool FindEdge(int row, int col, double* value, int* handle) const;

    // The edge (row, col), or null.
    const GraphEdge* Edge(int row, int col) const;

    // Frees every edge; MaxRow() and MaxCol() become 0.
    void Clear();

    // Replaces the content with a copy of `other`'s edges, MaxRow and MaxCol.
    // The order of this array (ByRow) is kept; the edges are re-sorted when the
    // orders differ.
    void CopyFrom(const CDynamicArray& other);

    // CopyFrom(*other) followed by other->Clear(), taking the edges over
    // instead of copying them when both arrays are in the same order.
    void MoveFrom(CDynamicArray* other);

    bool ByRow() const { return m_bByRow; }
    uint32_t MaxRow() const { return m_nMaxRow; }
    uint32_t MaxCol() const { return m_nMaxCol; }
    const std::vector<GraphEdge>& Edges() const { return m_edges; }
    size_t size() const { return m_edges.size(); }

    // Index of the first edge whose leading key (row when ByRow, else col)
    // is at least `key`; Edges().size() when there is none.
    size_t FirstAtOrAfter(int key) const;

private:
    // Whether e sorts before (row, col) in this array's order.
    bool Before(const GraphEdge& e, uint32_t row, uint32_t col) const {
        const uint32_t er = static_cast<uint32_t>(e.row);
        const uint32_t ec = static_cast<uint32_t>(e.col);
        if (m_bByRow) return er < row || (er == row && ec < col);
        return ec < col || (ec == col && er < row);
    }
    // PutEdge for an edge that does not sort after the last one.
    void PutEdgeInside(int row, int col, double value, int handle, std::string_view text);

    bool m_bByRow;
    uint32_t m_nMaxRow = 0;
    uint32_t m_nMaxCol = 0;
    std::vector<GraphEdge> m_edges;
};
