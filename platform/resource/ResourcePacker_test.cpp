/*
 * Tests the packer against real archives. The fixture writes one small resource into a temporary
 * directory, MakePack zips it with the external command, and each test then attaches a pack and
 * checks both the returned buffer and the reported size.
 */
#include "resource/ResourcePacker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds packs with the standard zip command, as a user would.
class ResourcePackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name make the directory unique, so tests running in parallel
        // do not delete each other's files.
        m_dir = fs::temp_directory_path() /
                ("kv_pack_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
        // The explicit length keeps the zero byte inside the data: 4 + 1 + 5 = 10 bytes. Without
        // it the string would end after "dict", and the tests could not show that loading is
        // binary-safe.
        std::ofstream(m_dir / "data" / "coreDict.dct", std::ios::binary)
            << std::string("dict\0bytes", 10);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string MakePack(const std::string& name, const std::string& password) {
        const std::string pack = (m_dir / name).string();
        // Zipping from inside the directory stores the entry as data/coreDict.dct, the relative
        // name the tests look up, rather than under the temporary path.
        std::string cmd = "cd '" + m_dir.string() + "' && " ZIP_EXECUTABLE " -q -r ";
        if (!password.empty()) cmd += "-P " + password + " ";
        cmd += "'" + pack + "' data";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return pack;
    }

    fs::path m_dir;
};

TEST_F(ResourcePackerTest, FindsEntryByBackslashName) {
    const std::string pack = MakePack("plain.zip", "");
    CResourcePacker packer;
    ASSERT_TRUE(packer.Resource_AttachPack(pack.c_str(), nullptr));
    // 99 is a marker that no correct result equals, so a size left unwritten is noticed.
    unsigned long size = 99;
    void* data = packer.Resource_Load("data\\coreDict.dct", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(data), size), std::string("dict\0bytes", 10));
    packer.Resource_Free(data);
}

TEST_F(ResourcePackerTest, MissingPackAndMissingEntryFail) {
    CResourcePacker packer;
    EXPECT_FALSE(packer.Resource_AttachPack((m_dir / "absent.zip").c_str(), nullptr));
    unsigned long size = 99;
    // After a failed attach the packer holds no archive, so loading fails and still resets the
    // size.
    EXPECT_EQ(packer.Resource_Load("data\\coreDict.dct", &size), nullptr);
    EXPECT_EQ(size, 0u);

    const std::string pack = MakePack("plain.zip", "");
    ASSERT_TRUE(packer.Resource_AttachPack(pack.c_str(), nullptr));
    size = 99;
    EXPECT_EQ(packer.Resource_Load("data\\nr.dct", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(packer.Resource_Load(nullptr, &size), nullptr);
}

TEST_F(ResourcePackerTest, NotAZipFails) {
    std::ofstream(m_dir / "junk.zip") << "this is not a zip archive";
    CResourcePacker packer;
    EXPECT_FALSE(packer.Resource_AttachPack((m_dir / "junk.zip").c_str(), nullptr));
}

TEST_F(ResourcePackerTest, PasswordProtectedPack) {
    const std::string pack = MakePack("secret.zip", "s3cret");
    struct {
        const char* password;
        bool loads;
    } cases[] = {{"s3cret", true}, {"wrong", false}, {nullptr, false}};
    for (const auto& c : cases) {
        CResourcePacker packer;
        // Attaching succeeds in all three cases, even with a wrong or no password; only loading
        // the encrypted entry tells them apart.
        ASSERT_TRUE(packer.Resource_AttachPack(pack.c_str(), c.password));
        unsigned long size = 99;
        void* data = packer.Resource_Load("data\\coreDict.dct", &size);
        EXPECT_EQ(data != nullptr, c.loads) << (c.password ? c.password : "(none)");
        if (c.loads)
            EXPECT_EQ(size, 10u);
        else
            EXPECT_EQ(size, 0u);
        // In the two failing cases this passes null, which also covers freeing null.
        packer.Resource_Free(data);
    }
}

}  // namespace
