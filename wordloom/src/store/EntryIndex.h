// CEntryIndex: exact look-ups of a dictionary's entries by (slot, text,
// handle), through one open-addressing hash table.
//
// Exact look-ups are the bulk of a dictionary's work, mostly word pairs of a
// sentence's lattice in the large slots of the bigram store, where a
// bisection would cost a cache miss a step. Every (slot, text, handle) is
// found through one hash, TextHash: a polynomial in the bytes, so that the
// hash of a concatenation follows from the hashes of its parts. Joined keys
// (the bigram store's "A@B", see JoinedLookup.h) are hashed from their
// halves with the same function, never by a second one that must agree.
//
// Read-only after Build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/LargeArrayAllocator.h"
#include "base/MachineHints.h"
#include "base/ShortTextKey.h"
#include "store/DictEntry.h"

// The hash of a text: the sum of byte[i] * kBase^(n - 1 - i), with kBase^n
// kept beside it so that texts can be joined: Of(x + y) == Of(x).Then(Of(y)).
struct TextHash {
    static constexpr uint64_t kBase = 0x100000001B3ull;
    uint64_t value = 0;
    uint64_t power = 1;  // kBase^length

    static TextHash Of(std::string_view text) {
        // Four bytes a step: the same polynomial, with a shorter chain of
        // dependent multiplications (a load hashes every entry).
        constexpr uint64_t kBase2 = kBase * kBase;
        constexpr uint64_t kBase3 = kBase2 * kBase;
        constexpr uint64_t kBase4 = kBase2 * kBase2;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const size_t n = text.size();
        TextHash h;
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            h.value = h.value * kBase4 + p[i] * kBase3 + p[i + 1] * kBase2 + p[i + 2] * kBase +
                      p[i + 3];
            h.power *= kBase4;
        }
        for (; i < n; ++i) h = h.Then(p[i]);
        return h;
    }
    TextHash Then(TextHash next) const {
        return {value * next.power + next.value, power * next.power};
    }
    TextHash Then(unsigned char byte) const { return {value * kBase + byte, power * kBase}; }
};

class CEntryIndex {
public:
    // An empty index: every look-up misses.
    CEntryIndex() : m_cells(1, kEmpty) {}

    // Indexes every entry of `slots`, each slot a part of `entries`; of
    // entries with the same (slot, text, handle), look-ups find the first.
    // The entries must outlive the index.
    void Build(std::span<const DictEntry> entries, const DictSlots& slots);

    // The table position of the entry of `slot` with a text of `length`
    // bytes hashing to `text`, and `handle`.
    static uint64_t HashOf(int slot, size_t length, int handle, TextHash text) {
        return MixHashBits(text.value ^ (static_cast<uint64_t>(static_cast<uint32_t>(slot)) << 32) ^
                           static_cast<uint32_t>(handle) ^ (static_cast<uint64_t>(length) << 56));
    }

    // The entry of `slot` with text `rest` and `handle`, or null. `hash` is
    // HashOf the same key.
    const DictEntry* Find(int slot, std::string_view rest, int handle, uint64_t hash) const {
        return FindIf(slot, handle, rest.size(), hash, [rest](const DictEntry& e) {
            return rest.size() <= 8 ? e.shortKey == ShortTextKey(rest).a
                                    : std::memcmp(e.text, rest.data(), rest.size()) == 0;
        });
    }
    const DictEntry* Find(int slot, std::string_view rest, int handle) const {
        return Find(slot, rest, handle, HashOf(slot, rest.size(), handle, TextHash::Of(rest)));
    }

    // Find for a text given by its length, its hash and `sameText`, which
    // says whether an entry of that slot, handle and length has the text.
    // Most look-ups miss, and the hash settles them without `sameText`.
    template <class SameText>
    const DictEntry* FindIf(int slot, int handle, size_t length, uint64_t hash,
                            SameText sameText) const {
        if (slot < 0 || static_cast<size_t>(slot) >= m_slots.size()) return nullptr;
        const Range range = m_slots[static_cast<size_t>(slot)];
        for (uint64_t cell = hash;; ++cell) {
            const uint64_t value = m_cells[cell & m_mask];
            if (value == kEmpty) return nullptr;
            if ((value ^ hash) >> 32 != 0) continue;
            const auto number = static_cast<uint32_t>(value);
            const DictEntry& e = m_entries[number];
            if (number >= range.first && number < range.end && e.handle == handle &&
                static_cast<size_t>(e.length) == length && sameText(e)) {
                return &e;
            }
        }
    }

    // For a batch of look-ups, whose waits on memory should overlap: first
    // start loading the key's first cell (PrefetchCell); later, MayHold says
    // false when that cell shows the key absent, and otherwise starts
    // loading the entry the cell names; last, Find.
    void PrefetchCell(uint64_t hash) const { PrefetchRead(&m_cells[hash & m_mask]); }
    bool MayHold(uint64_t hash) const {
        const uint64_t value = m_cells[hash & m_mask];
        if (value == kEmpty) return false;
        if ((value ^ hash) >> 32 == 0) PrefetchRead(&m_entries[static_cast<uint32_t>(value)]);
        return true;
    }

private:
    static constexpr uint64_t kEmpty = ~0ull;
    struct Range {
        uint32_t first = 0;
        uint32_t end = 0;
    };
    // Per cell: the high 32 bits of the key's hash, then the entry's number
    // in `entries`. Most look-ups miss; the stored hash bits reject them
    // without touching the entries. A power of two in size.
    std::vector<uint64_t, LargeArrayAllocator<uint64_t>> m_cells;
    uint64_t m_mask = 0;
    const DictEntry* m_entries = nullptr;
    std::vector<Range> m_slots;  // the entry numbers of each slot
};
