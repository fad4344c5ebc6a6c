// Look-ups of joined keys: first + joiner + second (the bigram store's
// "A@B"), for many pairs of the same words, without building each key.
//
// Each word is prepared once (PrepareJoinedWord): its slot as the first half
// of a key and the TextHash of its parts. A pair's hash is then joined from
// its halves' hashes (TextHash::Then), so the look-up of a pair costs a
// couple of multiplications before its wait on memory, and the waits of a
// batch overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "store/EntryIndex.h"

// A word prepared as either half of joined keys; the text must outlive it.
struct JoinedWord {
    // Slot values besides a slot number: the word's keys are looked up
    // through their text (kByText), or no key it begins is found (kNowhere).
    static constexpr int32_t kByText = -1;
    static constexpr int32_t kNowhere = -2;

    std::string_view text;
    // As the first half: the slot of every key it begins, the bytes of the
    // text left out of the entry text (the slot's character), and the hash
    // of the rest.
    int32_t slot = kByText;
    uint32_t restOffset = 0;
    TextHash rest;
    // As the second half: whether the text is empty or ends in no blank
    // (else its keys are looked up through their text, which trims them),
    // and its hash.
    bool plainEnd = false;
    TextHash whole;
};

// A key of two prepared words, by their places in the array of words.
struct JoinedPair {
    uint32_t first;
    uint32_t second;
};

// Prepares `word` for keys joined with `joiner`.
void PrepareJoinedWord(std::string_view word, char joiner, JoinedWord* prepared);

// frequencies[i] = the frequency of the key words[pairs[i].first] + joiner +
// words[pairs[i].second] with `handle` in the store `index` belongs to, or
// 0. Keys that cannot be hashed from their halves (see JoinedWord; handle
// -1) are given to `byText`, which answers for a key's whole text.
void FrequenciesOfJoinedKeys(const CEntryIndex& index, const JoinedWord* words,
                             const JoinedPair* pairs, size_t count, char joiner, int handle,
                             const std::function<int(std::string_view)>& byText,
                             int32_t* frequencies);
