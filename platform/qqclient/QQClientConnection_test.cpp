// CQQClient connection handling against the loopback peer: loss signals,
// reconnect and back-off, logout, bad frames.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>
#include <filesystem>

#include "ClientTestHarness.h"
#include "qqclient/Connection.h"

namespace qqclient_test {
namespace {

// Qt 6.4 gives no handshake status: a refused upgrade is known by either
// wording of Qt's error text.
TEST(QQClientConnectionTest, RefusedUpgradeStatusFromWhatQtReports) {
    const struct {
        const char* text;
        int status;
    } cases[] = {
        {"QWebSocketPrivate::processHandshake: Unhandled http status code: 403 (Forbidden).", 403},
        {"QWebSocketPrivate::processHandshake: Unhandled http status code: 401 (Unauthorized).",
         401},
        {"Host requires authentication", 401},
        {"Connection refused", 0},
        {"The remote host closed the connection", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvane::qqclient::RefusedUpgradeStatus(QString::fromLatin1(c.text)), c.status)
            << c.text;

    const struct {
        const char* reason;
        bool token;
    } reasons[] = {
        {"invalid access token", true}, {"Invalid Token", true}, {"token验证失败", true},
        {"Unauthorized", true},         {"rate limited", false}, {"", false},
        {"policy violation", false},
    };
    for (const auto& r : reasons)
        EXPECT_EQ(kelvane::qqclient::CloseReasonNamesToken(r.reason), r.token) << r.reason;
}

TEST(QQClientConnectionTest, EveryLossSignalThenReconnect) {
    struct Case {
        const char* name;
        std::function<void(COneBotSim&)> lose;
        std::function<void(COneBotSim&)> restore;
    } cases[] = {
        {"abrupt drop", [](COneBotSim& s) { s.dropConnections(); }, nullptr},
        {"orderly close", [](COneBotSim& s) { s.closeConnections(); }, nullptr},
        {"bot_offline", [](COneBotSim& s) { s.injectBotOffline(); },
         [](COneBotSim& s) { s.setOnline(true); }},
        {"heartbeat offline",
         [](COneBotSim& s) {
             s.setOnline(false);
             s.sendHeartbeat();
         },
         [](COneBotSim& s) { s.setOnline(true); }},
        {"heartbeats stop",
         [](COneBotSim& s) {
             s.setHeartbeatInterval(40);
             // One beat on the wire teaches the client the interval.
             EXPECT_TRUE(WaitFor([&s] {
                 return s.lastEvent().value(QLatin1String("meta_event_type")).toString() ==
                        QLatin1String("heartbeat");
             }));
             s.setHeartbeatInterval(0);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        Harness h(BaseFixture());
        ASSERT_TRUE(h.LoginFully()) << c.name;
        EXPECT_FALSE(h.client->IsOffline());
        c.lose(*h.sim);
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kClientOffline) == 1; })) << c.name;
        EXPECT_TRUE(h.client->IsOffline()) << c.name;
        if (c.restore) c.restore(*h.sim);

        auto tick = h.StartTick();
        ASSERT_TRUE(WaitFor([&] {
            return h.rec.Count(kStatusChanged) == 2 && !h.client->IsOffline();
        })) << c.name;
        EXPECT_EQ(h.rec.Count(kLoginResult), 1) << c.name;  // no second login result
        EXPECT_EQ(h.rec.Count(kClientOffline), 1) << c.name;
        EXPECT_EQ(h.rec.Count(kBuddyListLoaded), 1) << c.name;  // the lists are not announced again

        // The new connection works.
        h.sim->injectFriendMessage(10001, QStringLiteral("again"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kBuddyMessage) == 1; })) << c.name;
    }
}

TEST(QQClientConnectionTest, ReconnectWithARefusedTokenStops) {
    Harness h(BaseFixture());
    ASSERT_TRUE(h.LoginFully());
    h.sim->setToken(QStringLiteral("changed"));
    h.sim->dropConnections();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kClientOffline) == 1; }));
    auto tick = h.StartTick();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kLoginResult) == 2; }));
    EXPECT_EQ(h.rec.Last(kLoginResult)->l, 2);
    EXPECT_FALSE(h.client->IsOffline());
    EXPECT_FALSE(h.client->ChangeStatus(QQ_STATUS_ONLINE));
}

TEST(QQClientConnectionTest, ReconnectBacksOffOneAttemptAtATime) {
    Harness h(BaseFixture(), [](ClientSettings& s) {
        s.reconnectMinMs = 60;
        s.reconnectMaxMs = 200;
        s.connectTimeoutMs = 80;
    });
    ASSERT_TRUE(h.LoginFully());
    const quint16 port = h.sim->port();
    h.sim->close();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kClientOffline) == 1; }));

    // A server that accepts connections and never answers: every attempt
    // ends by the connect timeout.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, port));
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> starts;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) {
            starts.push_back(clock.elapsed());
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    auto tick = h.StartTick();
    ASSERT_TRUE(WaitFor([&] { return starts.size() >= 5; }, 10000));
    tick->stop();
    EXPECT_TRUE(h.client->IsOffline());
    // Gap between attempt starts = connect timeout + back-off (60, 120, 200,
    // 200); an attempt lasts at most the timeout, so a gap above it also
    // shows that attempts never overlap. The peer sees each start a little
    // late, so allow some slack on a loaded machine.
    const int backoff[] = {60, 120, 200, 200};
    std::string seen;
    for (qint64 s : starts) seen += std::to_string(s) + " ";
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(starts[i + 1] - starts[i], 80 + backoff[i] - 30)
            << "attempt " << i + 1 << ", starts " << seen;
    }

    // The peer comes back: the next attempt succeeds.
    silent.close();
    ASSERT_TRUE(h.sim->listen(port));
    tick->start(5);
    ASSERT_TRUE(
        WaitFor([&] { return !h.client->IsOffline() && h.rec.Count(kStatusChanged) == 2; }));
    EXPECT_EQ(h.rec.Count(kLoginResult), 1);
}

