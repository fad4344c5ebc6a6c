/*
 * Runs CParagraphReader on real file descriptors and compares the pieces it returns with the
 * expected ones. Paragraphs() writes the input to a temporary file, reads it to the end and
 * returns the pieces, checking the error text and the byte count on the way. Both tests go through
 * it: a table of small inputs with tight limits, and one input that takes several reads.
 */
#include "ParagraphReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Encoding = CParagraphReader::Encoding;

// The paragraphs of `input`, read from a file.
std::vector<std::string> Paragraphs(const std::string& input, Encoding encoding,
                                    std::size_t maxBytes) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    std::fwrite(input.data(), 1, input.size(), file);
    std::fflush(file);
    // The duplicate keeps the temporary file readable after fclose. It shares the file offset,
    // which the writing left at the end, so the reader would find nothing without the seek back to
    // 0.
    const int fd = ::dup(fileno(file));
    std::fclose(file);
    ::lseek(fd, 0, SEEK_SET);
    CParagraphReader reader(fd, encoding, maxBytes);
    std::vector<std::string> out;
    std::string paragraph;
    while (reader.Next(&paragraph)) out.push_back(paragraph);
    // Next() returns false at the end and on a read error alike; only the error text tells them
    // apart.
    EXPECT_EQ(reader.Error(), "");
    EXPECT_EQ(reader.Consumed(), input.size());
    ::close(fd);
    return out;
}

struct Case {
    const char* name;
    Encoding encoding;
    // The reader raises a limit below 4 to 4.
    std::size_t maxBytes;
    std::string input;
    std::vector<std::string> paragraphs;
};

class ParagraphReaderCases : public ::testing::TestWithParam<Case> {};

TEST_P(ParagraphReaderCases, CutsAtLinesAndCharacterBoundaries) {
    const Case& c = GetParam();
    EXPECT_EQ(Paragraphs(c.input, c.encoding, c.maxBytes), c.paragraphs);
}

// With limit 5, "utf8 cut before a lead byte" steps back from the continuation byte at 5 to the
// lead byte at 4, so four bytes come first.
const Case kCases[] = {
    {"lines", Encoding::Utf8, 100, "ab\ncd\n\nef", {"ab\n", "cd\n", "\n", "ef"}},
    {"empty", Encoding::Utf8, 100, "", {}},
    {"bom skipped",
     Encoding::Utf8,
     100,
     "\xEF\xBB\xBF"
     "ab\n",
     {"ab\n"}},
    {"bom alone", Encoding::Utf8, 100, "\xEF\xBB\xBF", {}},
    {"bom only at the start", Encoding::Utf8, 100, "a\xEF\xBB\xBF", {"a\xEF\xBB\xBF"}},
    {"bom kept in gbk", Encoding::Gbk, 100, "\xEF\xBB\xBF", {"\xEF\xBB\xBF"}},
    // 你好 in UTF-8: a long line is cut between the characters.
    {"utf8 long line",
     Encoding::Utf8,
     4,
     "\xE4\xBD\xA0\xE5\xA5\xBD",
     {"\xE4\xBD\xA0", "\xE5\xA5\xBD"}},
    {"utf8 cut before a lead byte",
     Encoding::Utf8,
     5,
     "a\xE4\xBD\xA0\xE5\xA5\xBD\n",
     {"a\xE4\xBD\xA0", "\xE5\xA5\xBD\n"}},
    {"utf8 not utf8",
     Encoding::Utf8,
     4,
     std::string(6, '\x80'),
     {std::string(4, '\x80'), "\x80\x80"}},
    // GBK: a trail byte may look like ASCII (\x81\x40), only a walk finds the pairs.
    {"gbk long line",
     Encoding::Gbk,
     5,
     "\xC4\xE3\x81\x40\xBA\xC3",
     {"\xC4\xE3\x81\x40", "\xBA\xC3"}},
    {"gbk single bytes", Encoding::Gbk, 4, "abc\xC4\xE3", {"abc", "\xC4\xE3"}},
    {"line feed past the limit", Encoding::Utf8, 4, "abcdef\ng", {"abcd", "ef\n", "g"}},
};
INSTANTIATE_TEST_SUITE_P(Table, ParagraphReaderCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             // Test names allow no blanks and must stay distinct after the
                             // replacement: "bom alone" becomes "bom_alone".
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Lines across many reads come back whole and in order.
TEST(ParagraphReader, LongInputComesBackWhole) {
    // This makes 428890 bytes, so at 65536 a read some lines straddle two reads.
    std::string input;
    for (int i = 0; i < 40000; ++i) input += "line " + std::to_string(i) + "\n";
    const auto paragraphs = Paragraphs(input, Encoding::Utf8, CParagraphReader::kDefaultMaxBytes);
    // Joining alone would hide lines merged or split.
    ASSERT_EQ(paragraphs.size(), 40000u);
    std::string joined;
    for (const auto& p : paragraphs) joined += p;
    EXPECT_EQ(joined, input);
}

}  // namespace
