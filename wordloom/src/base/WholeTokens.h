// Pieces of today's text that the segmenter keeps whole: web addresses,
// e-mail addresses, clock times, version numbers and codes joined by hyphens
// (order numbers, dates). Their punctuation (':' '/' '.' '?' '-') would
// otherwise end a sentence or split an atom in the middle of them.
#pragma once

#include <cstddef>

enum class WholeTokenKind {
    None,
    Url,      // https://example.com/a?b=1, www.example.com
    Email,    // name@example.com
    Time,     // 15:30, 9:05:59
    Version,  // 3.2.0, v2.1, V10.0.1
    Code,     // SF-20231216-0001, 2023-12-16
};

struct WholeToken {
    size_t length = 0;  // bytes; 0: no token here
    WholeTokenKind kind = WholeTokenKind::None;
};

// The whole token that starts at text[pos], where text holds `length` bytes
// of GBK. A token starts only at the beginning of an ASCII run (pos is 0 or
// the byte before it is not an ASCII letter, digit or one of ". _ - @ / :")
// and consists of ASCII bytes only. Trailing sentence punctuation is left
// out: "see https://a.cn/x." gives "https://a.cn/x".
WholeToken WholeTokenAt(const char* text, size_t length, size_t pos);
