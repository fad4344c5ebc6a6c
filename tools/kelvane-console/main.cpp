// kelvane-console: try a robot script without a QQ account and without the
// window. See README.md.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ConsoleRobot.h"
#include "LuaInterface.h"
#include "ScriptContract.h"
#include "Transcript.h"
#include "base/Codec.h"

namespace {

namespace sc = ScriptContract;

// The blank lines matter to the code: /help cuts this text at them and prints the second
// paragraph, from "Runs a robot script" to "/quit". Another blank line before or inside that
// paragraph would change what /help shows.
const char kUsage[] =
    "usage: kelvane-console [options] [script]\n"
    "\n"
    "Runs a robot script (default: Scripts/init.lua of the program folder) in the\n"
    "real script host, logged in to an in-process demo network, and lets you type\n"
    "as its users. Lines:\n"
    "  text                       a message from friend 10001\n"
    "  /friend UIN text           a message from another friend\n"
    "  /group GROUP text          a message in a group (from one of its members)\n"
    "  /temp text                 a temporary-session message (from a group member)\n"
    "  /kb                        the knowledge base, as the script lists it\n"
    "  /kb add Q | A1 | A2 | A3   add a record (LFAddNewRecord)\n"
    "  /default [text]            show or set the default reply\n"
    "  /partners, /records UIN    the chat records, as the viewer reads them\n"
    "  /help, /quit\n"
    "\n"
    "options:\n"
    "  --replay FILE   run a transcript (see README.md), print every mismatch,\n"
    "                  exit 1 on any\n"
    "  --data DIR      the script keeps its data in DIR (global KELVANE_DATA_DIR);\n"
    "                  default: a new temporary folder, removed at the end\n"
    "  --fixture FILE  the demo network (onebot-sim fixture); default:\n"
    "                  onebot-sim-demo.json of the program folder\n"
    "  -q              print only the robot's answers\n";

// Lines of standard input, read by a thread of their own so that the robot
// keeps running (its tick, its connection) while the console waits for the
// next line. Works the same for a terminal, a pipe and a file. The thread
// may still be blocked in a read when the console ends (after /quit); it
// shares only the queue, which it keeps alive itself.
class LineReader {
public:
    // The lambda holds its own copy of the shared_ptr, so the queue outlives this object while the
    // detached thread still uses it. Capturing this instead would leave the thread with a dangling
    // pointer once the reader is gone.
    LineReader() : m_pQueue(std::make_shared<Queue>()) {
        std::thread([queue = m_pQueue] {
            std::string line;
            while (std::getline(std::cin, line)) {
                // Locked after getline has returned, not during the blocking read; otherwise Next
                // would stall on the mutex, and the event loop with it.
                std::lock_guard lock(queue->mutex);
                queue->lines.push_back(std::move(line));
            }
            std::lock_guard lock(queue->mutex);
            queue->end = true;
        }).detach();
    }
    // The next line, or nullopt at the end of input. Runs the event loop
    // while it waits.
    std::optional<std::string> Next() {
        for (;;) {
            {
                // The lock has a block of its own so that it is released before events are
                // processed and the reader thread can add lines during the wait. That thread posts
                // no event, so a new line is noticed only when something else wakes the loop.
                std::lock_guard lock(m_pQueue->mutex);
                // Lines are taken before end is looked at, so input queued before the stream ended
                // is still delivered.
                if (!m_pQueue->lines.empty()) {
                    std::string line = std::move(m_pQueue->lines.front());
                    m_pQueue->lines.pop_front();
                    return line;
                }
                if (m_pQueue->end) return std::nullopt;
            }
            // The robot's 50 ms tick wakes this up at the latest.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

private:
    struct Queue {
        std::mutex mutex;
        std::deque<std::string> lines;
        bool end = false;
    };
    std::shared_ptr<Queue> m_pQueue;
};

// CQ-code text as a person reads it: the escapes of [ ] & undone.
QString Plain(QString text) {
    // The ampersand is undone last: "&amp;#91;" has to become the literal text "&#91;", and with
    // the ampersand replaced first it would go on to become "[".
    return text.replace(QStringLiteral("&#91;"), QStringLiteral("["))
        .replace(QStringLiteral("&#93;"), QStringLiteral("]"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

void Print(const QString& text) { std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout); }

// Turns console lines into calls on the robot. Messages come back as answers; the commands that
// read or change data call script functions through the engine and report with Info, so their
// output is not among the texts Run returns and a transcript cannot check it. The robot is held by
// reference and must outlive the console.
class Console {
public:
    Console(CConsoleRobot& robot, bool quiet) : m_robot(robot), m_bQuiet(quiet) {}

    // Runs one console line. Returns the robot's answers (plain text);
    // *quit is set by /quit.
    QStringList Run(const QString& line, bool* quit) {
        std::vector<RobotAnswer> answers;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) return {};
        if (!trimmed.startsWith(QLatin1Char('/'))) {
            answers = m_robot.FromFriend(10001, line);
        } else {
            const QString command = trimmed.section(QLatin1Char(' '), 0, 0);
            // Split at single spaces: "/group 20001 hi there" leaves "20001 hi there", from which
            // the id 20001 and the text "hi there" are cut below. A second space after the command
            // makes the id field empty, and the line is refused.
            const QString rest = trimmed.section(QLatin1Char(' '), 1);
            if (command == QLatin1String("/quit")) {
                *quit = true;
            } else if (command == QLatin1String("/help")) {
                Info(QString::fromUtf8(kUsage).section(QStringLiteral("\n\n"), 1, 1) + QLatin1Char('\n') +
                     m_robot.Describe());
            } else if (command == QLatin1String("/friend") || command == QLatin1String("/group")) {
                bool ok = false;
                const qint64 id = rest.section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
                const QString text = rest.section(QLatin1Char(' '), 1);
                if (!ok || id <= 0 || text.isEmpty()) {
                    Info(command + QStringLiteral(" needs a number and a text"));
                } else if (command == QLatin1String("/friend")) {
                    answers = m_robot.FromFriend(id, text);
                } else {
                    const qint64 member = m_robot.MemberOf(id);
                    answers = m_robot.FromGroup(id, member != 0 ? member : 10001, text);
                }
            } else if (command == QLatin1String("/temp")) {
                answers = m_robot.FromTemp(10005, 20001, rest);
            } else if (command == QLatin1String("/kb")) {
                KnowledgeBase(rest);
            } else if (command == QLatin1String("/default")) {
                // The text is cut from the untrimmed line, so its trailing spaces survive.
                // "/default" has 8 characters and the 9 also skips the space: "/default hi" gives
                // "hi". The bare command passes an empty string, which only shows the reply.
                DefaultReply(trimmed.length() > 8 ? line.mid(line.indexOf(QLatin1String("/default")) + 9) : QString());
            } else if (command == QLatin1String("/partners")) {
                Partners();
            } else if (command == QLatin1String("/records")) {
                Records(rest.toUInt());
            } else {
                Info(QStringLiteral("unknown command %1 (/help lists them)").arg(command));
            }
        }
        QStringList texts;
        for (const RobotAnswer& a : answers) {
            texts << Plain(a.text);
            if (m_bQuiet) {
                Print(Plain(a.text));
            } else {
                Print(QStringLiteral("robot (%1): %2").arg(a.where, Plain(a.text)));
            }
        }
        return texts;
    }

private:
    void Info(const QString& text) {
        if (!m_bQuiet) Print(text);
    }
    // Strings cross to the script functions in GBK while the console works in UTF-8, so each text
    // passed to or taken from CallFunction in this class goes through G or U.
    static std::string G(const QString& text) { return kelvane::Utf8ToGbk(text.toStdString()); }
    static QString U(const std::string& gbk) { return QString::fromStdString(kelvane::GbkToUtf8(gbk)); }

    QString Field(const ScriptFunction& f, int row, int field) {
        std::string text;
        m_robot.Engine().CallFunction(f, row, field, &text);
        return U(text);
    }
    int Count(const ScriptFunction& f) {
        // Starts at 0, so the listing loops do nothing if the call stores no result.
        int n = 0;
        m_robot.Engine().CallFunction(f, &n);
        return n;
    }

    void KnowledgeBase(const QString& rest) {
        // "/kb add" with nothing after it lists the records instead: Run has trimmed the line, so
        // the space tested for here is gone.
        if (rest.startsWith(QLatin1String("add "))) {
            // Missing parts become empty strings: "add Q | A1" ends as "Q", "A1", "", "". Parts
            // after the fourth are dropped, since four are passed on.
            QStringList parts = rest.mid(4).split(QLatin1Char('|'));
            for (QString& p : parts) p = p.trimmed();
            while (parts.size() < 4) parts << QString();
            if (parts[0].isEmpty()) {
                Info(QStringLiteral("/kb add needs question keywords"));
                return;
            }
            int ignored = 0;
            m_robot.Engine().CallFunction(sc::LFAddNewRecord, G(parts[0]), G(parts[1]), G(parts[2]),
                                          G(parts[3]), &ignored);
            Info(QStringLiteral("%1 records").arg(Count(sc::LFGetRecordRowCount)));
            return;
        }
        const int n = Count(sc::LFGetRecordRowCount);
        for (int row = 1; row <= n; ++row) {
            Info(QStringLiteral("%1、%2").arg(row).arg(Field(sc::LFGetRecordValue, row, 1)));
        }
    }

    void DefaultReply(const QString& text) {
        // An empty text does not reach the setter, so /default cannot blank the reply. What is
        // shown is read back from the script, not echoed from the input.
        if (!text.isEmpty()) m_robot.Engine().CallFunction(sc::LFSetDefaultMessage, G(text));
        std::string reply;
        m_robot.Engine().CallFunction(sc::LFGetDefaultMessage, &reply);
        Info(QStringLiteral("default reply: ") + U(reply));
    }

    void Partners() {
        m_robot.Engine().CallFunction(sc::LFLoadAllMembersInfo);
        const int n = Count(sc::LFGetMembersInfoRecordRowCount);
        for (int row = n; row >= 1; --row) {
            QStringList fields;
            for (int f = 1; f <= 4; ++f) fields << Field(sc::LFGetMembersInfoRecordValue, row, f);
            Info(fields.join(QStringLiteral("  ")));
        }
    }

    void Records(unsigned number) {
        m_robot.Engine().CallFunction(sc::LFLoadAllChatMsgInfo, number);
        const int n = Count(sc::LFGetChatMsgInfoRecordRowCount);
        for (int row = 1; row <= n; ++row) {
            QStringList f;
            for (int k = 1; k <= 6; ++k) f << Field(sc::LFGetChatMsgInfoRecordValue, row, k);
            // f counts from 0 and the script's fields from 1, so f[0] is field 1; fields 3 and 4
            // are fetched but not printed. The single arg call fills all places in one pass, so a
            // "%1" inside a chat message stays as it is.
            Info(QStringLiteral("%1(%2)  %3\n  %4").arg(f[1], f[0], f[4], f[5]));
        }
    }

    CConsoleRobot& m_robot;
    bool m_bQuiet;
};

// Runs the steps in file order and returns the exit code: 0 when the answers fit, 1 on a mismatch,
// 2 when the file cannot be read or parsed. Parsing is complete before the first step runs, so a
// malformed transcript sends the robot nothing.
int Replay(Console& console, const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kelvane-console: cannot read %s\n", qPrintable(file));
        return 2;
    }
    Transcript transcript;
    QString error;
    if (!Transcript::Parse(QString::fromUtf8(f.readAll()), &transcript, &error)) {
        std::fprintf(stderr, "kelvane-console: %s: %s\n", qPrintable(file), qPrintable(error));
        return 2;
    }
    int mismatches = 0;
    for (const TranscriptStep& step : transcript.steps) {
        bool quit = false;
        const QStringList answers = console.Run(step.input, &quit);
        for (const QString& problem : Transcript::Check(file, step, answers)) {
            std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
            ++mismatches;
        }
        // Placed after the check so that expectations given for the /quit line itself still count.
        // Later steps are skipped, yet the total printed below is that of the whole transcript.
        if (quit) break;
    }
    std::printf("%s: %zu lines, %d mismatches\n", qPrintable(file), transcript.steps.size(), mismatches);
    return mismatches == 0 ? 0 : 1;
}

int Interactive(Console& console, bool quiet) {
    const bool terminal = ::isatty(0) != 0;
    LineReader reader;
    for (;;) {
        if (terminal) {
            std::fputs("> ", stdout);
            std::fflush(stdout);
        }
        const auto line = reader.Next();
        if (!line) break;
        // Lines from a pipe are shown, so the output reads as a conversation.
        if (!terminal && !quiet) Print(QStringLiteral("> ") + QString::fromStdString(*line));
        bool quit = false;
        console.Run(QString::fromStdString(*line), &quit);
        std::fflush(stdout);
        if (quit) break;
    }
    return 0;
}

}  // namespace

// Collects the options, settles script and data folder, starts the robot and hands over to
// Interactive or Replay, whose result is the exit code. Failures before that return 2, which
// leaves 1 to mean mismatches.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString programDir = QCoreApplication::applicationDirPath();
    CConsoleRobot::Options options;
    options.script = programDir + QStringLiteral("/Scripts/init.lua");
    if (QFileInfo::exists(programDir + QStringLiteral("/onebot-sim-demo.json"))) {
        options.fixture = programDir + QStringLiteral("/onebot-sim-demo.json");
    }
    QString replay;
    bool quiet = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that lacks its value falls through to the last branch, so "--replay" as the
        // final argument prints the usage and returns 2.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--replay") && hasValue) {
            replay = args[++i];
        } else if (a == QLatin1String("--data") && hasValue) {
            options.dataDir = QDir(args[++i]).absolutePath();
        } else if (a == QLatin1String("--fixture") && hasValue) {
            options.fixture = args[++i];
        } else if (a == QLatin1String("-q")) {
            quiet = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!a.startsWith(QLatin1Char('-'))) {
            options.script = QFileInfo(a).absoluteFilePath();
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!QFileInfo::exists(options.script)) {
        std::fprintf(stderr, "kelvane-console: no script %s\n", qPrintable(options.script));
        return 2;
    }
    // Declared before robot and so destroyed after it: the folder is still there while the robot
    // is torn down.
    QTemporaryDir temporary;
    if (options.dataDir.isEmpty()) {
        if (!temporary.isValid()) {
            std::fprintf(stderr, "kelvane-console: no temporary folder\n");
            return 2;
        }
        options.dataDir = temporary.path();
    }

    CConsoleRobot robot;
    QString error;
    if (!robot.Start(options, &error)) {
        std::fprintf(stderr, "kelvane-console: %s\n", qPrintable(error));
        return 2;
    }
    // A replay runs quietly even without -q, so stdout carries the bare answers and the summary.
    Console console(robot, quiet || !replay.isEmpty());
    if (!quiet && replay.isEmpty()) {
        Print(QStringLiteral("kelvane-console: %1 is online. Type a message as friend 10001, "
                             "/help for more, /quit or end of input to stop.")
                  .arg(options.script));
    }
    return replay.isEmpty() ? Interactive(console, quiet) : Replay(console, replay);
}
