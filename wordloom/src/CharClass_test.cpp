/*
 * Checks the character classes, the whole-text predicates, the set counts and the cutting of GBK
 * text. Literals with Chinese or full-width characters go through G before the functions see them,
 * because these judge GBK bytes; hex escapes supply the bytes directly. The table tests print the
 * failing text with each mismatch.
 */
#include "CharClass.h"

#include <gtest/gtest.h>

#include <cstring>

#include "SegTestSupport.h"

using seg_test::G;

namespace {

// The hex cases sit at the edges of the ranges: 0xF8 is one above the last hanzi lead, 0xA4 lies
// between the symbol and hanzi leads, and 0xA3C0 is one below the first full-width letter.
TEST(CharClassTest, ClassifyChar) {
    struct Case {
        std::string text;
        CharClass expected;
    } cases[] = {
        {"a", ClassAscii},        {"1", ClassAscii},        {" ", ClassAscii},
        {",", ClassPunct},        {"=", ClassPunct},        {"", ClassPunct},
        {G("，"), ClassPunct},    {G("！"), ClassPunct},    {G("中"), ClassHanzi},
        {G("Ａ"), ClassFwLetter}, {G("ｚ"), ClassFwLetter}, {G("５"), ClassFwDigit},
        {G("①"), ClassIndex},     {"\x81\x40", ClassOther}, {"\xf8\xa1", ClassOther},
        {"\xa4\xa1", ClassOther}, {"\xa3\xc0", ClassPunct}, {"\xb0", ClassHanzi},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyChar(c.text.c_str()), c.expected) << seg_test::U(c.text);
    }
}

TEST(CharClassTest, WholeTextPredicates) {
    EXPECT_TRUE(IsAllHanzi(""));
    EXPECT_TRUE(IsAllHanzi(G("中国").c_str()));
    EXPECT_FALSE(IsAllHanzi(G("中a").c_str()));
    EXPECT_FALSE(IsAllHanzi(G("中，").c_str()));
    EXPECT_TRUE(IsAllFwLetters(G("ＡＢｃ").c_str()));
    // １ is 0xA3B1: its lead byte fits a full-width letter, so only the trail byte rejects it.
    EXPECT_FALSE(IsAllFwLetters(G("Ａ１").c_str()));
}

// The failing cases break the order or the number of parts: a second suffix in "12%%", a sign
// after the digit in "3+", ASCII before full-width in "45３".
TEST(CharClassTest, IsNumberText) {
    struct Case {
        const char* utf8;
        bool expected;
    } cases[] = {
        {"", true},    {"+", true},   {"12.5%", true},    {"３．５", true},        {"-3", true},
        {"—３", true}, {"±5", true},  {"１２３45", true}, {"３/4", true},          {"12万", true},
        {"5‰", true},  {".5", true},  {"1.2.3", false},   {"12a", false},          {"45３", false},
        {"3+", false}, {"五", false}, {"12%%", false},    {"１２．３．４", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNumberText(G(c.utf8).c_str()), c.expected) << c.utf8;
    }
}

// "12" is two bytes long and is compared as if it were one double-byte character, which the lists
// do not hold.
TEST(CharClassTest, IsChineseNumberText) {
    struct Case {
        const char* utf8;
        bool expected;
    } cases[] = {
        {"", true},     {"三分之一", true}, {"第一", true},  {"一九九八", true}, {"上", true},
        {"十点", true}, {"一第", false},    {"三个", false}, {"12", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsChineseNumberText(G(c.utf8).c_str()), c.expected) << c.utf8;
    }
    EXPECT_FALSE(IsChineseNumberText((G("三") + "\xb0").c_str()));  // lone lead byte
}

// 三 (0xC8FD) isn't counted in 三百, as 0xC8 is not among the set's bytes B0 D9 C7 A7.
TEST(CharClassTest, CountCharsInSet) {
    const std::string set = G("百千");
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {G("百千"), 2},
        {G("三百"), 1},
        // 芭 (0xB0C5) shares its lead byte 0xB0 with 百 (0xB0D9): the loose
        // lead-byte rule counts it.
        {G("芭"), 1},
        // 一 (0xD2BB) shares no byte with the set.
        {G("一"), 0},
        {"ab", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountCharsInSet(c.text.c_str(), set.c_str()), c.expected) << seg_test::U(c.text);
    }
    EXPECT_EQ(CountCharsInSet("a+b", "+-"), 1);
    EXPECT_EQ(TranslitCharCount(G("克林顿").c_str()), 3);  // 克 林 in A, 顿 by lead byte
}

TEST(CharClassTest, CutOnCharacterBoundary) {
    const std::string text = "a" + G("中国");  // 5 bytes: a, 中, 国
    char buffer[5];
    EXPECT_EQ(CopyTextCut(buffer, sizeof buffer, text), 3u);  // 4 bytes fit, 国 does not
    EXPECT_EQ(std::string(buffer), "a" + G("中"));
    // A limit of 2 falls inside 中, so only the "a" is kept; the limit of 10 below exceeds the
    // text, which keeps its full length.
    EXPECT_EQ(CutLength(text.data(), text.size(), 2), 1u);
    EXPECT_EQ(CutLength(text.data(), text.size(), 10), 5u);
}

}  // namespace
