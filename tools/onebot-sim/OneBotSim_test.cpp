// Tests of the test peer itself: what the messaging client's own tests do not
// already exercise (fixture errors, refusal styles seen from a raw socket,
// event formats, the verification extension, bad clients, the program).
#include "OneBotSim.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtWebSockets/QWebSocket>

#include <memory>

namespace {

constexpr int kWaitMs = 5000;

QJsonObject Parse(const QString& frame) {
    return QJsonDocument::fromJson(frame.toUtf8()).object();
}

QString Compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A bare OneBot client: opens a socket, collects every frame, sends actions
// with numeric echoes and waits for the matching answer.
class RawClient {
public:
    explicit RawClient(const QUrl& url, const QByteArray& authorization = QByteArray())
        : m_frames(&m_ws, &QWebSocket::textMessageReceived),
          m_connected(&m_ws, &QWebSocket::connected),
          m_disconnected(&m_ws, &QWebSocket::disconnected) {
        QNetworkRequest req(url);
        if (!authorization.isEmpty()) req.setRawHeader("Authorization", authorization);
        m_ws.open(req);
    }

    bool waitConnected() {
        return m_ws.state() == QAbstractSocket::ConnectedState || m_connected.count() > 0 ||
               m_connected.wait(kWaitMs);
    }
    bool waitDisconnected() { return m_disconnected.count() > 0 || m_disconnected.wait(kWaitMs); }
    QWebSocket& socket() { return m_ws; }

    // The next frame not yet taken, waiting for it if needed; {} on timeout.
    QJsonObject next() {
        if (m_taken >= m_frames.count() && !m_frames.wait(kWaitMs)) return {};
        return Parse(m_frames.at(m_taken++).at(0).toString());
    }

    // The first frame not yet taken that satisfies pred; {} on timeout.
    template <typename Pred>
    QJsonObject nextWhere(Pred pred) {
        for (;;) {
            const QJsonObject o = next();
            if (o.isEmpty() || pred(o)) return o;
        }
    }

    QJsonObject call(const QString& action, const QJsonObject& params = {}) {
        if (!waitConnected()) return {};
        const int echo = ++m_nEcho;
        m_ws.sendTextMessage(Compact({{"action", action}, {"params", params}, {"echo", echo}}));
        return nextWhere(
            [echo](const QJsonObject& o) { return o.value("echo").toInt(-1) == echo; });
    }

    QJsonObject nextEvent(const QString& postType) {
        return nextWhere([&postType](const QJsonObject& o) {
            return o.value("post_type").toString() == postType;
        });
    }

private:
    QWebSocket m_ws;
    QSignalSpy m_frames;
    QSignalSpy m_connected;
    QSignalSpy m_disconnected;
    qsizetype m_taken = 0;
    int m_nEcho = 0;
};

SimFixture SmallFixture() {
    SimFixture f;
    const bool ok = SimFixture::FromJson(R"({
        "self": {"user_id": 10000, "nickname": "bot"},
        "token": "tk",
        "categories": [{"id": 0, "name": "我的好友"}, {"id": 7, "name": "客户"}],
        "friends": [{"user_id": 10001, "nickname": "张三", "category": 7}],
        "groups": [{"group_id": 20001, "group_name": "群一",
                    "members": [{"user_id": 10002, "nickname": "李四", "card": "四", "role": "admin"}]}],
        "strangers": [{"user_id": 10009, "nickname": "路人"}]
    })",
                                         &f, nullptr);
    EXPECT_TRUE(ok);
    return f;
}

// --- fixture files ---------------------------------------------------------

TEST(SimFixtureTest, DemoFixtureLoads) {
    SimFixture f;
    QString error;
    ASSERT_TRUE(SimFixture::FromFile(QStringLiteral(ONEBOT_SIM_SOURCE_DIR "/fixtures/demo.json"),
                                     &f, &error))
        << error.toStdString();
    EXPECT_FALSE(f.token.isEmpty());
    EXPECT_FALSE(f.verificationPending);
    EXPECT_EQ(f.categories.size(), 2);
    EXPECT_EQ(f.groups.size(), 2);
    EXPECT_GE(f.friends.size(), 3);
}

