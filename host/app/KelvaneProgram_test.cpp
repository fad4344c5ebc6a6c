// The real Kelvane program, run as a child in a program folder of its own:
// start-up banner, automatic login, an answer through the script, SIGTERM
// ending it with the configuration saved, the autostart entry, and a crash
// report logged at the next start.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "GlobalSettingDlg.h"
#include "OneBotSim.h"
#include "version/Version.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class KelvaneProgramTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        SimFixture fixture;
        fixture.selfId = 10000;
        fixture.token = QStringLiteral("secret");
        fixture.heartbeatIntervalMs = 0;
        fixture.categories = {{1, QStringLiteral("朋友")}};
        fixture.friends = {{10001, QStringLiteral("张三"), QString(), 1}};
        sim = std::make_unique<COneBotSim>(fixture);
        ASSERT_TRUE(sim->listen());

        // The program folder: the program, the segmenter it loads, its
        // scripts, the client's settings and the configuration.
        dir = folder.path();
        program = dir + "/Kelvane";
        ASSERT_TRUE(QFile::copy(KELVANE_PROGRAM, program));
        ASSERT_TRUE(QFile::copy(WORDLOOM_LIBRARY, dir + "/" + QFileInfo(WORDLOOM_LIBRARY).fileName()));
        ASSERT_TRUE(QDir(dir).mkpath("Scripts"));
        ASSERT_TRUE(WriteFile(dir + "/Scripts/init.lua",
                              "function LFRunOnce(tick) end\n"
                              "function OnRecvBudyMsg(uin, time, text) sendMsg(1, uin, 'echo:' .. text) end\n"));
        ASSERT_TRUE(WriteFile(dir + "/client.ini", "url = " + sim->url().toString().toUtf8() +
                                                       "\nsend_interval_ms = 0\nrefresh_period_s = 0\n"));
        // The password is sealed with a key of the user's configuration
        // folder: the child must see the same one, and the autostart entry
        // goes there too.
        qputenv("XDG_CONFIG_HOME", (dir + "/config").toUtf8());
        CGlobalSettingDlg settings{CGlobalSettingDlg::NoLoad{}};
        settings.m_strAccount = "10000";
        settings.m_strPassword = "secret";
        settings.m_bAutoLogin = autoLogin;
        settings.m_bAutoRun = 1;
        ASSERT_TRUE(settings.SaveConfig((dir + "/Kelvane.config").toStdString()));
    }
    void TearDown() override {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    }

    // `display`: run on that X display instead of offscreen.
    void Start(const QString& display = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display);
            // Only matters in the sanitizer build: system libraries of the
            // xcb platform keep memory to the end (see the file).
            env.insert("LSAN_OPTIONS", "suppressions=" KELVANE_LSAN_XCB_SUPPRESSIONS);
        }
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, {});
        ASSERT_TRUE(child.waitForStarted(5000));
    }
    bool Wait(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }
    // Sends SIGTERM and waits for an orderly end.
    void Terminate() {
        child.terminate();
        ASSERT_TRUE(Wait([&] { return child.state() == QProcess::NotRunning; }));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
    }
    QString Log() { return QString::fromUtf8(ReadAll(dir + "/Kelvane.log")); }

    int autoLogin = 1;
    QTemporaryDir folder;
    QString dir;
    QString program;
    std::unique_ptr<COneBotSim> sim;
    QProcess child;
};

TEST_F(KelvaneProgramTest, LogsInAnswersAndEndsOnSigtermWithTheConfigurationSaved) {
    Start();
    // Logged in at start with the remembered account: the lists are asked for.
    ASSERT_TRUE(Wait([&] { return !sim->actionsNamed("get_group_list").isEmpty(); })) << Log().toStdString();
    sim->injectFriendMessage(10001, QStringLiteral("你好[CQ:face,id=14]!"));
    ASSERT_TRUE(Wait([&] { return sim->sentMessages().size() == 1; }));
    EXPECT_EQ(sim->sentMessages()[0].text, QStringLiteral("echo:你好[CQ:face,id=14]!"));

    Terminate();
    const QString log = Log();
    const QString stars(80, '*');
    const qsizetype first = log.indexOf(stars);
    const qsizetype title = log.indexOf(QString::fromUtf8("** Kelvane【%1】").arg(QString::fromUtf8(GetVersionString())));
    ASSERT_GE(first, 0) << log.toStdString();
    EXPECT_GT(title, first);
    EXPECT_GT(log.indexOf(stars, title), title);
    EXPECT_GE(log.indexOf("SIGTERM"), 0) << log.toStdString();

    // The configuration written at the end, still holding account and options.
    CGlobalSettingDlg saved{CGlobalSettingDlg::NoLoad{}};
    saved.LoadConfig((dir + "/Kelvane.config").toStdString());
    EXPECT_EQ(saved.m_strAccount, "10000");
    EXPECT_EQ(saved.m_strPassword, "secret");
    EXPECT_EQ(saved.m_bAutoLogin, 1);

    // Start with the desktop session: the autostart entry runs this program.
    const QString entry = QString::fromUtf8(ReadAll(dir + "/config/autostart/kelvane.desktop"));
    EXPECT_TRUE(entry.contains("Exec=\"" + program + "\"")) << entry.toStdString();
}

