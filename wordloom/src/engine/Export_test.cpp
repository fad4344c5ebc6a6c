// The export: input limits and the plain output format. The test program
// has no pack beside it, so the engine runs with empty stores.
#include "Wordloom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine/Result.h"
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

// The whole pipeline with the shipped pack (wordloom/data/wordloom.db.dll in
// the source tree): names are recognised and split, place + 队 joins, words
// carry tags. Skipped when the pack is not there.
TEST(ShippedPack, SegmentsAndTagsNewspaperText) {
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    const std::string pack = std::string(root ? root : ".") + "/wordloom/data/wordloom.db.dll";
    if (!std::ifstream(pack).good()) GTEST_SKIP() << "no pack at " << pack;
    auto engine = std::make_unique<CResult>();
    ASSERT_TRUE(engine->LoadStores(pack).Ok());
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"江泽民发表新年讲话。", "江/nr  泽民/nr  发表/v  新年/t  讲话/n  。/w  "},
        {"中国队获得冠军。", "中国队/nt  获得/v  冠军/n  。/w  "},
        {"克林顿说：“好，好！”", "克林顿/nr  说/v  ：/w  “/w  好/a  ，/w  好/a  ！/w  ”/w  "},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(engine->AnalyzeParagraph(G(c.text).c_str(), &out));
        EXPECT_EQ(U(out), c.want) << c.text;
    }
}

}  // namespace
