/*
 * Copies a text in one pass and writes each line break as a newline and a tab: "a\r\nb\rc" becomes
 * "a\n\tb\n\tc".
 */
#include "ScriptLogText.h"

namespace kelvane::scriptapi {

std::string IndentContinuationLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            out.push_back(c);
            continue;
        }
        // Steps over the '\n' of a pair, which would otherwise add a second break.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\n\t";
    }
    return out;
}

}  // namespace kelvane::scriptapi
