// CDictionary: a word -> (handle, frequency) store read from a ".dct"
// resource.
//
// Resource format (all integers 32-bit little-endian; no header, no trailer):
// 6768 slot blocks in slot order, each
//     count int32                       entries in the slot (<= 0: none)
//     count x { frequency int32, length int32, handle int32,
//               length bytes of text (no terminator) }
// A word whose first character is a GB2312 hanzi (lead 0xB0..0xF7, trail
// 0xA1..0xFE) lives in slot (lead - 0xB0) * 94 + (trail - 0xA1) with the word
// minus that character as its entry text (empty for a one-character word). A
// word starting with a ClassPunct character lives whole in PunctSlot (3755,
// a slot no GB2312 hanzi occupies). No other word can be stored. Within a
// slot, entries are sorted by text (bytewise, unsigned; a prefix before its
// extensions) and for equal texts by handle ascending.
//
// The store is filled by one load and read-only afterwards; not thread-safe
// while loading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/DictEntry.h"
#include "store/JoinedLookup.h"
#include "store/LoadStatus.h"

class CPrefixTrie;

class CDictionary {
public:
    static constexpr int kSlotCount = 6768;
    static constexpr int PunctSlot = 3755;

    // What a load builds besides the exact-lookup index: the prefix trie
    // too (the word graph walks it; HandlesOf and Contains read it), or not
    // (a store only asked for words with a handle, such as the bigram store,
    // saves its memory and load time).
    enum Lookups { kWithPrefixTrie, kExactOnly };

    explicit CDictionary(Lookups lookups = kWithPrefixTrie);
    ~CDictionary();
    CDictionary(const CDictionary&) = delete;
    CDictionary& operator=(const CDictionary&) = delete;

    // Replaces the content with the resource `resourceName` ("data\coreDict.dct")
    // of the pack at `packPath` and says how that went: on any outcome but
    // Loaded (the pack cannot be attached, the resource is missing or empty,
    // or malformed: a count or length that runs past its end, or more trie
    // nodes than CPrefixTrie::kMaxNodes) the previous content stays. Entries
    // of a slot out of order (a resource the data writer does not make) are
    // put in order, by (text, handle), keeping equal ones in resource order.
    LoadOutcome LoadFromPack(const char* resourceName, const std::string& packPath);

    // As LoadFromPack, from the bytes of a resource already in memory.
    bool LoadFromBuffer(const void* data, size_t size);

    // Empties the store and gives its memory back (a new generation), so
    // that a store built anew from this one's entries does not have to live
    // beside it.
    void Clear();

    // Keys a word: classifies its first character (before trimming), drops
    // leading and trailing blanks, and gives the slot and the entry text to
    // look for. Fails for an empty or all-blank word, a word whose first
    // character is neither a GB2312 hanzi nor ClassPunct, and a lead byte
    // 0xB0..0xF7 whose trail byte is outside 0xA1..0xFE (such a character has
    // no slot of its own; it is not found rather than mis-found).
    static bool SplitKey(std::string_view word, int* slot, std::string_view* rest) {
        // Most keys begin with a hanzi and end in no blank: nothing to trim,
        // and the class is the lead byte's. Same answers as the general path.
        if (word.size() >= 2 && word.back() != ' ') {
            const unsigned lead = static_cast<unsigned char>(word[0]);
            if (lead >= 0xB0 && lead <= 0xF7) {
                const unsigned trail = static_cast<unsigned char>(word[1]);
                if (trail < 0xA1 || trail > 0xFE) return false;
                const int s = static_cast<int>((lead - 0xB0) * 94 + (trail - 0xA1));
                if (s == PunctSlot) return false;
                *slot = s;
                *rest = word.substr(2);
                return true;
            }
        }
        return SplitKeyGeneral(word, slot, rest);
    }

    // The entry of `slot` with text `rest` and `handle` (-1: the first entry
    // of the text). Found: true, *pos = its place in the slot. Not found (an
    // invalid slot too): false, *pos = -1.
    bool FindEntry(int slot, std::string_view rest, int handle, int* pos) const;

    // The place in `slot` of its first entry whose text is not before
    // `rest` (bytewise): the slot's entry count when there is none, 0 for
    // an invalid slot.
    int LowerBound(int slot, std::string_view rest) const;

    bool Contains(std::string_view word, int handle) const;

    // Fills up to `capacity` (handle, frequency) pairs of every entry of
    // `word`, in slot order (ascending handle); returns the number filled.
    int HandlesOf(std::string_view word, int32_t* handles, int32_t* frequencies,
                  int capacity) const;

    // Frequency of `word` with `handle` (-1: the first entry of the word), or 0.
    int FrequencyOf(std::string_view word, int handle) const;

        // Keys first + joiner + second (the bigram store's "A@B") looked up for
    // many pairs of the same words, each word prepared once (see
    // JoinedLookup.h).
    using JoinedWord = ::JoinedWord;
    using JoinedPair = ::JoinedPair;
    // Prepares `word` as either half of keys joined with `joiner`; the text
    // must outlive *prepared.
    void PrepareJoined(std::string_view word, char joiner, JoinedWord* prepared) const;
    // frequencies[i] = FrequencyOf(first + joiner + second, handle) where
    // first and second are words[pairs[i].first] and words[pairs[i].second],
    // prepared with the same joiner.
    void FrequenciesOfJoined(const JoinedWord* words, const JoinedPair* pairs, size_t count,
                             char joiner, int handle, int32_t* frequencies) const;

    // The store's generation: a number unique to each load or Clear in the process (0
    // before the first). Lookups give the same answers while it stays the
    // same, so a memo table keeps its answers under it (see TextMemo.h).
    uint64_t Generation() const;

    // The entry texts as a character trie (see PrefixTrie.h), for walking a
    // sentence atom by atom. Built by each load of a dictionary constructed
    // kWithPrefixTrie; empty (every Root kNone) otherwise.
    const CPrefixTrie& Prefixes() const;

    // The entries of a slot, for inspection; count 0 for an invalid slot.
    const DictEntry* SlotEntries(int slot, int* count) const;
    // Total entries over all slots.
    size_t EntryCount() const { return m_nEntryTotal; }

private:
    // SplitKey for any word (blanks to trim, a punctuation slot, ...).
    static bool SplitKeyGeneral(std::string_view word, int* slot, std::string_view* rest);

    // The first entry of `slot` with text `rest`, or null.
    const DictEntry* FirstEntryOfText(int slot, std::string_view rest) const;

    struct Content;
    std::unique_ptr<Content> m_content;
    size_t m_nEntryTotal = 0;
    Lookups m_lookups;
};
