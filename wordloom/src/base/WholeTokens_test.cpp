#include "base/WholeTokens.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Codec.h"

namespace {

struct Case {
    const char* text;  // UTF-8; the token is looked for at `pos` of its GBK form
    size_t pos;
    const char* token;  // "" when none
    WholeTokenKind kind;
};

TEST(WholeTokens, FindsTokensOfTodaysText) {
    using K = WholeTokenKind;
    const Case cases[] = {
        {"https://www.example.com/path?a=1&b=2", 0, "https://www.example.com/path?a=1&b=2", K::Url},
        {"看https://a.cn/x。", 2, "https://a.cn/x", K::Url},
        {"see http://a.cn/x.", 4, "http://a.cn/x", K::Url},
        {"(www.example.com)", 1, "www.example.com", K::Url},
        {"HTTPS://A.CN", 0, "HTTPS://A.CN", K::Url},
        {"https://", 0, "", K::None},
        {"邮箱kefu@shop-a.com.cn谢谢", 4, "kefu@shop-a.com.cn", K::Email},
        {"a.b+c@x.io.", 0, "a.b+c@x.io", K::Email},
        {"a@b", 0, "", K::None},
        {"a@b.c", 0, "", K::None},
        {"下午15:30到", 4, "15:30", K::Time},
        {"9:05:59", 0, "9:05:59", K::Time},
        {"24:00", 0, "24:00", K::Time},
        {"25:00", 0, "", K::None},
        {"15:61", 0, "", K::None},
        {"15:305", 0, "", K::None},
        {"3.2.0版", 0, "3.2.0", K::Version},
        {"v2.1", 0, "v2.1", K::Version},
        {"V10.0.1", 0, "V10.0.1", K::Version},
        {"3.2元", 0, "", K::None},
        {"SF-20231216-0001号", 0, "SF-20231216-0001", K::Code},
        {"2023-12-16", 0, "2023-12-16", K::Code},
        {"wi-fi", 0, "", K::None},
        {"SF1234567890", 0, "", K::None},  // one run: an atom already
        // Only at the start of a run: not inside one.
        {"abc15:30", 3, "", K::None},
        {"x.www.a.cn", 2, "", K::None},
        {"臺", 0, "", K::None},
        {"", 0, "", K::None},
    };
    for (const Case& c : cases) {
        const std::string gbk = kelvane::Utf8ToGbk(c.text);
        const WholeToken t = WholeTokenAt(gbk.data(), gbk.size(), c.pos);
        EXPECT_EQ(gbk.substr(c.pos, t.length), c.token) << c.text;
        EXPECT_EQ(t.kind, c.kind) << c.text;
    }
}

// The scan stops at the given length and at a NUL, never past either.
TEST(WholeTokens, StaysInsideTheText) {
    const char text[] = "https://a.cn/xyz";
    EXPECT_EQ(WholeTokenAt(text, 14, 0).length, 14u);
    const char withNul[] = "15:30\0:00";
    EXPECT_EQ(WholeTokenAt(withNul, sizeof withNul - 1, 0).length, 5u);
}

}  // namespace
