#include "base/CharClass.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "GbkText.h"
#include "TaggerText.h"

namespace {

inline unsigned char Byte(const char* p) {
    return static_cast<unsigned char>(*p);
}

// The characters of a fixed list (single- and double-byte characters may be
// mixed, so the list is read character by character) as a bit set: the
// number test runs once per word of every path, and walking a list each time
// cost more than the rest of the test. Match(p) gives the length of the
// character at `p` when it is one of the list's, else 0.
class CharSet {
public:
    explicit CharSet(const char* list) {
        for (const char* q = list; *q != '\0';) {
            const size_t qlen = CharLength(q);
            Set(Code(q, qlen));
            q += qlen;
        }
    }

    size_t Match(const char* p) const {
        const size_t len = CharLength(p);
        if (len == 0) return 0;
        return Has(Code(p, len)) ? len : 0;
    }

private:
    // One-byte characters take codes 0..255, two-byte ones 256 + their 16 bits.
    static uint32_t Code(const char* p, size_t len) {
        if (len == 1) return Byte(p);
        return 256 + ((static_cast<uint32_t>(Byte(p)) << 8) | Byte(p + 1));
    }
    void Set(uint32_t code) { m_bits[code >> 6] |= uint64_t{1} << (code & 63); }
    bool Has(uint32_t code) const { return (m_bits[code >> 6] >> (code & 63)) & 1; }

    std::array<uint64_t, (256 + 65536) / 64> m_bits{};
};

// The byte pairs at even offsets of a list, as IsCharInList reads them.
class PairSet {
public:
    explicit PairSet(const char* list) {
        const size_t n = std::strlen(list);
        for (size_t i = 0; i + 1 < n; i += 2) {
            const uint32_t code = (static_cast<uint32_t>(Byte(list + i)) << 8) | Byte(list + i + 1);
            m_bits[code >> 6] |= uint64_t{1} << (code & 63);
            m_leads[Byte(list + i) >> 6] |= uint64_t{1} << (Byte(list + i) & 63);
        }
    }

    // IsCharInList(ch, list) for the list given to the constructor.
    bool Has(const char* ch) const {
        const uint32_t code = (static_cast<uint32_t>(Byte(ch)) << 8) | Byte(ch + 1);
        return (m_bits[code >> 6] >> (code & 63)) & 1;
    }

