/*
 * Answers dictionary lookups from a table of 4096 cells and asks the dictionary only on a miss.
 * The table is allocated at the first short lookup and again whenever another dictionary is passed
 * in. A miss overwrites its cell if the answer is small enough.
 */
#include "tagging/LookupCache.h"

#include <algorithm>
#include <cstring>

#include "store/Dictionary.h"
#include "base/ShortTextKey.h"

int CHandlesCache::HandlesOf(const CDictionary& dictionary, std::string_view word, int32_t* handles,
                             int32_t* frequencies, int capacity) {
    // A hit copies kMaxPairs elements whatever the count, so smaller buffers must not get past
    // here.
    if (word.size() > kMaxText || capacity < kMaxPairs) {
        return dictionary.HandlesOf(word, handles, frequencies, capacity);
    }
    if (m_pOwner != &dictionary || m_cells.empty()) {
        m_cells.assign(kCells, Cell{});
        m_pOwner = &dictionary;
    }
    const ShortTextKey key(word);
    Cell& cell = m_cells[(key.Hash() >> 40) & (kCells - 1)];
    if (cell.count >= 0 && cell.a == key.a && cell.b == key.b && cell.length == key.length) {
        // Whole arrays: the caller's buffers hold at least kMaxPairs.
        std::memcpy(handles, cell.handles, sizeof(cell.handles));
        std::memcpy(frequencies, cell.frequencies, sizeof(cell.frequencies));
        return cell.count;
    }
    const int count = dictionary.HandlesOf(word, handles, frequencies, capacity);
    // A count of 0 is kept too, so unknown words are also remembered.
    if (count <= kMaxPairs) {
        cell.a = key.a;
        cell.b = key.b;
        cell.length = static_cast<uint8_t>(word.size());
        cell.count = static_cast<int8_t>(count);
        std::copy(handles, handles + count, cell.handles);
        std::copy(frequencies, frequencies + count, cell.frequencies);
    }
    return count;
}

void CHandlesCache::Clear() {
    m_cells.clear();
    m_pOwner = nullptr;
}
