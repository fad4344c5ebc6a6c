/*
 * Checks the GBK character classifier, the whole-text predicates, the counting functions and the
 * cutting functions against tables of literals. Expected values are written by hand, except in the
 * exhaustive test, where two plain helpers restate the pair and counting rules and the
 * table-driven functions must agree with them. Literals pass through G to become the GBK bytes the
 * functions read, and failing GBK cases are printed back through U.
 */
#include "base/CharClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "GbkText.h"
#include "TaggerText.h"

#include "SegTestSupport.h"

using seg_test::G;

namespace {

// The cases sit on range edges: 0xF8 is one past the last hanzi lead byte, and 0xA3C0 is one short
// of the full-width capitals, so it falls back to punctuation. The empty string classifies its
// NUL, and a lone 0xB0 is still hanzi because the lead byte alone decides that class.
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
    // Fails on its odd length of three bytes; the next case has an even length and fails on the
    // lead byte 0xA3.
    EXPECT_FALSE(IsAllHanzi(G("中a").c_str()));
    EXPECT_FALSE(IsAllHanzi(G("中，").c_str()));
    EXPECT_TRUE(IsAllFwLetters(G("ＡＢｃ").c_str()));
    EXPECT_FALSE(IsAllFwLetters(G("Ａ１").c_str()));
}

// The parts are consumed once each, in a fixed order. "45３" fails because full-width digits must
// come before ASCII ones. In "１２．３．４" the second separator is taken by the ASCII part, which then
// finds no ASCII digit, so ４ is left over.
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

// "第一" passes and "一第" fails because 第 is accepted only as the first character.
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

// The header's rules, read literally: a pair of `list` at an even offset.
bool PairAtEvenOffset(const char* ch, const char* list) {
    // Stepping by two keeps the second byte of one pair and the first of the next from matching as
    // a character; a lone last byte is ignored.
    const size_t n = std::strlen(list);
    for (size_t i = 0; i + 1 < n; i += 2) {
        if (list[i] == ch[0] && list[i + 1] == ch[1]) return true;
    }
    return false;
}

int CountByRule(const char* text, const char* set) {
    int count = 0;
    for (const char* p = text; *p != '\0';) {
        const size_t len = CharLength(p);
        // *p is never NUL here, which matters because strchr would find the list's own terminator.
        if (len == 2 ? PairAtEvenOffset(p, set) || std::strchr(set, *p) != nullptr
                     : std::strchr(set, *p) != nullptr) {
            ++count;
        }
        p += len;
    }
    return count;
}

// Some lists are answered from bit sets, the transliteration tables from a
// byte table: every pair of bytes must get the answers of the rules.
TEST(CharClassTest, ListAnswersAgreeWithTheRules) {
    // The first three lists are recognised by pointer and answered from bit sets; kNumeralPairs
    // takes the general scan, so both routes are covered.
    const char* lists[] = {kSentenceFinalMarks, kClauseMarks, kPlaceNzSuffixes, kNumeralPairs};
    // Trail 0 is included to test a lead byte cut off by the end of the text.
    for (unsigned lead = 1; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const char ch[3] = {static_cast<char>(lead), static_cast<char>(trail), '\0'};
            for (const char* list : lists) {
                // ASSERT stops at the first mismatch, which avoids a flood of failures over 65,280
                // byte pairs.
                ASSERT_EQ(IsCharInList(ch, list), PairAtEvenOffset(ch, list))
                    << lead << " " << trail;
            }
            const int counts[3] = {CountByRule(ch, kTranslitTableA),
                                   CountByRule(ch, kTranslitTableB),
                                   CountByRule(ch, kTranslitTableC)};
            ASSERT_EQ(TranslitCharCount(ch), std::max({counts[0], counts[1], counts[2]}))
                << lead << " " << trail;
            ASSERT_EQ(CountCharsInSet(ch, kClauseMarks), CountByRule(ch, kClauseMarks));
        }
    }
    // Longer texts too, where the three tables' counts differ.
    const std::string texts[] = {
        G("克林顿") + "a\xb0", G("阿卜杜拉·易卜拉欣"), G("百千万") + "\xa3", kTranslitTableA,
        kTranslitTableB,       kTranslitTableC,        kClauseMarks};
    for (const std::string& text : texts) {
        int most = 0;
        for (const char* set : {kTranslitTableA, kTranslitTableB, kTranslitTableC}) {
            EXPECT_EQ(CountCharsInSet(text.c_str(), set), CountByRule(text.c_str(), set));
            most = std::max(most, CountByRule(text.c_str(), set));
        }
        EXPECT_EQ(TranslitCharCount(text.c_str()), most) << seg_test::U(text);
        EXPECT_EQ(CountCharsInSet(text.c_str(), kClauseMarks),
                  CountByRule(text.c_str(), kClauseMarks));
    }
}

TEST(CharClassTest, CutOnCharacterBoundary) {
    const std::string text = "a" + G("中国");  // 5 bytes: a, 中, 国
    // Room for four bytes and the NUL, one byte less than the text needs.
    char buffer[5];
    EXPECT_EQ(CopyTextCut(buffer, sizeof buffer, text), 3u);  // 4 bytes fit, 国 does not
    EXPECT_EQ(std::string(buffer), "a" + G("中"));
    // 中 would end at byte 3, past the limit of 2, so only "a" is kept.
    EXPECT_EQ(CutLength(text.data(), text.size(), 2), 1u);
    EXPECT_EQ(CutLength(text.data(), text.size(), 10), 5u);
}

}  // namespace
