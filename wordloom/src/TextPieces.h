// Cutting long GBK text into paragraphs the engine accepts.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Splits `text` (GBK) into consecutive pieces of at most `maxBytes` bytes
// that together give back `text`. A piece ends, by preference, right after
// the last sentence-final mark, line feed, carriage return or blank that
// fits; else after the last clause mark that fits; else at the last
// character boundary that fits. A piece never ends inside a double-byte
// character. `maxBytes` must be at least 2.
std::vector<std::string_view> SplitIntoPieces(std::string_view text, size_t maxBytes);
