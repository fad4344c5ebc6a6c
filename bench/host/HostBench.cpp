// The robot's whole road, measured from the peer's side.
//
//   build/bench/host_bench [--idle-seconds N] [--messages N] [--burst N] [--fixture F]
//                          [--program build/bin/Kelvane] [--pack PACK]
//
// The pack is --pack (default: the program folder's, build/bin); the bench
// runs as a copy of itself beside it (see BenchPack.h), and so does the
// robot it starts. The fixture defaults to the program folder's demo one.
//
// On a machine busy with other work the figures measure the neighbours as
// much as the robot (a waking process waits for a core); run it as
// `chrt -f 10 host_bench` (root) to give both processes their core at once.
// HOST_BENCH_RTT=1 prints every round trip on standard error.
//
// The program plays the OneBot peer (onebot-sim with the demo fixture) and
// starts itself a second time as the robot (--robot): the messaging client,
// the event dispatch (FlattenMessage, CallFunction) and a script that answers
// every friend message at once with sendMsg, driven by the 50 ms tick that
// calls an empty LFRunOnce, exactly as the robot's main window wires them
// (send_interval_ms = 0). The robot is a process of its own so that its CPU
// time and resident memory are its alone, and the peer's work does not share
// its event loop.
//
// With --program the robot is the real Kelvane program instead (offscreen,
// in a copy of the program folder with the bench script as
// Scripts/init.lua, client.ini and a configuration that logs in at start);
// its CPU time and resident size are then read from /proc. Its figures
// include the main window and the tray.
//
// Figures printed:
//   idle CPU        the robot online and idle (tick + empty LFRunOnce) over
//                   --idle-seconds (default 60), in % of one core (getrusage
//                   in the robot)
//   latency         one message at a time: from the peer sending the event to
//                   the peer receiving the answer; median and 99th percentile
//   throughput      a burst of --burst messages (default 5000) sent at once,
//                   until the last answer is back: messages per second
//   resident memory online and idle before the segmenter loads, after the
//                   first getWordloom call, after one burst and after a second
//                   one (VmRSS of the robot)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchPack.h"
#include "EventDispatch.h"
#include "GlobalSettingDlg.h"
#include "LuaInterface.h"
#include "OneBotSim.h"
#include "ScriptApi.h"
#include "base/MemoryTrim.h"
#include "base/ProgramDir.h"
#include "qqclient/QQClient.h"

namespace {

// ---------------------------------------------------------------- the robot

// Answers at once; "!seg <text>" answers with the longest word of the text.
const char* const kBenchScript = R"lua(
function LFRunOnce(tick) end
function OnRecvBudyMsg(uin, time, text)
    if string.sub(text, 1, 5) == "!seg " then
        sendMsg(1, uin, "seg " .. getWordloom(string.sub(text, 6)))
    else
        sendMsg(1, uin, text)
    end
end
function OnRecvGroupMsg(code, time, text) end
function OnRecvSessMsg(group, uin, time, text) end
function OnUpdateBuddyInfo(uin, nickname, qq) end
function OnUpdateGroup(a, b, c) end
function OnUpdateBuddyNumber(uin, qq) end
function OnUpdateBuddyNickName(uin, nickname) end
)lua";

long ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Bytes the program holds from malloc: unlike the resident size it falls
// again when memory is freed, so it tells retention from a leak.
long HeapInUseKib() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

long long CpuMicroseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

unsigned TickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned>(now.tv_sec * 1000ULL + now.tv_nsec / 1000000);
}

// The main window's share of the robot: client notifications to the
// dispatch, the 50 ms tick, and the bench's control lines on stdin.
class CBenchRobot : public QObject {
public:
    CBenchRobot(CQQClient& client, CLuaInterface& script)
        : m_client(client), m_script(script), m_dispatch(client, script), m_stdin(0, QSocketNotifier::Read) {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(50);
        connect(&m_tick, &QTimer::timeout, this, &CBenchRobot::OnTimer);
        m_tick.start();
        connect(&m_stdin, &QSocketNotifier::activated, this, &CBenchRobot::OnControl);
    }

