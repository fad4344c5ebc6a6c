#include "TextPieces.h"

#include "CharClass.h"
#include "TaggerText.h"

namespace {

// 0: no break after this character; 1: clause mark; 2: sentence-final mark,
// line break or blank.
int BreakStrength(std::string_view ch) {
    if (ch.size() == 1) {
        switch (ch[0]) {
            case '!':
            case '?':
            case ':':
            case ';':
            case '\n':
            case '\r':
            case ' ':
                return 2;
            case ',':
            case '(':
            case ')':
            case '"':
            case '\'':
                return 1;
            default:
                return 0;
        }
    }
    // The double-byte marks are all GBK symbols of rows 0xA1 and 0xA3:
    // most characters (hanzi) are ruled out by their lead byte alone.
    const auto lead = static_cast<unsigned char>(ch[0]);
    if (lead != 0xA1 && lead != 0xA3) return 0;
    if (IsCharInList(ch.data(), kSentenceFinalMarks) || ch == kFullWidthBlank) return 2;
    if (IsCharInList(ch.data(), kClauseMarks)) return 1;
    return 0;
}

// Length of the GBK character at text[pos] within `text`: 2 for a byte with
// the high bit set followed by another byte, else 1.
size_t CharAt(std::string_view text, size_t pos) {
    return static_cast<unsigned char>(text[pos]) >= 0x80 && pos + 1 < text.size() ? 2 : 1;
}

}  // namespace

std::vector<std::string_view> SplitIntoPieces(std::string_view text, size_t maxBytes) {
    std::vector<std::string_view> pieces;
    if (maxBytes < 2) maxBytes = 2;
    size_t start = 0;
    while (start < text.size()) {
        if (text.size() - start <= maxBytes) {
            pieces.push_back(text.substr(start));
            break;
        }
        size_t lastSentence = 0, lastClause = 0, lastBoundary = 0;
        size_t pos = start;
        while (pos < text.size()) {
            const size_t length = CharAt(text, pos);
            if (pos + length - start > maxBytes) break;
            pos += length;
            lastBoundary = pos;
            const int strength = BreakStrength(text.substr(pos - length, length));
            if (strength == 2) lastSentence = pos;
            if (strength == 1) lastClause = pos;
        }
        const size_t end = lastSentence != 0 ? lastSentence
                           : lastClause != 0 ? lastClause
                                             : lastBoundary;
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}
