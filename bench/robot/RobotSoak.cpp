// robot_soak: the robot under a long stream of messages.
//
//   build/bench/robot_soak [--messages N] [--burst B] [--pack PACK]
//
// Runs the default script (Scripts/init.lua of the program folder, build/bin)
// in the script host, with the pack of --pack (default: the program folder's;
// the bench runs as a copy of itself beside both, see BenchPack.h), logged in through the messaging client to an in-process
// onebot-sim (send_interval_ms = 0), on a fresh data folder. Sends N
// messages (default 10,000) from four friends, two groups and a temporary
// session, B at a time (default 100), and checks that every message was
// answered or deliberately not: friends and the session always are, groups
// exactly when the question is in the knowledge base. Prints resident
// memory at the start, after 1,000 messages and at the end, the growth of
// the program log, and the throughput. Then runs itself a second time on
// the same data, kills that run with SIGKILL in the middle of its stream
// and checks the database with PRAGMA integrity_check.
// Exit status 0 when every check held: all answers as expected, memory at
// the end within 10 % of the 1,000 mark, and a valid database that the
// killed run had written to.
//
// Every text carries its message number, so every text is new to the
// segmenter: its memo of tagged texts grows until it holds 32,768 texts
// (some 30,000 messages here, about 12 MB), then starts afresh in the same
// memory; that is most of the growth after the first 1,000 messages, and
// the resident size is flat past it. The CPU figure counts the whole
// process: peer, client, dispatch and script.
#include <signal.h>
#include <sys/resource.h>
#include <malloc.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchPack.h"
#include "ConsoleRobot.h"
#include "LuaInterface.h"
#include "lua.hpp"
#include "log/Logger.h"
#include "sqlite/CppSQLite3DB.h"

