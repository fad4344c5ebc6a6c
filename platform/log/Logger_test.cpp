#include "log/Logger.h"

#include <gtest/gtest.h>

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
    const std::string big(5000, 'x');
    CLogger::Instance().writeLog("%s|", big.c_str());
    EXPECT_NE(ReadFile(CLogger::Instance().FilePath()).find(big + "|\n"), std::string::npos);
}

}  // namespace
