// Script-made text on its way into the program log.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::scriptapi {

// `text` made safe to log as one entry: every line after the first starts
// with a tab, so no text a script composes can begin a log line that reads as
// an entry of its own. "\r\n" and a lone '\r' count as line breaks too.
std::string IndentContinuationLines(std::string_view text);

}  // namespace kelvane::scriptapi
