/*
 * Writes through the process-wide logger and reads its file back to check order, encoding, length,
 * line breaks and the counting of repeats. All tests share one logger and one file, which may also
 * hold entries of earlier runs, so they search for their own text instead of comparing the whole
 * file. Reading while the logger is still open works because it flushes each entry.
 */
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Logger, WritesEntriesInOrderWithDataPrintedIntact) {
    CLogger& log = CLogger::Instance();
    EXPECT_EQ(&log, &CLogger::Instance());
    // Percent signs and braces arrive as a value, so neither printf formatting nor spdlog's own
    // may interpret them.
    log.writeLog("%s", "first entry 100% {} %d");
    log.writeLog("value %d of %s", 7, "\xC4\xE3\xBA\xC3");  // 你好 in GBK
    const std::string content = ReadFile(log.FilePath());
    const auto first = content.find("first entry 100% {} %d\n");
    const auto second = content.find("value 7 of \xE4\xBD\xA0\xE5\xA5\xBD\n");  // UTF-8
    ASSERT_NE(first, std::string::npos) << content;
    ASSERT_NE(second, std::string::npos) << content;
    EXPECT_LT(first, second);
}

TEST(Logger, LongEntryIsNotCut) {
    // 5000 characters exceed writeLog's 512-byte stack buffer, which forces its second formatting
    // pass.
    const std::string big(5000, 'x');
    CLogger::Instance().writeLog("%s|", big.c_str());
    EXPECT_NE(ReadFile(CLogger::Instance().FilePath()).find(big + "|\n"), std::string::npos);
}

// A unique text for this run, so entries of earlier runs in the same file do
// not count.
std::string RunMarker(const char* what) {
    return std::string(what) + " " + std::to_string(::getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(Logger, EntryWithLineBreaksStaysOneEntry) {
    const std::string marker = RunMarker("multi-line");
    CLogger::Instance().writeLog("%s\n[2026-01-01 00:00:00.000] forged\r\nthird\x1b[0m", marker.c_str());
    const std::string content = ReadFile(CLogger::Instance().FilePath());
    // Both LF and CRLF become one line break plus four spaces, and the escape byte is spelled out
    // as text.
    EXPECT_NE(content.find(marker + "\n    [2026-01-01 00:00:00.000] forged\n    third\\x1B[0m\n"),
              std::string::npos)
        << content;
    EXPECT_EQ(content.find("\n[2026-01-01 00:00:00.000] forged"), std::string::npos);
}

TEST(Logger, RunOfIdenticalEntriesIsWrittenOnceWithItsCount) {
    const std::string marker = RunMarker("repeated");
    // The first of the 100 entries is written and 99 are dropped. The differing entry after the
    // loop ends the run and brings out the count, provided the loop takes less than the one-minute
    // interval.
    for (int i = 0; i < 100; ++i)
        CLogger::Instance().writeLog("%s", marker.c_str());
    CLogger::Instance().writeLog("%s done", marker.c_str());
    const std::string content = ReadFile(CLogger::Instance().FilePath());
    const auto first = content.find(marker + "\n");
    ASSERT_NE(first, std::string::npos) << content;
    // The closing entry does not match here, as " done" stands between its marker and the line
    // break.
    EXPECT_EQ(content.find(marker + "\n", first + 1), std::string::npos) << "written more than once";
    const auto count = content.find("previous entry repeated 99 more times\n", first);
    const auto done = content.find(marker + " done\n", first);
    ASSERT_NE(count, std::string::npos) << content;
    ASSERT_NE(done, std::string::npos);
    EXPECT_LT(count, done);
}

}  // namespace
