// The operator's own words: a UTF-8 text file "wordloom.user.txt" beside the
// pack (or any file the caller names), read when the engine is built.
//
// One word a line, fields separated by blanks or tabs:
//     word [count] [tag]
// count is a positive decimal number (how often the word is seen, on the
// scale of the core dictionary's counts); without it the word gets a count
// that lets it win over its own characters. tag is a part-of-speech tag of
// one or two lowercase ASCII letters ("nz" when absent). Empty lines and
// lines starting with '#' are skipped silently; a byte order mark and
// Windows line ends are accepted.
//
// A malformed line never fails the file: it is skipped and reported with its
// line number and what is wrong with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/WordItem.h"

struct UserWord {
    std::string text;     // GBK
    int32_t count = 0;    // 0: none given
    PosHandle handle = 0;
};

struct UserDictionaryProblem {
    int line = 0;         // 1-based
    std::string message;  // UTF-8, e.g. "the count must be a number from 1 to 100000000"
};

struct UserDictionary {
    std::vector<UserWord> words;
    std::vector<UserDictionaryProblem> skipped;
};

// The file's name beside the pack.
inline constexpr const char* kUserDictionaryName = "wordloom.user.txt";

// The largest count a line may give.
inline constexpr int32_t kMaxUserCount = 100000000;

// Parses the text of a user dictionary (UTF-8).
UserDictionary ParseUserDictionary(std::string_view utf8);

// Reads and parses the file at `path`. Returns false, with *error saying why,
// only when the file exists but cannot be read; an absent file gives true and
// an empty dictionary.
bool ReadUserDictionary(const std::string& path, UserDictionary* out, std::string* error);
