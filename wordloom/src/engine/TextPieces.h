// Cutting long GBK text into paragraphs the engine accepts.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// What a character (one GBK character, one or two bytes) does to the text
// around it: ends a sentence (! ? : ; and their full-width forms, 。 …),
// ends a clause (, ( ) " ' and their full-width forms, 、 “ ” ‘ ’), is a
// line break or blank (\n \r, the ASCII and the full-width blank), or
// none of these.
enum class Separator { None, SentenceFinal, Clause, LineOrBlank };
Separator ClassifySeparator(std::string_view ch);

// Splits `text` (GBK) into consecutive pieces of at most `maxBytes` bytes
// that together give back `text`. A piece ends, by preference, right after
// the last sentence-final mark, line feed, carriage return or blank that
// fits; else after the last clause mark that fits; else at the last
// character boundary that fits. A piece never ends inside a double-byte
// character. `maxBytes` must be at least 2.
std::vector<std::string_view> SplitIntoPieces(std::string_view text, size_t maxBytes);
