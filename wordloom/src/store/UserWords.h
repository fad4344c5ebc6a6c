// Adding the operator's words (UserDictionary.h) to the core dictionary.
#pragma once

#include <vector>

#include "store/Dictionary.h"
#include "store/UserDictionary.h"

// Adds `words` to `dictionary` as entries with the words' tags. A word
// without a count gets the largest count of any of its characters (over all
// their tags, at least 1), so that it wins over its characters read one by
// one. A word already in the dictionary with the same tag takes the user's
// count when one is given, else keeps the larger of the two; the same word
// given twice counts as its last line. Returns false only when the merged
// store could not be built (more entries than the prefix trie can hold); the
// dictionary is then empty.
bool AddUserWords(CDictionary& dictionary, const std::vector<UserWord>& words);