TEST(SimFixtureTest, ReadsEveryOption) {
    SimFixture f;
    QString error;
    ASSERT_TRUE(SimFixture::FromJson(R"({"refusal": "llbot", "temp_session_style": "none",
        "temp_session_without_group": "refuse",
        "friend_category_field": "group", "message_format": "string", "unknown_action_retcode": 404,
        "set_online_status": false, "get_friends_with_category": false, "heartbeat_interval": 0,
        "kept_messages": 50, "verification": {"pending": true, "code": "ab12"}, "friends": [{"user_id": 5000000000}]})",
                                     &f, &error))
        << error.toStdString();
    EXPECT_EQ(f.refusal, SimRefusalStyle::LLBot);
    EXPECT_EQ(f.tempSession, SimTempSessionStyle::None);
    EXPECT_EQ(f.tempWithoutGroup, SimTempWithoutGroup::Refuse);
    EXPECT_EQ(f.friendCategoryField, SimFriendCategoryField::Group);
    EXPECT_EQ(f.messageFormat, SimMessageFormat::String);
    EXPECT_EQ(f.unknownActionRetcode, 404);
    EXPECT_FALSE(f.hasSetOnlineStatus);
    EXPECT_FALSE(f.hasFriendsWithCategory);
    EXPECT_EQ(f.heartbeatIntervalMs, 0);
    EXPECT_EQ(f.keptMessages, 50);
    EXPECT_TRUE(f.verificationPending);
    EXPECT_EQ(f.verificationCode, "ab12");
    // An id above 32 bits is allowed (clients must range-check), and friends
    // without categories land in the default one.
    ASSERT_EQ(f.friends.size(), 1);
    EXPECT_EQ(f.friends[0].userId, 5000000000LL);
    ASSERT_EQ(f.categories.size(), 1);
    EXPECT_EQ(f.categories[0].name, "我的好友");
}

TEST(SimFixtureTest, RejectsBadFixturesNamingThePlace) {
    struct Case {
        const char* json;
        const char* where;  // must appear in the error
    };
    const Case cases[] = {
        {"", "not valid JSON"},
        {"[1]", "must be a JSON object"},
        {R"({"tokn": "x"})", "tokn: unknown key"},
        {R"({"self": 5})", "self: must be an object"},
        {R"({"self": {"user_id": -3}})", "self.user_id"},
        {R"({"self": {"user_id": 1.5}})", "self.user_id"},
        {R"({"self": {"user_id": "10000"}})", "self.user_id"},
        {R"({"refusal": "nginx"})", "refusal: must be one of"},
        {R"({"message_format": 1})", "message_format"},
        {R"({"heartbeat_interval": -1})", "heartbeat_interval"},
        {R"({"kept_messages": 0})", "kept_messages"},
        {R"({"verification": {"pending": "yes"}})", "verification.pending"},
        {R"({"verification": {"code": "a b"}})", "verification.code"},
        {R"({"friends": {}})", "friends: must be an array"},
        {R"({"friends": [{"nickname": "x"}]})", "friends[0].user_id: missing"},
        {R"({"friends": [{"user_id": 1}, {"user_id": 1}]})", "friends[1].user_id: duplicate"},
        {R"({"categories": [{"id": 1}], "friends": [{"user_id": 1, "category": 2}]})",
         "friends[0].category: no such category"},
        {R"({"categories": [{"name": "x"}]})", "categories[0].id: missing"},
        {R"({"groups": [{"group_id": 2, "members": [{"user_id": 3, "role": "king"}]}]})",
         "groups[0].members[0].role"},
        {R"({"groups": [{"group_id": 2, "members": [{"user_id": 3}, {"user_id": 3}]}]})",
         "groups[0].members[1].user_id: duplicate"},
        {R"({"strangers": [{"user_id": 4, "sex": "x"}]})", "strangers[0].sex"},
    };
    for (const Case& c : cases) {
        SimFixture f;
        f.nickname = "untouched";
        QString error;
        EXPECT_FALSE(SimFixture::FromJson(c.json, &f, &error)) << c.json;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.where)))
            << c.json << " -> " << error.toStdString();
        EXPECT_EQ(f.nickname, "untouched") << c.json;
    }
    QString error;
    SimFixture f;
    EXPECT_FALSE(SimFixture::FromFile("/nonexistent/fixture.json", &f, &error));
    EXPECT_TRUE(error.startsWith("/nonexistent/fixture.json")) << error.toStdString();
}

// --- refusal styles, from a raw socket --------------------------------------

// Sends an upgrade request by hand and returns the HTTP status line.
QByteArray UpgradeStatusLine(quint16 port, const QByteArray& target,
                             const QByteArray& extraHeaders) {
    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress::LocalHost, port);
    if (!tcp.waitForConnected(kWaitMs)) return "no connection";
    tcp.write("GET " + target +
              " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
              extraHeaders + "\r\n");
    QSignalSpy ready(&tcp, &QTcpSocket::readyRead);
    while (!tcp.canReadLine())
        if (!ready.wait(kWaitMs)) return "no answer";
    return tcp.readLine().trimmed();
}

