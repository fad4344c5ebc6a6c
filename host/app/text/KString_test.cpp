/*
 * Pins down the text conversions with one two-character sample held in both encodings, then covers
 * bad input, embedded NULs, unknown code pages and the program folder.
 */
#include "KString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

const std::string kNiHaoUtf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";
const std::string kNiHaoGbk = "\xC4\xE3\xBA\xC3";

// The lead byte C3 needs a continuation byte and '(' is none, so only C3 becomes '?' and the
// bracket survives.
TEST(KString, Utf8ToAnsiCases) {
    struct {
        const char* name;
        std::string in;
        std::string want;
    } cases[] = {
        {"empty", "", ""},
        {"ni hao", kNiHaoUtf8, kNiHaoGbk},
        {"emoji is one question mark", "a\xF0\x9F\x98\x80z", "a?z"},
        {"invalid byte replaced, rest kept", "\xC3(" + kNiHaoUtf8, "?(" + kNiHaoGbk},
    };
    for (const auto& c : cases) {
        KString s(c.in);
        // Comparing addresses shows that the call returns the same object, not a copy.
        EXPECT_EQ(&s.Utf8ToAnsi(), &s) << c.name;
        EXPECT_EQ(std::string(s), c.want) << c.name;
    }
}

TEST(KString, AnsiToUtf8RoundTrip) {
    KString s(kNiHaoGbk);
    EXPECT_EQ(std::string(s.AnsiToUtf8()), kNiHaoUtf8);
    EXPECT_EQ(std::string(s.Utf8ToAnsi()), kNiHaoGbk);
}

TEST(KString, ToWideLeavesTheLocaleAlone) {
    // Copied into a string because a later setlocale call may overwrite the buffer it returned.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(KString(kNiHaoGbk).ToWide(), u"\u4F60\u597D");
    EXPECT_EQ(KString("").ToWide(), u"");
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
}

TEST(KString, ToWideStopsAtNulAndNeverGrows) {
    // The NUL is appended as a counted string; inside a literal it would end the text early.
    const std::string text = kNiHaoGbk + std::string(1, '\0') + "tail";
    EXPECT_EQ(KString(text).ToWide(), u"\u4F60\u597D");
    const std::string junk = "\xFF\xFF\x81";
    EXPECT_LE(KString(junk).ToWide().size(), junk.size());
}

TEST(KString, ConvertCodePage) {
    EXPECT_EQ(KString::ConvertCodePage(kNiHaoUtf8, CP_UTF8, CP_GBK), kNiHaoGbk);
    EXPECT_EQ(KString::ConvertCodePage(kNiHaoUtf8, CP_UTF8, 12345), "");
    EXPECT_EQ(KString::ConvertCodePage("", CP_UTF8, CP_ACP), "");
}

TEST(KString, ExeDirectoryHasNoTrailingSlash) {
    const std::string dir = ExeDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_NE(dir.back(), '/');
    // Compares the pointers, not the characters.
    EXPECT_EQ(ExeDirectory(), ExeDirectory());  // cached, stable pointer
}

}  // namespace
