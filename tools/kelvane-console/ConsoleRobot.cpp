/*
 * Runs a script robot against a simulated peer in one process and turns injected messages into the
 * list of answers the robot sent. A message travels from m_pSim through m_pClient to the Sink,
 * then through OnClientEvent and m_pDispatch into the script; what the script sends comes back as
 * the peer's messageSent signal and lands in m_answers. Start must have succeeded before messages
 * are injected. Settle then waits on two counters, messages handled and sync texts seen, while
 * WaitFor keeps the event loop running.
 */
#include "ConsoleRobot.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <functional>

#include "EventDispatch.h"
#include "LuaInterface.h"
#include "OneBotSim.h"
#include "ScriptApi.h"
#include "ScriptContract.h"
#include "base/Codec.h"
#include "qqclient/ClientEvent.h"
#include "qqclient/QQClient.h"

extern "C" {
#include <lua.h>
}

namespace {

// Every send the console itself makes to know when the robot's sends for
// a message have all reached the peer: the client sends in order, so once
// this text arrives, everything queued before it has.
const QString kSyncPrefix = QStringLiteral("\u2063kelvane-console sync ");

// The demo network when no fixture file is given: a short form of
// onebot-sim's demo fixture (friends 10001-10004, groups 20001 and 20002,
// 10005 a group member who is no friend).
SimFixture DemoFixture() {
    static const char kJson[] = R"({
      "self": {"user_id": 10000, "nickname": "小凯客服"},
      "friends": [{"user_id": 10001, "nickname": "张三"}, {"user_id": 10002, "nickname": "李四"},
                  {"user_id": 10003, "nickname": "王五"}, {"user_id": 10004, "nickname": "赵六"}],
      "groups": [
        {"group_id": 20001, "group_name": "产品交流群", "members": [
          {"user_id": 10001, "nickname": "张三"}, {"user_id": 10002, "nickname": "李四"},
          {"user_id": 10005, "nickname": "孙七"}]},
        {"group_id": 20002, "group_name": "售后服务群", "members": [
          {"user_id": 10003, "nickname": "王五"}, {"user_id": 10006, "nickname": "周八"}]}]})";
    SimFixture f;
    SimFixture::FromJson(QByteArray(kJson), &f, nullptr);
    return f;
}

}  // namespace

// Receives the client's notifications and hands them to the robot.
class CConsoleRobot::Sink : public QObject {
public:
    explicit Sink(CConsoleRobot* robot) : m_pRobot(robot) {}
    bool event(QEvent* e) override {
        if (e->type() != kClientEventType) return QObject::event(e);
        // The type test above is what makes this cast valid; nothing else checks the event's
        // class.
        const auto* ce = static_cast<CClientEvent*>(e);
        m_pRobot->OnClientEvent(ce->message(), ce->wParam(), ce->lParam());
        return true;
    }

private:
    CConsoleRobot* m_pRobot;
};

CConsoleRobot::CConsoleRobot() = default;

CConsoleRobot::~CConsoleRobot() {
    // The order matters. The tick stops first, so it calls the script no more; the script and the
    // client then let go of each other's objects before UnInit. The dispatch was built on the
    // client and the engine, so it goes before both, and the peer goes last because the client is
    // logged in to it. The null tests cover a Start that was not called or failed early.
    if (m_pTick) m_pTick->stop();
    SetScriptClient(nullptr);
    if (m_pClient) {
        m_pClient->SetCallBackWnd(nullptr);
        m_pClient->UnInit();
    }
    m_pDispatch.reset();
    m_pEngine.reset();
    m_pClient.reset();
    m_pSim.reset();
}

// Valid only once Start has built the engine; before that the pointer is null.
CLuaInterface& CConsoleRobot::Engine() { return *m_pEngine; }