TEST(OneBotSimRefusal, HttpStyles) {
    struct Case {
        SimRefusalStyle style;
        QByteArray target;
        QByteArray headers;
        const char* status;
    };
    const Case cases[] = {
        {SimRefusalStyle::Lagrange, "/", "", "HTTP/1.1 403 Forbidden"},
        {SimRefusalStyle::Lagrange, "/", "Authorization: Bearer nope\r\n",
         "HTTP/1.1 403 Forbidden"},
        {SimRefusalStyle::Lagrange, "/", "Authorization: tk\r\n",
         "HTTP/1.1 403 Forbidden"},  // not Bearer
        {SimRefusalStyle::StandardHttp, "/", "", "HTTP/1.1 401 Unauthorized"},
        {SimRefusalStyle::StandardHttp, "/?access_token=nope", "", "HTTP/1.1 403 Forbidden"},
        {SimRefusalStyle::StandardHttp, "/", "Authorization: Bearer nope\r\n",
         "HTTP/1.1 403 Forbidden"},
        // The right token, by header or query, is let through on every style.
        {SimRefusalStyle::Lagrange, "/", "Authorization: Bearer tk\r\n",
         "HTTP/1.1 101 Switching Protocols"},
        {SimRefusalStyle::Lagrange, "/api?access_token=tk", "", "HTTP/1.1 101 Switching Protocols"},
        // A plain HTTP request is no upgrade.
        {SimRefusalStyle::Lagrange, "/", "Upgrade: h2c\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const Case& c : cases) {
        SimFixture f = SmallFixture();
        f.refusal = c.style;
        COneBotSim sim(f);
        ASSERT_TRUE(sim.listen());
        QByteArray headers = c.headers;
        if (headers.startsWith("Upgrade: h2c")) {
            // Replace the upgrade header: build the request by hand.
            QTcpSocket tcp;
            tcp.connectToHost(QHostAddress::LocalHost, sim.port());
            ASSERT_TRUE(tcp.waitForConnected(kWaitMs));
            tcp.write("GET / HTTP/1.1\r\nHost: x\r\nUpgrade: h2c\r\n\r\n");
            QSignalSpy ready(&tcp, &QTcpSocket::readyRead);
            while (!tcp.canReadLine()) ASSERT_TRUE(ready.wait(kWaitMs));
            EXPECT_EQ(tcp.readLine().trimmed(), QByteArray(c.status));
            continue;
        }
        EXPECT_EQ(UpgradeStatusLine(sim.port(), c.target, headers), QByteArray(c.status))
            << c.target.constData() << " " << c.headers.constData();
    }
}

TEST(OneBotSimRefusal, FrameStyles) {
    struct Case {
        SimRefusalStyle style;
        QWebSocketProtocol::CloseCode close;
    };
    const Case cases[] = {{SimRefusalStyle::NapCat, QWebSocketProtocol::CloseCodeNormal},
                          {SimRefusalStyle::LLBot, QWebSocketProtocol::CloseCodePolicyViolated}};
    for (const Case& c : cases) {
        SimFixture f = SmallFixture();
        f.refusal = c.style;
        COneBotSim sim(f);
        ASSERT_TRUE(sim.listen());
        QSignalSpy refused(&sim, &COneBotSim::clientRefused);
        RawClient client(sim.url(), "Bearer wrong");
        const QJsonObject frame = client.next();
        EXPECT_EQ(frame.value("status").toString(), "failed");
        EXPECT_EQ(frame.value("retcode").toInt(), 1403);
        EXPECT_TRUE(frame.value("echo").isNull());
        ASSERT_TRUE(client.waitDisconnected());
        EXPECT_EQ(client.socket().closeCode(), c.close);
        EXPECT_EQ(refused.count(), 1);
        EXPECT_EQ(sim.refusedCount(), 1);
        // A refused client never reaches the action handler.
        EXPECT_TRUE(sim.receivedActions().isEmpty());
    }
}

TEST(OneBotSimRefusal, EmptyTokenAcceptsAnything) {
    SimFixture f = SmallFixture();
    f.token.clear();
    COneBotSim sim(f);
    ASSERT_TRUE(sim.listen());
    RawClient client(sim.url(), "Bearer whatever");
    EXPECT_EQ(client.call("get_login_info").value("status").toString(), "ok");
}

// --- paths and events -----------------------------------------------------------

TEST(OneBotSimPaths, ApiGetsNoEventsAndEventGetsNoAnswers) {
    SimFixture f = SmallFixture();
    COneBotSim sim(f);
    ASSERT_TRUE(sim.listen());
    QUrl api = sim.url();
    api.setPath("/api");
    QUrl events = sim.url();
    events.setPath("/event/");
    RawClient universal(sim.url(), "Bearer tk");
    RawClient apiClient(api, "Bearer tk");
    RawClient eventClient(events, "Bearer tk");
    EXPECT_EQ(universal.next().value("sub_type").toString(), "connect");
    EXPECT_EQ(eventClient.next().value("sub_type").toString(), "connect");
    ASSERT_TRUE(apiClient.waitConnected());

    // An answer on /api proves the injected event would have arrived first.
    sim.injectFriendMessage(10001, "hi");
    EXPECT_EQ(apiClient.call("get_status").value("status").toString(), "ok");
    EXPECT_EQ(universal.nextEvent("message").value("user_id").toInteger(), 10001);
    EXPECT_EQ(eventClient.nextEvent("message").value("user_id").toInteger(), 10001);

    QSignalSpy actions(&sim, &COneBotSim::actionReceived);
    eventClient.socket().sendTextMessage(R"({"action":"get_status","echo":1})");
    ASSERT_TRUE(actions.wait(kWaitMs));
    ASSERT_FALSE(sim.receivedActions().isEmpty());
    EXPECT_EQ(sim.receivedActions().last().path, "/event");
    EXPECT_FALSE(sim.receivedActions().last().answered);
}

TEST(OneBotSimEvents, MessageFormatAndTempSessionStyles) {
    struct Case {
        SimMessageFormat format;
        SimTempSessionStyle temp;
    };
    const Case cases[] = {{SimMessageFormat::Array, SimTempSessionStyle::TopLevel},
                          {SimMessageFormat::String, SimTempSessionStyle::Sender},
                          {SimMessageFormat::Array, SimTempSessionStyle::None}};
    const QString text = "你好[CQ:face,id=14]! &#91;x&#93;";
    for (const Case& c : cases) {
        SimFixture f = SmallFixture();
        f.messageFormat = c.format;
        f.tempSession = c.temp;
        COneBotSim sim(f);
        ASSERT_TRUE(sim.listen());
        RawClient client(sim.url(), "Bearer tk");
        ASSERT_TRUE(client.waitConnected());
        const qint32 id = sim.injectTempMessage(10002, 20001, text);
        const QJsonObject ev = client.nextEvent("message");
        EXPECT_EQ(ev.value("message_id").toInt(), id);
        EXPECT_EQ(ev.value("sub_type").toString(), "group");
        EXPECT_EQ(ev.value("raw_message").toString(), text);
        if (c.format == SimMessageFormat::String) {
            EXPECT_EQ(ev.value("message").toString(), text);
        } else {
            const QJsonArray segs = ev.value("message").toArray();
            ASSERT_EQ(segs.size(), 3) << Compact(ev).toStdString();
            EXPECT_EQ(segs[0].toObject().value("data").toObject().value("text").toString(), "你好");
            EXPECT_EQ(segs[1].toObject().value("type").toString(), "face");
            EXPECT_EQ(segs[1].toObject().value("data").toObject().value("id").toString(), "14");
            EXPECT_EQ(segs[2].toObject().value("data").toObject().value("text").toString(),
                      "! [x]");
        }
        const QJsonObject sender = ev.value("sender").toObject();
        EXPECT_EQ(sender.value("nickname").toString(), "李四");
        EXPECT_EQ(ev.contains("group_id"), c.temp == SimTempSessionStyle::TopLevel);
        EXPECT_EQ(sender.contains("group_id"), c.temp == SimTempSessionStyle::Sender);
        EXPECT_EQ(ev, sim.lastEvent());
        if (c.temp == SimTempSessionStyle::TopLevel) {
            EXPECT_EQ(ev.value("group_id").toInteger(), 20001);
        } else if (c.temp == SimTempSessionStyle::Sender) {
            EXPECT_EQ(sender.value("group_id").toInteger(), 20001);
        }
    }
}

TEST(OneBotSimEvents, GroupMessageCarriesMemberData) {
    COneBotSim sim(SmallFixture());
    ASSERT_TRUE(sim.listen());
    RawClient client(sim.url(), "Bearer tk");
    ASSERT_TRUE(client.waitConnected());
    // Quotes, backslashes and control characters must survive the JSON.
    const QString text = "say \"hi\"\\\n\x01 [CQ:at,qq=10001]";
    sim.injectGroupMessage(20001, 10002, text);
    const QJsonObject ev = client.nextEvent("message");
    EXPECT_EQ(ev.value("group_id").toInteger(), 20001);
    EXPECT_TRUE(ev.value("anonymous").isNull());
    EXPECT_EQ(ev.value("raw_message").toString(), text);
    const QJsonObject sender = ev.value("sender").toObject();
    EXPECT_EQ(sender.value("card").toString(), "四");
    EXPECT_EQ(sender.value("role").toString(), "admin");
    // A user the fixture does not know still gets a well-formed sender.
    sim.injectGroupMessage(20001, 55555, "x");
    const QJsonObject unknown = client.nextEvent("message").value("sender").toObject();
    EXPECT_EQ(unknown.value("user_id").toInteger(), 55555);
    EXPECT_EQ(unknown.value("role").toString(), "member");
}

TEST(OneBotSimEvents, NoticesChangeWhatListsAnswer) {
    COneBotSim sim(SmallFixture());
    ASSERT_TRUE(sim.listen());
    RawClient client(sim.url(), "Bearer tk");
    ASSERT_TRUE(client.waitConnected());
    sim.injectFriendAdd(10009, "路人");
    EXPECT_EQ(client.nextEvent("notice").value("notice_type").toString(), "friend_add");
    EXPECT_EQ(client.call("get_friend_list").value("data").toArray().size(), 2);
    sim.injectKickMe(20001);
    const QJsonObject kick = client.nextEvent("notice");
    EXPECT_EQ(kick.value("sub_type").toString(), "kick_me");
    EXPECT_EQ(kick.value("user_id").toInteger(), 10000);
    EXPECT_TRUE(client.call("get_group_list").value("data").toArray().isEmpty());
    EXPECT_EQ(client.call("send_group_msg", {{"group_id", 20001}, {"message", "x"}})
                  .value("retcode")
                  .toInt(),
              100);
}

// --- actions --------------------------------------------------------------------

TEST(OneBotSimActions, SendFormsAreRecordedAsSegments) {
    struct Case {
        const char* action;
        const char* params;
        const char* type;
        qint64 user;
        qint64 group;
        const char* text;  // CQ text recorded; nullptr = the send must fail
    };
    const Case cases[] = {
        {"send_private_msg", R"({"user_id":10001,"message":[{"type":"text","data":{"text":"你好"}},
            {"type":"face","data":{"id":"14"}}]})",
         "private", 10001, 0, "你好[CQ:face,id=14]"},
        {"send_private_msg", R"({"user_id":"10001","message":"a[CQ:face,id=1]b"})", "private",
         10001, 0, "a[CQ:face,id=1]b"},
        {"send_private_msg", R"({"user_id":10001,"message":"[CQ:face,id=1]","auto_escape":true})",
         "private", 10001, 0, "&#91;CQ:face,id=1&#93;"},
        {"send_private_msg",
         R"({"user_id":10002,"group_id":20001,"message":{"type":"text","data":{"text":"t"}}})",
         "private", 10002, 20001, "t"},
        {"send_group_msg", R"({"group_id":20001,"message":"hi"})", "group", 0, 20001, "hi"},
        {"send_msg", R"({"group_id":20001,"message":"g"})", "group", 0, 20001, "g"},
        {"send_msg", R"({"message_type":"private","user_id":10001,"message":"p"})", "private",
         10001, 0, "p"},
        {"send_private_msg", R"({"user_id":10001,"message":[]})", "", 0, 0, nullptr},
        {"send_private_msg", R"({"user_id":10001,"message":[5]})", "", 0, 0, nullptr},
        {"send_private_msg", R"({"user_id":10001})", "", 0, 0, nullptr},
        {"send_private_msg", R"({"user_id":-1,"message":"x"})", "", 0, 0, nullptr},
        {"send_group_msg", R"({"group_id":99,"message":"x"})", "", 0, 0, nullptr},
        {"send_msg", R"({"message_type":"discuss","user_id":1,"message":"x"})", "", 0, 0, nullptr},
    };
    COneBotSim sim(SmallFixture());
    ASSERT_TRUE(sim.listen());
    RawClient client(sim.url(), "Bearer tk");
    for (const Case& c : cases) {
        const qsizetype before = sim.sentMessages().size();
        const QJsonObject r = client.call(c.action, QJsonDocument::fromJson(c.params).object());
        if (!c.text) {
            EXPECT_EQ(r.value("status").toString(), "failed") << c.params;
            EXPECT_EQ(sim.sentMessages().size(), before) << c.params;
            continue;
        }
        ASSERT_EQ(r.value("status").toString(), "ok") << c.params << Compact(r).toStdString();
        ASSERT_EQ(sim.sentMessages().size(), before + 1) << c.params;
        const SimSentMessage& sent = sim.sentMessages().last();
        EXPECT_EQ(sent.messageType, c.type) << c.params;
        EXPECT_EQ(sent.userId, c.user) << c.params;
        EXPECT_EQ(sent.groupId, c.group) << c.params;
        EXPECT_EQ(sent.text, QString::fromUtf8(c.text)) << c.params;
        EXPECT_EQ(r.value("data").toObject().value("message_id").toInt(), sent.messageId);
    }
}

