/*
 * Pins down how text is cut into words and sentences and which byte sequences pass as UTF-8. The
 * word cases compare joined strings built by one helper, while the other tests call the normaliser
 * directly and check byte ranges, pieces or the returned flag.
 */
#include "aiml/Normalizer.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane::aiml {
namespace {

// '/' is ASCII punctuation and so cannot occur inside a word, which makes every boundary visible
// in the joined string; no words give "".
std::string Joined(std::string_view text, NormalizeMode mode) {
    std::string out;
    for (const std::string& w : NormalizeWords(text, mode)) {
        if (!out.empty()) out += '/';
        out += w;
    }
    return out;
}

TEST(NormalizerTest, InputAndPatternWords) {
    struct Case {
        const char* text;
        NormalizeMode mode;
        const char* words;
    };
    constexpr NormalizeMode kIn = NormalizeMode::kInput;
    constexpr NormalizeMode kPat = NormalizeMode::kPattern;
    const Case cases[] = {
        {"你好，机器人！", kIn, "你/好/机/器/人"},
        {"你 好 *", kPat, "你/好/*"},
        {"你好*", kPat, "你/好/*"},
        {"你好*", kIn, "你/好"},  // no input can spell a wildcard
        {"_ 你好", kPat, "_/你/好"},
        {"my QQ is 12345.", kIn, "MY/QQ/IS/12345"},
        {"QQ号码是v2", kIn, "QQ/号/码/是/V2"},
        {"ｍｙ ＱＱ１２", kIn, "MY/QQ12"},  // full-width forms fold to ASCII
        {"“引号”《书名》、顿号…省略", kIn, "引/号/书/名/顿/号/省/略"},
        {"二〇二四年", kIn, "二/〇/二/四/年"},  // 〇 is a digit, not punctuation
        {"a\tb\r\nc\xE3\x80\x80"
         "d",
         kIn, "A/B/C/D"},                       // ideographic space
        {"bad\xFF\xC3(byte", kIn, "BAD/BYTE"},  // invalid UTF-8 separates
        {"\xEF\xBF\xBD\xEF\xBB\xBF", kIn, ""},  // U+FFFD and BOM are not words
        {"", kIn, ""},
        {"？！。", kIn, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Joined(c.text, c.mode), c.words) << c.text;
}

TEST(NormalizerTest, WordsKeepTheirSourceBytes) {
    const std::string text = "我叫 John，Ｓｍｉｔｈ";
    const std::vector<Word> words = Normalize(text, NormalizeMode::kInput);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(text.substr(words[2].begin, words[2].end - words[2].begin), "John");
    EXPECT_EQ(words[3].text, "SMITH");
    // Each full-width letter takes three bytes, so the five-byte word "SMITH" maps back to a range
    // of fifteen source bytes.
    EXPECT_EQ(text.substr(words[3].begin, words[3].end - words[3].begin), "Ｓｍｉｔｈ");
}

TEST(NormalizerTest, SentencesEndAtFullStops) {
    const auto s = SplitSentences("好的。你喜欢音乐吗？ 3.5 元 ok. ！");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], "好的。");
    EXPECT_EQ(s[1], "你喜欢音乐吗？");
    // The '.' in "3.5" is followed by a digit and does not split. Pieces are untrimmed slices,
    // hence the leading space, and the remaining " ！" holds no word and is dropped.
    EXPECT_EQ(s[2], " 3.5 元 ok.");
}

TEST(NormalizerTest, Utf8Validation) {
    EXPECT_TRUE(IsValidUtf8("中文 ascii \xF0\xA0\x80\x80"));
    // 0xC4 opens a two-byte form, but 0xE3 is not a continuation byte.
    EXPECT_FALSE(IsValidUtf8("\xC4\xE3\xBA\xC3"));  // "你好" in GBK
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong '/'
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE4\xBD"));          // truncated
}

}  // namespace
}  // namespace kelvane::aiml
