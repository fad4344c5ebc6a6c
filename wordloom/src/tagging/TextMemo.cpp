/*
 * Remembers answers per text in an open-addressing hash table whose cells are shared by the slots,
 * while each slot appends its candidates and frequencies to a pool of its own. A cell holds, per
 * slot, an offset into that pool and the pool's generation, so a new generation drops one slot's
 * answers without visiting the cells. Prepare goes before a batch of lookups and additions, as it
 * makes the room that Probe and Keep rely on.
 */
#include "tagging/TextMemo.h"

#include <algorithm>

void CTextMemo::Prepare(int slot) {
    Pool& pool = m_pools[slot];
    // Cells are shared, so running out of them empties every slot; an overfull pool costs only its
    // own slot.
    if (m_nUsed + kEntriesPerCall > kMaxEntries) {
        Clear();
    } else if (pool.candidates.size() > kMaxCandidates) {
        Forget(slot);
    }
    // Reserved up front so that additions within this room never reallocate, which would leave
    // earlier Answers pointing at freed memory.
    const size_t room = pool.candidates.size() + kEntriesPerCall * kMaxRun;
    if (pool.candidates.capacity() < room) {
        // Doubling, but never past what the bounds allow (room is within
        // them: the size is at most kMaxCandidates here).
        const size_t capacity = std::min(std::max(room, 2 * pool.candidates.capacity()),
                                         kMaxCandidates + kEntriesPerCall * kMaxRun);
        pool.candidates.reserve(capacity);
        pool.frequencies.reserve(capacity);
    }
    // At most half the cells may be used: Probe stops only at a match or a free cell.
    if (m_cells.size() < 2 * (m_nUsed + kEntriesPerCall)) Grow();
}

size_t CTextMemo::Probe(const ShortTextKey& key) const {
    const size_t mask = m_cells.size() - 1;
    size_t i = key.Hash() & mask;
    while (m_cells[i].used &&
           !(m_cells[i].a == key.a && m_cells[i].b == key.b && m_cells[i].length == key.length)) {
        i = (i + 1) & mask;
    }
    return i;
}

bool CTextMemo::Find(const ShortTextKey& key, int slot, Answer* answer) const {
    const Cell& cell = m_cells[Probe(key)];
    const Run& run = cell.runs[slot];
    const Pool& pool = m_pools[slot];
    if (!cell.used || run.generation != pool.generation) return false;
    *answer = {pool.candidates.data() + run.first, pool.frequencies.data() + run.first, run.count,
               run.split};
    return true;
}

CTextMemo::Answer CTextMemo::Store(const ShortTextKey& key, int slot, const Answer& answer) {
    Cell& cell = m_cells[Probe(key)];
    if (!cell.used) {
        cell = Cell{};
        cell.a = key.a;
        cell.b = key.b;
        cell.length = key.length;
        cell.used = true;
        ++m_nUsed;
    }
    const Answer kept = Keep(slot, answer);
    const Pool& pool = m_pools[slot];
    // An offset survives a later reserve that moves the pool; a pointer would not.
    cell.runs[slot] = {static_cast<uint32_t>(kept.candidates - pool.candidates.data()),
                       static_cast<uint8_t>(answer.count), answer.split, pool.generation};
    return kept;
}

CTextMemo::Answer CTextMemo::Keep(int slot, const Answer& answer) {
    Pool& pool = m_pools[slot];
    const size_t first = pool.candidates.size();
    pool.candidates.insert(pool.candidates.end(), answer.candidates,
                           answer.candidates + answer.count);
    pool.frequencies.resize(first);
    pool.frequencies.insert(pool.frequencies.end(), answer.frequencies,
                            answer.frequencies + answer.count);
    return {pool.candidates.data() + first, pool.frequencies.data() + first, answer.count,
            answer.split};
}

// Cells stay in use and counted in m_nUsed; only their runs for this slot go stale.
void CTextMemo::Forget(int slot) {
    Pool& pool = m_pools[slot];
    pool.candidates.clear();
    pool.frequencies.clear();
    // A generation that comes round again would revive old runs: start
    // afresh instead (every cell then has generation 0, no slot's).
    if (++pool.generation == 0) Clear();
}

void CTextMemo::Clear() {
    std::fill(m_cells.begin(), m_cells.end(), Cell{});
    m_nUsed = 0;
    for (Pool& pool : m_pools) {
        pool.candidates.clear();
        pool.frequencies.clear();
        pool.generation = 1;
    }
}

void CTextMemo::Grow() {
    // The size stays a power of two, as the masks require: for a sum of 5000, 4096 doubles to
    // 16384.
    size_t size = m_cells.empty() ? 4096 : m_cells.size();
    while (size < 2 * (m_nUsed + kEntriesPerCall)) size *= 2;
    std::vector<Cell, LargeArrayAllocator<Cell>> old(size, Cell{});
    old.swap(m_cells);
    const size_t mask = size - 1;
    for (const Cell& cell : old) {
        if (!cell.used) continue;
        // Keys in the old table are distinct, so the first free cell will do.
        size_t i = ShortTextKey::Hash(cell.a, cell.b, cell.length) & mask;
        while (m_cells[i].used) i = (i + 1) & mask;
        m_cells[i] = cell;
    }
}