// Who a private message may go to: friends; strangers and group members as a
// temporary session, which needs its group unless the fixture accepts it
// without one; nobody unknown.
TEST(OneBotSimActions, PrivateMessageTargets) {
    using Policy = SimTempWithoutGroup;
    struct Case {
        Policy policy;
        const char* params;
        int retcode;  // 0 = ok
    };
    const Case cases[] = {
        {Policy::Accept, R"({"user_id":10001,"message":"x"})", 0},
        {Policy::Accept, R"({"user_id":99999,"message":"x"})", 100},
        {Policy::Accept, R"({"user_id":99999,"group_id":20001,"message":"x"})", 100},
        {Policy::Accept, R"({"message_type":"private","user_id":99999,"message":"x"})", 100},
        {Policy::Accept, R"({"user_id":10009,"message":"x"})", 0},
        {Policy::Accept, R"({"user_id":10002,"message":"x"})", 0},
        {Policy::Refuse, R"({"user_id":10009,"message":"x"})", 100},
        {Policy::Refuse, R"({"user_id":10002,"message":"x"})", 100},
        {Policy::Refuse, R"({"user_id":10002,"group_id":20001,"message":"x"})", 0},
        {Policy::Refuse, R"({"user_id":10002,"group_id":99,"message":"x"})", 100},
        {Policy::Refuse, R"({"user_id":10001,"message":"x"})", 0},
    };
    COneBotSim sim(SmallFixture());
    ASSERT_TRUE(sim.listen());
    RawClient client(sim.url(), "Bearer tk");
    for (const Case& c : cases) {
        sim.fixture().tempWithoutGroup = c.policy;
        const QJsonObject params = QJsonDocument::fromJson(c.params).object();
        const QJsonObject r =
            client.call(params.contains("message_type") ? "send_msg" : "send_private_msg", params);
        EXPECT_EQ(r.value("retcode").toInt(-1), c.retcode)
            << c.params << (c.policy == Policy::Refuse ? " refuse" : " accept");
        EXPECT_EQ(r.value("status").toString(), c.retcode == 0 ? "ok" : "failed") << c.params;
    }
}