TEST(QQClientConnectionTest, LogoutLeavesTheClientIdle) {
    for (bool lostFirst : {false, true}) {
        Harness h(BaseFixture());
        ASSERT_TRUE(h.LoginFully());
        if (lostFirst) {
            h.sim->dropConnections();
            ASSERT_TRUE(WaitFor([&] { return h.client->IsOffline(); }));
        }
        if (lostFirst) h.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 10001, u"queued");
        EXPECT_TRUE(h.client->Logout());
        EXPECT_FALSE(h.client->IsOffline());
        ASSERT_TRUE(WaitFor([&] { return h.sim->connectionCount() == 0; }));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(h.rec.Count(kClientOffline), lostFirst ? 1 : 0);
        EXPECT_FALSE(h.client->ChangeStatus(QQ_STATUS_ONLINE));
        EXPECT_EQ(h.client->GetUserInfo(), nullptr);
        EXPECT_EQ(h.client->GetBuddyList()->GetBuddyTeamCount(), 0);
        EXPECT_EQ(h.client->GetGroupList()->GetGroupCount(), 0);

        // A new login works and the dropped queue is not replayed.
        ASSERT_EQ(h.Login(), 0);
        h.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 10001, u"after");
        ASSERT_TRUE(WaitFor([&] { return h.sim->sentMessages().size() == 1; }));
        EXPECT_EQ(h.sim->sentMessages().front().text, QStringLiteral("after")) << lostFirst;
    }
}

TEST(QQClientConnectionTest, MalformedFramesAreDropped) {
    Harness h(BaseFixture());
    ASSERT_TRUE(h.LoginFully());
    const char* frames[] = {
        "",
        "garbage",
        "[1,2,3]",
        "{}",
        "null",
        R"({"status":"ok","retcode":0,"data":{},"echo":"kv999999"})",
        R"({"status":"ok","retcode":0,"data":{},"echo":{"nested":[1]}})",
        R"({"status":"failed","retcode":1403,"echo":null})",
        R"({"post_type":"message","message_type":"private","user_id":99999999999,"message":"x"})",
        R"({"post_type":"message","message_type":"private","user_id":"abc","message":"x"})",
        R"({"post_type":"message","message_type":"private","user_id":10001,"message":12})",
        R"({"post_type":"message","message_type":"private","user_id":10001,"message":[null,1,{"type":5}]})",
        R"({"post_type":"message","message_type":"group","user_id":10001,"message":"no group"})",
        R"({"post_type":"message","message_type":"private","user_id":10001,"time":-5,"message":{"type":"face","data":{"id":"99999999999"}}})",
        R"({"post_type":"notice","notice_type":"group_card","group_id":"x","user_id":1})",
        R"({"post_type":"notice","notice_type":"no_such_notice"})",
        R"({"post_type":"meta_event","meta_event_type":"heartbeat","interval":"soon","status":1})",
        R"({"post_type":"meta_event","meta_event_type":"heartbeat","interval":-1})",
        R"({"post_type":["message"]})",
        "{\"post_type\":\"message\",\"message\":\"\xff\xfe\"}",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
        "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
    };
    for (const char* frame : frames) h.sim->sendRawFrame(QString::fromUtf8(frame));
    h.sim->injectFriendMessage(10002, QStringLiteral("still here"));
    ASSERT_TRUE(WaitFor(
        [&] { return h.rec.Last(kBuddyMessage) && h.rec.Last(kBuddyMessage)->w == 10002u; }));
    EXPECT_EQ(h.rec.Count(kClientOffline), 0);
    EXPECT_FALSE(h.client->IsOffline());
    // The private messages with a usable sender were stored (two of them,
    // with an unusable message body or face read as no items).
    EXPECT_EQ(h.rec.Count(kBuddyMessage), 4);
}

TEST(QQClientConnectionTest, OversizeFrameDropsTheConnection) {
    Harness h(BaseFixture(), [](ClientSettings& s) { s.maxFrameBytes = 8192; });
    ASSERT_TRUE(h.LoginFully());
    h.sim->injectFriendMessage(10001, QString(2000, QLatin1Char('a')));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kBuddyMessage) == 1; }));
    h.sim->sendRawFrame(QString(20000, QLatin1Char('x')));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kClientOffline) == 1; }));
    EXPECT_TRUE(h.client->IsOffline());
}

// Answers and events are small frames; with Nagle's algorithm one sent
// while the last is unacknowledged waits some 40 ms for the other end's
// delayed acknowledgement. Both ends of the connection must send at once:
// the client (Qt's WebSocket sets it) and the test peer, as real
// implementations do.
TEST(QQClientConnectionTest, BothEndsSendWithoutNagleDelay) {
    Harness h(BaseFixture());
    ASSERT_EQ(h.Login(), 0);
    int ends = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 || peer.sin_family != AF_INET)
            continue;
        if (ntohs(peer.sin_port) != h.sim->port() && ntohs(local.sin_port) != h.sim->port())
            continue;
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
        EXPECT_NE(noDelay, 0) << (ntohs(local.sin_port) == h.sim->port() ? "peer's end" : "client's end");
        ++ends;
    }
    EXPECT_EQ(ends, 2);
}

}  // namespace
}  // namespace qqclient_test
