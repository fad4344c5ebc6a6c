/*
 * Classifies GBK text by its byte values and cuts it without splitting a character. ClassifyChar
 * judges one character; the IsAll and number predicates walk a whole NUL-terminated text and
 * accept the empty one. The list helpers compare characters against the constant tables, and
 * CopyTextCut relies on CutLength for its boundary.
 */
#include "CharClass.h"

#include <algorithm>
#include <cstring>

#include "GbkText.h"

namespace {

inline unsigned char Byte(const char* p) {
    // Plain char may be signed, and 0xB0 would then be negative and fail the range tests.
    return static_cast<unsigned char>(*p);
}

// True when the text at `p` starts with the character (1 or 2 bytes) `ch`.
inline bool StartsWith(const char* p, const char* ch, size_t len) {
    // Reads `len` bytes at `p` unless they differ earlier, so the caller first checks that many
    // are left.
    return std::memcmp(p, ch, len) == 0;
}

// If the character at `p` is one of the characters of `list` (single- and
// double-byte characters may be mixed, so the list is walked character by
// character), returns its length; else 0.
size_t MatchListChar(const char* p, const char* list) {
    size_t len = CharLength(p);
    if (len == 0) return 0;
    for (const char* q = list; *q != '\0';) {
        size_t qlen = CharLength(q);
        if (qlen == len && std::memcmp(p, q, len) == 0) return len;
        q += qlen;
    }
    return 0;
}

// Skip a run of full-width digits (０..９) or of ASCII digits.
const char* SkipFwDigits(const char* p) {
    while (Byte(p) == 0xA3 && Byte(p + 1) >= 0xB0 && Byte(p + 1) <= 0xB9) p += 2;
    return p;
}

const char* SkipAsciiDigits(const char* p) {
    while (*p >= '0' && *p <= '9') ++p;
    return p;
}

}  // namespace

// Reads the second byte only after a lead of 0x80 or more. A lone 0xB0 before the NUL still counts
// as hanzi, since that class depends on the lead alone.
CharClass ClassifyChar(const char* p) {
    unsigned char lead = Byte(p);
    if (lead < 0x80) {
        if (lead == 0 || std::strchr("\"!,.?()[]{}+=", lead) != nullptr) return ClassPunct;
        return ClassAscii;
    }
    unsigned char trail = Byte(p + 1);
    if (lead == 0xA2) return ClassIndex;
    if (lead == 0xA3 && trail >= 0xB0 && trail <= 0xB9) return ClassFwDigit;
    if (lead == 0xA3 && ((trail >= 0xC1 && trail <= 0xDA) || (trail >= 0xE1 && trail <= 0xFA))) {
        return ClassFwLetter;
    }
    // Must follow the digit and letter tests: they share lead 0xA3, and this line takes whatever
    // they leave, such as 0xA3C0.
    if (lead == 0xA1 || lead == 0xA3) return ClassPunct;
    if (lead >= 0xB0 && lead <= 0xF7) return ClassHanzi;
    return ClassOther;
}

// `list` must hold double-byte characters only. Stepping by two keeps the comparison aligned, so
// the trail of one entry and the lead of the next never match as a character.
bool IsCharInList(const char* ch, const char* list) {
    size_t n = std::strlen(list);
    for (size_t i = 0; i + 1 < n; i += 2) {
        if (list[i] == ch[0] && list[i + 1] == ch[1]) return true;
    }
    return false;
}

bool IsAllHanzi(const char* text) {
    size_t n = std::strlen(text);
    if (n % 2 != 0) return false;
    for (size_t i = 0; i < n; i += 2) {
        unsigned char lead = Byte(text + i);
        if (lead < 0xB0 || lead > 0xF7) return false;
    }
    return true;
}

bool IsAllFwLetters(const char* text) {
    size_t n = std::strlen(text);
    if (n % 2 != 0) return false;
    for (size_t i = 0; i < n; i += 2) {
        unsigned char trail = Byte(text + i + 1);
        if (Byte(text + i) != 0xA3) return false;
        if (!((trail >= 0xC1 && trail <= 0xDA) || (trail >= 0xE1 && trail <= 0xFA))) return false;
    }
    return true;
}

// Each part is optional but the order is fixed: sign, full-width digits, separator, full-width
// digits, ASCII digits, separator, ASCII digits, suffix. Thus "１２３45" passes, while "45３" stops at
// the full-width digit and fails.
bool IsNumberText(const char* text) {
    const char* p = text;
    p += MatchListChar(p, kDigitSigns);
    p = SkipFwDigits(p);
    if (size_t n = MatchListChar(p, kNumberSeparators)) p = SkipFwDigits(p + n);
    p = SkipAsciiDigits(p);
    if (size_t n = MatchListChar(p, kNumberSeparators)) p = SkipAsciiDigits(p + n);
    p += MatchListChar(p, kNumberSuffixes);
    return *p == '\0';
}

bool IsChineseNumberText(const char* text) {
    size_t n = std::strlen(text);
    size_t i = 0;
    while (i < n) {
        if (n - i < 2) return false;  // a lone byte at the end
        if (n - i >= 4 && StartsWith(text + i, kFenZhi, 4)) {
            i += 4;
            continue;
        }
        // Characters from kChineseNumberLeads count only at the very start: 第一 passes, 一第 does
        // not.
        if (!IsCharInList(text + i, kChineseNumberChars) &&
            !(i == 0 && IsCharInList(text, kChineseNumberLeads))) {
            return false;
        }
        i += 2;
    }
    return true;
}

int CountCharsInSet(const char* text, const char* set) {
    int count = 0;
    for (const char* p = text; *p != '\0';) {
        size_t len = CharLength(p);
        if (len == 1) {
            if (std::strchr(set, *p) != nullptr) ++count;
        } else if (IsCharInList(p, set) || std::strchr(set, *p) != nullptr) {
            // strchr looks for the lead byte anywhere in the set, even where it is the trail byte
            // of a member.
            ++count;
        }
        p += len;
    }
    return count;
}

int TranslitCharCount(const char* text) {
    // Takes the best single table, not the sum, so a character found in two tables isn't counted
    // twice.
    return std::max({CountCharsInSet(text, kTranslitTableA), CountCharsInSet(text, kTranslitTableB),
                     CountCharsInSet(text, kTranslitTableC)});
}

// Walks from the start because a trail byte can look like a lead byte. With "a中国" and a limit of
// 2, `i` goes to 1, the next step would reach 3, and 1 is returned.
size_t CutLength(const char* text, size_t length, size_t maxBytes) {
    if (length <= maxBytes) return length;
    size_t i = 0;
    while (i < maxBytes) {
        size_t step = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < length ? 2 : 1;
        if (i + step > maxBytes) break;
        i += step;
    }
    return i;
}

// `destSize` must be at least 1, as one byte is kept for the NUL. The returned length leaves that
// byte out.
size_t CopyTextCut(char* dest, size_t destSize, std::string_view text) {
    size_t n = CutLength(text.data(), text.size(), destSize - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
    return n;
}
