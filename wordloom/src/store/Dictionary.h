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
#include "store/LoadStatus.h"

class CPrefixTrie;

class CDictionary {
public:
    static constexpr int kSlotCount = 6768;
    static constexpr int PunctSlot = 3755;

    CDictionary();
    ~CDictionary();
    CDictionary(const CDictionary&) = delete;
    CDictionary& operator=(const CDictionary&) = delete;

    // Replaces the content with the resource `resourceName` ("data\coreDict.dct")
    // of the pack at `packPath` and says how that went: on any outcome but
    // Loaded (the pack cannot be attached, the resource is missing or empty,
    // or malformed: a count or length that runs past its end) the previous
    // content stays.
    LoadOutcome LoadFromPack(const char* resourceName, const std::string& packPath);

    // As LoadFromPack, from the bytes of a resource already in memory.
    bool LoadFromBuffer(const void* data, size_t size);

    // Keys a word: classifies its first character (before trimming), drops
    // leading and trailing blanks, and gives the slot and the entry text to
    // look for. Fails for an empty or all-blank word, a word whose first
    // character is neither a GB2312 hanzi nor ClassPunct, and a lead byte
    // 0xB0..0xF7 whose trail byte is outside 0xA1..0xFE (such a character has
    // no slot of its own; it is not found rather than mis-found).
    bool SplitKey(std::string_view word, int* slot, std::string_view* rest) const {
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

    // Bisection for `rest` with `handle` (-1: any handle) in `slot`. Found:
    // true, *pos = the entry (with handle -1, the first entry of the run of
    // equal texts). Not found: false, *pos = the last bisection midpoint - 1
    // (may be -1). An invalid slot gives false with *pos = -1. Once the
    // prefix trie is built (Prefixes()), a text it holds is found there.
    bool FindEntry(int slot, std::string_view rest, int handle, int* pos) const;

    bool Contains(std::string_view word, int handle) const;

    // Fills up to `capacity` (handle, frequency) pairs of every entry of
    // `word`, in slot order (ascending handle); returns the number filled.
    int HandlesOf(std::string_view word, int32_t* handles, int32_t* frequencies,
                  int capacity) const;

    // Frequency of `word` with `handle` (-1: the first entry of the word), or 0.
    int FrequencyOf(std::string_view word, int handle) const;

    // A word prepared once as either half of joined keys first + joiner +
    // second (the bigram store's "A@B"), so that looking up many pairs of the
    // same words neither builds the keys nor reads a word's text again.
    // Filled by PrepareJoined; the text must outlive it.
    struct JoinedWord {
        std::string_view text;
        // As the first half: the slot of every key it begins (kByText: keys
        // are looked up through their text; kNowhere: no key is found), and
        // the hash and prefix key of its part of the entry text.
        int32_t slot = 0;
        uint32_t restOffset = 0;  // bytes of the text left out of the entry text
        uint64_t restHash = 0;
        uint64_t restPrefixKey = 0;
        // As the second half: whether the text is empty or ends in no blank
        // (else its keys are looked up through their text), its hash, the
        // hash base to the power of its length, and its prefix key.
        bool plainEnd = false;
        uint64_t hash = 0;
        uint64_t power = 1;
        uint64_t prefixKey = 0;
    };
    static constexpr int32_t kByText = -1;
    static constexpr int32_t kNowhere = -2;
    struct JoinedPair {
        uint32_t first;
        uint32_t second;
    };
    void PrepareJoined(std::string_view word, char joiner, JoinedWord* prepared) const;

    // The store's generation: a number unique to each load in the process (0
    // before the first). Lookups give the same answers while it stays the
    // same, so memo tables store their answers under it (see DirectCache.h).
    uint64_t Generation() const;

    // frequencies[i] = FrequencyOf(first + joiner + second, handle) where
    // first and second are words[pairs[i].first] and words[pairs[i].second],
    // prepared with the same joiner.
    void FrequenciesOfJoined(const JoinedWord* words, const JoinedPair* pairs, size_t count,
                             char joiner, int handle, int32_t* frequencies) const;

    // The smallest entry of the word's slot whose text begins with the word's
    // entry text: true with *fullWord (the word's first character plus the
    // entry text, or the entry text alone in PunctSlot) and *handle. False
    // with *handle = -1 and an empty *fullWord when no word begins with
    // `word`. When `word` is itself in the store, *fullWord equals it.
    bool FirstWordWithPrefix(std::string_view word, std::string* fullWord, int* handle) const;

    // Where the previous ExtendPrefix call left off; default-construct one
    // for each new word.
    struct PrefixRange {
        int slot = -1;
        int lo = 0;
        int hi = 0;
    };

    // FirstWordWithPrefix for a word that extends at its end the word of the
    // previous call with the same `range` (the word graph grows a word one
    // atom at a time). The search stays inside the entries the previous call
    // found, so each step is a short search; the results are those of
    // FirstWordWithPrefix. On success *pos is the entry found (with
    // *fullWord == word, the first entry of the word), else -1.
    bool ExtendPrefix(std::string_view word, PrefixRange* range, std::string* fullWord, int* handle,
                      int* pos) const;

    // The (handle, frequency) pairs of the run of entries whose text equals
    // that of entry `pos` of `slot`, starting at `pos`; at most `capacity`.
    int HandlesAt(int slot, int pos, int32_t* handles, int32_t* frequencies, int capacity) const;

    // The entry texts as a character trie (see PrefixTrie.h), for walking a
    // sentence atom by atom instead of calling ExtendPrefix. Built once per
    // load, by BuildPrefixTrie or else by the first call; thread-safe.
    const CPrefixTrie& Prefixes() const;
    // Builds the trie now (the loader of the core dictionary calls it, so
    // that the first sentence does not pay for it).
    void BuildPrefixTrie() const { Prefixes(); }

    // The entries of a slot, for inspection; count 0 for an invalid slot.
    const DictEntry* SlotEntries(int slot, int* count) const;
    // Total entries over all slots.
    size_t EntryCount() const { return m_nEntryTotal; }

private:
    // SplitKey for any word (blanks to trim, a punctuation slot, ...).
    bool SplitKeyGeneral(std::string_view word, int* slot, std::string_view* rest) const;

    struct Content;
    std::unique_ptr<Content> m_content;
    size_t m_nEntryTotal = 0;
};
