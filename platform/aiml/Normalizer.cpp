#include "aiml/Normalizer.h"

namespace kelvane::aiml {
namespace {

bool IsAsciiAlnum(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Punctuation, symbols used as punctuation, spaces and format characters
// outside ASCII. Ideographic number forms inside the CJK punctuation block
// (U+3005..U+3007 "々〆〇", U+3021..U+3029, U+3038..U+303A) are kept as
// characters: "二〇二四" is a year, not four words and a gap.
bool IsWideSeparator(char32_t c) {
    if (c >= 0x80 && c <= 0xBF) return true;      // C1 controls, NBSP, Latin-1 punctuation
    if (c >= 0x2000 && c <= 0x206F) return true;  // general punctuation, zero-width spaces
    if (c >= 0x2E00 && c <= 0x2E7F) return true;  // supplemental punctuation
    if (c >= 0x3000 && c <= 0x303F) {
        if ((c >= 0x3005 && c <= 0x3007) || (c >= 0x3021 && c <= 0x3029) ||
            (c >= 0x3038 && c <= 0x303A))
            return false;
        return true;
    }
    if (c >= 0xFE10 && c <= 0xFE1F) return true;  // vertical forms
    if (c >= 0xFE30 && c <= 0xFE6F) return true;  // CJK compatibility and small forms
    if (c >= 0xFF5F && c <= 0xFF65) return true;  // half-width CJK punctuation
    return c == 0xFEFF || c == 0xFFFD;            // byte order mark, replacement character
}

// True when `text` holds at least one character that Normalize keeps.
bool HasWord(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        const std::size_t n = DecodeUtf8(p + pos, text.size() - pos, c);
        if (n == 0) {
            ++pos;
            continue;
        }
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        if (IsAsciiAlnum(c) || (c >= 0x80 && !IsWideSeparator(c))) return true;
        pos += n;
    }
    return false;
}

bool IsSentenceEnd(char32_t c) {
    return c == '!' || c == '?' || c == 0x3002 || c == 0xFF01 || c == 0xFF1F || c == 0xFF0E ||
           c == 0xFF61;
}

}  // namespace

std::size_t DecodeUtf8(const unsigned char* p, std::size_t avail, char32_t& cp) {
    if (avail == 0) return 0;
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n > avail) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (p[pos] < 0x80) {  // markup is mostly ASCII
            ++pos;
            continue;
        }
        char32_t cp;
        const std::size_t n = DecodeUtf8(p + pos, text.size() - pos, cp);
        if (n == 0) return false;
        pos += n;
    }
    return true;
}

namespace {

// Calls emit(word, begin, end) for each normalised word of `text`; the one
// scanner behind Normalize and NormalizeWords.
template <class Emit>
void Scan(std::string_view text, NormalizeMode mode, Emit&& emit) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::string ascii;  // the ASCII word being collected, empty when none
    std::size_t asciiBegin = 0, asciiEnd = 0;
    auto flush = [&] {
        if (ascii.empty()) return;
        emit(std::move(ascii), asciiBegin, asciiEnd);
        ascii.clear();
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        const std::size_t n = DecodeUtf8(p + pos, text.size() - pos, c);
        if (n == 0) {  // invalid byte: a separator
            flush();
            pos += 1;
            continue;
        }
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII form
        if (IsAsciiAlnum(c)) {
            if (ascii.empty()) asciiBegin = pos;
            ascii.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
            asciiEnd = pos + n;
        } else if (c < 0x80 || IsWideSeparator(c)) {
            flush();
            if (mode == NormalizeMode::kPattern && (c == '*' || c == '_'))
                emit(std::string(1, static_cast<char>(c)), pos, pos + n);
        } else {
            flush();
            emit(std::string(text.substr(pos, n)), pos, pos + n);
        }
        pos += n;
    }
    flush();
}

}  // namespace

std::vector<Word> Normalize(std::string_view text, NormalizeMode mode) {
    std::vector<Word> words;
    words.reserve(text.size() < 64 ? text.size() / 2 + 1 : 32);
    Scan(text, mode, [&words](std::string&& w, std::size_t begin, std::size_t end) {
        words.push_back(Word{std::move(w), begin, end});
    });
    return words;
}

std::vector<std::string> NormalizeWords(std::string_view text, NormalizeMode mode) {
    std::vector<std::string> words;
    words.reserve(text.size() < 64 ? text.size() / 2 + 1 : 32);
    Scan(text, mode,
         [&words](std::string&& w, std::size_t, std::size_t) { words.push_back(std::move(w)); });
    return words;
}

std::vector<std::string_view> SplitSentences(std::string_view text) {
    std::vector<std::string_view> sentences;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t start = 0;
    std::size_t pos = 0;
    auto emit = [&](std::size_t end) {
        const std::string_view piece = text.substr(start, end - start);
        if (HasWord(piece)) sentences.push_back(piece);
        start = end;
    };
    while (pos < text.size()) {
        char32_t c = 0;
        std::size_t n = DecodeUtf8(p + pos, text.size() - pos, c);
        if (n == 0) {
            n = 1;
            c = 0;
        }
        pos += n;
        const bool period =
            c == '.' && (pos == text.size() || text[pos] == ' ' || text[pos] == '\n');
        if (IsSentenceEnd(c) || period) emit(pos);
    }
    if (start < text.size()) emit(text.size());
    return sentences;
}

}  // namespace kelvane::aiml