// get_msg finds what the peer sent the robot and what the robot sent, as
// the event it was; only the most recent messages are kept.
TEST(OneBotSimActions, GetMsgFindsMessagesBothWays) {
    COneBotSim sim(SmallFixture());
    ASSERT_TRUE(sim.listen());
    QUrl api = sim.url();
    api.setPath("/api");  // no events: the many messages below need no delivery
    RawClient client(api, "Bearer tk");
    ASSERT_TRUE(client.waitConnected());
    const qint32 fromFriend = sim.injectFriendMessage(10001, "你好[CQ:face,id=14]");
    sim.setNextMessageId(0);
    const qint32 inGroup = sim.injectGroupMessage(20001, 10002, "群里");
    const qint32 sent = client.call("send_group_msg", {{"group_id", 20001}, {"message", "答"}})
                            .value("data")
                            .toObject()
                            .value("message_id")
                            .toInt();
    ASSERT_EQ(inGroup, 0);

    struct Case {
        QJsonValue id;
        const char* type;
        qint64 sender;
        qint64 group;
        const char* raw;
    };
    const Case found[] = {
        {fromFriend, "private", 10001, 0, "你好[CQ:face,id=14]"},
        {QString::number(fromFriend), "private", 10001, 0, "你好[CQ:face,id=14]"},
        {inGroup, "group", 10002, 20001, "群里"},
        {sent, "group", 10000, 20001, "答"},
    };
    for (const Case& c : found) {
        const QJsonObject r = client.call("get_msg", {{"message_id", c.id}});
        const QJsonObject m = r.value("data").toObject();
        ASSERT_EQ(r.value("status").toString(), "ok") << Compact(r).toStdString();
        EXPECT_EQ(m.value("message_type").toString(), c.type);
        EXPECT_EQ(m.value("sender").toObject().value("user_id").toInteger(), c.sender);
        EXPECT_EQ(m.value("group_id").toInteger(), c.group);
        EXPECT_EQ(m.value("raw_message").toString(), QString::fromUtf8(c.raw));
        EXPECT_EQ(m.value("real_id").toInt(), m.value("message_id").toInt());
        EXPECT_TRUE(m.value("message").isArray());
    }
    EXPECT_EQ(client.call("get_msg", {{"message_id", 424242}}).value("retcode").toInt(), 100);
    EXPECT_EQ(client.call("get_msg", {{"message_id", 1.5}}).value("retcode").toInt(), 1400);
    EXPECT_EQ(client.call("get_msg", {}).value("retcode").toInt(), 1400);

    // A reused id finds the newer message, also once the older one is gone.
    sim.setNextMessageId(fromFriend);
    sim.injectFriendMessage(10001, "again");
    for (int i = 0; i < sim.fixture().keptMessages - 1; ++i)
        sim.injectGroupMessage(20001, 10002, "x");
    EXPECT_EQ(client.call("get_msg", {{"message_id", fromFriend}})
                  .value("data")
                  .toObject()
                  .value("raw_message")
                  .toString(),
              "again");
    EXPECT_EQ(client.call("get_msg", {{"message_id", inGroup}}).value("retcode").toInt(), 100);
}

