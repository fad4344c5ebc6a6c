#include "OutsideGbk.h"

#include "base/Codec.h"

namespace {

constexpr std::string_view kGetaUtf8 = "\xE3\x80\x93";  // 〓 U+3013
constexpr std::string_view kGetaGbk = "\xA1\xFE";
constexpr std::string_view kEuroUtf8 = "\xE2\x82\xAC";  // € U+20AC

// Length of the well-formed UTF-8 character at the start of `s`, or 0 when
// its first byte begins none.
std::size_t Utf8CharLength(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) n = 3;
    else if (b >= 0xF0 && b <= 0xF4) n = 4;
    if (n == 0 || n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    }
    return n;
}

// Whether `ch`, of the shape of one UTF-8 character, is a character: UTF-16
// holds every one.
bool IsWellFormed(std::string_view ch) {
    return kelvane::ConvertCharset(ch, kelvane::kUtf8, kelvane::kUtf16).replaced == 0;
}

}  // namespace

bool COutsideGbk::ToGbk(std::string_view utf8, std::string* gbk, std::size_t* malformed) {
    kelvane::Conversion whole = kelvane::ConvertCharset(utf8, kelvane::kUtf8, kelvane::kGbk);
    if (!whole.ok) return false;
    // Nearly every paragraph converts whole and holds no 〓 of its own, nor
    // the euro sign, which iconv's GBK writes as the lone byte 0x80 that no
    // GBK reader takes for a character.
    if (whole.replaced == 0 && utf8.find(kGetaUtf8) == std::string_view::npos &&
        utf8.find(kEuroUtf8) == std::string_view::npos) {
        *gbk = std::move(whole.text);
        return true;
    }
    gbk->clear();
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t n = Utf8CharLength(utf8.substr(i));
        if (n == 0) {
            gbk->push_back('?');
            ++*malformed;
            ++i;
            continue;
        }
        const std::string_view ch = utf8.substr(i, n);
        i += n;
        if (n == 1) {
            gbk->push_back(ch[0]);
            continue;
        }
        const kelvane::Conversion one = kelvane::ConvertCharset(ch, kelvane::kUtf8, kelvane::kGbk);
        if (one.replaced == 0 && one.text.size() == 2 && ch != kGetaUtf8) {
            gbk->append(one.text);
            continue;
        }
        if (!IsWellFormed(ch)) {  // an overlong form, a surrogate, past U+10FFFF
            gbk->push_back('?');
            ++*malformed;
            continue;
        }
        gbk->append(kGetaGbk);
        m_kept.emplace_back(ch);
    }
    return true;
}

void COutsideGbk::Restore(std::string* utf8) {
    if (m_kept.empty()) return;
    std::string out;
    out.reserve(utf8->size());
    std::size_t from = 0;
    for (std::size_t at = utf8->find(kGetaUtf8); at != std::string::npos && !m_kept.empty();
         at = utf8->find(kGetaUtf8, from)) {
        out.append(*utf8, from, at - from);
        out.append(m_kept.front());
        m_kept.pop_front();
        from = at + kGetaUtf8.size();
    }
    out.append(*utf8, from, std::string::npos);
    *utf8 = std::move(out);
}
