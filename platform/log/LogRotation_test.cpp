// Runs in a folder of its own (see CMakeLists.txt): rotating the shared log
// of the other tests would move their entries away under them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/ProgramDir.h"
#include "log/Logger.h"

namespace {

namespace fs = std::filesystem;

TEST(LogRotation, CurrentFileKeepsItsNameAndOldFilesAreBounded) {
    const fs::path folder = kelvane::ReadProgramDir();
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".log")
            fs::remove(entry.path());

    CLogger& log = CLogger::Instance();
    ASSERT_EQ(fs::path(log.FilePath()), folder / "Kelvane.log");
    const std::string block(64 * 1024, 'x');
    // About 20 MiB: enough to fill the current file and every old one.
    for (int i = 0; i < 320; ++i)
        log.writeLog("%d %s", i, block.c_str());
    log.writeLog("%s", "last entry");

    EXPECT_TRUE(fs::exists(folder / "Kelvane.1.log"));
    EXPECT_TRUE(fs::exists(folder / "Kelvane.3.log"));
    EXPECT_FALSE(fs::exists(folder / "Kelvane.4.log"));
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".log") {
            EXPECT_LE(entry.file_size(), 4u * 1024 * 1024) << entry.path();
            total += entry.file_size();
        }
    EXPECT_LE(total, 16u * 1024 * 1024);

    std::ifstream in(folder / "Kelvane.log", std::ios::binary);
    std::stringstream current;
    current << in.rdbuf();
    EXPECT_NE(current.str().find("last entry\n"), std::string::npos);
}

}  // namespace