TEST(OneBotSimActions, OptionalActionsAndUnknownRetcode) {
    struct Case {
        bool optional;
        int unknownRetcode;
    };
    for (const Case& c : {Case{true, 1404}, Case{false, 404}}) {
        SimFixture f = SmallFixture();
        f.hasSetOnlineStatus = c.optional;
        f.hasFriendsWithCategory = c.optional;
        f.unknownActionRetcode = c.unknownRetcode;
        COneBotSim sim(f);
        ASSERT_TRUE(sim.listen());
        RawClient client(sim.url(), "Bearer tk");
        EXPECT_EQ(client.call("no_such_action").value("retcode").toInt(), c.unknownRetcode);
        const QJsonObject status =
            client.call("set_online_status", {{"status", 40}, {"ext_status", 0}});
        const QJsonObject categories = client.call("get_friends_with_category");
        if (!c.optional) {
            EXPECT_EQ(status.value("retcode").toInt(), c.unknownRetcode);
            EXPECT_EQ(categories.value("retcode").toInt(), c.unknownRetcode);
            continue;
        }
        EXPECT_EQ(status.value("status").toString(), "ok");
        EXPECT_EQ(sim.onlineStatus(), 40);
        EXPECT_EQ(client.call("set_online_status", {{"status", 80}}).value("status").toString(),
                  "failed");
        const QJsonArray cats = categories.value("data").toArray();
        ASSERT_EQ(cats.size(), 2);
        EXPECT_EQ(cats[1].toObject().value("categoryName").toString(), "客户");
        EXPECT_EQ(cats[1]
                      .toObject()
                      .value("buddyList")
                      .toArray()[0]
                      .toObject()
                      .value("user_id")
                      .toInteger(),
                  10001);
    }
}

