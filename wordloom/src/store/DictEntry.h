// One entry of a dictionary store (see Dictionary.h): a text with one handle
// and its count. The store owns the text; entries are read-only once loaded.
#pragma once

#include <cstdint>

struct DictEntry {
    int32_t length;      // bytes of text
    int32_t handle;      // PosHandle, role number, or 3 in the bigram store
    const char* text;    // NUL-terminated; owned by the dictionary
    int32_t frequency;   // count of the text with that handle
    uint64_t prefixKey;  // the text's first eight bytes, big-endian, zero-padded
};
