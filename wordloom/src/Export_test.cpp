// The export: input limits and the plain output format. The test program
// has no pack beside it, so the engine runs with empty stores.
#include "Wordloom.h"

#include <gtest/gtest.h>

#include <string>

#include "TaggerTestSupport.h"

using namespace tagger_test;

namespace {

TEST(GetRunWordloom, RefusesNullEmptyAndLongInput) {
    EXPECT_EQ(getRunWordloom(nullptr), "");
    EXPECT_EQ(getRunWordloom(""), "");
    // The longest paragraph accepted; a letter run is cut into atoms of at
    // most 99 bytes.
    const std::string longest(255, 'a');
    EXPECT_EQ(
        getRunWordloom(longest.c_str()),
        longest.substr(0, 99) + "  " + longest.substr(99, 99) + "  " + longest.substr(198) + "  ");
    EXPECT_EQ(getRunWordloom(std::string(256, 'a').c_str()), "");
    EXPECT_EQ(getRunWordloom(std::string(10000, 'a').c_str()), "");
}

TEST(GetRunWordloom, PlainFormatWithoutTags) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"甲乙", "甲  乙  "},
        {"甲，乙。\n丙", "甲  ，  乙  。  \n丙  "},
        {"。", "。  "},
        {"，", "，  "},
    };
    for (const Case& c : cases) EXPECT_EQ(U(getRunWordloom(G(c.text).c_str())), c.want) << c.text;
}

TEST(GetRunWordloom, AnyBytesGiveAnAnswerWithinBounds) {
    // Invalid GBK, NUL-free control bytes and 200 letters in a row.
    std::string bytes;
    for (int i = 1; i < 256; ++i) bytes += static_cast<char>(i);
    EXPECT_LE(getRunWordloom(bytes.c_str()).size(), 3 * bytes.size());
    const std::string letters(200, 'x');
    EXPECT_EQ(
        getRunWordloom(letters.c_str()),
        letters.substr(0, 99) + "  " + letters.substr(99, 99) + "  " + letters.substr(198) + "  ");
}

}  // namespace
