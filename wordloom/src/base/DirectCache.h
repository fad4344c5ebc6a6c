// CDirectCache: the one memo table shape of the segmenter. A fixed number of
// cells, each holding one key, the generation it was stored under and a value;
// a key has exactly one cell (direct-mapped), so a new key simply replaces the
// old one and nothing is ever searched or evicted by policy.
//
// Validity is explicit: every answer is stored under a generation, a number
// that names the state of the store it was computed from (see
// CDictionary::Generation()), and is found only under that same generation.
// A reloaded store has a new generation, so stale answers are never returned
// and nothing has to be told to forget. Generation 0 means "empty cell" and
// must not be used by callers.
//
// Key must provide `uint64_t Hash() const` and `bool operator==`. Values are
// copied in and out; keep them small (a cell should fit a cache line or two).
// Not thread-safe: each engine owns its caches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

template <class Key, class Value, size_t kCells>
class CDirectCache {
    static_assert(kCells > 0 && (kCells & (kCells - 1)) == 0, "kCells must be a power of two");

public:
    CDirectCache() : m_cells(std::make_unique<std::array<Cell, kCells>>()) {}

    // The cell `key` lives in; callers that look up a batch of keys may
    // prefetch the cells first (see Prefetch).
    static size_t CellOf(const Key& key) { return static_cast<size_t>(key.Hash()) & (kCells - 1); }

    // The value stored for `key` under `generation`, or nullptr.
    const Value* Find(const Key& key, uint64_t generation) const {
        const Cell& cell = (*m_cells)[CellOf(key)];
        return cell.generation == generation && cell.key == key ? &cell.value : nullptr;
    }

    // Remembers `value` for `key` under `generation` (not 0), replacing
    // whatever the key's cell held.
    void Store(const Key& key, uint64_t generation, const Value& value) {
        Cell& cell = (*m_cells)[CellOf(key)];
        cell.key = key;
        cell.generation = generation;
        cell.value = value;
    }

    // Address of a cell, for a prefetch ahead of Find.
    const void* CellAddress(size_t index) const { return &(*m_cells)[index & (kCells - 1)]; }

    // Forgets every answer.
    void Clear() { m_cells->fill(Cell{}); }

private:
    struct Cell {
        Key key{};
        uint64_t generation = 0;  // 0: empty
        Value value{};
    };
    std::unique_ptr<std::array<Cell, kCells>> m_cells;
};
