// The bytes of a dictionary resource ("data\coreDict.dct"): for each of
// CDictionary::kSlotCount slots an int32 entry count, then for each entry an
// int32 frequency, an int32 text length, an int32 handle and the text (the
// word without the character that names its slot); integers little-endian.
// The loader, the operator's words and the data writer all go through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/PackReader.h"

struct DictResourceEntry {
    int32_t frequency = 0;
    int32_t handle = 0;
    std::string_view text;  // points into the resource
};

// Reads the entry at the reader's position. False when it runs past the end
// or gives a negative length (the reader's position is then unspecified).
bool ReadDictResourceEntry(CByteReader& reader, DictResourceEntry* entry);

// Appends a slot's entry count, or one entry, in the resource's layout.
void AppendDictResourceCount(std::string* out, int32_t count);
void AppendDictResourceEntry(std::string* out, const DictResourceEntry& entry);
