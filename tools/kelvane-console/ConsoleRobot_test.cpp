// kelvane-console as script authors and the robot's tests use it: the
// default script's transcript, the transcript format's verdicts, and the
// database after the robot is killed in the middle of a stream of messages.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>

#include "Transcript.h"
#include "sqlite/CppSQLite3DB.h"

namespace {

// Returns without waiting for the console to finish. The caller owns the process and must wait for
// it before reading the exit code.
QProcess* StartConsole(QProcess& p, const QStringList& args) {
    p.setProgram(QStringLiteral(KELVANE_CONSOLE));
    p.setArguments(args);
    p.start();
    return &p;
}

TEST(ConsoleReplayTest, DefaultScriptTranscriptPasses) {
    QProcess p;
    StartConsole(p, {QStringLiteral("--replay"), QStringLiteral(DEFAULT_SCRIPT_TRANSCRIPT)});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
}

TEST(ConsoleReplayTest, MismatchesArePrintedAndFailTheRun) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("> 运费怎么算\n< 免运费\n> /group 20001 运费怎么算\n<-\n> /group 20001 zzqx\n<-\n");
    // Closing flushes the buffered text to disk before the console reads the file.
    f.close();
    QProcess p;
    StartConsole(p, {QStringLiteral("--replay"), file});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("t.txt:1: after \"运费怎么算\": expected \"免运费\" (line 2), got \"订单满")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("t.txt:3: after \"/group 20001 运费怎么算\": unexpected answer")))
        << err.toStdString();
    EXPECT_EQ(err.count(QLatin1Char('\n')), 2) << err.toStdString();
}

TEST(ConsolePipeTest, ReadsAPipeAndEndsCleanlyAtItsEnd) {
    QProcess p;
    StartConsole(p, {QStringLiteral("-q")});
    p.write("运费怎么算\n/group 20001 zzqx\n/temp 可以开发票吗\n");
    // Gives the console its end of input; with the pipe left open it would wait for more, and the
    // wait below would time out.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three messages but two answers: the group message gets none, so the second line belongs to
    // the temp message.
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("订单满 99 元包邮")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("所有订单都可以开电子发票")));
}

TEST(TranscriptTest, ParseErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"< hello\n", "line 1: an expectation before the first '>' line"},
        {"> a\nhello\n", "line 2: expected '>', '<' or '#'"},
        {"> a\n<- x\n", "line 2: text after '<-'"},
        {"> a\n<-\n< b\n", "line 3: an answer expected after '<-'"},
        {"> a\n<~ (\n", "line 2: bad pattern"},
        {"> a\n<x\n", "line 2: expected '< ', '<? ', '<~ ' or '<-'"},
    };
    for (const auto& c : cases) {
        Transcript t;
        QString error;
        EXPECT_FALSE(Transcript::Parse(QString::fromUtf8(c.text), &t, &error)) << c.text;
        // Only the beginning is compared, so an error may carry more detail after it, such as what
        // is wrong with a pattern.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << c.text << " -> " << error.toStdString();
    }
}

TEST(TranscriptTest, ChecksAnswersInOrder) {
    Transcript t;
    QString error;
    // Step 0 expects two answers: "a" or "b", then a "c" followed by one digit. Step 1 expects
    // nothing in particular, and step 2 demands silence.
    ASSERT_TRUE(Transcript::Parse(QStringLiteral("> q\n<? a || b\n<~ ^c\\d$\n> r\n> s\n<-\n"), &t, &error));
    ASSERT_EQ(t.steps.size(), 3u);
    EXPECT_TRUE(Transcript::Check("f", t.steps[0], {"b", "c7"}).isEmpty());
    EXPECT_EQ(Transcript::Check("f", t.steps[0], {"a"}).size(), 1);            // one missing
    EXPECT_EQ(Transcript::Check("f", t.steps[0], {"x", "c7", "y"}).size(), 2);  // wrong, extra
    EXPECT_TRUE(Transcript::Check("f", t.steps[1], {"anything"}).isEmpty());   // unchecked
    EXPECT_TRUE(Transcript::Check("f", t.steps[2], {}).isEmpty());
    EXPECT_EQ(Transcript::Check("f", t.steps[2], {"no"}).size(), 1);
}

// The robot killed at an arbitrary moment while it answers and records a
// stream of messages leaves a valid database, which the next run uses.
TEST(KillDuringSoakTest, DatabaseStaysValid) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess p;
    StartConsole(p, {QStringLiteral("-q"), QStringLiteral("--data"), dir.path()});
    QByteArray input;
    for (int i = 0; i < 3000; ++i) {
        // The texts carry quotes, "--", ";" and "%", which would upset an SQL statement or a
        // format string put together by plain joining. The number makes each line different.
        switch (i % 4) {
            case 0: input += "运费怎么算 " + QByteArray::number(i) + "\n"; break;
            case 1: input += "/group 20001 zzqx 'quoted' -- " + QByteArray::number(i) + "\n"; break;
            case 2: input += "/temp 你好 " + QByteArray::number(i) + "\n"; break;
            default: input += "/friend 10002 \"; 100% " + QByteArray::number(i) + "\n"; break;
        }
    }
    p.write(input);
    int answers = 0;
    // Stopping at 300 answers out of 3000 messages aims the kill at a console that is still busy.
    // The write channel stays open, so end of input does not stop it first. Each wait lasts at
    // most 30 seconds, and a silent console ends the loop early.
    while (answers < 300 && p.waitForReadyRead(30000)) {
        while (p.canReadLine()) {
            p.readLine();
            ++answers;
        }
    }
    // SIGKILL cannot be caught, so the console gets no chance to finish a transaction or close the
    // database.
    ASSERT_GE(answers, 300);
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(10000));

    {
        // Declared in its own block so that it is gone before the second console opens the same
        // file.
        CppSQLite3DB db;
        db.open(dir.filePath(QStringLiteral("robot.db")).toUtf8().constData());
        ASSERT_TRUE(db.isOpen());
        // SQLite answers with the single row "ok" when it finds no damage.
        auto check = db.getTable("PRAGMA integrity_check");
        ASSERT_TRUE(check);
        EXPECT_STREQ(check->fieldValue(0), "ok");
        // WAL mode is stored in the database file, so a new connection still finds it.
        auto mode = db.getTable("PRAGMA journal_mode");
        ASSERT_TRUE(mode);
        EXPECT_STREQ(mode->fieldValue(0), "wal");
        auto chat = db.getTable("SELECT count(*) FROM chat");
        ASSERT_TRUE(chat);
        // The 300 answers read before the kill set the lower bound: the rows recorded for them
        // must have survived it.
        EXPECT_GE(std::atoi(chat->fieldValue(0)), 300);
    }

    // The second run starts on the directory the killed one left behind, so it has to open that
    // database as it is and still answer.
    QProcess again;
    StartConsole(again, {QStringLiteral("-q"), QStringLiteral("--data"), dir.path()});
    again.write("运费怎么算\n");
    again.closeWriteChannel();
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(again.readAllStandardOutput()).startsWith(QStringLiteral("订单满 99 元包邮")));
}

}  // namespace
