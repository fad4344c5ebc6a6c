// Small text helpers and the role numbers shared by the data builder's parts.
#pragma once

#include <string>
#include <vector>

#include "base/CharClass.h"
#include "base/Codec.h"

namespace segdata {

// Role numbers of the recognisers (what the algorithms read them as).
enum PersonRole {
    kSurname = 1,        // B
    kGivenFirst = 2,     // C
    kGivenSecond = 3,    // D
    kGivenSingle = 4,    // E
    kPrefix = 5,         // F: 老 小 阿 before a surname
    kSuffix = 6,         // G: 总 老 after a surname
    kBefore = 10,        // K
    kAfter = 11,         // L
    kBetween = 12,       // M
    kFusedBefore = 20,   // U: the word before fused with the surname
    kFusedAfter = 21,    // V: the last character fused with the next word
    kSurnameFirst = 23,  // X: surname + first given character
    kSurnameGiven = 24,  // Y: surname + one-character given name
    kGivenWord = 25,     // Z: a two-character given name that is a word
    kSplitWord = 44,     // split into first character and rest
    kBeginRole = 100,
    kEndRole = 101,
};
// Place and transliteration roles: parts of the name and its context.
enum RunRole { kFirstPart = 1, kMiddlePart = 2, kLastPart = 3, kPlaceSuffix = 4 };

// GBK text of a UTF-8 literal (the sources are UTF-8, the segmenter speaks GBK).
inline std::string Gbk(const char* utf8) {
    return kelvane::Utf8ToGbk(utf8);
}

// The characters of a GBK word, one string each.
inline std::vector<std::string> CharsOf(const std::string& word) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t n = CharLength(word.c_str() + i);
        if (n == 0) break;
        chars.push_back(word.substr(i, n));
        i += n;
    }
    return chars;
}

// chars[from, to) joined.
inline std::string Join(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to && i < chars.size(); ++i) s += chars[i];
    return s;
}

}  // namespace segdata
