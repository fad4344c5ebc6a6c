// One entry of a dictionary store (see Dictionary.h): a text with one handle
// and its count. The store owns the text; entries are read-only once loaded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct DictEntry {
    int32_t length;      // bytes of text
    int32_t handle;      // PosHandle, role number, or 3 in the bigram store
    const char* text;    // NUL-terminated; owned by the dictionary
    int32_t frequency;   // count of the text with that handle
    // ShortTextKey(text).a: with the length, it identifies a text of up to
    // eight bytes, so such texts compare without reading the text itself.
    uint64_t shortKey;
};

// The entries of every slot of a store, in slot order; within a slot
// ascending by (text, handle), texts bytewise unsigned, a prefix before its
// extensions (the store puts them in that order when it loads).
using DictSlots = std::vector<std::span<const DictEntry>>;
