// Adding the operator's words (UserDictionary.h) to the core dictionary.
//
// A word without a count gets the largest count of any of its characters
// (over all their tags, at least 1), so that it wins over its characters read
// one by one. A word already in the dictionary with the same tag takes the
// user's count when one is given, else keeps the larger of the two; the same
// word given twice counts as its last line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/Dictionary.h"
#include "store/UserDictionary.h"

// Writes into *merged the dictionary resource `resource` (the bytes
// CDictionary::LoadFromBuffer reads) with `words` added, so that the store is
// built once, words included. Slots without new words are copied as they
// are. False (and *merged unspecified) when `resource` is malformed.
bool MergeUserWords(std::string_view resource, const std::vector<UserWord>& words,
                    std::string* merged);

// Adds `words` to a loaded `dictionary` (the store is rebuilt from its
// entries and the words). Returns false only when the merged store could not
// be built (more entries than the prefix trie can hold); the dictionary is
// then empty.
bool AddUserWords(CDictionary& dictionary, const std::vector<UserWord>& words);