    bool event(QEvent* e) override {
        if (e->type() != kClientEventType)
            return QObject::event(e);
        const auto* ce = static_cast<CClientEvent*>(e);
        m_trim.NoteActivity(kelvane::CIdleMemoryTrim::Clock::now());
        long result = 0;
        if (ce->message() == kLoginResult)
            Reply(ce->lParam() == 0 ? "online" : "login failed " + std::to_string(ce->lParam()));
        else
            m_dispatch.Dispatch(ce->message(), ce->wParam(), ce->lParam(), result);
        return true;
    }

private:
    void OnTimer() {
        m_script.CallFunction("LFRunOnce", "u", TickCount());
        // The reconnect rule with the option on; the robot stays online here.
        if (m_client.IsOffline())
            m_client.ChangeStatus(10);
        m_trim.OnTick(kelvane::CIdleMemoryTrim::Clock::now());
    }

    void OnControl() {
        char buf[256];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buf, static_cast<std::size_t>(n));
        for (auto at = m_pending.find('\n'); at != std::string::npos; at = m_pending.find('\n')) {
            const std::string line = m_pending.substr(0, at);
            m_pending.erase(0, at + 1);
            if (line == "stats")
                Reply("stats " + std::to_string(ResidentKib()) + " " + std::to_string(CpuMicroseconds()) + " " +
                      std::to_string(HeapInUseKib()));
            else if (line == "quit")
                QCoreApplication::quit();
        }
    }

    static void Reply(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    CQQClient& m_client;
    CLuaInterface& m_script;
    CEventDispatch m_dispatch;
    QTimer m_tick;
    QSocketNotifier m_stdin;
    std::string m_pending;
    kelvane::CIdleMemoryTrim m_trim;
};

int RunRobot(const QString& url, const QString& account, const QString& token) {
    QTemporaryDir folder;
    const std::string scriptPath = folder.filePath(QStringLiteral("bench.lua")).toStdString();
    std::ofstream(scriptPath) << kBenchScript;

    CLuaInterface script;
    script.LoadScriptFile(scriptPath.c_str());
    CQQClient client;
    client.Init();
    kelvane::qqclient::ClientSettings settings;
    settings.url = url.toStdString();
    settings.sendIntervalMs = 0;
    client.ApplySettings(settings);
    SetScriptClient(&client);
    CBenchRobot robot(client, script);
    client.SetCallBackWnd(&robot);
    client.SetQQUser(account.toStdU16String(), token.toStdU16String());
    client.Login();
    const int rc = QCoreApplication::exec();
    SetScriptClient(nullptr);
    client.Logout();
    client.UnInit();
    return rc;
}

// ----------------------------------------------------------------- the peer

struct Stats {
    long rssKib = -1;
    long long cpuUs = 0;
    long heapKib = -1;
};

// The resident size and CPU time of another process, from /proc.
Stats ProcStats(qint64 pid) {
    Stats s;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            s.rssKib = std::strtol(line.c_str() + 6, nullptr, 10);
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name in parentheses: utime and stime are the
    // 12th and 13th of them.
    const auto close = all.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(all.substr(close + 2));
        std::string field;
        long long ticks = 0;
        for (int i = 1; i <= 13 && rest >> field; ++i)
            if (i >= 12)
                ticks += std::strtoll(field.c_str(), nullptr, 10);
        s.cpuUs = ticks * 1000000LL / ::sysconf(_SC_CLK_TCK);
    }
    return s;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[at];
}

class CBenchPeer {
public:
    CBenchPeer(const SimFixture& fixture) : m_sim(fixture) {
        QObject::connect(&m_sim, &COneBotSim::messageSent, [this](const QString&, qint64, const QString& text) {
            OnAnswer(text);
        });
        QObject::connect(&m_robot, &QProcess::readyReadStandardOutput, [this] {
            m_robotOutput += m_robot.readAllStandardOutput().toStdString();
        });
    }

