// The robot program itself with the default script, end to end on
// loopback: Kelvane, started in a program folder of its own with the demo
// account and automatic login (written by kelvane-demo-config), logs in to
// an onebot-sim peer in this test and answers through its main window's
// dispatch; its data survive a restart.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "OneBotSim.h"
#include "sqlite/CppSQLite3DB.h"

namespace {

namespace fs = std::filesystem;

class DefaultScriptInRobotTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path().toStdString();
        const fs::path bin = KELVANE_PROGRAM_DIR;
        for (const char* file : {"Kelvane", "kelvane-demo-config", "libwordloom.so", "wordloom.db.dll"}) {
            fs::copy(bin / file, m_folder / file);
        }
        fs::copy(bin / "Scripts", m_folder / "Scripts", fs::copy_options::recursive);

        SimFixture fixture;
        QString error;
        ASSERT_TRUE(SimFixture::FromFile(QStringLiteral(DEMO_FIXTURE), &fixture, &error))
            << error.toStdString();
        fixture.heartbeatIntervalMs = 0;
        m_sim = std::make_unique<COneBotSim>(fixture);
        ASSERT_TRUE(m_sim->listen(0, &error)) << error.toStdString();
        std::ofstream(m_folder / "client.ini")
            << "url = " << m_sim->url().toString().toStdString() << "\nsend_interval_ms = 0\n";

        QProcess config;
        config.start(QString::fromStdString((m_folder / "kelvane-demo-config").string()), {});
        ASSERT_TRUE(config.waitForFinished(30000));
        ASSERT_EQ(config.exitCode(), 0) << config.readAllStandardError().toStdString();
    }

    void TearDown() override {
        if (m_robot.state() != QProcess::NotRunning) {
            m_robot.kill();
            m_robot.waitForFinished(10000);
        }
    }

    // Starts the robot and waits until it has logged in and loaded its lists.
    void StartRobot() {
        QSignalSpy actions(m_sim.get(), &COneBotSim::actionReceived);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_robot.setProcessEnvironment(env);
        m_robot.start(QString::fromStdString((m_folder / "Kelvane").string()), {});
        ASSERT_TRUE(m_robot.waitForStarted(10000));
        const auto listed = [&] {
            for (const auto& a : actions) {
                if (a.at(0).toString() == QLatin1String("get_group_list")) return true;
            }
            return false;
        };
        for (int i = 0; i < 60 && !listed(); ++i) actions.wait(1000);
        ASSERT_TRUE(listed()) << m_robot.readAllStandardError().toStdString();
    }

    // Stops the robot the way a service manager does; it saves and exits.
    void StopRobot() {
        m_robot.terminate();
        ASSERT_TRUE(m_robot.waitForFinished(30000));
        EXPECT_EQ(m_robot.exitStatus(), QProcess::NormalExit);
    }

    // The next message the robot sends, as "type target: text"; "" if none
    // comes within the time.
    QString NextAnswer(QSignalSpy& sent, int timeoutMs = 30000) {
        if (sent.isEmpty() && !sent.wait(timeoutMs)) return QString();
        const QList<QVariant> s = sent.takeFirst();
        return QStringLiteral("%1 %2: %3").arg(s.at(0).toString()).arg(s.at(1).toLongLong()).arg(s.at(2).toString());
    }

    int Count(const char* sql) {
        CppSQLite3DB db;
        db.open((m_folder / "robot.db").string().c_str());
        auto t = db.getTable(sql);
        return t && t->fieldValue(0) ? std::atoi(t->fieldValue(0)) : -1;
    }

    QTemporaryDir m_dir;
    fs::path m_folder;
    std::unique_ptr<COneBotSim> m_sim;
    QProcess m_robot;
};

TEST_F(DefaultScriptInRobotTest, AnswersFriendsGroupsAndSessionsAndKeepsItsDataAcrossARestart) {
    StartRobot();
    QSignalSpy sent(m_sim.get(), &COneBotSim::messageSent);

    // A question the knowledge base knows.
    m_sim->injectFriendMessage(10001, QStringLiteral("运费怎么算"));
    EXPECT_TRUE(NextAnswer(sent).startsWith(QStringLiteral("private 10001: 订单满 99 元包邮")));
    // A greeting: the AIML set; anything else: the default reply.
    m_sim->injectFriendMessage(10002, QStringLiteral("你好"));
    EXPECT_TRUE(NextAnswer(sent).startsWith(QStringLiteral("private 10002: 您好")));
    m_sim->injectFriendMessage(10002, QStringLiteral("zzqx"));
    EXPECT_TRUE(NextAnswer(sent).startsWith(QStringLiteral("private 10002: 您好，我是小凯数码的客服机器人")));
    // A group message that matches nothing gets no answer: the next answer
    // is the one to the session message after it.
    m_sim->injectGroupMessage(20001, 10002, QStringLiteral("zzqx"));
    m_sim->injectTempMessage(10005, 20001, QStringLiteral("可以开发票吗"));
    EXPECT_TRUE(NextAnswer(sent).startsWith(QStringLiteral("private 10005: 所有订单都可以开电子发票")));
    m_sim->injectGroupMessage(20001, 10002, QStringLiteral("运费怎么算"));
    EXPECT_TRUE(NextAnswer(sent).startsWith(QStringLiteral("group 20001: 订单满 99 元包邮")));
    StopRobot();
    EXPECT_TRUE(sent.isEmpty());

    // Six messages in, five answers out; the demo shop loaded once.
    EXPECT_EQ(Count("SELECT count(*) FROM chat"), 11);
    EXPECT_EQ(Count("SELECT count(*) FROM knowledge"), 32);

    StartRobot();
    m_sim->injectFriendMessage(10001, QStringLiteral("几点开门"));
    EXPECT_TRUE(NextAnswer(sent).startsWith(QStringLiteral("private 10001: ")));
    StopRobot();
    EXPECT_EQ(Count("SELECT count(*) FROM chat"), 13);
    EXPECT_EQ(Count("SELECT count(*) FROM knowledge"), 32);
}

}  // namespace
