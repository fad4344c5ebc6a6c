// GBK character classes and the text predicates every stage shares.
//
// All functions take NUL-terminated GBK text. A character is one byte below
// 0x80, or two bytes starting with a byte of 0x80 or more; a lead byte that
// is the last byte of the text counts as a character of one byte. No function
// reads past the terminating NUL.
#pragma once

#include <cstddef>
#include <string_view>

enum CharClass : int {
    ClassBegin = 1,     // the begin-marker atom (never from ClassifyChar)
    ClassEnd = 4,       // the end-marker atom (never from ClassifyChar)
    ClassAscii = 5,     // a byte below 0x80 not listed under ClassPunct
    ClassPunct = 6,     // ASCII "\"!,.?()[]{}+=" or NUL; lead 0xA1; 0xA3 not digit/letter
    ClassHanzi = 7,     // lead byte 0xB0..0xF7
    ClassFwLetter = 8,  // 0xA3 with trail 0xC1..0xDA or 0xE1..0xFA
    ClassFwDigit = 9,   // 0xA3 with trail 0xB0..0xB9
    ClassIndex = 10,    // lead byte 0xA2
    ClassOther = 17,    // any other lead byte
};

// Class of the character at `p` (reads p[1] only when p[0] >= 0x80).
CharClass ClassifyChar(const char* p);

// Byte length of the character at `p`: 0 at the NUL, 1 for ASCII or a lead
// byte followed by the NUL, else 2.
inline size_t CharLength(const char* p) {
    if (*p == '\0') return 0;
    if (static_cast<unsigned char>(*p) < 0x80 || p[1] == '\0') return 1;
    return 2;
}

// Whether `c` may follow a lead byte as the second byte of a GBK character.
inline bool IsGbkTrailByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// True when every byte at an even offset, up to the last complete pair, is a
// hanzi lead byte (0xB0..0xF7) and the pairs cover the text (odd length
// fails; the empty text passes).
bool IsAllHanzi(const char* text);

// True when the text is a whole number of full-width Latin letters.
bool IsAllFwLetters(const char* text);

// True when the whole text reads as: an optional sign (± + — - ＋), full-width
// digits, optionally one separator (∶ · ． ／ . /) and full-width digits, ASCII
// digits, optionally one separator and ASCII digits, an optional suffix
// (百 千 万 亿 佰 仟 ％ ‰ %). Every part may be empty, so "" and "+" pass.
bool IsNumberText(const char* text);

// True when the text, read two bytes at a time, is a written-out Chinese
// numeral: every character is a numeral character (零 一 … 点), "分之" is
// skipped, and the first character may also be one of 几 数 第 上 成.
bool IsChineseNumberText(const char* text);

// Counts the characters of `text` found in `set`: a single byte counts when
// it occurs anywhere in `set`; a double-byte character counts when it equals
// a two-byte character of `set` at an even offset or, failing that, when its
// lead byte occurs anywhere in `set` (deliberately looser than membership).
int CountCharsInSet(const char* text, const char* set);

// The largest CountCharsInSet of `text` over the three transliteration
// character tables.
int TranslitCharCount(const char* text);

// True when the double-byte character `ch` (two bytes) occurs in `list` at an
// even offset. This is what "a character of a list" means for double-byte
// lists throughout the segmenter.
bool IsCharInList(const char* ch, const char* list);

// Length of the longest prefix of text[0, length) that has at most
// `maxBytes` bytes and does not end inside a double-byte character.
size_t CutLength(const char* text, size_t length, size_t maxBytes);

// Copies `text` into `dest` (capacity `destSize` bytes including the NUL),
// cut on a character boundary when it does not fit. Returns the bytes copied
// (without the NUL). `destSize` must be at least 1.
size_t CopyTextCut(char* dest, size_t destSize, std::string_view text);