    ~CBenchPeer() {
        if (m_robot.state() != QProcess::NotRunning) {
            if (m_bProgram)
                m_robot.terminate();
            else
                m_robot.write("quit\n");
            if (!m_robot.waitForFinished(5000))
                m_robot.kill();
        }
    }

    bool Start(const QString& program) {
        QString error;
        if (!m_sim.listen(0, &error)) {
            std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error));
            return false;
        }
        if (!program.isEmpty())
            return StartProgram(program);
        const SimFixture& f = m_sim.fixture();
        m_robot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_robot.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--robot"), m_sim.url().toString(), QString::number(f.selfId), f.token});
        if (!m_robot.waitForStarted(5000))
            return false;
        const std::string answer = ReadLine(15000);
        if (answer != "online") {
            std::fprintf(stderr, "robot did not come online: '%s'\n", answer.c_str());
            return false;
        }
        // Let the lists and members arrive before anything is measured.
        Settle(2000);
        return true;
    }

    // Runs the event loop for `ms` while the robot does what it does.
    static void Settle(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, ms - static_cast<int>(clock.elapsed()));
    }

    Stats AskStats() {
        if (m_bProgram)
            return ProcStats(m_robot.processId());
        m_robot.write("stats\n");
        const std::string line = ReadLine(5000);
        Stats s;
        std::sscanf(line.c_str(), "stats %ld %lld %ld", &s.rssKib, &s.cpuUs, &s.heapKib);
        return s;
    }

    // Sends `count` messages one at a time; returns each one's round trip in
    // milliseconds.
    std::vector<double> Sequential(int count, qint64 friendId) {
        std::vector<double> ms;
        ms.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const long long want = m_answers + 1;
            const qint64 sent = m_clock.nsecsElapsed();
            m_sim.injectFriendMessage(friendId, Question(i));
            if (!RunUntil([&] { return m_answers >= want; }, 10000)) {
                std::fprintf(stderr, "answer %d lost\n", i);
                break;
            }
            ms.push_back((m_lastAnswerNs - sent) / 1e6);
            ClearRecordsNowAndThen();
        }
        return ms;
    }

    // Sends `count` messages at once; returns the seconds until the last
    // answer, or a negative value when answers were lost.
    double Burst(int count, qint64 friendId) {
        const long long want = m_answers + count;
        const qint64 start = m_clock.nsecsElapsed();
        for (int i = 0; i < count; ++i)
            m_sim.injectFriendMessage(friendId, Question(i));
        const bool all = RunUntil([&] { return m_answers >= want; }, 60000);
        const double seconds = (m_lastAnswerNs - start) / 1e9;
        m_sim.clearRecords();
        if (!all)
            std::fprintf(stderr, "burst: %lld of %d answers\n", m_answers - (want - count), count);
        return all ? seconds : -1;
    }

    // Asks the script for a word of `text` (its first getWordloom call).
    bool Segment(qint64 friendId, const QString& text) {
        const long long want = m_answers + 1;
        m_sim.injectFriendMessage(friendId, QStringLiteral("!seg ") + text);
        const bool ok = RunUntil([&] { return m_answers >= want; }, 60000);
        std::printf("  getWordloom answer:         %s\n", qPrintable(m_lastAnswer));
        return ok;
    }

