// onebot-sim: a OneBot v11 demo network on loopback. Serves a fixture, reads
// commands on standard input ("help" lists them) and prints what the robot
// does. Only for trying the robot without a QQ account, and for tests.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <unistd.h>
#include <cstdio>

#include "OneBotSim.h"

namespace {

// Converts to UTF-8 whatever the locale and flushes after the line. Output to a pipe is normally
// block-buffered, so without the flush a test or script reading it would wait for lines already
// printed. Returning void lets the command branches write "return Print(...)" to report and leave
// in one statement.
void Print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Printed verbatim by the help branch of run(). Nothing ties this text to the chain of comparisons
// there, so a new or renamed command has to be changed in both places. run() also takes "exit" as
// another word for "quit".
const char kHelp[] =
    "commands (ids are QQ numbers; text may hold CQ codes like [CQ:face,id=14]):\n"
    "  friend <user> <text>          private message from a friend\n"
    "  other <user> <text>           private message, sub_type other\n"
    "  temp <user> <group> <text>    temporary-session message from a group member\n"
    "  group <group> <user> <text>   group message\n"
    "  friend-add <user> <nickname>  notice friend_add (the friend is added)\n"
    "  join <group> <user> <nick>    notice group_increase\n"
    "  leave <group> <user>          notice group_decrease (leave)\n"
    "  kick-me <group>               notice group_decrease kick_me (the group is removed)\n"
    "  card <group> <user> <card>    notice group_card\n"
    "  group-name <group> <name>     notice notify/group_name\n"
    "  request <user> <comment>      friend request\n"
    "  offline [text]                notice bot_offline (and online = false)\n"
    "  online on|off                 what get_status and heartbeats report\n"
    "  heartbeat                     send a heartbeat now\n"
    "  drop                          abort every connection (abrupt loss)\n"
    "  close [code]                  close every connection (default 1000)\n"
    "  token <text>                  change the access token (\"-\" = none)\n"
    "  verify on [code] | off        verification pending (onebot-sim extension)\n"
    "  format array|string           message format of events\n"
    "  event <json>                  send any event object\n"
    "  raw <text>                    send a raw frame, unchecked\n"
    "  list                          friends, groups and connections\n"
    "  help                          this text\n"
    "  quit                          stop\n";

// Joins standard input and the simulator's signals in one event loop. Typed bytes collect in
// m_buffer, complete lines go to run(), and run() calls the simulator; the signal handlers
// connected in the constructor print what happens on the network. It has no signals or slots
// needing the meta-object compiler, so function-pointer connects suffice without Q_OBJECT.
class CCommandLine : public QObject {
public:
    // The simulator is borrowed, not owned, and must outlive this object. Passing `this` as the
    // context of the lambdas ends their connections when this object is destroyed, so none runs
    // with a dangling capture.
    CCommandLine(COneBotSim* sim, bool verbose)
        : m_sim(sim), m_notifier(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&m_notifier, &QSocketNotifier::activated, this, &CCommandLine::onReadable);
        connect(sim, &COneBotSim::clientConnected, this, [](int id, const QString& path) {
            Print(QStringLiteral("[connect] #%1 %2").arg(id).arg(path));
        });
        connect(sim, &COneBotSim::clientDisconnected, this,
                [](int id) { Print(QStringLiteral("[disconnect] #%1").arg(id)); });
        connect(sim, &COneBotSim::clientRefused, this, [](const QString& how) {
            Print(QStringLiteral("[refused] wrong or missing token (%1)").arg(how));
        });
        connect(sim, &COneBotSim::invalidFrame, this,
                [](const QString& why) { Print(QStringLiteral("[invalid frame] %1").arg(why)); });
        // The message text is substituted last, so a "%1" or "%2" typed by someone stays as it is
        // and is not taken for a placeholder.
        connect(sim, &COneBotSim::messageSent, this,
                [](const QString& type, qint64 target, const QString& text) {
                    Print(QStringLiteral("robot -> %1 %2: %3").arg(type).arg(target).arg(text));
                });
        connect(
            sim, &COneBotSim::actionReceived, this,
            [this, verbose](const QString& action, const QJsonObject& params) {
                // Reads the newest record to learn how the action was answered, which relies on
                // that record being stored before the signal is emitted. A successful status
                // change is printed even without --verbose; a failed one falls through to the
                // verbose branch like any other action.
                if (action == QLatin1String("set_online_status") &&
                    m_sim->receivedActions().last().status == QLatin1String("ok"))
                    Print(
                        QStringLiteral("[status] robot set status %1").arg(m_sim->onlineStatus()));
                else if (verbose)
                    Print(QStringLiteral("[action] %1 %2")
                              .arg(action, QString::fromUtf8(QJsonDocument(params).toJson(
                                               QJsonDocument::Compact))));
                // A demo may run for days; the records are for tests, not
                // for people, so keep them from growing without end.
                if (m_sim->receivedActions().size() > 10000) m_sim->clearRecords();
            });
    }

private:
    // Runs when the notifier reports input, so the read returns what is there instead of blocking
    // the event loop that also serves the connections. A read may end in mid-line or inside a
    // multi-byte character, so raw bytes are kept and decoded a full line at a time.
    void onReadable() {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // Covers both end of input and a read error. A descriptor at its end stays readable, so a
        // notifier left enabled would fire again and again and keep the processor busy.
        if (n <= 0) {
            // End of input: keep serving (the program may run detached); only
            // "quit" or a signal ends it.
            m_notifier.setEnabled(false);
            // A last line without a newline still counts as a command: `printf quit` piped in
            // stops the program.
            if (!m_buffer.isEmpty()) run(QString::fromUtf8(std::exchange(m_buffer, QByteArray())));
            return;
        }
        m_buffer.append(buf, n);
        // A person types short lines; refuse to grow without bound on a
        // stream without newlines.
        if (m_buffer.size() > (1 << 20) && !m_buffer.contains('\n')) {
            Print(QStringLiteral("[error] input line longer than 1 MiB dropped"));
            m_buffer.clear();
        }
        qsizetype nl;
        // One read may hold several commands or part of one. "list\nhel" runs "list" and keeps
        // "hel" until more bytes arrive.
        while ((nl = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(nl);
            // The line is taken out before it runs, so the buffer already holds just the unread
            // remainder while the command executes.
            m_buffer.remove(0, nl + 1);
            run(QString::fromUtf8(line));
        }
    }

    // Splits off the first `count` blank-separated words; the rest of the
    // line (may contain blanks) goes to *rest.
    static bool Words(const QString& line, int count, QStringList* words, QString* rest) {
        QString s = line.trimmed();
        // Trimming after each split lets several blanks separate two words, while blanks inside
        // the remainder survive. With count 2, "10001 20002 hi  there" gives the words "10001" and
        // "20002" and the rest "hi  there".
        for (int i = 0; i < count; ++i) {
            const qsizetype sp = s.indexOf(QLatin1Char(' '));
            if (sp < 0) {
                // The line ran out before `count` words were found. *rest is left untouched, but
                // words found so far stay in *words.
                if (s.isEmpty()) return false;
                words->append(s);
                // The word reached the end of the line, so nothing is left: the rest is empty if
                // this was the last word wanted, and another round fails above.
                s.clear();
                continue;
            }
            words->append(s.left(sp));
            s = s.mid(sp + 1).trimmed();
        }
        *rest = s;
        return true;
    }

    // Accepts a whole decimal number above zero; "0", "-5" and "12x" all fail. *out is written
    // even on failure, so callers must check the result first.
    static bool Id(const QString& s, qint64* out) {
        bool ok = false;
        *out = s.toLongLong(&ok);
        return ok && *out > 0;
    }

    // Splits off the command word, then each branch checks its own arguments before touching the
    // simulator. A bad line prints an error and the program goes on.
    void run(const QString& line) {
        const QString trimmed = line.trimmed();
        // Blank lines and lines starting with "#" do nothing, so a command script piped in can
        // carry comments.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) return;
        QStringList w;
        QString rest;
        // Cannot fail here, as the trimmed line is known to be non-empty.
        Words(trimmed, 1, &w, &rest);
        const QString cmd = w.value(0);
        qint64 a = 0, b = 0;
        // Parses the arguments shared by most commands: `ids` leading numbers into a and b, then
        // the remainder into `rest`, which must be non-empty when `text` is true. For "temp 10001
        // 20002 hi", need(2, true) sets a to 10001, b to 20002 and rest to "hi".
        auto need = [&](int ids, bool text) {
            // Drops the command word so that w[0] is the first id. cmd is a separate copy and
            // stays valid.
            w.clear();
            // `rest` is both input and output. That works because Words copies its input before it
            // writes *rest.
            if (!Words(rest, ids, &w, &rest)) return false;
            if (ids >= 1 && !Id(w[0], &a)) return false;
            if (ids >= 2 && !Id(w[1], &b)) return false;
            return !text || !rest.isEmpty();
        };
        const QString usage = QStringLiteral("[error] usage: see \"help\"");
        if (cmd == QLatin1String("help")) {
            std::fputs(kHelp, stdout);
            std::fflush(stdout);
        } else if (cmd == QLatin1String("quit") || cmd == QLatin1String("exit")) {
            // Asks the event loop to end and returns at once, so commands already buffered behind
            // "quit" still run before the program stops.
            QCoreApplication::quit();
        } else if (cmd == QLatin1String("friend")) {
            if (!need(1, true)) return Print(usage);
            m_sim->injectFriendMessage(a, rest);
        } else if (cmd == QLatin1String("other")) {
            if (!need(1, true)) return Print(usage);
            m_sim->injectOtherPrivateMessage(a, rest);
        } else if (cmd == QLatin1String("temp")) {
            if (!need(2, true)) return Print(usage);
            m_sim->injectTempMessage(a, b, rest);
        } else if (cmd == QLatin1String("group")) {
            if (!need(2, true)) return Print(usage);
            m_sim->injectGroupMessage(a, b, rest);
        } else if (cmd == QLatin1String("friend-add")) {
            // The text is optional here, so an absent nickname is passed on as an empty string.
            if (!need(1, false)) return Print(usage);
            m_sim->injectFriendAdd(a, rest);
        } else if (cmd == QLatin1String("join")) {
            if (!need(2, false)) return Print(usage);
            m_sim->injectGroupIncrease(a, b, rest);
        } else if (cmd == QLatin1String("leave")) {
            if (!need(2, false)) return Print(usage);
            m_sim->injectGroupDecrease(a, b);
        } else if (cmd == QLatin1String("kick-me")) {
            if (!need(1, false)) return Print(usage);
            m_sim->injectKickMe(a);
        } else if (cmd == QLatin1String("card")) {
            if (!need(2, false)) return Print(usage);
            m_sim->injectGroupCard(a, b, rest);
        } else if (cmd == QLatin1String("group-name")) {
            if (!need(1, true)) return Print(usage);
            m_sim->injectGroupName(a, rest);
        } else if (cmd == QLatin1String("request")) {
            if (!need(1, false)) return Print(usage);
            // The flag is derived from the user id, so "request 10001 hi" carries "flag-10001" and
            // a second request from the same user carries the same flag.
            m_sim->injectFriendRequest(a, rest, QStringLiteral("flag-%1").arg(a));
        } else if (cmd == QLatin1String("offline")) {
            // Called without an argument when no text was typed, so that the method's own default
            // applies.
            if (rest.isEmpty())
                m_sim->injectBotOffline();
            else
                m_sim->injectBotOffline(rest);
        } else if (cmd == QLatin1String("online")) {
            if (rest != QLatin1String("on") && rest != QLatin1String("off")) return Print(usage);
            m_sim->setOnline(rest == QLatin1String("on"));
        } else if (cmd == QLatin1String("heartbeat")) {
            m_sim->sendHeartbeat();
        } else if (cmd == QLatin1String("drop")) {
            m_sim->dropConnections();
        } else if (cmd == QLatin1String("close")) {
            bool ok = true;
            // `ok` starts true because toInt is skipped when no code is given; "close" alone then
            // passes the check with 1000, while "close abc" and "close 999" are refused.
            const int code = rest.isEmpty() ? 1000 : rest.toInt(&ok);
            if (!ok || code < 1000 || code > 4999) return Print(usage);
            m_sim->closeConnections(static_cast<QWebSocketProtocol::CloseCode>(code));
        } else if (cmd == QLatin1String("token")) {
            // An empty argument is refused rather than read as "no token", so removing the token
            // takes an explicit "-".
            if (rest.isEmpty()) return Print(usage);
            m_sim->setToken(rest == QLatin1String("-") ? QString() : rest);
        } else if (cmd == QLatin1String("verify")) {
            w.clear();
            // The result can be ignored: with nothing typed w stays empty, value(0) yields an
            // empty string, and the usage line follows.
            Words(rest, 1, &w, &rest);
            if (w.value(0) == QLatin1String("on")) {
                // The same rule as a fixture's code: what the picture can show.
                static const QRegularExpression kCode(QStringLiteral("^[0-9A-Za-z]{0,8}$"));
                // The pattern also accepts an empty code, so "verify on" alone passes. The check
                // comes before either field is set, so a rejected code leaves the fixture
                // unchanged.
                if (!kCode.match(rest).hasMatch())
                    return Print(QStringLiteral("[error] a code is up to 8 letters and digits"));
                m_sim->fixture().verificationPending = true;
                m_sim->fixture().verificationCode = rest;
            } else if (w.value(0) == QLatin1String("off")) {
                // The code is left in the fixture; the next "verify on" overwrites it, with an
                // empty one if none is typed.
                m_sim->fixture().verificationPending = false;
            } else {
                return Print(usage);
            }
        } else if (cmd == QLatin1String("format")) {
            if (rest == QLatin1String("array"))
                m_sim->fixture().messageFormat = SimMessageFormat::Array;
            else if (rest == QLatin1String("string"))
                m_sim->fixture().messageFormat = SimMessageFormat::String;
            else
                return Print(usage);
        } else if (cmd == QLatin1String("event")) {
            const QJsonDocument doc = QJsonDocument::fromJson(rest.toUtf8());
            // Text that does not parse gives a null document, so this one test rejects both broken
            // JSON and valid JSON such as an array.
            if (!doc.isObject()) return Print(QStringLiteral("[error] not a JSON object"));
            m_sim->injectEvent(doc.object());
        } else if (cmd == QLatin1String("raw")) {
            m_sim->sendRawFrame(rest);
        } else if (cmd == QLatin1String("list")) {
            list();
        } else {
            Print(QStringLiteral("[error] unknown command \"%1\"; try \"help\"").arg(cmd));
        }
    }

    // Reads the fixture at the time of the call. Friends are printed under the category whose id
    // they carry, so a friend whose categoryId matches none of the categories does not appear.
    void list() const {
        const SimFixture& f = m_sim->fixture();
        Print(QStringLiteral("self %1 %2, %3 connection(s), url %4")
                  .arg(f.selfId)
                  .arg(f.nickname)
                  .arg(m_sim->connectionCount())
                  .arg(m_sim->url().toString()));
        for (const SimCategory& c : f.categories) {
            Print(QStringLiteral("category %1 %2").arg(c.id).arg(c.name));
            for (const SimFriend& b : f.friends)
                if (b.categoryId == c.id)
                    Print(QStringLiteral("  friend %1 %2").arg(b.userId).arg(b.nickname));
        }
        for (const SimGroup& g : f.groups) {
            Print(QStringLiteral("group %1 %2").arg(g.groupId).arg(g.name));
            for (const SimMember& m : g.members)
                Print(QStringLiteral("  member %1 %2 %3").arg(m.userId).arg(m.nickname, m.role));
        }
    }

    COneBotSim* m_sim;
    QSocketNotifier m_notifier;
    QByteArray m_buffer;
};

}  // namespace

