#include "tagging/TextMemo.h"

#include <algorithm>

CTextMemo::CTextMemo() : m_pListCells(std::make_unique<ListCells>()) {}

int CTextMemo::Join() {
    return m_nJoined < kSlots ? m_nJoined++ : -1;
}

void CTextMemo::Prepare(int slot) {
    Pool& pool = m_pools[slot];
    if (m_nUsed > kMaxEntries) {
        Clear();
    } else if (pool.candidates.size() > kMaxCandidates) {
        Forget(slot);
    }
    const size_t room = pool.candidates.size() + kEntriesPerCall * kMaxRun;
    if (pool.candidates.capacity() < room) {
        // Doubling, but never past what the bounds allow (room is within
        // them: the size is at most kMaxCandidates here).
        pool.candidates.reserve(std::min(std::max(room, 2 * pool.candidates.capacity()),
                                         kMaxCandidates + kEntriesPerCall * kMaxRun));
    }
    const size_t needed = 2 * (m_nUsed + kEntriesPerCall);
    if (m_cells.size() >= needed) return;
    size_t size = m_cells.empty() ? 4096 : m_cells.size();
    while (size < needed) size *= 2;
    ++m_nLayout;
    std::vector<Cell, LargeArrayAllocator<Cell>> old(size, Cell{});
    old.swap(m_cells);
    const size_t mask = size - 1;
    for (const Cell& cell : old) {
        if (!cell.used) continue;
        size_t i = Key::Hash(cell.a, cell.b, cell.length) & mask;
        while (m_cells[i].used) i = (i + 1) & mask;
        m_cells[i] = cell;
    }
}

void CTextMemo::Forget(int slot) {
    Pool& pool = m_pools[slot];
    pool.candidates.clear();
    pool.frequencies.clear();
    // A generation that comes round again would revive old runs: start
    // afresh instead (every cell then has generation 0, no slot's).
    if (++pool.generation == 0) Clear();
}

void CTextMemo::Clear() {
    ++m_nLayout;
    std::fill(m_cells.begin(), m_cells.end(), Cell{});
    m_nUsed = 0;
    m_texts.clear();
    for (Pool& pool : m_pools) {
        pool.candidates.clear();
        pool.frequencies.clear();
        pool.generation = 1;
    }
}

size_t CTextMemo::Claim(size_t i, const Key& key) {
    Cell& cell = m_cells[i];
    cell = Cell{};
    cell.a = key.a;
    cell.b = key.b;
    cell.length = key.length;
    if (key.length > 16) {
        cell.textOffset = static_cast<uint32_t>(m_texts.size());
        m_texts.insert(m_texts.end(), key.data, key.data + key.length);
    }
    cell.used = true;
    ++m_nUsed;
    return i;
}