namespace {

long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Where the resident memory goes: the C++ heap in use (malloc's own count,
// large blocks included) and the script's Lua heap, in KiB.
struct HeapFigures {
    size_t mallocKiB = 0;
    int luaKiB = 0;
};

HeapFigures Heap(CConsoleRobot& robot) {
    const struct mallinfo2 info = mallinfo2();
    return {(info.uordblks + info.hblkhd) / 1024,
            lua_gc(robot.Engine().GetLuaState(), LUA_GCCOUNT, 0)};
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long long ChatRecords(const std::string& dbPath) {
    CppSQLite3DB db;
    db.open(dbPath.c_str());
    auto rows = db.getTable("SELECT count(*) FROM chat");
    return rows && rows->fieldValue(0) ? std::atoll(rows->fieldValue(0)) : -1;
}

long long FileSize(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return info.exists() ? info.size() : 0;
}

struct Planned {
    CConsoleRobot::Burst message;
    bool answered;  // whether the robot must answer it
};

// Message i of the stream: knowledge-base questions, greetings for the AIML
// set and unknown texts for the default reply, from friends, groups and a
// temporary session; texts carry the number so that none is a repeat.
Planned Plan(int i) {
    static const char* const known[] = {"你们几点开门", "运费怎么算", "可以开发票吗", "退款多久能到账",
                                        "手机多少钱", "有学生优惠吗", "门店地址在哪", "支持分期吗"};
    static const char* const chat[] = {"你好", "谢谢", "zzqx 'quoted' -- %", "\"; 这是什么"};
    const QString n = QString::number(i);
    const QString question = QString::fromUtf8(known[i % 8]) + QLatin1Char(' ') + n;
    const QString other = QString::fromUtf8(chat[(i / 8) % 4]) + QLatin1Char(' ') + n;
    switch (i % 7) {
        case 0: return {{1, 10001, 0, question}, true};
        case 1: return {{1, 10002, 0, other}, true};
        case 2: return {{2, 10001, 20001, question}, true};
        case 3: return {{2, 10002, 20001, QStringLiteral("zzqx ") + n}, false};
        case 4: return {{3, 10005, 20001, i % 2 ? question : other}, true};
        case 5: return {{1, 10003, 0, i % 2 ? question : other}, true};
        default: return {{2, 10003, 20002, QStringLiteral("大家好 ") + n}, false};
    }
}

// Sends messages [from, to) in bursts; returns the number of mismatches
// between the answers expected and those received.
int Run(CConsoleRobot& robot, int from, int to, int burst, int* answered) {
    int problems = 0;
    for (int i = from; i < to; i += burst) {
        std::vector<CConsoleRobot::Burst> messages;
        int expected = 0;
        for (int k = i; k < std::min(i + burst, to); ++k) {
            const Planned p = Plan(k);
            messages.push_back(p.message);
            expected += p.answered ? 1 : 0;
        }
        const auto answers = robot.Send(messages);
        *answered += static_cast<int>(answers.size());
        if (static_cast<int>(answers.size()) != expected) {
            if (++problems <= 5) {
                std::fprintf(stderr, "messages %d-%d: %zu answers, %d expected\n", i,
                             i + static_cast<int>(messages.size()) - 1, answers.size(), expected);
            }
        }
    }
    return problems;
}

int Child(const QString& dataDir, int messages) {
    CConsoleRobot robot;
    QString error;
    const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/Scripts/init.lua");
    if (!robot.Start({script, dataDir, QString()}, &error)) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    int answered = 0;
    Run(robot, 0, messages, 50, &answered);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int staged = bench::RunBesidePack(argc, argv);
    if (staged >= 0) return staged;
    QCoreApplication app(argc, argv);
    int messages = 10000;
    int burst = 100;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--messages")) messages = args[++i].toInt();
        else if (args[i] == QLatin1String("--burst")) burst = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--child")) return Child(args[i + 1], 1000000);
    }
    QTemporaryDir dir;
    const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/Scripts/init.lua");
    const std::string log = CLogger::Instance().FilePath();
    int failures = 0;
    {
        CConsoleRobot robot;
        QString error;
        if (!robot.Start({script, dir.path(), QString()}, &error)) {
            std::fprintf(stderr, "robot_soak: %s\n", qPrintable(error));
            return 2;
        }
        const long rssStart = RssKiB();
        const long long logStart = FileSize(log);
        int answered = 0;
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = CpuSeconds();
        long rss1000 = 0;
        HeapFigures heap1000;
        std::string series;
        for (int from = 0; from < messages; from += 1000) {
            failures += Run(robot, from, std::min(from + 1000, messages), burst, &answered);
            const long rss = RssKiB();
            if (from == 0) {
                rss1000 = rss;
                heap1000 = Heap(robot);
            }
            series += " " + std::to_string(rss / 1024);
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        const double cpu = CpuSeconds() - cpuStart;
        const long rssEnd = RssKiB();
        const long long logGrowth = FileSize(log) - logStart;
        int expected = 0;
        for (int i = 0; i < messages; ++i) expected += Plan(i).answered ? 1 : 0;
        std::printf("messages:   %d sent, %d answered (%d expected), %d deliberately not\n", messages,
                    answered, expected, messages - expected);
        std::printf("throughput: %.0f messages/s (%.2f s, bursts of %d); %.0f messages per CPU second "
                    "(%.2f s of CPU: peer, client, dispatch and script share this process)\n",
                    messages / seconds, seconds, burst, messages / cpu, cpu);
        std::printf("memory:     RSS %ld KiB at start, %ld KiB after 1,000, %ld KiB at the end (%+.1f %%)\n",
                    rssStart, rss1000, rssEnd, 100.0 * (rssEnd - rss1000) / std::max(1L, rss1000));
        std::printf("            RSS in MiB after every 1,000:%s\n", series.c_str());
        const HeapFigures heapEnd = Heap(robot);
        std::printf("            heap in use %zu KiB after 1,000, %zu KiB at the end; Lua heap %d KiB, %d KiB\n",
                    heap1000.mallocKiB, heapEnd.mallocKiB, heap1000.luaKiB, heapEnd.luaKiB);
        std::printf("log:        %lld bytes written to the program log during the run\n", logGrowth);
        if (answered != expected) ++failures;
        if (rssEnd > rss1000 * 11 / 10) {
            std::printf("memory grew by more than 10 %% after the first 1,000 messages\n");
            ++failures;
        }
    }

    // The second run, killed while it answers: one second into its stream.
    const std::string dbPath = (dir.path() + QStringLiteral("/robot.db")).toStdString();
    const long long before = ChatRecords(dbPath);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), dir.path()});
    bool ready = false;
    while (!ready && child.waitForReadyRead(60000)) ready = child.readAll().contains("ready");
    QThread::msleep(1000);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(10000);
    const long long after = ChatRecords(dbPath);
    CppSQLite3DB db;
    db.open(dbPath.c_str());
    auto check = db.getTable("PRAGMA integrity_check");
    const std::string verdict = check && check->fieldValue(0) ? check->fieldValue(0) : "failed";
    std::printf("kill:       second run killed by SIGKILL 1 s into its stream (%s); integrity_check: %s; "
                "%lld chat records before it, %lld after\n",
                ready ? "it had started" : "it never started", verdict.c_str(), before, after);
    if (!ready || verdict != "ok" || after <= before) ++failures;
    return failures == 0 ? 0 : 1;
}