// Exits with 2 for an unusable fixture or port and 1 when listening fails, so a script can tell
// them apart; otherwise the event loop's result is returned. The application object must exist
// before the parser processes arguments and before applicationDirPath() is asked.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("onebot-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "OneBot v11 demo network on 127.0.0.1: serves a fixture, reads commands on stdin."));
    parser.addHelpOption();
    QCommandLineOption fixtureOption(
        QStringList{QStringLiteral("f"), QStringLiteral("fixture")},
        QStringLiteral("Fixture JSON (default: onebot-sim-demo.json beside the program)."),
        QStringLiteral("file"));
    QCommandLineOption portOption(
        QStringList{QStringLiteral("p"), QStringLiteral("port")},
        QStringLiteral("Port on 127.0.0.1 (default 3001; 0 = any free port)."),
        QStringLiteral("port"), QStringLiteral("3001"));
    QCommandLineOption tokenOption(
        QStringList{QStringLiteral("t"), QStringLiteral("token")},
        QStringLiteral("Access token, overriding the fixture's (\"-\" = none)."),
        QStringLiteral("token"));
    QCommandLineOption verboseOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")},
                                     QStringLiteral("Print every action the robot sends."));
    parser.addOptions({fixtureOption, portOption, tokenOption, verboseOption});
    // Ends the process itself on --help or an unknown option, so the code below sees valid
    // options.
    parser.process(app);

    const QString fixturePath =
        parser.isSet(fixtureOption)
            ? parser.value(fixtureOption)
            : QCoreApplication::applicationDirPath() + QStringLiteral("/onebot-sim-demo.json");
    SimFixture fixture;
    QString error;
    if (!SimFixture::FromFile(fixturePath, &fixture, &error)) {
        std::fprintf(stderr, "onebot-sim: %s\n", error.toUtf8().constData());
        return 2;
    }
    // Must happen before the simulator is built from the fixture; a later change goes through
    // setToken, as the "token" command does.
    if (parser.isSet(tokenOption)) {
        const QString token = parser.value(tokenOption);
        fixture.token = token == QLatin1String("-") ? QString() : token;
    }
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // Checked before the narrowing to quint16 below, which would turn 70000 into 4464 and listen
    // there. "abc" and "-1" already fail in toUInt.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "onebot-sim: bad port\n");
        return 2;
    }
    COneBotSim sim(fixture);
    if (!sim.listen(static_cast<quint16>(port), &error)) {
        std::fprintf(stderr, "onebot-sim: cannot listen on 127.0.0.1:%u: %s\n", port,
                     error.toUtf8().constData());
        return 1;
    }
    // The address comes from the simulator, not from `port`, because port 0 asks for any free
    // port. The fixture is named without its directory.
    Print(QStringLiteral("onebot-sim: %1 serving %2 (%3) for %4; type \"help\"")
              .arg(sim.url().toString(), QFileInfo(fixturePath).fileName(), fixture.nickname)
              .arg(fixture.selfId));
    Print(fixture.token.isEmpty()
              ? QStringLiteral("no access token: any password is accepted")
              : QStringLiteral("access token set (use it as the robot's password)"));
    // Declared after `sim`, so it is destroyed first and its pointer stays valid throughout its
    // life. Input typed earlier waits until exec() starts delivering notifications.
    CCommandLine commands(&sim, parser.isSet(verboseOption));
    return app.exec();
}