TEST_F(KelvaneProgramTest, SigintEndsItEvenWithAMessageBoxOpen) {
    sim->setToken(QStringLiteral("another"));  // the saved password is refused: 密码错误!
    Start();
    ASSERT_TRUE(Wait([&] { return sim->refusedCount() > 0; }));
    QTest::qWait(300);  // the box is up now
    ::kill(static_cast<pid_t>(child.processId()), SIGINT);
    ASSERT_TRUE(Wait([&] { return child.state() == QProcess::NotRunning; }));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_GE(Log().indexOf("SIGINT"), 0) << Log().toStdString();
    CGlobalSettingDlg saved{CGlobalSettingDlg::NoLoad{}};
    saved.LoadConfig((dir + "/Kelvane.config").toStdString());
    EXPECT_EQ(saved.m_strAccount, "10000");
}

TEST_F(KelvaneProgramTest, CrashReportIsLoggedAtTheNextStart) {
    Start();
    ASSERT_TRUE(Wait([&] { return Log().contains("** Kelvane"); }));
    ::kill(static_cast<pid_t>(child.processId()), SIGSEGV);
    ASSERT_TRUE(Wait([&] { return child.state() == QProcess::NotRunning; }));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QStringList reports = QDir(dir).entryList({"Kelvane-crash-*.txt"});
    ASSERT_EQ(reports.size(), 1);

    Start();
    ASSERT_TRUE(Wait([&] { return QDir(dir).entryList({"Kelvane-crash-*.txt"}).isEmpty(); }));
    Terminate();
    const QString log = Log();
    EXPECT_GE(log.indexOf("Crash report: process"), 0) << log.toStdString();
    EXPECT_GT(log.indexOf("Crash report: process"), log.indexOf("** Kelvane")) << "after the second banner";
}

// As an operator works: the real program on an X server, logged in by an
// Enter key press in its window.
class KelvaneOnXvfbTest : public KelvaneProgramTest {
protected:
    void SetUp() override {
        xvfb = QStandardPaths::findExecutable("Xvfb");
        xdotool = QStandardPaths::findExecutable("xdotool");
        if (xvfb.isEmpty() || xdotool.isEmpty()) GTEST_SKIP() << "Xvfb or xdotool not installed";
        autoLogin = 0;
        KelvaneProgramTest::SetUp();
        // A display number of our own: the first whose socket is free.
        for (int n = 90 + static_cast<int>(::getpid() % 100); n < 400; ++n) {
            if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
                !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                display = QStringLiteral(":%1").arg(n);
                break;
            }
        }
        ASSERT_FALSE(display.isEmpty());
        server.start(xvfb, {display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        ASSERT_TRUE(server.waitForStarted(5000));
        ASSERT_TRUE(Wait([&] { return QFile::exists("/tmp/.X11-unix/X" + display.mid(1)); }));
    }
    void TearDown() override {
        KelvaneProgramTest::TearDown();
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(5000);
        }
    }
    // Runs xdotool on the display; returns its output, trimmed.
    QString XDoTool(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        tool.setProcessEnvironment(env);
        tool.start(xdotool, arguments);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    QString xvfb, xdotool, display;
    QProcess server;
};

TEST_F(KelvaneOnXvfbTest, EnterLogsInAndAFriendIsAnswered) {
    Start(display);
    QString window;
    ASSERT_TRUE(Wait([&] {
        window = XDoTool({"search", "--onlyvisible", "--name", "Lirra"}).section('\n', 0, 0);
        return !window.isEmpty();
    }));
    EXPECT_TRUE(sim->receivedActions().isEmpty()) << "nothing before the operator logs in";
    XDoTool({"windowfocus", "--sync", window});
    XDoTool({"key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(Wait([&] { return !sim->actionsNamed("get_group_list").isEmpty(); })) << Log().toStdString();
    sim->injectFriendMessage(10001, QStringLiteral("在吗"));
    ASSERT_TRUE(Wait([&] { return sim->sentMessages().size() == 1; }));
    EXPECT_EQ(sim->sentMessages()[0].text, QStringLiteral("echo:在吗"));
    Terminate();
}

}  // namespace
