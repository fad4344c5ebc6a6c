/*
 * Remembers the handles and frequencies of short words so that repeated lookups skip the
 * dictionary. A word is packed into two integers and hashed to one cell, where the integers and
 * the length must match; on a miss the dictionary answers, and a short enough answer overwrites
 * the cell. The cells serve one dictionary at a time.
 */
#include "LookupCache.h"

#include <algorithm>
#include <cstring>

#include "Dictionary.h"

namespace {

// Packs a text of up to 16 bytes into two words that, with its length,
// identify it: a and b overlap for 9 to 15 bytes, the halves of a for 5 to 7.
void Pack(std::string_view text, uint64_t* a, uint64_t* b) {
    const char* p = text.data();
    const size_t n = text.size();
    *a = 0;
    *b = 0;
    // One to three bytes store the first, middle and last byte: "ab" gives a, b, b, just like
    // "abb", so the caller must compare lengths too.
    if (n >= 8) {
        std::memcpy(a, p, 8);
        std::memcpy(b, p + n - 8, 8);
    } else if (n >= 4) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        *a = low | uint64_t{high} << 32;
    } else if (n > 0) {
        *a = uint64_t{static_cast<unsigned char>(p[0])} |
             uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
             uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    }
}

}  // namespace

int CHandlesCache::HandlesOf(const CDictionary& dictionary, std::string_view word, int32_t* handles,
                             int32_t* frequencies, int capacity) {
    if (word.size() > kMaxText || capacity < kMaxPairs) {
        return dictionary.HandlesOf(word, handles, frequencies, capacity);
    }
    // Owners are told apart by address alone, so a dictionary whose content changes in place needs
    // a Clear.
    if (m_pOwner != &dictionary || m_cells.empty()) {
        m_cells.assign(kCells, Cell{});
        m_pOwner = &dictionary;
    }
    uint64_t a = 0;
    uint64_t b = 0;
    Pack(word, &a, &b);
    uint64_t hash = (a ^ (b * 0xC2B2AE3D27D4EB4Full) ^ word.size()) * 0x9E3779B97F4A7C15ull;
    Cell& cell = m_cells[(hash >> 40) & (kCells - 1)];
    if (cell.count >= 0 && cell.a == a && cell.b == b && cell.length == word.size()) {
        // Whole arrays: the caller's buffers hold at least kMaxPairs.
        std::memcpy(handles, cell.handles, sizeof(cell.handles));
        std::memcpy(frequencies, cell.frequencies, sizeof(cell.frequencies));
        return cell.count;
    }
    const int count = dictionary.HandlesOf(word, handles, frequencies, capacity);
    // A longer list does not fit the cell, which then keeps its previous word.
    if (count <= kMaxPairs) {
        cell.a = a;
        cell.b = b;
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
