/*
 * Recognises web addresses, e-mail addresses, clock times, versions and hyphenated codes at one
 * position of a GBK text. WholeTokenAt checks that a token may start there, cuts out the ASCII run
 * from that position and offers it to one matcher after another. Each matcher reads from the start
 * of that view and returns the bytes it accepts, or 0 for no match; the first nonzero length
 * decides the kind. The matchers share no state.
 */
#include "base/WholeTokens.h"

#include <cstring>
#include <string_view>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsDigit(c) || IsLetter(c); }

// Bytes that may continue an ASCII run a token could be part of; a token
// never starts right after one of them.
bool JoinsRun(char c) { return IsAlnum(c) || std::strchr("._-@/:", c) != nullptr; }

// strchr also finds the terminating NUL of its list, so '\0' has to be ruled out first.
bool IsUrlByte(char c) {
    return IsAlnum(c) || (c != '\0' && std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr);
}

// Sentence punctuation that ends a text rather than belonging to an address
// written just before it.
bool IsTrailingPunct(char c) { return c != '\0' && std::strchr(".,;:!?)'\"]", c) != nullptr; }

size_t RunWhile(std::string_view s, size_t i, bool (*pred)(char)) {
    while (i < s.size() && pred(s[i])) ++i;
    return i;
}

size_t TrimTrailing(std::string_view s, size_t begin, size_t end) {
    while (end > begin && IsTrailingPunct(s[end - 1])) --end;
    return end;
}

// Only s is folded to lower case, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

size_t UrlLength(std::string_view s) {
    size_t start = 0;
    for (std::string_view scheme : {"https://", "http://", "ftp://"}) {
        if (StartsWithNoCase(s, scheme)) start = scheme.size();
    }
    if (start == 0 && !StartsWithNoCase(s, "www.")) return 0;
    const size_t end = TrimTrailing(s, start, RunWhile(s, start, IsUrlByte));
    // Something must follow the scheme (or "www." and a name).
    return end > start + (start == 0 ? 5 : 0) ? end : 0;
}

bool IsLocalByte(char c) { return IsAlnum(c) || (c != '\0' && std::strchr("._%+-", c) != nullptr); }
bool IsDomainByte(char c) { return IsAlnum(c) || c == '.' || c == '-'; }

size_t EmailLength(std::string_view s) {
    const size_t at = RunWhile(s, 0, IsLocalByte);
    if (at == 0 || at >= s.size() || s[at] != '@') return 0;
    size_t end = RunWhile(s, at + 1, IsDomainByte);
    while (end > at + 1 && (s[end - 1] == '.' || s[end - 1] == '-')) --end;
    // The domain needs a dot followed by a top level of two letters or more.
    const size_t dot = s.substr(0, end).rfind('.');
    // The dot found may lie before the '@', as in "a.b@c", or directly after it, as in "a@.com";
    // neither leaves a named domain.
    if (dot == std::string_view::npos || dot <= at + 1) return 0;
    if (end - dot - 1 < 2) return 0;
    for (size_t i = dot + 1; i < end; ++i)
        if (!IsLetter(s[i])) return 0;
    return end;
}

// Digits at s[i..]: how many (at most `most`), and their value.
size_t Digits(std::string_view s, size_t i, size_t most, int* value) {
    size_t n = 0;
    *value = 0;
    while (i + n < s.size() && n < most && IsDigit(s[i + n])) {
        *value = *value * 10 + (s[i + n] - '0');
        ++n;
    }
    return n;
}

size_t TimeLength(std::string_view s) {
    int hour = 0, minute = 0, second = 0;
    const size_t h = Digits(s, 0, 2, &hour);
    if (h == 0 || hour > 24 || h >= s.size() || s[h] != ':') return 0;
    if (Digits(s, h + 1, 2, &minute) != 2 || minute > 59) return 0;
    size_t end = h + 3;
    // Seconds that do not fit leave end after the minutes: for 15:30:75 it stays 5, and the check
    // below then meets ':' and a digit and refuses the whole.
    if (end + 2 < s.size() && s[end] == ':' && Digits(s, end + 1, 2, &second) == 2 && second <= 59)
        end += 3;
    // 15:305 or 15:30:1 are not times.
    if (end < s.size() && (IsDigit(s[end]) || (s[end] == ':' && end + 1 < s.size() && IsDigit(s[end + 1]))))
        return 0;
    return end;
}

size_t VersionLength(std::string_view s) {
    size_t i = 0;
    const bool prefixed = !s.empty() && (s[0] == 'v' || s[0] == 'V');
    if (prefixed) i = 1;
    int value = 0;
    // Nine digits at most keep the value within an int; a tenth digit ends the scan and leads to a
    // return of 0.
    size_t n = Digits(s, i, 9, &value);
    if (n == 0) return 0;
    i += n;
    int dots = 0;
    while (i + 1 < s.size() && s[i] == '.' && IsDigit(s[i + 1])) {
        i += 1 + Digits(s, i + 1, 9, &value);
        ++dots;
    }
    // 3.2 alone is a decimal number; v3.2 and 3.2.0 are versions.
    if (dots < (prefixed ? 1 : 2)) return 0;
    // "3.2.0b" is refused, but "3.2.0." gives "3.2.0", since the loop takes a dot only with a
    // digit after it.
    if (i < s.size() && IsAlnum(s[i])) return 0;
    return i;
}

size_t CodeLength(std::string_view s) {
    size_t i = RunWhile(s, 0, IsAlnum);
    if (i == 0) return 0;
    int groups = 1;
    bool digit = false;
    for (size_t k = 0; k < i; ++k) digit = digit || IsDigit(s[k]);
    // A hyphen is taken only with a letter or digit after it, so "A-1-" gives "A-1".
    while (i + 1 < s.size() && s[i] == '-' && IsAlnum(s[i + 1])) {
        const size_t next = RunWhile(s, i + 1, IsAlnum);
        for (size_t k = i + 1; k < next; ++k) digit = digit || IsDigit(s[k]);
        i = next;
        ++groups;
    }
    return groups >= 2 && digit ? i : 0;
}

}  // namespace

WholeToken WholeTokenAt(const char* text, size_t length, size_t pos) {
    if (pos >= length || static_cast<unsigned char>(text[pos]) >= 0x80) return {};
    if (pos > 0 && JoinsRun(text[pos - 1])) return {};
    // Stopping at the first byte of 0x80 or more also keeps out the trail byte after it, which in
    // GBK may look like ASCII.
    size_t end = pos;
    while (end < length && text[end] != '\0' && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    const std::string_view s(text + pos, end - pos);

    if (const size_t n = UrlLength(s)) return {n, WholeTokenKind::Url};
    if (const size_t n = EmailLength(s)) return {n, WholeTokenKind::Email};
    if (const size_t n = TimeLength(s)) return {n, WholeTokenKind::Time};
    if (const size_t n = VersionLength(s)) return {n, WholeTokenKind::Version};
    if (const size_t n = CodeLength(s)) return {n, WholeTokenKind::Code};
    return {};
}
