// The tray menu's entry points with the program's own static objects
// (Globals.cpp is compiled into this test): one window per dialog, the
// knowledge base loaded once per run, and, in a child process, what happens
// at exit.
#include "ManagementDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>

#include "DialogsTestSupport.h"
#include "GlobalSettingDlg.h"
#include "Globals.h"
#include "ScriptTestSupport.h"

using namespace dialogtest;

namespace {

// The test script over a database of this process, loaded into the
// program's engine once.
class ProgramScript : public ::testing::Environment {
public:
    void SetUp() override {
        LoadRecordsScript(g_LuaInterface, m_dir.filePath("records.db").toStdString());
    }
    // The script's database object is the script's to free.
    void TearDown() override { g_LuaInterface.CallFunction("TestClose", nullptr); }

private:
    QTemporaryDir m_dir;
};

const auto* const kScript = ::testing::AddGlobalTestEnvironment(new ProgramScript);

int VisibleWindowsNamed(const QString& name) {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == name) ++count;
    return count;
}

struct Opener {
    const char* name;
    void (*open)(QWidget*);
    const char* windowName;
};

class OpenAgainTest : public ::testing::TestWithParam<Opener> {};

TEST_P(OpenAgainTest, BringsTheOpenWindowForwardInsteadOfASecond) {
    const Opener& opener = GetParam();
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QWidget* open = QApplication::activeModalWidget();
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->objectName(), opener.windowName);
        opener.open(nullptr);  // returns at once
        EXPECT_EQ(VisibleWindowsNamed(opener.windowName), 1);
        EXPECT_EQ(QApplication::activeModalWidget(), open);
        ran = true;
        static_cast<QDialog*>(open)->reject();
    });
    opener.open(nullptr);
    EXPECT_TRUE(ran);
    EXPECT_EQ(VisibleWindowsNamed(opener.windowName), 0);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, OpenAgainTest,
                         ::testing::Values(Opener{"ChatRecords", OpenChatRecords, "169"},
                                           Opener{"KnowledgeBase", OpenKnowledgeBase, "171"},
                                           Opener{"Settings", OpenSettings, "168"},
                                           Opener{"DefaultReply", OpenDefaultReply, "181"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program may end while a dialog is open over the main window: the
// window goes with its parent, and the opener returns without touching it.
TEST_P(OpenAgainTest, ReturnsWhenTheParentGoesWhileOpen) {
    const Opener& opener = GetParam();
    auto* parent = new QWidget;
    parent->show();
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(QApplication::activeModalWidget()->parentWidget(), parent);
        delete parent;
    });
    opener.open(parent);
    EXPECT_EQ(VisibleWindowsNamed(opener.windowName), 0);
    // The next opening makes a new window.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = QApplication::activeModalWidget() != nullptr;
        static_cast<QDialog*>(QApplication::activeModalWidget())->reject();
    });
    opener.open(nullptr);
    EXPECT_TRUE(ran);
}

TEST(ManagementDialogs, TheKnowledgeBaseLoadsOncePerRun) {
    for (int i = 0; i < 2; ++i) {
        QTimer::singleShot(
            0, [] { static_cast<QDialog*>(QApplication::activeModalWidget())->reject(); });
        OpenKnowledgeBase(nullptr);
    }
    std::string events;
    g_LuaInterface.CallFunction("TestEvents", ">s", &events);
    EXPECT_EQ(events, "load:");
}

TEST(ManagementDialogs, AtExitTheKnowledgeBaseSavesThroughTheScriptAndTheSettingsAreWritten) {
    const std::filesystem::path probe = DIALOGS_EXIT_PROBE;
    const std::filesystem::path config = probe.parent_path() / "Kelvane.config";
    std::filesystem::remove(config);
    QTemporaryDir dir;
    const QString db = dir.filePath("records.db");

    QProcess child;
    child.start(QString::fromStdString(probe.string()),
                {QStringLiteral(DIALOGS_TESTDATA "/records.lua"), db});
    ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit)
        << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0);

    // The script's own record of the run: loaded once, saved once with the
    // record added, after the windows were gone.
    CLuaInterface engine;
    LoadRecordsScript(engine, db.toStdString());
    std::string events;
    engine.CallFunction("TestEvents", ">s", &events);
    EXPECT_EQ(events, "load:,save:1");
    std::string rows;
    engine.CallFunction("TestKnowledgeRows", ">s", &rows);
    EXPECT_EQ(Utf8(rows), "退出时保存|||");
    engine.CallFunction("TestClose", nullptr);

    CGlobalSettingDlg settings{CGlobalSettingDlg::NoLoad{}};
    settings.LoadConfig(config.string());
    EXPECT_EQ(settings.m_bAutoReconnect, 1);
    EXPECT_EQ(settings.m_bEnableLog, 1);
    EXPECT_EQ(settings.m_bExitPrompt + settings.m_bAutoRun + settings.m_bAutoLogin +
                  settings.m_bSendCrashReport + settings.m_bGroupManage,
              0);
}

}  // namespace
