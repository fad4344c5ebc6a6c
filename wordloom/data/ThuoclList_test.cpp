#include <gtest/gtest.h>

#include "ThuoclList.h"
#include "base/Codec.h"

namespace segdata {
namespace {

std::string G(const char* utf8) {
    return kelvane::Utf8ToGbk(utf8);
}

// The shapes the real lists take: a byte-order mark, bare carriage returns,
// blanks around the tab, entries with Latin letters, broken frequencies.
TEST(ThuoclList, ReadsEveryLineEndingAndDropsWhatIsNotAWord) {
    const std::string text =
        "\xEF\xBB\xBF北京\t1932582\r"          // mark, bare CR
        "字符串 \t 395499\r\n"                  // blanks, CRLF
        "微信SDK \t 1200\n"                     // Latin letters
        "柴塔村\t3?\n"                          // broken frequencies
        "丁香\t125472s\n"
        "办法\t\n"
        "没有制表符 12\n"
        "\n"                                    // blank lines are no entries
        "上海\t42";                             // no final line break
    ThuoclStats stats;
    const std::vector<ThuoclEntry> entries = ParseThuoclList(text, &stats);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].word, G("北京"));
    EXPECT_EQ(entries[0].frequency, 1932582);
    EXPECT_EQ(entries[1].word, G("字符串"));
    EXPECT_EQ(entries[1].frequency, 395499);
    EXPECT_EQ(entries[2].word, G("上海"));
    EXPECT_EQ(entries[2].frequency, 42);
    EXPECT_EQ(stats.lines, 8);
    EXPECT_EQ(stats.kept, 3);
    EXPECT_EQ(stats.dropped["not hanzi only"], 1);
    EXPECT_EQ(stats.dropped["malformed line"], 4);
}

TEST(ThuoclList, DomainAndTagFromTheFileName) {
    struct Case {
        const char* path;
        const char* domain;
        const char* tag;
    } const cases[] = {
        {"/data/thuocl/THUOCL_IT.txt", "IT", "n"},
        {"THUOCL_diming.txt", "diming", "ns"},
        {"x/THUOCL_lishimingren.txt", "lishimingren", "nr"},
        {"THUOCL_chengyu.txt", "chengyu", "i"},
        {"THUOCL_.txt", "", "n"},
        {"dict.txt", "", "n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThuoclDomainOf(c.path), c.domain) << c.path;
        EXPECT_EQ(ThuoclTagOf(ThuoclDomainOf(c.path)), c.tag) << c.path;
    }
}

}  // namespace
}  // namespace segdata