bool CConsoleRobot::Start(const Options& options, QString* error) {
    SimFixture fixture = DemoFixture();
    // The demo network is the default that a given file replaces. A file that cannot be read ends
    // Start before anything is built.
    if (!options.fixture.isEmpty() && !SimFixture::FromFile(options.fixture, &fixture, error)) {
        return false;
    }
    fixture.heartbeatIntervalMs = 0;
    // The robot never asks the demo peer for old messages; a long session
    // must not make the peer's history the largest thing in the process.
    fixture.keptMessages = 1000;
    fixture.verificationPending = false;
    m_pSim = std::make_unique<COneBotSim>(fixture);
    if (!m_pSim->listen(0, error)) return false;
    connect(m_pSim.get(), &COneBotSim::messageSent, this,
            [this](const QString& type, qint64 target, const QString& text) {
                // Sync texts are counted and dropped here, so they do not show up among the
                // answers.
                if (text.startsWith(kSyncPrefix)) {
                    ++m_nSyncSeen;
                    return;
                }
                QString where = type == QLatin1String("group")
                                    ? QStringLiteral("group %1").arg(target)
                                    : QStringLiteral("friend %1").arg(target);
                // A temp message and a friend message both arrive with a type other than "group";
                // the group id in the peer's record tells them apart. This relies on the record
                // being stored before the signal fires.
                const auto& sent = m_pSim->sentMessages();
                if (type != QLatin1String("group") && !sent.isEmpty() && sent.last().groupId != 0) {
                    where = QStringLiteral("temp %1").arg(target);
                }
                m_answers.push_back({where, text});
            });

    // The script first, as the robot loads it before it logs in.
    m_pEngine = std::make_unique<CLuaInterface>();
    m_pClient = std::make_unique<CQQClient>();
    m_pDispatch = std::make_unique<CEventDispatch>(*m_pClient, *m_pEngine);
    // The client and the data directory are both set before LoadScriptFile, so code that runs
    // while the script loads can already use them.
    SetScriptClient(m_pClient.get());
    if (!options.dataDir.isEmpty()) {
        const std::string dir = kelvane::Utf8ToGbk(options.dataDir.toStdString());
        lua_State* L = m_pEngine->GetLuaState();
        lua_pushlstring(L, dir.data(), dir.size());
        lua_setglobal(L, "KELVANE_DATA_DIR");
    }
    m_pEngine->LoadScriptFile(kelvane::Utf8ToGbk(options.script.toStdString()).c_str());

    m_pSink = std::make_unique<Sink>(this);
    m_pTick = std::make_unique<QTimer>();
    m_clock.start();
    connect(m_pTick.get(), &QTimer::timeout, this, [this] {
        // The script gets milliseconds since Start. With a 32-bit unsigned the value wraps to 0
        // after about 49.7 days.
        m_pEngine->CallFunction(ScriptContract::LFRunOnce, static_cast<unsigned>(m_clock.elapsed()));
    });
    // Must be running before the first WaitFor below, which counts on it to wake up.
    m_pTick->start(50);

    if (!m_pClient->Init()) {
        *error = QStringLiteral("the messaging client did not start");
        return false;
    }
    kelvane::qqclient::ClientSettings settings;
    settings.url = m_pSim->url().toString().toStdString();
    settings.sendIntervalMs = 0;
    settings.refreshPeriodS = 0;
    m_pClient->ApplySettings(settings);
    // Set before Login, because the login result arrives as an event through this sink; without it
    // the wait below would run its full ten seconds.
    m_pClient->SetCallBackWnd(m_pSink.get());
    m_pClient->SetQQUser(QString::number(fixture.selfId).toStdU16String(),
                         fixture.token.isEmpty() ? u"-" : fixture.token.toStdU16String());
    m_pClient->SetLoginStatus(10);
    m_pClient->Login();
    // m_nLoginResult starts at -1, meaning no result yet. 0 is success and a positive value ends
    // the wait early as a failure; after a timeout the error text shows -1.
    if (!WaitFor([this] { return m_nLoginResult >= 0; }, 10000) || m_nLoginResult != 0) {
        *error = QStringLiteral("the robot did not log in to the demo peer (result %1)").arg(m_nLoginResult);
        return false;
    }
    WaitFor([this] { return m_bBuddies && m_bGroups; }, 10000);
    return true;
}

