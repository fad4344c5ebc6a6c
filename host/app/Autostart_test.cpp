// The autostart entry: the program path survives the desktop entry format's
// quoting, and the option adds and removes the entry.
#include "Autostart.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(AutostartTest, ExecQuotesThePath) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // C++ escaping hides one level here: the last path holds one backslash and its Exec line four,
    // while the $ in the case before gets two in front of it.
    const Case cases[] = {
        {"/opt/kelvane/Kelvane", "Exec=\"/opt/kelvane/Kelvane\"\n"},
        {"/home/a b/Kelvane", "Exec=\"/home/a b/Kelvane\"\n"},
        {"/x/100%/Kelvane", "Exec=\"/x/100%%/Kelvane\"\n"},
        {"/x/\"q\"/$HOME/`id`/Kelvane", "Exec=\"/x/\\\\\"q\\\\\"/\\\\$HOME/\\\\`id\\\\`/Kelvane\"\n"},
        {"/x/back\\slash/Kelvane", "Exec=\"/x/back\\\\\\\\slash/Kelvane\"\n"},
    };
    for (const Case& c : cases) {
        const std::string text = AutostartEntryText(c.path, "/x", "/x/kelvane.png");
        EXPECT_NE(text.find(c.exec), std::string::npos) << c.path << "\n" << text;
        // rfind with position 0 can match only at the very start, so this checks the prefix.
        EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    }
    // A line break in the folder cannot start a key of its own.
    const std::string text = AutostartEntryText("/x/Kelvane", "/x\nExec=evil", "/x/i.png");
    // The break must come out as a backslash and an n inside the Path line.
    EXPECT_EQ(text.find("\nExec=evil"), std::string::npos) << text;
}

TEST(AutostartTest, OptionAddsAndRemovesTheEntry) {
    QTemporaryDir home;
    // Stops the test before the environment is touched.
    ASSERT_TRUE(home.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Keeps the user's real entry out of the test. The autostart subfolder does not exist yet, so
    // the first call must create it.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString entry = home.path() + "/autostart/kelvane.desktop";
    EXPECT_EQ(AutostartEntryPath(), entry.toStdString());
    std::string error;
    EXPECT_TRUE(UpdateAutostartEntry(true, "/opt/kelvane/Kelvane", &error)) << error;
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(UpdateAutostartEntry(false, "/opt/kelvane/Kelvane", &error)) << error;
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(UpdateAutostartEntry(false, "/opt/kelvane/Kelvane", &error)) << "nothing to remove";
    // If the variable was unset, this leaves it empty, which AutostartEntryPath treats the same
    // way.
    qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
