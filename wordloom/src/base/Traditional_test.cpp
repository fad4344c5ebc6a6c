#include "base/Traditional.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Codec.h"

namespace {

std::string Simplified(const char* utf8, size_t* replaced = nullptr) {
    std::string gbk = kelvane::Utf8ToGbk(utf8);
    const size_t n = SimplifyForLookup(gbk.data(), gbk.size());
    if (replaced) *replaced = n;
    return kelvane::GbkToUtf8(gbk);
}

TEST(Traditional, SimplifiesGbkOnlyCharactersInPlace) {
    struct Case {
        const char* text;
        const char* simplified;
        size_t replaced;
    };
    const Case cases[] = {
        {"臺灣", "台湾", 2},
        {"我們這個說話", "我们这个说话", 5},
        {"ABC臺1", "ABC台1", 1},
        // GB2312 characters stay, even where they are also traditional forms.
        {"乾隆之後", "乾隆之後", 0},
        {"简体中文", "简体中文", 0},
        // A GBK-only character without a one-character simplified form stays.
        {"丂丟", "丂丢", 1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        size_t replaced = 0;
        EXPECT_EQ(Simplified(c.text, &replaced), c.simplified) << c.text;
        EXPECT_EQ(replaced, c.replaced) << c.text;
    }
}

// Offsets stay: the text keeps its length, and an odd byte (a lead byte at the
// very end, a lone byte before ASCII) shifts nothing after it.
TEST(Traditional, KeepsLengthAndBoundaries) {
    std::string gbk = kelvane::Utf8ToGbk("臺") + "\x81";
    const std::string before = gbk;
    EXPECT_EQ(SimplifyForLookup(gbk.data(), gbk.size()), 1u);
    EXPECT_EQ(gbk.size(), before.size());
    EXPECT_EQ(gbk.back(), '\x81');

    std::string nul = kelvane::Utf8ToGbk("臺");
    nul.push_back('\x85');
    nul.push_back('\0');
    EXPECT_EQ(SimplifyForLookup(nul.data(), nul.size()), 1u);
    EXPECT_EQ(nul[2], '\x85');
}

}  // namespace
