/*
 * Checks the settings file at the level of its bytes: tests write a file by hand or through
 * SaveConfig, load it into an object and compare fields, bytes or log lines. The objects are built
 * with NoLoad, so neither building nor destroying them touches the program's own file. The
 * SettingsFile fixture gives each test a folder for the file, its side files and the sealing key.
 * The table test of LooksSealed needs no file and runs outside the fixture.
 */
#include "GlobalSettingDlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "BitStream.h"
#include "dataprotect/DataProtect.h"
#include "log/Logger.h"

namespace fs = std::filesystem;

namespace {

// SetUp must run before any save with a password, because it points the key folder into m_dir. The
// side files ".bad" and ".new" also land in m_dir, so TearDown removes them with the rest.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run in parallel processes out of each
        // other's folders.
        m_dir = fs::temp_directory_path() /
                ("kv_settings_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run may have left a folder under the same process id; a stale ".bad" there
        // would upset the tests that expect none.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = (m_dir / "Kelvane.config").string();
        // The sealing key goes to a folder of the test's own, never the user's.
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // bytes are on file before the next LoadConfig or Read.
    void Write(const std::string& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }
    std::string Read() const {
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Builds the file's integer form by hand, lowest byte first, independently of the code under
    // test: Int(1000) is E8 03 00 00.
    static std::string Int(std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    }
    // Counts occurrences in the whole log, which other tests in the process write to as well.
    // Callers therefore search for a path inside their own folder or compare with an earlier
    // count. A log that cannot be opened counts as 0.
    static std::size_t LogCount(const std::string& needle) {
        std::ifstream in(CLogger::Instance().FilePath(), std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        std::size_t n = 0;
        for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
            ++n;
        return n;
    }
    // Each name stands for a separate key folder, so going back to an earlier name finds that
    // user's key again. The setting is process-wide; the next SetUp replaces it.
    void UseKeyOf(const std::string& user) {
        ::setenv("XDG_CONFIG_HOME", (m_dir / user).c_str(), 1);
    }
    static void ExpectDefaults(const CGlobalSettingDlg& s) {
        EXPECT_EQ(s.m_strAccount, "");
        EXPECT_EQ(s.m_strPassword, "");
        // One sum covers the seven options; a failure shows the total, not which option was set.
        EXPECT_EQ(s.m_bExitPrompt + s.m_bAutoRun + s.m_bAutoLogin + s.m_bAutoReconnect +
                      s.m_bSendCrashReport + s.m_bEnableLog + s.m_bGroupManage,
                  0);
    }

    fs::path m_dir;
    std::string m_path;
};

// The size is 4 + 5 + 4 + 7 * 4 = 41. An empty password is stored as length 0 with no sealed
// bytes, so the whole file can be compared byte for byte.
TEST_F(SettingsFile, FiveDigitAccountWithoutPasswordIs41Bytes) {
    CGlobalSettingDlg s{CGlobalSettingDlg::NoLoad{}};
    s.m_strAccount = "12345";
    s.m_bAutoReconnect = 1;
    s.m_bGroupManage = 1;
    ASSERT_TRUE(s.SaveConfig(m_path));
    const std::string want =
        Int(5) + "12345" + Int(0) + Int(0) + Int(0) + Int(0) + Int(1) + Int(0) + Int(0) + Int(1);
    EXPECT_EQ(want.size(), 41u);
    EXPECT_EQ(Read(), want);
}

TEST_F(SettingsFile, MissingAndEmptyFilesGiveDefaults) {
    CGlobalSettingDlg missing{CGlobalSettingDlg::NoLoad{}};
    missing.LoadConfig(m_path);
    ExpectDefaults(missing);
    Write("");
    CGlobalSettingDlg empty{CGlobalSettingDlg::NoLoad{}};
    empty.LoadConfig(m_path);
    ExpectDefaults(empty);
}

TEST_F(SettingsFile, TruncatedFilesKeepTheFieldsBeforeTheDamage) {
    // Only account and password: both load, options stay off.
    Write(Int(3) + "abc" + Int(2) + "pw");
    // Each case needs a fresh object, since fields that are not read keep their current values.
    // "pw" is far shorter than a sealed field, so it is taken as clear text.
    CGlobalSettingDlg s{CGlobalSettingDlg::NoLoad{}};
    s.LoadConfig(m_path);
    EXPECT_EQ(s.m_strAccount, "abc");
    EXPECT_EQ(s.m_strPassword, "pw");
    EXPECT_EQ(s.m_bExitPrompt, 0);
    EXPECT_EQ(s.m_bGroupManage, 0);

    // Two options and half of the third.
    Write(Int(1) + "a" + Int(0) + Int(1) + Int(1) + std::string("\x01\x00", 2));
    CGlobalSettingDlg t{CGlobalSettingDlg::NoLoad{}};
    t.LoadConfig(m_path);
    EXPECT_EQ(t.m_bExitPrompt, 1);
    EXPECT_EQ(t.m_bAutoRun, 1);
    // The two bytes left start with 01, so an option read from a partial integer would show up as
    // 1 here.
    EXPECT_EQ(t.m_bAutoLogin, 0);

    // An account length past the end: nothing at all is loaded.
    Write(Int(1000) + "abc" + Int(0) + Int(1) + Int(1) + Int(1) + Int(1) + Int(1) + Int(1) +
          Int(1));
    // Only 35 bytes follow the length of 1000. The options in the file are all 1, so reading on
    // after the bad length would be visible.
    CGlobalSettingDlg u{CGlobalSettingDlg::NoLoad{}};
    u.LoadConfig(m_path);
    ExpectDefaults(u);
}

TEST_F(SettingsFile, TrailingBytesAreIgnored) {
    CGlobalSettingDlg s{CGlobalSettingDlg::NoLoad{}};
    s.m_strAccount = "10001";
    s.m_bEnableLog = 1;
    ASSERT_TRUE(s.SaveConfig(m_path));
    // Read finishes before Write opens, and so truncates, the same file.
    Write(Read() + "garbage");
    CGlobalSettingDlg t{CGlobalSettingDlg::NoLoad{}};
    t.LoadConfig(m_path);
    EXPECT_EQ(t.m_strAccount, "10001");
    EXPECT_EQ(t.m_bEnableLog, 1);
}

TEST_F(SettingsFile, ClearPasswordIsReadAndWrittenBackProtected) {
    const std::string password = "p\xC3\xDC\xC2\xEB";  // p密码 in GBK
    Write(Int(5) + "10001" + Int(password.size()) + password + std::string(28, '\0'));
    CGlobalSettingDlg s{CGlobalSettingDlg::NoLoad{}};
    s.LoadConfig(m_path);
    ASSERT_EQ(s.m_strPassword, password);

    ASSERT_TRUE(s.SaveConfig(m_path));
    const std::string bytes = Read();
    // Sealing adds 40 bytes to the password: 36 + 5 + 40 + 5 = 86 bytes in all.
    ASSERT_EQ(bytes.size(), 36u + 5u + 40u + password.size());
    EXPECT_EQ(bytes.find(password), std::string::npos) << "password stored in clear";
    // The two strings are read in file order, each with its length in front, so the second is the
    // password field. If it does not open, value_or gives an empty string and the comparison
    // fails.
    BitStream in(bytes);
    std::string account, field;
    in >> account >> field;
    EXPECT_EQ(kelvane::UnprotectData(field).value_or(""), password);

    CGlobalSettingDlg t{CGlobalSettingDlg::NoLoad{}};
    t.LoadConfig(m_path);
    EXPECT_EQ(t.m_strPassword, password);
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFileIntact) {
    Write(Int(3) + "old" + Int(0) + std::string(28, '\0'));
    const std::string before = Read();
    // A directory where the new file would go makes the write fail, even as root.
    fs::create_directories(m_path + ".new");
    CGlobalSettingDlg s{CGlobalSettingDlg::NoLoad{}};
    s.m_strAccount = "new";
    EXPECT_FALSE(s.SaveConfig(m_path));
    EXPECT_EQ(Read(), before);
}

TEST_F(SettingsFile, SaveCreatesMissingFolders) {
    const std::string nested = (m_dir / "a" / "b" / "Kelvane.config").string();
    CGlobalSettingDlg s{CGlobalSettingDlg::NoLoad{}};
    s.m_bAutoRun = 1;
    ASSERT_TRUE(s.SaveConfig(nested));
    CGlobalSettingDlg t{CGlobalSettingDlg::NoLoad{}};
    t.LoadConfig(nested);
    EXPECT_EQ(t.m_bAutoRun, 1);
}

// A password sealed under another key (another user, a restored home, a lost
// key file) must survive: kept byte for byte, never taken as clear text.
TEST_F(SettingsFile, PasswordSealedUnderAnotherKeyIsKeptAsItIs) {
    UseKeyOf("alice");
    {
        // Alice's object stays inside this block; only the file carries her password on to the
        // next steps.
        CGlobalSettingDlg s{CGlobalSettingDlg::NoLoad{}};
        s.m_strAccount = "10001";
        s.m_strPassword = "secret";
        s.m_bAutoLogin = 1;
        ASSERT_TRUE(s.SaveConfig(m_path));
    }
    const std::string sealedByAlice = Read();

    UseKeyOf("bob");
    CGlobalSettingDlg bob{CGlobalSettingDlg::NoLoad{}};
    bob.LoadConfig(m_path);
    EXPECT_EQ(bob.m_strAccount, "10001");
    EXPECT_EQ(bob.m_strPassword, "") << "junk taken as the password";
    EXPECT_EQ(bob.m_bAutoLogin, 1);
    // The line names the key file, whose path lies in this test's folder, so lines logged by other
    // tests are not counted.
    EXPECT_EQ(LogCount(kelvane::ProtectionKeyPath()), 1u);
    ASSERT_TRUE(bob.SaveConfig(m_path));
    // The whole file matches because Bob changed nothing: the account and options were read
    // normally, and the unopened field is written back while his password is empty.
    EXPECT_EQ(Read(), sealedByAlice);
    // A field that does not open is not damage; the file is complete up to the last option.
    EXPECT_FALSE(fs::exists(m_path + ".bad"));

    UseKeyOf("alice");
    CGlobalSettingDlg alice{CGlobalSettingDlg::NoLoad{}};
    alice.LoadConfig(m_path);
    EXPECT_EQ(alice.m_strPassword, "secret");

    // Typed again under the new key, the password replaces the old field.
    UseKeyOf("bob");
    bob.m_strPassword = "typed";
    ASSERT_TRUE(bob.SaveConfig(m_path));
    CGlobalSettingDlg again{CGlobalSettingDlg::NoLoad{}};
    again.LoadConfig(m_path);
    EXPECT_EQ(again.m_strPassword, "typed");
}

// Which unopened fields count as sealed; the rest stay the clear-text fallback.
TEST(SettingsPasswordField, SealedFormIsLongAndNotPlainText) {
    // The shortest sealed field is 40 + 1 bytes, hence the pair of cases at 40 and 41. The later
    // cases are long enough and differ only in content: in GBK, 0x20 cannot be a second byte, a
    // lone 0x81 lacks its second byte, and 0xFF cannot start a pair.
    const struct {
        const char* name;
        std::string field;
        bool sealed;
    } cases[] = {
        {"short clear", "p\xC3\xDC\xC2\xEB", false},
        {"long ascii", std::string(60, 'a'), false},
        {"long gbk", std::string(30, '\xC4') + std::string(30, '\xE3'), false},
        {"40 binary bytes", std::string(40, '\0'), false},
        {"41 binary bytes", std::string(41, '\0'), true},
        {"control byte", std::string(50, 'a') + "\x01", true},
        {"broken pair", std::string(50, 'a') + "\x81\x20", true},
        {"cut pair", std::string(50, 'a') + "\x81", true},
        {"0xFF", std::string(50, 'a') + "\xFF", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGlobalSettingDlg::LooksSealed(c.field), c.sealed) << c.name;
}

// A damaged file is read as far as it goes and kept beside, with one line.
TEST_F(SettingsFile, DamagedFileIsKeptBesideWithOneLogLine) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"three bytes", "abc"},
        {"absurd length", Int(0xFFFFFFF0u) + "10001" + std::string(32, '\0')},
        {"random bytes", "\x9f\x03\xd1\x7a\x42\xee\x10\x5c\x81\x99\x01\xfe"},
        {"no options", Int(3) + "abc" + Int(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_path + ".bad");
        Write(c.bytes);
        // All cases share one path, so earlier cases have already logged it; only the increase by
        // one counts.
        const std::size_t before = LogCount(m_path + ".bad");
        CGlobalSettingDlg s{CGlobalSettingDlg::NoLoad{}};
        s.LoadConfig(m_path);
        std::ifstream kept(m_path + ".bad", std::ios::binary);
        EXPECT_EQ(
            std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()),
            c.bytes);
        // For the empty case a missing copy would also read as "", so the comparison above cannot
        // tell the two apart.
        EXPECT_TRUE(fs::exists(m_path + ".bad"));
        EXPECT_EQ(LogCount(m_path + ".bad"), before + 1);
    }

    // A whole file and a missing one are not damaged.
    fs::remove(m_path + ".bad");
    // A saved default object is a complete 36-byte file. The second load finds no file at all, and
    // neither load may leave a copy.
    CGlobalSettingDlg whole{CGlobalSettingDlg::NoLoad{}};
    ASSERT_TRUE(whole.SaveConfig(m_path));
    whole.LoadConfig(m_path);
    fs::remove(m_path);
    whole.LoadConfig(m_path);
    EXPECT_FALSE(fs::exists(m_path + ".bad"));
}

}  // namespace
