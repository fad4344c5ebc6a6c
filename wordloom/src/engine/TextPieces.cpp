#include "engine/TextPieces.h"

#include "base/CharClass.h"
#include "TaggerText.h"

namespace {

// Whether every double-byte character of `list` has lead byte 0xA1 or 0xA3.
constexpr bool AllInSymbolRows(const char* list) {
    for (; list[0] != '\0' && list[1] != '\0'; list += 2) {
        const auto lead = static_cast<unsigned char>(list[0]);
        if (lead != 0xA1 && lead != 0xA3) return false;
    }
    return true;
}
static_assert(AllInSymbolRows(kSentenceFinalMarks) && AllInSymbolRows(kClauseMarks) &&
              AllInSymbolRows(kFullWidthBlank));

}  // namespace

Separator ClassifySeparator(std::string_view ch) {
    if (ch.empty()) return Separator::None;
    if (ch.size() == 1) {
        switch (ch[0]) {
            case '!':
            case '?':
            case ':':
            case ';':
                return Separator::SentenceFinal;
            case ',':
            case '(':
            case ')':
            case '"':
            case '\'':
                return Separator::Clause;
            case '\n':
            case '\r':
            case ' ':
                return Separator::LineOrBlank;
            default:
                return Separator::None;
        }
    }
    // Every double-byte separator is a GBK symbol of row 0xA1 or 0xA3; most
    // characters (hanzi) are ruled out by their lead byte alone.
    const auto lead = static_cast<unsigned char>(ch[0]);
    if (lead != 0xA1 && lead != 0xA3) return Separator::None;
    if (IsCharInList(ch.data(), kSentenceFinalMarks)) return Separator::SentenceFinal;
    if (IsCharInList(ch.data(), kClauseMarks)) return Separator::Clause;
    if (ch == kFullWidthBlank) return Separator::LineOrBlank;
    return Separator::None;
}

namespace {

// 0: no break after this character; 1: clause mark; 2: sentence-final mark,
// line break or blank.
int BreakStrength(std::string_view ch) {
    switch (ClassifySeparator(ch)) {
        case Separator::SentenceFinal:
        case Separator::LineOrBlank:
            return 2;
        case Separator::Clause:
            return 1;
        default:
            return 0;
    }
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