private:
    // The real program in a program folder of its own that logs in at start.
    bool StartProgram(const QString& program) {
        if (!m_folder.isValid())
            return false;
        const QString dir = m_folder.path();
        const QFileInfo source(program);
        const QString copy = dir + QStringLiteral("/Kelvane");
        // The program is copied (its folder is where /proc/self/exe points);
        // the segmenter is linked from the program's folder, the pack from
        // this bench's (the one --pack named).
        bool ok = QFile::copy(source.absoluteFilePath(), copy) && QDir(dir).mkpath(QStringLiteral("Scripts"));
        ok = ok && QFile::link(source.absolutePath() + QStringLiteral("/libwordloom.so"),
                               dir + QStringLiteral("/libwordloom.so"));
        ok = ok && QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/wordloom.db.dll"),
                               dir + QStringLiteral("/wordloom.db.dll"));
        QFile script(dir + QStringLiteral("/Scripts/init.lua"));
        ok = ok && script.open(QIODevice::WriteOnly) && script.write(kBenchScript) > 0;
        script.close();
        QFile ini(dir + QStringLiteral("/client.ini"));
        ok = ok && ini.open(QIODevice::WriteOnly) &&
             ini.write("url = " + m_sim.url().toString().toUtf8() + "\nsend_interval_ms = 0\n") > 0;
        ini.close();
        // The password is sealed with a key of the user's configuration
        // folder: the program must see the same one.
        qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toUtf8());
        CGlobalSettingDlg settings{CGlobalSettingDlg::NoLoad{}};
        settings.m_strAccount = std::to_string(m_sim.fixture().selfId);
        settings.m_strPassword = m_sim.fixture().token.toStdString();
        settings.m_bAutoLogin = 1;
        ok = ok && settings.SaveConfig((dir + QStringLiteral("/Kelvane.config")).toStdString());
        if (!ok) {
            std::fprintf(stderr, "cannot prepare the program folder %s\n", qPrintable(dir));
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_robot.setProcessEnvironment(env);
        m_robot.setProcessChannelMode(QProcess::ForwardedChannels);
        m_robot.start(copy, {});
        m_bProgram = true;
        if (!m_robot.waitForStarted(5000) ||
            !RunUntil([this] { return !m_sim.actionsNamed(QStringLiteral("get_group_list")).isEmpty(); }, 15000)) {
            std::fprintf(stderr, "the program did not log in\n");
            return false;
        }
        Settle(3000);
        return true;
    }

    static QString Question(int i) {
        return QStringLiteral("你好[CQ:face,id=14]请问营业时间是几点？ #%1").arg(i);
    }

    void OnAnswer(const QString& text) {
        ++m_answers;
        m_lastAnswerNs = m_clock.nsecsElapsed();
        m_lastAnswer = text;
    }

    // The peer keeps a record of every action; it is not ours to measure.
    void ClearRecordsNowAndThen() {
        if (m_answers % 1000 == 0)
            m_sim.clearRecords();
    }

    template <typename F>
    static bool RunUntil(F done, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    std::string ReadLine(int ms) {
        std::string line;
        RunUntil(
            [&] {
                const auto at = m_robotOutput.find('\n');
                if (at == std::string::npos)
                    return m_robot.state() == QProcess::NotRunning;
                line = m_robotOutput.substr(0, at);
                m_robotOutput.erase(0, at + 1);
                return true;
            },
            ms);
        return line;
    }

    COneBotSim m_sim;
    QTemporaryDir m_folder;
    bool m_bProgram = false;
    QProcess m_robot;
    std::string m_robotOutput;
    QElapsedTimer m_clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    long long m_answers = 0;
    qint64 m_lastAnswerNs = 0;
    QString m_lastAnswer;
};

