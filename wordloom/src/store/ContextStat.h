// CContextStat: tag frequencies and tag-to-tag transition frequencies read
// from a ".ctx" resource.
//
// Resource format (int32 little-endian):
//     n int32                    number of tags
//     tags n x int32             tag values (PosHandles or role numbers), ascending
//     tables, repeated to the end of the resource, each:
//         key int32, total int32, tagCount n x int32, matrix n x n int32 (by row)
// tagCount[i] is the frequency of tags[i]; matrix[i][j] the frequency of
// tags[j] directly following tags[i]; total the sum of the tag frequencies.
// Lookups use only the first table; the others are kept in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/LoadStatus.h"

struct ContextTable {
    int32_t key = 0;
    int32_t total = 0;
    std::vector<int32_t> tagCount;  // n
    std::vector<int32_t> matrix;    // n * n, row by row

    int32_t Transition(size_t i, size_t j, size_t n) const { return matrix[i * n + j]; }
};

class CContextStat {
public:
    // Replaces the content with the resource `resourceName` of the pack at
    // `packPath` and says how that went. On any failure (no pack, no
    // resource, empty or malformed resource: a table cut short, a negative
    // tag count) the previous content stays.
    LoadOutcome LoadFromPack(const char* resourceName, const std::string& packPath);
    // As LoadFromPack, from bytes in memory; returns whether it loaded.
    bool LoadFromBuffer(const void* data, size_t size);

    // Frequency of `tag` in the first table; 0 when there is no table or the
    // tag is unknown.
    int TagFrequency(int tag) const;

    // 0.1 * f / total + 0.9 * m / f with f = tagCount[prev], m =
    // matrix[prev][next] of the first table; 0.000001 when there is no table,
    // either tag is unknown, f or m is 0 (or negative), or total is not positive.
    double TransitionProb(int prev, int next) const;

    // Index of `tag` in the tags array (bisection), or -1.
    int TagIndex(int tag) const;

    const std::vector<int32_t>& Tags() const { return m_tags; }

    // The store's generation: a number unique to each load in the process (0
    // before the first). Lookups give the same answers while it stays the
    // same, so a memo table keeps its answers under it (see TextMemo.h).
    uint64_t Generation() const { return m_generation; }
    const std::vector<ContextTable>& Tables() const { return m_tables; }

private:
    std::vector<int32_t> m_tags;
    std::vector<ContextTable> m_tables;
    uint64_t m_generation = 0;
};