    // The same answer, reading ch[1] only when some pair begins with ch[0].
    bool HasChecked(const char* ch) const {
        const unsigned char lead = Byte(ch);
        if (((m_leads[lead >> 6] >> (lead & 63)) & 1) == 0) return false;
        return Has(ch);
    }

private:
    std::array<uint64_t, 65536 / 64> m_bits{};
    std::array<uint64_t, 4> m_leads{};
};

// The lists IsCharInList is asked about per character of a text (paragraph
// splitting) or per word, as bit sets built on first use.
template <const char* List>
const PairSet& PairsOf() {
    static const PairSet set(List);
    return set;
}

// The bytes of a list, for CountCharsInSet: a character counts when its
// first byte occurs anywhere in the list (see CountCharsInSet).
class ByteSet {
public:
    explicit ByteSet(const char* list) {
        for (const char* p = list; *p != '\0'; ++p) Set(Byte(p));
    }
    bool Has(unsigned char b) const { return (m_bits[b >> 6] >> (b & 63)) & 1; }

private:
    void Set(unsigned char b) { m_bits[b >> 6] |= uint64_t{1} << (b & 63); }
    std::array<uint64_t, 4> m_bits{};
};

// Per byte value, bit t set when the byte occurs in transliteration table t
// (A, B, C).
std::array<uint8_t, 256> BuildTranslitBytes() {
    std::array<uint8_t, 256> bytes{};
    const char* tables[3] = {kTranslitTableA, kTranslitTableB, kTranslitTableC};
    for (int t = 0; t < 3; ++t) {
        for (const char* p = tables[t]; *p != '\0'; ++p)
            bytes[Byte(p)] |= static_cast<uint8_t>(1 << t);
    }
    return bytes;
}

const std::array<uint8_t, 256>& TranslitBytes() {
    static const std::array<uint8_t, 256> bytes = BuildTranslitBytes();
    return bytes;
}

const PairSet& ChineseNumberChars() {
    static const PairSet set(kChineseNumberChars);
    return set;
}

const PairSet& ChineseNumberLeads() {
    static const PairSet set(kChineseNumberLeads);
    return set;
}

const CharSet& DigitSigns() {
    static const CharSet set(kDigitSigns);
    return set;
}

const CharSet& NumberSeparators() {
    static const CharSet set(kNumberSeparators);
    return set;
}

const CharSet& NumberSuffixes() {
    static const CharSet set(kNumberSuffixes);
    return set;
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
    if (lead == 0xA1 || lead == 0xA3) return ClassPunct;
    if (lead >= 0xB0 && lead <= 0xF7) return ClassHanzi;
    return ClassOther;
}

bool IsCharInList(const char* ch, const char* list) {
    // The lists asked about most often have bit sets; they give the answer
    // of the scan below.
    if (list == kSentenceFinalMarks) return PairsOf<kSentenceFinalMarks>().HasChecked(ch);
    if (list == kClauseMarks) return PairsOf<kClauseMarks>().HasChecked(ch);
    if (list == kPlaceNzSuffixes) return PairsOf<kPlaceNzSuffixes>().HasChecked(ch);
    // Most characters asked about share no byte with the list: strchr (a
    // vector scan) rules them out at once. ch[1] is read only for a pair
    // whose first byte matches.
    const char first = ch[0];
    if (first == '\0') return false;  // no pair starts with the NUL
    for (const char* p = std::strchr(list, first); p != nullptr; p = std::strchr(p + 1, first)) {
        if ((p - list) % 2 != 0) continue;  // the second byte of a pair
        if (p[1] == '\0') return false;     // a last byte without a pair
        if (p[1] == ch[1]) return true;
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

bool IsNumberText(const char* text) {
    // Signs, digits and separators are ASCII or lead 0xA1/0xA3: text that
    // starts with a hanzi can only be a suffix alone. Most words do.
    if (Byte(text) >= 0xB0) {
        const size_t n = NumberSuffixes().Match(text);
        return n != 0 && text[n] == '\0';
    }
    const char* p = text;
    const CharSet& separators = NumberSeparators();
    p += DigitSigns().Match(p);
    p = SkipFwDigits(p);
    if (size_t n = separators.Match(p)) p = SkipFwDigits(p + n);
    p = SkipAsciiDigits(p);
    if (size_t n = separators.Match(p)) p = SkipAsciiDigits(p + n);
    p += NumberSuffixes().Match(p);
    return *p == '\0';
}

bool IsChineseNumberText(const char* text) {
    const PairSet& numberChars = ChineseNumberChars();
    // Two bytes at a time up to the NUL, without measuring the text first.
    const char* p = text;
    while (*p != '\0') {
        if (p[1] == '\0') return false;  // a lone byte at the end
        // 分之, compared byte by byte so that no byte past the NUL is read.
        if (p[0] == kFenZhi[0] && p[1] == kFenZhi[1] && p[2] == kFenZhi[2] && p[3] == kFenZhi[3]) {
            p += 4;
            continue;
        }
        if (!numberChars.Has(p) && !(p == text && ChineseNumberLeads().Has(text))) return false;
        p += 2;
    }
    return true;
}

// A double-byte character of `set` at an even offset has its lead byte in
// `set` too, so the rule of the header comes down to: a character counts
// when its first byte occurs anywhere in `set`.
int CountCharsInSet(const char* text, const char* set) {
    const ByteSet bytes(set);
    int count = 0;
    for (const char* p = text; *p != '\0';) {
        if (bytes.Has(Byte(p))) ++count;
        p += CharLength(p);
    }
    return count;
}

int TranslitCharCount(const char* text) {
    const std::array<uint8_t, 256>& bytes = TranslitBytes();
    int counts[3] = {0, 0, 0};
    for (const char* p = text; *p != '\0';) {
        const uint8_t in = bytes[Byte(p)];
        counts[0] += in & 1;
        counts[1] += (in >> 1) & 1;
        counts[2] += (in >> 2) & 1;
        p += CharLength(p);
    }
    return std::max({counts[0], counts[1], counts[2]});
}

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

size_t CopyTextCut(char* dest, size_t destSize, std::string_view text) {
    size_t n = CutLength(text.data(), text.size(), destSize - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
    return n;
}
