// CHandlesCache: remembers CDictionary::HandlesOf answers for short words.
//
// The taggers ask the core dictionary about the same words one after another
// (three role taggers and the part-of-speech tagger read every word of a
// sentence, and share one cache); a bisection in a large slot costs far more
// than a hash probe. The cache is direct-mapped: a new word
// simply replaces the one in its cell. Only words of up to kMaxText bytes
// with at most kMaxPairs entries are kept; others always go to the
// dictionary.
//
// The dictionaries are read-only once loaded. A cache belongs to one
// dictionary at a time: asked about another, it forgets everything; after
// the dictionary is reloaded, the owner must call Clear().
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class CDictionary;

class CHandlesCache {
public:
    static constexpr size_t kMaxText = 16;
    static constexpr int kMaxPairs = 5;

    // dictionary.HandlesOf(word, handles, frequencies, capacity).
    int HandlesOf(const CDictionary& dictionary, std::string_view word, int32_t* handles,
                  int32_t* frequencies, int capacity);

    void Clear();

private:
    static constexpr size_t kCells = 4096;  // a power of two

    // One cache line per cell. The text is held as two words that together
    // cover its bytes (see ShortTextKey); an empty cell has count -1.
    struct alignas(64) Cell {
        uint64_t a = 0;
        uint64_t b = 0;
        uint8_t length = 0;
        int8_t count = -1;
        int32_t handles[kMaxPairs] = {};
        int32_t frequencies[kMaxPairs] = {};
    };

    const CDictionary* m_pOwner = nullptr;
    std::vector<Cell> m_cells;
};
