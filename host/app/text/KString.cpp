/*
 * Turns Windows code page numbers into charset names and hands the bytes to one shared converter.
 * The in-place members are thin wrappers over ConvertCodePage, with CP_ACP fixed to GBK, while
 * ToWide assembles UTF-16 units itself.
 */
#include "KString.h"

#include "base/Codec.h"
#include "base/ProgramDir.h"

namespace {

const char* CharsetOf(unsigned codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_GBK:
            return kelvane::kGbk;
        case CP_GB18030:
            return kelvane::kGb18030;
        case CP_UTF8:
            return kelvane::kUtf8;
        // 1200 has no name in the header's enum, yet ConvertCodePage accepts it and then works
        // with raw UTF-16 bytes in a std::string.
        case 1200:
            return kelvane::kUtf16;
        default:
            return nullptr;
    }
}

}  // namespace

KString::~KString() = default;

std::u16string KString::ToWide() const {
    const std::string bytes = kelvane::ConvertCharset(*this, kelvane::kGbk, kelvane::kUtf16).text;
    std::u16string wide(bytes.size() / 2, u'\0');
    // The low byte comes first: bytes 60 4F give 0x60 | 0x4F << 8 = 0x4F60.
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    const auto nul = wide.find(u'\0');
    if (nul != std::u16string::npos) wide.resize(nul);
    return wide;
}

KString& KString::Utf8ToAnsi() {
    // The conversion returns a new string, so the source is intact until assign replaces it.
    assign(ConvertCodePage(*this, CP_UTF8, CP_ACP));
    return *this;
}

KString& KString::AnsiToUtf8() {
    assign(ConvertCodePage(*this, CP_ACP, CP_UTF8));
    return *this;
}

std::string KString::ConvertCodePage(const std::string& text, unsigned source, unsigned target) {
    const char* from = CharsetOf(source);
    const char* to = CharsetOf(target);
    if (from == nullptr || to == nullptr) return std::string();
    return kelvane::ConvertCharset(text, from, to).text;
}

const char* ExeDirectory() {
    // Filled on first use; the host calls this from one thread only.
    static std::string cache;
    if (cache.empty()) cache = kelvane::ReadProgramDir();
    return cache.c_str();
}