void CConsoleRobot::OnClientEvent(unsigned message, quintptr wParam, qintptr lParam) {
    const unsigned n = message - WM_USER;
    // The login result stops here and is not dispatched to the script.
    if (n == 100) {
        m_nLoginResult = static_cast<int>(lParam);
        return;
    }
    long result = 0;
    m_pDispatch->Dispatch(message, wParam, lParam, result);
    if (n == 103) m_bBuddies = true;
    if (n == 104) m_bGroups = true;
    // Counted after Dispatch returns, so once Settle sees the new count the script has been called
    // and what it sent during that call is queued ahead of the sync text.
    if (n >= 106 && n <= 108) ++m_nMessagesHandled;
}

bool CConsoleRobot::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0. Events are handled inside this loop, which is how the counters and flags read
    // by done get to change.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // The 50 ms tick wakes this up at the latest.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::vector<RobotAnswer> CConsoleRobot::Settle(int handled, int timeoutMs) {
    // The two waits must keep this order. The script has to handle the messages first, so that its
    // answers are queued; a sync text sent earlier could arrive ahead of them. Each wait has its
    // own timeout, and when one runs out the answers gathered so far are returned.
    WaitFor([this, handled] { return m_nMessagesHandled >= handled; }, timeoutMs);
    const int sync = ++m_nSyncSent;
    m_pClient->SendMineMsg(1, static_cast<unsigned>(m_pSim->fixture().friends.value(0).userId),
                           (kSyncPrefix + QString::number(sync)).toStdU16String());
    // Compares how many syncs arrived, not the number inside the text: if sync 1 timed out and
    // comes late, the wait for sync 2 still needs both.
    WaitFor([this, sync] { return m_nSyncSeen >= sync; }, timeoutMs);
    std::vector<RobotAnswer> out;
    // The swap also empties m_answers, so the next call does not return these answers again.
    out.swap(m_answers);
    // The peer keeps every frame for tests; a console that runs long must not.
    m_pSim->clearRecords();
    return out;
}

std::vector<RobotAnswer> CConsoleRobot::FromFriend(qint64 uin, const QString& text) {
    return Send({{1, uin, 0, text}});
}

std::vector<RobotAnswer> CConsoleRobot::FromGroup(qint64 group, qint64 member, const QString& text) {
    return Send({{2, member, group, text}});
}

std::vector<RobotAnswer> CConsoleRobot::FromTemp(qint64 uin, qint64 group, const QString& text) {
    return Send({{3, uin, group, text}});
}

std::vector<RobotAnswer> CConsoleRobot::Send(const std::vector<Burst>& messages, int timeoutMs) {
    // Taken before injecting and counted from the running total: with 5 messages handled so far, a
    // burst of 3 waits for 8.
    const int target = m_nMessagesHandled + static_cast<int>(messages.size());
    for (const Burst& m : messages) {
        if (m.kind == 2) {
            m_pSim->injectGroupMessage(m.group, m.uin, m.text);
        } else if (m.kind == 3) {
            m_pSim->injectTempMessage(m.uin, m.group, m.text);
        } else {
            m_pSim->injectFriendMessage(m.uin, m.text);
        }
    }
    // timeoutMs applies to bursts; a single message waits ten seconds at most per step. An empty
    // list has already met its target and only goes through the sync.
    return Settle(target, messages.size() > 1 ? timeoutMs : 10000);
}

qint64 CConsoleRobot::MemberOf(qint64 group) const {
    const SimFixture& f = m_pSim->fixture();
    for (const SimGroup& g : f.groups) {
        if (g.groupId != group) continue;
        for (const SimMember& m : g.members) {
            // The robot can be listed among a group's members, and a message from itself would not
            // stand for a user's.
            if (m.userId != f.selfId) return m.userId;
        }
    }
    return 0;
}

QString CConsoleRobot::Describe() const {
    const SimFixture& f = m_pSim->fixture();
    QStringList friends, groups;
    for (const SimFriend& fr : f.friends) friends << QStringLiteral("%1 %2").arg(fr.userId).arg(fr.nickname);
    for (const SimGroup& g : f.groups) groups << QStringLiteral("%1 %2").arg(g.groupId).arg(g.name);
    // Both lists go into one arg call, which replaces the markers in a single pass, so a nickname
    // containing "%2" stays as it is.
    return QStringLiteral("friends: %1\ngroups:  %2").arg(friends.join(QStringLiteral(", ")),
                                                        groups.join(QStringLiteral(", ")));
}
