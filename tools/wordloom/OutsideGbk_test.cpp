// Characters GBK lacks through the GBK segmenter and back.
#include "OutsideGbk.h"

#include <gtest/gtest.h>

#include "base/Codec.h"

namespace {

TEST(OutsideGbk, EachCharacterComesBackInItsPlace) {
    struct Case {
        const char* input;     // UTF-8
        const char* engine;    // what the engine reads, as UTF-8
        std::size_t malformed;
    } const cases[] = {
        {"中文abc", "中文abc", 0},
        {"点赞👍好😀", "点赞〓好〓", 0},
        {"〓和👍", "〓和〓", 0},        // a 〓 of the input is remembered as itself
        {"€5", "〓5", 0},               // iconv's GBK writes € as a lone 0x80
        {"a\xff" "b\xe4\xb8👍", "a?b??〓", 3},  // not UTF-8: '?' a byte, counted
        {"\xed\xa0\x80!", "?!", 1},     // a surrogate is no character
    };
    for (const Case& c : cases) {
        COutsideGbk outside;
        std::string gbk;
        std::size_t malformed = 0;
        ASSERT_TRUE(outside.ToGbk(c.input, &gbk, &malformed));
        std::string out = kelvane::GbkToUtf8(gbk);
        EXPECT_EQ(out, c.engine) << c.input;
        EXPECT_EQ(malformed, c.malformed) << c.input;
        if (c.malformed == 0) {
            outside.Restore(&out);
            EXPECT_EQ(out, c.input);
            EXPECT_EQ(outside.Pending(), 0u);
        }
    }
}

TEST(OutsideGbk, OutputInPiecesTakesTheCharactersInOrder) {
    // The command converts its output in batches: the remembered characters
    // follow the marks of each batch, whatever was written between them.
    COutsideGbk outside;
    std::string gbk;
    std::size_t malformed = 0;
    ASSERT_TRUE(outside.ToGbk("👍一😀", &gbk, &malformed));
    ASSERT_TRUE(outside.ToGbk("二🎉", &gbk, &malformed));
    std::string first = "〓/x 一/m 〓/x\n";
    std::string second = "二/m 〓/x";
    outside.Restore(&first);
    outside.Restore(&second);
    EXPECT_EQ(first, "👍/x 一/m 😀/x\n");
    EXPECT_EQ(second, "二/m 🎉/x");
    std::string more = "〓";
    outside.Restore(&more);  // nothing left: the mark stays
    EXPECT_EQ(more, "〓");
}

}  // namespace