// --- verification extension -------------------------------------------------------

TEST(OneBotSimVerify, PictureDecodes) {
    const QByteArray png = COneBotSim::RenderVerifyPicture("K7P3");
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_GE(image.width(), 100);
    EXPECT_GE(image.height(), 40);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 100) << "the strokes of the code are missing";
    // Fresh each time: the noise differs.
    EXPECT_NE(png, COneBotSim::RenderVerifyPicture("K7P3"));
}

TEST(OneBotSimVerify, PendingPictureWrongThenRightCode) {
    SimFixture f = SmallFixture();
    f.verificationPending = true;
    COneBotSim sim(f);  // random code
    ASSERT_TRUE(sim.listen());
    RawClient client(sim.url(), "Bearer tk");
    EXPECT_EQ(client.call("get_login_info").value("retcode").toInt(),
              COneBotSim::kRetcodeVerifyPending);
    const QJsonObject pic = client.call("_get_verify_pic");
    QImage image;
    EXPECT_TRUE(image.loadFromData(
        QByteArray::fromBase64(pic.value("data").toObject().value("image").toString().toLatin1()),
        "PNG"));
    const QString code = sim.currentVerifyCode();
    ASSERT_EQ(code.size(), 4);
    EXPECT_EQ(client.call("_set_verify_code", {{"code", "????"}}).value("retcode").toInt(),
              COneBotSim::kRetcodeVerifyWrongCode);
    EXPECT_EQ(client.call("get_login_info").value("retcode").toInt(),
              COneBotSim::kRetcodeVerifyPending);
    EXPECT_EQ(
        client.call("_set_verify_code", {{"code", code.toLower()}}).value("status").toString(),
        "ok");
    EXPECT_EQ(client.call("get_login_info").value("data").toObject().value("user_id").toInteger(),
              10000);
}

// --- bad clients ------------------------------------------------------------------

TEST(OneBotSimBadClient, MalformedFramesAreAnsweredAndSurvived) {
    const char* frames[] = {
        "{not json",
        "[1,2]",
        "42",
        R"({"params":{}})",
        R"({"action":5,"echo":"e"})",
        R"({"action":"get_status","params":[1]})",
        "",
    };
    COneBotSim sim(SmallFixture());
    ASSERT_TRUE(sim.listen());
    RawClient client(sim.url(), "Bearer tk");
    ASSERT_TRUE(client.waitConnected());
    for (const char* frame : frames) {
        client.socket().sendTextMessage(QString::fromUtf8(frame));
        const QJsonObject r =
            client.nextWhere([](const QJsonObject& o) { return o.contains("retcode"); });
        EXPECT_EQ(r.value("retcode").toInt(), 1400) << frame;
    }
    client.socket().sendBinaryMessage("\x01\x02");
    EXPECT_EQ(client.call("get_status").value("status").toString(), "ok");
    EXPECT_EQ(sim.invalidFrameCount(), static_cast<int>(std::size(frames)) + 1);
}

