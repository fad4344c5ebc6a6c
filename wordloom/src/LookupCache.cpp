#include "LookupCache.h"

#include <algorithm>
#include <cstring>

#include "Dictionary.h"

int CHandlesCache::HandlesOf(const CDictionary& dictionary, std::string_view word, int32_t* handles,
                             int32_t* frequencies, int capacity) {
    if (word.size() > kMaxText || capacity < kMaxPairs) {
        return dictionary.HandlesOf(word, handles, frequencies, capacity);
    }
    if (m_pOwner != &dictionary || m_cells.empty()) {
        m_cells.assign(kCells, Cell{});
        m_pOwner = &dictionary;
    }
    // FNV-1a; never 0, which marks an empty cell.
    uint32_t hash = 2166136261u;
    for (char c : word) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    hash |= 1;
    Cell& cell = m_cells[hash & (kCells - 1)];
    if (cell.hash == hash && cell.length == word.size() &&
        std::memcmp(cell.text, word.data(), word.size()) == 0) {
        std::copy(cell.handles, cell.handles + cell.count, handles);
        std::copy(cell.frequencies, cell.frequencies + cell.count, frequencies);
        return cell.count;
    }
    const int count = dictionary.HandlesOf(word, handles, frequencies, capacity);
    if (count <= kMaxPairs) {
        cell.hash = hash;
        cell.length = static_cast<uint8_t>(word.size());
        cell.count = static_cast<int8_t>(count);
        std::memcpy(cell.text, word.data(), word.size());
        std::copy(handles, handles + count, cell.handles);
        std::copy(frequencies, frequencies + count, cell.frequencies);
    }
    return count;
}

void CHandlesCache::Clear() {
    m_cells.clear();
    m_pOwner = nullptr;
}
