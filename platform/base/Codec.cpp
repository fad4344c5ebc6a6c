#include "base/Codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvane {
namespace {

// iconv_open loads the charset pair's conversion module and iconv_close
// unloads it again once nothing else holds it: a dlopen and a dlclose, with
// their page-table work, per conversion, which made conversion the largest
// cost of handling a message. Descriptors are therefore kept open and reused.
// The pool is never destroyed, so objects of static lifetime may still
// convert text from their destructors.
class DescriptorPool {
public:
    static DescriptorPool& Instance() {
        static DescriptorPool* pool = new DescriptorPool;
        return *pool;
    }

    // A descriptor in its initial state, or (iconv_t)-1 for an unknown pair.
    iconv_t Take(const char* to, const char* from) {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_free.find(Key(to, from));
            if (it != m_free.end() && !it->second.empty()) {
                const iconv_t cd = it->second.back();
                it->second.pop_back();
                return cd;
            }
        }
        return iconv_open(to, from);
    }

    void Give(const char* to, const char* from, iconv_t cd) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            std::vector<iconv_t>& free = m_free[Key(to, from)];
            // Enough for the threads that convert at the same time; more
            // would only hold memory.
            if (free.size() < kMaxFreePerPair) {
                free.push_back(cd);
                return;
            }
        }
        iconv_close(cd);
    }

private:
    static constexpr std::size_t kMaxFreePerPair = 4;
    using PairKey = std::pair<std::string, std::string>;
    static PairKey Key(const char* to, const char* from) { return {to, from}; }

    std::mutex m_lock;
    std::map<PairKey, std::vector<iconv_t>> m_free;
};

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from)
        : m_to(to), m_from(from), m_cd(DescriptorPool::Instance().Take(to, from)) {}
    ~IconvHandle() {
        if (valid()) DescriptorPool::Instance().Give(m_to, m_from, m_cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    const char* m_to;
    const char* m_from;
    iconv_t m_cd;
};

bool SameCharset(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

bool IsGbkFamily(const char* cs) {
    return SameCharset(cs, "GBK") || SameCharset(cs, "CP936") || SameCharset(cs, "GB2312") ||
           SameCharset(cs, "GB18030") || SameCharset(cs, "EUC-CN");
}

// Bytes taken by the source character at p when iconv stopped there. A
// well-formed character that the target cannot hold is skipped whole, so it
// yields one replacement; a malformed byte is skipped alone.
std::size_t SourceCharLength(const char* from, const unsigned char* p, std::size_t avail) {
    if (avail == 0) return 0;
    if (SameCharset(from, "UTF-8") || SameCharset(from, "UTF8")) {
        std::size_t n = 1;
        if (p[0] >= 0xC2 && p[0] <= 0xDF)
            n = 2;
        else if (p[0] >= 0xE0 && p[0] <= 0xEF)
            n = 3;
        else if (p[0] >= 0xF0 && p[0] <= 0xF4)
            n = 4;
        if (n > avail) return 1;
        for (std::size_t i = 1; i < n; ++i)
            if ((p[i] & 0xC0) != 0x80) return 1;
        return n;
    }
    if (SameCharset(from, "UTF-16LE")) {
        if (avail < 2) return avail;
        const unsigned unit = p[0] | (p[1] << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && avail >= 4) {
            const unsigned next = p[2] | (p[3] << 8);
            if (next >= 0xDC00 && next <= 0xDFFF) return 4;
        }
        return 2;
    }
    if (IsGbkFamily(from)) {
        if (SameCharset(from, "GB18030") && avail >= 4 && p[0] >= 0x81 && p[0] <= 0xFE &&
            p[1] >= 0x30 && p[1] <= 0x39 && p[2] >= 0x81 && p[2] <= 0xFE && p[3] >= 0x30 &&
            p[3] <= 0x39)
            return 4;
        return GbkCharLength(p, avail);
    }
    return 1;
}

std::string_view Replacement(const char* to) {
    if (SameCharset(to, "UTF-8") || SameCharset(to, "UTF8")) return "\xEF\xBF\xBD";
    if (SameCharset(to, "UTF-16LE")) return std::string_view("\xFD\xFF", 2);
    return "?";
}

}  // namespace

std::size_t GbkCharLength(const unsigned char* p, std::size_t avail) {
    if (avail == 0) return 0;
    if (p[0] >= 0x81 && p[0] <= 0xFE && avail >= 2 && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F)
        return 2;
    return 1;
}

std::size_t GbkCutLength(std::string_view text, std::size_t max_bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n = GbkCharLength(p + pos, text.size() - pos);
        if (pos + n > max_bytes) break;
        pos += n;
    }
    return pos;
}

Conversion ConvertCharset(std::string_view in, const char* from, const char* to) {
    Conversion result;
    IconvHandle cd(to, from);
    if (!cd.valid()) return result;
    result.ok = true;
    if (in.empty()) return result;

    const std::string_view replacement = Replacement(to);
    std::string& out = result.text;
    out.resize(in.size() * 2 + 16);
    std::size_t used = 0;

    char* inp = const_cast<char*>(in.data());
    std::size_t inleft = in.size();
    while (true) {
        char* outp = out.data() + used;
        std::size_t outleft = out.size() - used;
        const std::size_t r = iconv(cd.get(), &inp, &inleft, &outp, &outleft);
        const int err = errno;
        used = out.size() - outleft;
        if (r != static_cast<std::size_t>(-1)) {
            if (inleft == 0) {
                // Flush any shift state (none for our charsets, but cheap).
                outp = out.data() + used;
                outleft = out.size() - used;
                iconv(cd.get(), nullptr, nullptr, &outp, &outleft);
                used = out.size() - outleft;
                break;
            }
            continue;
        }
        if (err == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        if (err != EILSEQ && err != EINVAL) break;
        if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + 16);
        std::memcpy(out.data() + used, replacement.data(), replacement.size());
        used += replacement.size();
        ++result.replaced;
        if (err == EINVAL) break;  // incomplete character at the end
        std::size_t skip =
            SourceCharLength(from, reinterpret_cast<const unsigned char*>(inp), inleft);
        if (skip == 0) break;
        inp += skip;
        inleft -= skip;
        if (inleft == 0) break;
    }
    out.resize(used);
    return result;
}

std::string GbkToUtf8(std::string_view gbk) {
    return ConvertCharset(gbk, kGbk, kUtf8).text;
}

std::string Utf8ToGbk(std::string_view utf8) {
    return ConvertCharset(utf8, kUtf8, kGbk).text;
}

}  // namespace kelvane
