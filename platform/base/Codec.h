// Charset conversion over iconv, with the replacement rules Windows code
// page conversion applies when it is given no flags.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

// iconv names of the charsets the system speaks.
inline constexpr const char* kGbk = "GBK";
inline constexpr const char* kGb18030 = "GB18030";
inline constexpr const char* kUtf8 = "UTF-8";
inline constexpr const char* kUtf16 = "UTF-16LE";

struct Conversion {
    std::string text;          // converted bytes (UTF-16 as little-endian pairs)
    std::size_t replaced = 0;  // characters replaced or dropped on the way
    bool ok = false;           // false only when the charset pair is unknown
};

// Converts `in` from charset `from` to charset `to`. Never fails on bad data:
//  - a source character the target cannot hold becomes one replacement
//    character ('?' for byte charsets, U+FFFD for UTF-8/UTF-16), however many
//    bytes it had (one emoji gives one '?');
//  - an invalid source byte becomes one replacement and the conversion goes
//    on with the next byte;
//  - an incomplete character at the end becomes one replacement.
// Thread-safe; no locale is read or changed.
Conversion ConvertCharset(std::string_view in, const char* from, const char* to);

// Shorthands for the common directions; they return only the text.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// Length in bytes of the GBK character starting at p (1 or 2), given that
// `avail` bytes are readable there. A lead byte without a valid trail byte
// counts as one byte. Returns 0 when avail is 0.
std::size_t GbkCharLength(const unsigned char* p, std::size_t avail);

// The longest prefix of `text` of at most `max_bytes` bytes that does not
// end inside a GBK double-byte character.
std::size_t GbkCutLength(std::string_view text, std::size_t max_bytes);

}  // namespace kelvane