TEST(OneBotSimBadClient, OversizeMessageClosesOnlyThatConnection) {
    COneBotSim sim(SmallFixture());
    ASSERT_TRUE(sim.listen());
    RawClient big(sim.url(), "Bearer tk");
    RawClient other(sim.url(), "Bearer tk");
    ASSERT_TRUE(big.waitConnected());
    ASSERT_TRUE(other.waitConnected());
    big.socket().sendTextMessage(QString(COneBotSim::kMaxIncomingMessage + 10, QLatin1Char('x')));
    ASSERT_TRUE(big.waitDisconnected());
    EXPECT_EQ(big.socket().closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    EXPECT_EQ(other.call("get_status").value("status").toString(), "ok");
}

TEST(OneBotSimBadClient, OversizeOrIncompleteHandshake) {
    COneBotSim sim(SmallFixture());
    ASSERT_TRUE(sim.listen());
    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress::LocalHost, sim.port());
    ASSERT_TRUE(tcp.waitForConnected(kWaitMs));
    tcp.write("GET / HTTP/1.1\r\nX-Junk: " + QByteArray(20000, 'a'));
    QSignalSpy ready(&tcp, &QTcpSocket::readyRead);
    while (!tcp.canReadLine()) ASSERT_TRUE(ready.wait(kWaitMs));
    EXPECT_TRUE(tcp.readLine().startsWith("HTTP/1.1 431"));
}

// --- connections --------------------------------------------------------------------

TEST(OneBotSimConnections, DropAndUnansweredActions) {
    COneBotSim sim(SmallFixture());
    ASSERT_TRUE(sim.listen());
    RawClient client(sim.url(), "Bearer tk");
    ASSERT_TRUE(client.waitConnected());
    QSignalSpy actions(&sim, &COneBotSim::actionReceived);
    sim.setAnswerActions(false);
    client.socket().sendTextMessage(R"({"action":"get_status","echo":1})");
    ASSERT_TRUE(actions.wait(kWaitMs));
    EXPECT_FALSE(sim.receivedActions().last().answered);
    EXPECT_EQ(sim.connectionCount(), 1);
    sim.dropConnections();
    EXPECT_EQ(sim.connectionCount(), 0);
    ASSERT_TRUE(client.waitDisconnected());
    // A new token refuses the next connection (napcat style: frame then close).
    sim.setToken("new");
    RawClient again(sim.url(), "Bearer tk");
    EXPECT_EQ(again.next().value("retcode").toInt(), 1403);
}

// --- the program ------------------------------------------------------------------

TEST(OneBotSimProgram, ServesTheDemoAndTakesCommands) {
    QProcess program;
    program.setProgram(QStringLiteral(ONEBOT_SIM_PROGRAM));
    program.setArguments({"--port", "0", "--token", "-"});
    program.start();
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    auto readLine = [&program]() -> QString {
        while (!program.canReadLine())
            if (!program.waitForReadyRead(kWaitMs)) return {};
        return QString::fromUtf8(program.readLine()).trimmed();
    };
    const QString banner = readLine();
    const qsizetype at = banner.indexOf("ws://");
    ASSERT_GE(at, 0) << banner.toStdString();
    const QUrl url(banner.mid(at, banner.indexOf(' ', at) - at));
    RawClient client(url);
    EXPECT_EQ(client.next().value("sub_type").toString(), "connect");
    program.write("friend 10001 你好[CQ:face,id=14]!\n");
    const QJsonObject ev = client.nextEvent("message");
    EXPECT_EQ(ev.value("raw_message").toString(), "你好[CQ:face,id=14]!");
    EXPECT_EQ(ev.value("sender").toObject().value("nickname").toString(), "张三");

    client.call("send_group_msg", {{"group_id", 20001}, {"message", "[CQ:face,id=14]欢迎"}});
    QString line;
    do line = readLine();
    while (!line.isEmpty() && !line.startsWith("robot ->"));
    EXPECT_EQ(line, "robot -> group 20001: [CQ:face,id=14]欢迎");

    // The program runs a plain QCoreApplication: the verification picture
    // must still be drawn (no fonts, no QGuiApplication).
    program.write("verify on K7P3\nlist\n");
    do line = readLine();
    while (!line.isEmpty() && !line.startsWith("self "));
    const QJsonObject pic = client.call("_get_verify_pic");
    QImage image;
    EXPECT_TRUE(image.loadFromData(
        QByteArray::fromBase64(pic.value("data").toObject().value("image").toString().toLatin1()),
        "PNG"));

    program.write("bogus\nquit\n");
    EXPECT_TRUE(program.waitForFinished(kWaitMs));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAll().contains("unknown command"));
}

}  // namespace
