#include "base/Codec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kelvane {
namespace {

struct Case {
    const char* name;
    std::string in;
    const char* from;
    const char* to;
    std::string want;
    std::size_t replaced;
};

TEST(Codec, ConvertsAndReplaces) {
    const Case cases[] = {
        {"utf8 to gbk", "\xE4\xBD\xA0\xE5\xA5\xBD", kUtf8, kGbk, "\xC4\xE3\xBA\xC3", 0},
        {"gbk to utf8", "\xC4\xE3\xBA\xC3", kGbk, kUtf8, "\xE4\xBD\xA0\xE5\xA5\xBD", 0},
        {"empty", "", kUtf8, kGbk, "", 0},
        {"emoji is one ?",
         "a\xF0\x9F\x98\x80"
         "b",
         kUtf8, kGbk, "a?b", 1},
        {"invalid utf8 byte", "a\xC3(b", kUtf8, kGbk, "a?(b", 1},
        {"lone gbk lead at end", "a\xC4", kGbk, kUtf8, "a\xEF\xBF\xBD", 1},
        {"invalid gbk byte goes on",
         "\xFF"
         "a",
         kGbk, kUtf8,
         "\xEF\xBF\xBD"
         "a",
         1},
        {"gbk to utf16", "\xC4\xE3", kGbk, kUtf16, std::string("\x60\x4F", 2), 0},
    };
    for (const auto& c : cases) {
        const Conversion r = ConvertCharset(c.in, c.from, c.to);
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.text, c.want) << c.name;
        EXPECT_EQ(r.replaced, c.replaced) << c.name;
    }
}

TEST(Codec, UnknownCharsetIsNotOk) {
    EXPECT_FALSE(ConvertCharset("abc", "NO-SUCH-CHARSET", kUtf8).ok);
}

// Descriptors are kept open between conversions: a conversion that stopped
// inside a character leaves nothing behind for the next one, and threads
// converting the same pairs at once each get their own text back.
TEST(Codec, KeptDescriptorsStartEveryConversionAfresh) {
    EXPECT_EQ(GbkToUtf8("a\xC4"), "a\xEF\xBF\xBD");
    EXPECT_EQ(GbkToUtf8("\xC4\xE3"), "\xE4\xBD\xA0");
    EXPECT_EQ(ConvertCharset("\xE4\xBD", kUtf8, kUtf16).text, std::string("\xFD\xFF", 2));
    EXPECT_EQ(ConvertCharset("\xE5\xA5\xBD", kUtf8, kUtf16).text, "\x7D\x59");

    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string gbk = t % 2 ? "\xC4\xE3\xBA\xC3" : "\xD6\xD0\xCE\xC4";
            const std::string utf8 = t % 2 ? "\xE4\xBD\xA0\xE5\xA5\xBD" : "\xE4\xB8\xAD\xE6\x96\x87";
            for (int i = 0; i < 2000; ++i) {
                if (GbkToUtf8(gbk) != utf8 || Utf8ToGbk(utf8) != gbk) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(Codec, GbkCutNeverSplitsACharacter) {
    const std::string text = "a\xC4\xE3\xBA\xC3";  // a 你 好
    EXPECT_EQ(GbkCutLength(text, 0), 0u);
    EXPECT_EQ(GbkCutLength(text, 2), 1u);
    EXPECT_EQ(GbkCutLength(text, 3), 3u);
    EXPECT_EQ(GbkCutLength(text, 4), 3u);
    EXPECT_EQ(GbkCutLength(text, 100), 5u);
}

}  // namespace
}  // namespace kelvane

// Conversion descriptors are reused between calls and threads: a call that
// ended on a broken character must leave nothing behind for the next one,
// and threads converting at once must each get their own descriptor.
TEST(Codec, ReusedConversionsStartClean) {
    const std::string gbk = "\xC4\xE3\xBA\xC3";  // 你好
    const std::string utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";
    EXPECT_EQ(kelvane::Utf8ToGbk("\xE4\xBD"), "?");  // cut inside a character
    EXPECT_EQ(kelvane::Utf8ToGbk(utf8), gbk);
    EXPECT_EQ(kelvane::ConvertCharset("\x3D\xD8", kelvane::kUtf16, kelvane::kUtf8).text, "\xEF\xBF\xBD");
    EXPECT_EQ(kelvane::ConvertCharset(std::string("\x60\x4F", 2), kelvane::kUtf16, kelvane::kUtf8).text,
              "\xE4\xBD\xA0");

    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (kelvane::GbkToUtf8(gbk) != utf8 || kelvane::Utf8ToGbk(utf8) != gbk) ++wrong;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}
