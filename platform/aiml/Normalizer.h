// Text normalisation shared by patterns and inputs.
//
// Patterns and inputs are reduced to the same word sequence so that
// "<pattern>你 好 *</pattern>", "<pattern>你好 *</pattern>" and the input
// "你好，机器人！" agree:
//  - ASCII letters are upper-cased; full-width ASCII forms (U+FF01..U+FF5E)
//    are first folded to ASCII, so "ＱＱ" and "qq" both give "QQ";
//  - a run of ASCII letters and digits is one word ("QQ", "2024", "V2");
//  - every other character that is not punctuation or space (CJK ideographs
//    above all) is a word of its own;
//  - ASCII punctuation, full-width and CJK punctuation, general punctuation
//    and spaces separate words and are dropped;
//  - bytes that are not valid UTF-8 are dropped like punctuation.
// In pattern mode '*' and '_' are kept as wildcard words of their own; in
// input mode they are punctuation, so no input can spell a wildcard.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::aiml {

// One normalised word and the bytes [begin, end) of the source text it came
// from, so that wildcard captures can be cut from the original text.
struct Word {
    std::string text;
    std::size_t begin = 0;
    std::size_t end = 0;
};

enum class NormalizeMode { kInput, kPattern };

// Splits UTF-8 `text` into normalised words.
std::vector<Word> Normalize(std::string_view text, NormalizeMode mode);

// Only the word texts of Normalize.
std::vector<std::string> NormalizeWords(std::string_view text, NormalizeMode mode);

// The sentences of `text` (UTF-8), split after '.', '!', '?' and their
// full-width and CJK forms ('.' only when a space or the end follows, so
// "3.5" stays whole). Sentences without any word are left out.
std::vector<std::string_view> SplitSentences(std::string_view text);

// Decodes the UTF-8 character at p (avail bytes readable). Returns its byte
// length and stores the code point, or returns 0 for an invalid or truncated
// sequence (overlong forms and surrogates are invalid).
std::size_t DecodeUtf8(const unsigned char* p, std::size_t avail, char32_t& cp);

// True when every byte of `text` belongs to a valid UTF-8 character.
bool IsValidUtf8(std::string_view text);

}  // namespace kelvane::aiml