int IntOption(const QStringList& args, const QString& name, int fallback) {
    const int at = static_cast<int>(args.indexOf(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

QString StringOption(const QStringList& args, const QString& name, const QString& fallback) {
    const int at = static_cast<int>(args.indexOf(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

double MiB(long kib) {
    return kib / 1024.0;
}

// " (heap in use N MiB)" where the robot could tell it.
std::string HeapText(const Stats& s) {
    if (s.heapKib < 0)
        return {};
    char buf[48];
    std::snprintf(buf, sizeof buf, " (heap in use %.1f MiB)", MiB(s.heapKib));
    return buf;
}

int RunPeer(const QStringList& args) {
    const int idleSeconds = IntOption(args, QStringLiteral("--idle-seconds"), 60);
    const int messages = IntOption(args, QStringLiteral("--messages"), 2000);
    const int burst = IntOption(args, QStringLiteral("--burst"), 5000);
    const QString fixturePath = StringOption(
        args, QStringLiteral("--fixture"),
        QString::fromStdString(kelvane::ReadProgramDir()) + QStringLiteral("/onebot-sim-demo.json"));
    SimFixture fixture;
    QString error;
    if (!SimFixture::FromFile(fixturePath, &fixture, &error)) {
        std::fprintf(stderr, "fixture %s: %s\n", qPrintable(fixturePath), qPrintable(error));
        return 2;
    }
    if (fixture.friends.isEmpty()) {
        std::fprintf(stderr, "fixture %s has no friend to write from\n", qPrintable(fixturePath));
        return 2;
    }
    const qint64 friendId = fixture.friends.first().userId;

    const QString program = StringOption(args, QStringLiteral("--program"), QString());
    CBenchPeer peer(fixture);
    if (!peer.Start(program))
        return 1;
    std::printf("%s online against onebot-sim (%s), send_interval_ms = 0\n",
                program.isEmpty() ? "robot" : qPrintable(program), qPrintable(fixturePath));

    const Stats idle = peer.AskStats();
    std::printf("resident memory, online, before the segmenter: %6.1f MiB%s\n", MiB(idle.rssKib),
                HeapText(idle).c_str());

    QElapsedTimer wall;
    wall.start();
    const Stats before = peer.AskStats();
    CBenchPeer::Settle(idleSeconds * 1000);
    const Stats after = peer.AskStats();
    const double idleCpu = 100.0 * (after.cpuUs - before.cpuUs) / (wall.nsecsElapsed() / 1000.0);
    std::printf("idle CPU over %d s (tick + empty LFRunOnce):   %6.2f %% of one core\n", idleSeconds, idleCpu);

    peer.Sequential(200, friendId);  // warm-up
    const std::vector<double> rtt = peer.Sequential(messages, friendId);
    std::printf("latency, %zu messages one at a time:         median %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                rtt.size(), Percentile(rtt, 0.5), Percentile(rtt, 0.9), Percentile(rtt, 0.99), Percentile(rtt, 1.0));
    if (std::getenv("HOST_BENCH_RTT") != nullptr)
        for (double v : rtt) std::fprintf(stderr, "rtt %.3f\n", v);

    const Stats preSeg = peer.AskStats();
    peer.Segment(friendId, QStringLiteral("请问你们的营业时间是几点到几点"));
    const Stats postSeg = peer.AskStats();
    std::printf("resident memory before / after first getWordloom: %6.1f%s / %6.1f MiB%s\n", MiB(preSeg.rssKib),
                HeapText(preSeg).c_str(), MiB(postSeg.rssKib), HeapText(postSeg).c_str());

    for (int round = 1; round <= 3; ++round) {
        const Stats robotBefore = peer.AskStats();
        const long long peerBefore = CpuMicroseconds();
        const double seconds = peer.Burst(burst, friendId);
        const long long peerCpu = CpuMicroseconds() - peerBefore;
        const Stats robotAfter = peer.AskStats();
        // The robot gives memory back after 2 s without messages.
        CBenchPeer::Settle(3000);
        const Stats s = peer.AskStats();
        if (seconds > 0)
            std::printf("burst %d: %d messages answered in %.3f s = %8.0f msg/s\n", round, burst, seconds,
                        burst / seconds);
        else
            std::printf("burst %d: answers lost\n", round);
        std::printf("         afterwards resident %6.1f MiB%s\n", MiB(s.rssKib), HeapText(s).c_str());
        std::printf("         CPU per message: robot %.1f us, peer %.1f us\n",
                    double(robotAfter.cpuUs - robotBefore.cpuUs) / burst, double(peerCpu) / burst);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int staged = bench::RunBesidePack(argc, argv);
    if (staged >= 0) return staged;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("--robot"))
        return RunRobot(args[2], args[3], args[4]);
    return RunPeer(args);
}
