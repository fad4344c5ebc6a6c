/*
 * Checks the parser on single lines, on bad lines between good ones and on whole texts with
 * comments and Windows line ends, then the reader on real files. Expected words are written in
 * UTF-8 and converted with Gbk before comparing, because the parser stores GBK. The tables pair
 * each input line with its exact result or message, so a change of wording in the parser must be
 * repeated here.
 */
#include "store/UserDictionary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/Codec.h"

namespace {

std::string Gbk(const char* utf8) { return kelvane::Utf8ToGbk(utf8); }

TEST(UserDictionary, ReadsWordsCountsAndTags) {
    struct Case {
        const char* line;
        const char* word;  // UTF-8
        int32_t count;
        PosHandle handle;
    };
    // The rows cover each allowed mix of fields: word alone, with a count, with both, and with a
    // tag but no count. The last row is the largest count accepted.
    const Case cases[] = {
        {"退货", "退货", 0, 0x6E7A},
        {"退货 300", "退货", 300, 0x6E7A},
        {"退货 300 v", "退货", 300, 0x7600},
        {"顺丰速运 nt", "顺丰速运", 0, 0x6E74},
        {"\t小米14  \t20\tnz  ", "小米14", 20, 0x6E7A},
        {"退货 100000000", "退货", 100000000, 0x6E7A},
    };
    for (const Case& c : cases) {
        const UserDictionary d = ParseUserDictionary(c.line);
        // Stops the test before words[0] is read from an empty list.
        ASSERT_EQ(d.words.size(), 1u) << c.line;
        EXPECT_TRUE(d.skipped.empty()) << c.line;
        EXPECT_EQ(d.words[0].text, Gbk(c.word)) << c.line;
        EXPECT_EQ(d.words[0].count, c.count) << c.line;
        EXPECT_EQ(d.words[0].handle, c.handle) << c.line;
    }
}

// A bad line is skipped and named; the lines around it still count.
TEST(UserDictionary, SkipsMalformedLinesNamingThem) {
    struct Case {
        const char* line;
        const char* message;
    };
    // The count rows sit just outside the range, 0 and 100000001, and beyond what int64_t can
    // hold. The byte row is a complete three-byte character followed by 0xFF, which never occurs
    // in UTF-8.
    const Case cases[] = {
        {"退货 0", "the count must be a number from 1 to 100000000"},
        {"退货 100000001", "the count must be a number from 1 to 100000000"},
        {"退货 99999999999999999999999", "the count must be a number from 1 to 100000000"},
        {"退货 -3", "the second field must be a count or a tag"},
        {"退货 3 NZ", "the tag must be one or two lowercase letters"},
        {"退货 3 eng", "the tag must be one or two lowercase letters"},
        {"退货 3 n x", "more than three fields (word, count, tag)"},
        {"退货 n 3", "after the tag, nothing may follow"},
        {"iPhone 5", "the word must begin with a Chinese character"},
        {"\xE9\x80\x80\xFF", "the word is not valid UTF-8 or has a character GBK cannot hold"},
        {"退货😀", "the word is not valid UTF-8 or has a character GBK cannot hold"},
    };
    for (const Case& c : cases) {
        // The bad line is always the second of three, hence the expected line number 2.
        const std::string text = std::string("包邮\n") + c.line + "\n差评 5\n";
        const UserDictionary d = ParseUserDictionary(text);
        ASSERT_EQ(d.words.size(), 2u) << c.line;
        EXPECT_EQ(d.words[0].text, Gbk("包邮"));
        EXPECT_EQ(d.words[1].text, Gbk("差评"));
        ASSERT_EQ(d.skipped.size(), 1u) << c.line;
        EXPECT_EQ(d.skipped[0].line, 2) << c.line;
        EXPECT_EQ(d.skipped[0].message, c.message) << c.line;
    }
    // Fifty hanzi make 100 bytes in GBK, which must exceed kMaxWordBytes.
    std::string tooLong;
    for (int i = 0; i < 50; ++i) tooLong += "货";
    const UserDictionary d = ParseUserDictionary(tooLong);
    ASSERT_EQ(d.skipped.size(), 1u);
    EXPECT_EQ(d.skipped[0].message, "the word is too long");
}

TEST(UserDictionary, CommentsBlankLinesBomAndWindowsLineEnds) {
    // The mark must go first, or the '#' behind it would not be seen as the start of a comment.
    // The last line has no line end and must still be read.
    const UserDictionary d =
        ParseUserDictionary("\xEF\xBB\xBF# shop words\r\n\r\n   \r\n包邮 10\r\n  # indented comment\n差评");
    ASSERT_EQ(d.words.size(), 2u);
    EXPECT_EQ(d.words[0].text, Gbk("包邮"));
    EXPECT_EQ(d.words[0].count, 10);
    EXPECT_EQ(d.words[1].text, Gbk("差评"));
    EXPECT_TRUE(d.skipped.empty());
}

TEST(UserDictionary, FileAbsentIsEmptyUnreadableIsAnError) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("userdict-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    UserDictionary d;
    std::string error;
    EXPECT_TRUE(ReadUserDictionary((dir / "absent.txt").string(), &d, &error));
    EXPECT_TRUE(d.words.empty());

    const fs::path file = dir / kUserDictionaryName;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is read. "bad" is refused because it starts with a letter.
    std::ofstream(file) << "包邮\nbad\n";
    ASSERT_TRUE(ReadUserDictionary(file.string(), &d, &error)) << error;
    EXPECT_EQ(d.words.size(), 1u);
    EXPECT_EQ(d.skipped.size(), 1u);

    if (::geteuid() != 0) {  // root reads anything
        fs::permissions(file, fs::perms::none);
        EXPECT_FALSE(ReadUserDictionary(file.string(), &d, &error));
        EXPECT_NE(error.find(file.string()), std::string::npos);
    }
    fs::remove_all(dir);
}

}  // namespace
