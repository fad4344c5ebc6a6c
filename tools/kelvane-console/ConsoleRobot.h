// The robot of kelvane-console: the real script host (engine, API,
// segmenter, AIML, databases) running a script, logged in through the real
// messaging client to an in-process demo peer (onebot-sim), with the
// client's notifications handed to the script by the host's own event
// dispatch. The console plays the peer's users.
//
// Everything runs on the thread that created the object, which needs a
// QCoreApplication; the blocking calls run a nested event loop.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CLuaInterface;
class CQQClient;
class CEventDispatch;
class COneBotSim;
class QTimer;

// One message the robot sent.
struct RobotAnswer {
    QString where;  // "friend 10001", "group 20001" or "temp 10005"
    QString text;   // UTF-8 side: the message as text, faces as [CQ:face,id=n]
};

class CConsoleRobot : public QObject {
public:
    struct Options {
        QString script;   // the script file (UTF-8 path)
        QString dataDir;  // handed to the script as KELVANE_DATA_DIR (GBK)
        QString fixture;  // onebot-sim fixture file; empty = built-in demo
    };

    CConsoleRobot();
    ~CConsoleRobot() override;

    // Starts the peer, builds the engine, loads the script and logs the
    // client in (waiting until the contact lists have reached the script).
    // False, with the reason in *error, when any of it fails.
    bool Start(const Options& options, QString* error);

    // Messages of the demo network's users, as the robot receives them.
    // Each returns once the robot has handled the message and everything it
    // sent for it has reached the peer: the answers, in order (none when
    // the robot chose not to answer).
    std::vector<RobotAnswer> FromFriend(qint64 uin, const QString& text);
    std::vector<RobotAnswer> FromGroup(qint64 group, qint64 member, const QString& text);
    std::vector<RobotAnswer> FromTemp(qint64 uin, qint64 group, const QString& text);

    // Sends many messages without waiting for each one; returns once every
    // message has been handled and all answers have arrived (benchmarks).
    struct Burst {
        int kind;  // 1 friend, 2 group, 3 temp
        qint64 uin;
        qint64 group;
        QString text;
    };
    std::vector<RobotAnswer> Send(const std::vector<Burst>& messages, int timeoutMs = 600000);

    // The engine, for the console's own calls of the script's functions.
    CLuaInterface& Engine();

    // A member of `group` in the fixture other than the robot (0 if none).
    qint64 MemberOf(qint64 group) const;
    // Friends and groups of the fixture, for the help text.
    QString Describe() const;

private:
    class Sink;
    void OnClientEvent(unsigned message, quintptr wParam, qintptr lParam);
    // Waits for `handled` message events and then for every send queued so
    // far to reach the peer.
    std::vector<RobotAnswer> Settle(int handled, int timeoutMs);
    bool WaitFor(const std::function<bool()>& done, int timeoutMs);

    std::unique_ptr<COneBotSim> m_pSim;
    std::unique_ptr<CQQClient> m_pClient;
    std::unique_ptr<CLuaInterface> m_pEngine;
    std::unique_ptr<CEventDispatch> m_pDispatch;
    std::unique_ptr<Sink> m_pSink;
    std::unique_ptr<QTimer> m_pTick;
    QElapsedTimer m_clock;
    int m_nLoginResult = -1;
    bool m_bBuddies = false;
    bool m_bGroups = false;
    int m_nMessagesHandled = 0;
    int m_nSyncSeen = 0;
    int m_nSyncSent = 0;
    std::vector<RobotAnswer> m_answers;
};
