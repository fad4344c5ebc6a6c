// Wordloom: Chinese word segmentation behind one function.
//
// The library reads its dictionaries and statistics from the pack
// "wordloom.db.dll" in the folder of the running executable. A missing pack
// or resource is not an error: the affected store stays empty and the
// segmenter goes on with less knowledge.
#pragma once

#include <string>

#include "WordloomExport.h"

// Splits one paragraph of GBK text into words and returns them in GBK, each
// word followed by two blanks. Returns the empty string for a null or empty
// `text`, for a paragraph of 256 bytes or more, and on any internal failure;
// no exception leaves this function.
//
// The result is a std::string returned by value: the library and its host are
// built by the same toolchain against the same C++ run time, so the string's
// layout and allocator agree on both sides of the boundary.
//
// Not re-entrant: the engine is one object built on the first call and shared
// by every call. Callers serialise calls (one thread).
WORDLOOM_EXPORT std::string getRunWordloom(const char* text);
