// CQQClient against the loopback test peer: logins, notifications,
// messages both ways, statuses, connection loss and reconnect, bad frames.
#include "qqclient/QQClient.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <functional>

#include "OneBotSim.h"

namespace {

using kelvane::qqclient::ClientSettings;

// One notification, reduced to its number and two parameters. What w and l hold depends on n: for
// 100, l is the login result; for 125, l is the status; for 106, 107 and 108, w is the sender or
// group and l is the id that finds the stored message in the message list.
struct Note {
    unsigned int n = 0;
    WPARAM w = 0;
    LPARAM l = 0;
    std::string text;  // +127: the nickname, copied while the event is handled
};

// Stands in for the host's main window: records every notification.
class CRecorder : public QObject {
public:
    // Grows for the life of the recorder and is not cleared, so counts are cumulative. After a
    // second login in the same harness, Count(100) is 2, not 1.
    std::vector<Note> notes;

    // Other event types, such as Qt's own, go on to QObject. The type check must come first,
    // because the cast to CClientEvent is only valid for kClientEventType.
    bool event(QEvent* e) override {
        if (e->type() != kClientEventType) return QObject::event(e);
        const auto* ce = static_cast<CClientEvent*>(e);
        // The number is stored relative to WM_USER, so the tests write 100 for a message of
        // WM_USER + 100.
        Note note{ce->message() - WM_USER, ce->wParam(), ce->lParam(), {}};
        if (note.n == 127 && note.l) note.text = reinterpret_cast<const char*>(note.l);
        notes.push_back(note);
        return true;
    }
    int Count(unsigned int n) const {
        return static_cast<int>(
            std::count_if(notes.begin(), notes.end(), [n](const Note& x) { return x.n == n; }));
    }
    // The newest note with this number, or null if none came. The pointer goes into the vector, so
    // the next recorded notification may invalidate it. A test that keeps a note across another
    // wait copies it first.
    const Note* Last(unsigned int n) const {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
            if (it->n == n) return &*it;
        }
        return nullptr;
    }
    bool Has(unsigned int n, WPARAM w, LPARAM l) const {
        return std::any_of(notes.begin(), notes.end(),
                           [&](const Note& x) { return x.n == n && x.w == w && x.l == l; });
    }
};

// Runs the event loop while it waits, which lets the client, the peer and the recorder make
// progress in the test's own thread. Returns false if the condition still does not hold after ms
// milliseconds.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
}

SimMember Member(qint64 id, const char* nickname) {
    SimMember m;
    m.userId = id;
    m.nickname = QString::fromUtf8(nickname);
    return m;
}

// The shared starting state. Tests rely on its relations: 10004 is a member of group 20001 but not
// a friend, which suits temporary sessions, 30001 is neither friend nor member, and 10003 is the
// only friend in category 2. Changing an id or a count here breaks expectations further down.
SimFixture BaseFixture() {
    SimFixture f;
    f.selfId = 10000;
    f.nickname = QStringLiteral("机器人");
    f.token = QStringLiteral("secret");
    // No periodic heartbeats by default, so only the tests that turn them on or send one by hand
    // depend on heartbeat timing.
    f.heartbeatIntervalMs = 0;
    f.categories = {{1, QStringLiteral("朋友")}, {2, QStringLiteral("同事")}};
    f.friends = {{10001, QStringLiteral("张三"), QString(), 1},
                 {10002, QStringLiteral("李四"), QStringLiteral("老李"), 1},
                 {10003, QStringLiteral("王五"), QString(), 2}};
    SimGroup one;
    one.groupId = 20001;
    one.name = QStringLiteral("一群");
    one.members = {Member(10001, "张三"), Member(10004, "赵六")};
    SimGroup two;
    two.groupId = 20002;
    two.name = QStringLiteral("二群");
    two.members = {Member(10003, "王五")};
    f.groups = {one, two};
    f.strangers = {{30001, QStringLiteral("路人")}};
    return f;
}

// One client, one peer, one recorder.
struct Harness {
    CRecorder rec;
    std::unique_ptr<COneBotSim> sim;
    std::unique_ptr<CQQClient> client;
    ClientSettings settings;

    // Starts the peer first, because its address is needed for the settings. The tune function
    // runs after the defaults, so what it sets wins. ApplySettings and SetCallBackWnd both come
    // before any login, so the recorder sees the first notification.
    explicit Harness(const SimFixture& fixture,
                     const std::function<void(ClientSettings&)>& tune = nullptr) {
        sim = std::make_unique<COneBotSim>(fixture);
        EXPECT_TRUE(sim->listen());
        client = std::make_unique<CQQClient>();
        EXPECT_TRUE(client->Init());
        settings.url = sim->url().toString().toStdString();
        // These limits stay below the 5000 ms of WaitFor, so a timed-out attempt still reports its
        // result before the test stops waiting.
        settings.connectTimeoutMs = 3000;
        settings.requestTimeoutMs = 3000;
        settings.sendIntervalMs = 0;
        settings.refreshPeriodS = 0;
        // Short back-off limits keep the reconnect tests quick. The back-off test sets its own
        // values.
        settings.reconnectMinMs = 50;
        settings.reconnectMaxMs = 200;
        if (tune) tune(settings);
        client->ApplySettings(settings);
        client->SetCallBackWnd(&rec);
    }
    // The client is shut down while the recorder and the peer still exist, since it may hold the
    // recorder as its callback window and a connection to the peer until then.
    ~Harness() {
        client->UnInit();
        client.reset();
    }

    // Logs in and returns the result code, or -1 when none came.
    int Login(const std::u16string& account = u"10000",
              const std::u16string& password = u"secret") {
        // Results of earlier logins stay in the recorder. Waiting for the count to rise above this
        // value makes a repeated login return its own result, not the previous one.
        const int before = rec.Count(100);
        client->SetQQUser(account, password);
        client->SetLoginStatus(QQ_STATUS_ONLINE);
        client->Login();
        if (!WaitFor([&] { return rec.Count(100) > before; })) return -1;
        return static_cast<int>(rec.Last(100)->l);
    }
    // Logs in and waits for the lists.
    bool LoginFully() {
        // Notification 104 is the last of the login sequence (100, 125, 117, 103, 104), so once it
        // is there the buddy list and the group list can both be read. A failed login returns at
        // once without that wait.
        return Login() == 0 && WaitFor([&] { return rec.Count(104) > 0; });
    }

    // The host's 50 ms tick: asks for "online" while the client is offline.
    std::unique_ptr<QTimer> StartTick() {
        // The caller must keep the returned timer, since destroying it ends the ticks, and must
        // let it go before the harness, whose address the lambda holds. Declaring it after the
        // harness in the test does both.
        auto tick = std::make_unique<QTimer>();
        QObject::connect(tick.get(), &QTimer::timeout, [this] {
            // The tick asks far more often than the client may try. Spacing the attempts is the
            // client's task. After a logout or a refused token IsOffline() is false, so the tick
            // falls silent by itself.
            if (client->IsOffline()) client->ChangeStatus(QQ_STATUS_ONLINE);
        });
        tick->start(5);
        return tick;
    }
};

// The host's reading of a message: text items as they are, faces as [FaceId=n].
std::string Flatten(const CMessageBase* message) {
    // Null items are skipped and items of other kinds add nothing, so a message with only a
    // picture gives an empty string. Text, face 14 and text become "你好[FaceId=14]!".
    std::string text;
    for (const auto& item : message->contentItems) {
        if (!item) continue;
        if (item->itemKind == CONTENT_TYPE_TEXT) text += item->GetTextContent();
        if (item->itemKind == CONTENT_TYPE_FACE)
            text += "[FaceId=" + std::to_string(item->faceNumber) + "]";
    }
    return text;
}

// Checks the result code for each way a login can end: 0 for success, 1 when the connection, the
// account or the answer fails, 2 when the token is refused. The refusal rows show that the
// different styles of saying no all map to 2. The account 4294967296 is one more than 32 bits can
// hold and must give 1, not be cut down to 0.
TEST(QQClientLoginTest, EveryOutcome) {
    struct Case {
        const char* name;
        // Applied to the fixture before the peer is built, for properties the peer has from the
        // start.
        std::function<void(SimFixture&)> fixture;
        // Applied to the running peer before the login, for behaviour such as silence or a closed
        // port.
        std::function<void(COneBotSim&)> peer;
        std::u16string account;
        std::u16string password;
        int want;
    } cases[] = {
        {"matching account", nullptr, nullptr, u"10000", u"secret", 0},
        {"no token on the server", [](SimFixture& f) { f.token.clear(); }, nullptr, u"10000",
         u"any", 0},
        {"NapCat refuses", [](SimFixture& f) { f.refusal = SimRefusalStyle::NapCat; }, nullptr,
         u"10000", u"wrong", 2},
        {"NapCat, no token", [](SimFixture& f) { f.refusal = SimRefusalStyle::NapCat; }, nullptr,
         u"10000", u"", 2},
        {"LLOneBot refuses", [](SimFixture& f) { f.refusal = SimRefusalStyle::LLBot; }, nullptr,
         u"10000", u"wrong", 2},
        {"Lagrange refuses", [](SimFixture& f) { f.refusal = SimRefusalStyle::Lagrange; }, nullptr,
         u"10000", u"wrong", 2},
        {"HTTP 401, no token", [](SimFixture& f) { f.refusal = SimRefusalStyle::StandardHttp; },
         nullptr, u"10000", u"", 2},
        {"HTTP 403, wrong token", [](SimFixture& f) { f.refusal = SimRefusalStyle::StandardHttp; },
         nullptr, u"10000", u"wrong", 2},
        {"token with a line break", nullptr, nullptr, u"10000", u"sec\r\nret", 2},
        {"another account", nullptr, nullptr, u"10001", u"secret", 1},
        {"account not a number", nullptr, nullptr, u"abc", u"secret", 1},
        {"account empty", nullptr, nullptr, u"", u"secret", 1},
        {"account beyond 32 bits", nullptr, nullptr, u"4294967296", u"secret", 1},
        {"implementation offline", [](SimFixture& f) { f.online = false; }, nullptr, u"10000",
         u"secret", 1},
        {"no answer", nullptr, [](COneBotSim& s) { s.setAnswerActions(false); }, u"10000",
         u"secret", 1},
        {"nobody listening", nullptr, [](COneBotSim& s) { s.close(); }, u"10000", u"secret", 1},
        {"peer drops mid-login", nullptr,
         [](COneBotSim& s) {
             // Cuts the connection when the peer receives get_login_info, so the loss falls after
             // the connection is open but before the login has a result. It must end as a failed
             // login, not as a lost connection.
             QObject::connect(&s, &COneBotSim::actionReceived, &s, [&s](const QString& action) {
                 if (action == QLatin1String("get_login_info")) s.dropConnections();
             });
         },
         u"10000", u"secret", 1},
    };
    for (const Case& c : cases) {
        SimFixture f = BaseFixture();
        if (c.fixture) c.fixture(f);
        // The "no answer" row has to run into this timeout, so it is shortened from 3000 ms.
        Harness h(f, [](ClientSettings& s) { s.requestTimeoutMs = 300; });
        if (c.peer) c.peer(*h.sim);
        EXPECT_EQ(h.Login(c.account, c.password), c.want) << c.name;
        // Offline means a connection that was lost after a successful login. A login that failed
        // leaves the client idle instead, and the host's tick would not try to reconnect it.
        EXPECT_FALSE(h.client->IsOffline()) << c.name;
        // Exactly one result per login, also where several things go wrong together, such as a
        // timeout and a closed connection.
        EXPECT_EQ(h.rec.Count(100), 1) << c.name;
        if (c.want != 0) {
            // A failed login must not be announced as a loss (101) and must leave no user
            // information behind.
            EXPECT_EQ(h.rec.Count(101), 0) << c.name;
            EXPECT_EQ(h.client->GetUserInfo(), nullptr) << c.name;
        }
    }
}

// An HTTP error that is not about the token gives 1, whereas the 401 and 403 rows of the previous
// test give 2.
TEST(QQClientLoginTest, NotAWebSocketServer) {
    QTcpServer server;
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
            // The close waits until the written answer has gone out, so the client gets the 500
            // and not just a dropped connection.
            socket->disconnectFromHost();
        });
    });
    // Replaces the address of the harness's own peer, which keeps running but is not contacted.
    Harness h(BaseFixture(), [&server](ClientSettings& s) {
        s.url = "ws://127.0.0.1:" + std::to_string(server.serverPort()) + "/";
    });
    EXPECT_EQ(h.Login(), 1);
}

// Result 3 asks for a code and 4 says the code was wrong. The results are counted through the
// whole test: 3, 4, 3, 4, 3 and finally 0 make six. A wrong code ends that round, and the next
// login without a code starts a new one.
TEST(QQClientLoginTest, VerificationPictureThenWrongAndRightCode) {
    SimFixture f = BaseFixture();
    f.verificationPending = true;
    Harness h(f);
    ASSERT_EQ(h.Login(), 3);
    const void* data = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(h.client->GetVerifyCodePic(data, size));
    // Guards the comparison below, which reads eight bytes from the buffer.
    ASSERT_GT(size, 8u);
    // The fixed signature that opens a PNG file. It shows that the client hands out decoded
    // picture bytes and not their text form.
    EXPECT_EQ(std::string(static_cast<const char*>(data), 8), std::string("\x89PNG\r\n\x1a\n", 8));

    h.client->SetVerifyCode(u"WRONG");
    h.client->Login();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(100) == 2; }));
    EXPECT_EQ(h.rec.Last(100)->l, 4);

    // An empty code is still a code: it is submitted and found wrong.
    ASSERT_EQ(h.Login(), 3);
    h.client->SetVerifyCode(u"");
    h.client->Login();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(100) == 4; }));
    EXPECT_EQ(h.rec.Last(100)->l, 4);

    // Without a code the next login asks again; then the right code passes.
    ASSERT_EQ(h.Login(), 3);
    EXPECT_TRUE(h.client->GetVerifyCodePic(data, size));
    // Read from the peer at this moment, since the code that counts is the one for the current
    // round.
    h.client->SetVerifyCode(h.sim->currentVerifyCode().toStdU16String());
    h.client->Login();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(100) == 6; }));
    EXPECT_EQ(h.rec.Last(100)->l, 0);
    // Once the login has passed, no picture is offered any more.
    EXPECT_FALSE(h.client->GetVerifyCodePic(data, size));
}

// The four rows are the ways an implementation may tell the friend categories: by a separate
// action, by one of two fields in the friend list, or not at all. Without categories the three
// friends share a single team. The notifications and the groups must be the same in each row.
TEST(QQClientLoginTest, NotificationsAfterLoginAndTheLists) {
    struct Case {
        const char* name;
        bool withCategories;
        SimFriendCategoryField field;
        int teams;
    } cases[] = {
        {"get_friends_with_category", true, SimFriendCategoryField::CategoryId, 2},
        {"category_id field", false, SimFriendCategoryField::CategoryId, 2},
        {"group field", false, SimFriendCategoryField::Group, 2},
        {"no categories", false, SimFriendCategoryField::None, 1},
    };
    for (const Case& c : cases) {
        SimFixture f = BaseFixture();
        f.hasFriendsWithCategory = c.withCategories;
        f.friendCategoryField = c.field;
        Harness h(f);
        ASSERT_TRUE(h.LoginFully()) << c.name;
        std::vector<unsigned int> order;
        // Compares the whole sequence, so an extra, missing or reordered notification fails the
        // test, not just a wrong one.
        for (const Note& n : h.rec.notes) order.push_back(n.n);
        EXPECT_EQ(order, (std::vector<unsigned int>{100, 125, 117, 103, 104})) << c.name;
        EXPECT_TRUE(h.rec.Has(125, 1, QQ_STATUS_ONLINE));
        EXPECT_TRUE(h.rec.Has(117, 0, 10000));
        EXPECT_NE(h.rec.Last(103)->l, 0);

        CBuddyInfo* self = h.client->GetUserInfo();
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->uinValue, 10000u);
        EXPECT_EQ(self->GetMineNickName(), "机器人");

        CBuddyList* buddies = h.client->GetBuddyList();
        ASSERT_EQ(buddies->GetBuddyTeamCount(), c.teams) << c.name;
        int total = 0;
        // The sum over the teams must be 3 however they are divided, which shows that no friend is
        // lost or listed twice.
        for (int t = 0; t < buddies->GetBuddyTeamCount(); ++t) total += buddies->GetBuddyCount(t);
        EXPECT_EQ(total, 3) << c.name;
        ASSERT_NE(buddies->GetBuddy(10002u), nullptr);
        // This friend also has the remark 老李 in the fixture. GetMineNickName() must still give the
        // nickname.
        EXPECT_EQ(buddies->GetBuddy(10002u)->GetMineNickName(), "李四");
        EXPECT_EQ(buddies->GetBuddy(10002u)->qqNumber, 10002u);
        if (c.teams == 2) {
            // Team and position count from 0, so this is the first buddy of the second team:
            // 10003, the only friend in category 2.
            EXPECT_EQ(buddies->GetBuddy(1, 0)->uinValue, 10003u) << c.name;
            // Skips the name check in the row where the friend list carries just a category_id,
            // which brings a number but no name.
            if (c.field != SimFriendCategoryField::CategoryId || c.withCategories) {
                EXPECT_EQ(buddies->GetTeamName(0), "朋友") << c.name;
            }
        }

        CGroupList* groups = h.client->GetGroupList();
        ASSERT_EQ(groups->GetGroupCount(), 2);
        CGroupInfo* g = groups->GetGroupByCode(20001);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetGroupName(), "一群");
        EXPECT_EQ(g->groupId, 20001u);
        EXPECT_EQ(g->groupNumber, 20001u);
    }
}

// The injected text uses CQ codes, and the peer sends it as an item array or as a string according
// to messageFormat. The client must store the same items from both, so the expectations do not
// depend on the format.
TEST(QQClientMessageTest, BuddyGroupAndOtherMessagesInBothFormats) {
    for (SimMessageFormat format : {SimMessageFormat::Array, SimMessageFormat::String}) {
        SimFixture f = BaseFixture();
        f.messageFormat = format;
        Harness h(f);
        ASSERT_TRUE(h.LoginFully());
        const auto now = static_cast<long>(std::time(nullptr));

        h.sim->injectFriendMessage(10001, QStringLiteral("你好[CQ:face,id=14]!"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(106) == 1; }));
        // A copy, because buddy.l is compared again after more notifications have been recorded.
        const Note buddy = *h.rec.Last(106);
        EXPECT_EQ(buddy.w, 10001u);
        EXPECT_NE(buddy.l, 0);
        CMessageSender* sender = h.client->GetMessageList()->GetMsgSender(QQ_MSG_TYPE_BUDDY, 10001);
        ASSERT_NE(sender, nullptr);
        // The notification carries an id, not the message. The host finds the message through the
        // sender for this kind and number, then by that id.
        CBuddyMessage* m = sender->GetBuddyMsgById(static_cast<unsigned int>(buddy.l));
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->contentItems.size(), 3u);
        EXPECT_EQ(m->contentItems[0]->itemKind, CONTENT_TYPE_TEXT);
        EXPECT_EQ(m->contentItems[0]->GetTextContent(), "你好");
        EXPECT_EQ(m->contentItems[1]->itemKind, CONTENT_TYPE_FACE);
        EXPECT_EQ(m->contentItems[1]->faceNumber, 14);
        EXPECT_EQ(Flatten(m), "你好[FaceId=14]!");
        // Both clocks count whole seconds, and the five seconds of tolerance cover the time the
        // test itself takes.
        EXPECT_NEAR(m->sentTime, now, 5);
        EXPECT_TRUE(sender->DelMsgById(m->msgId));

        // Two faces with no text between them must give two items and no empty text in the middle.
        h.sim->injectGroupMessage(20001, 10004, QStringLiteral("[CQ:face,id=1][CQ:face,id=2]"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(107) == 1; }));
        const Note group = *h.rec.Last(107);
        EXPECT_EQ(group.w, 20001u);
        CGroupMessage* gm = h.client->GetMessageList()
                                ->GetMsgSender(QQ_MSG_TYPE_GROUP, 20001)
                                ->GetGroupMsgById(static_cast<unsigned int>(group.l));
        ASSERT_NE(gm, nullptr);
        EXPECT_EQ(Flatten(gm), "[FaceId=1][FaceId=2]");
        EXPECT_EQ(gm->senderUin, 10004u);
        // Message ids are not reused between the buddy and the group message, although they belong
        // to different senders.
        EXPECT_NE(group.l, buddy.l);

        // Only items the host does not read: stored with no items.
        h.sim->injectOtherPrivateMessage(30001, QStringLiteral("[CQ:image,file=a.jpg]"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(106) == 2; }));
        EXPECT_EQ(h.rec.Last(106)->w, 30001u);
        EXPECT_TRUE(h.client->GetMessageList()
                        ->GetMsgSender(QQ_MSG_TYPE_BUDDY, 30001)
                        ->GetBuddyMsgById(static_cast<unsigned int>(h.rec.Last(106)->l))
                        ->contentItems.empty());

        // The own account's messages are not stored; the marker after it is.
        h.sim->injectFriendMessage(10000, QStringLiteral("echo of my own"));
        h.sim->injectFriendMessage(10002, QStringLiteral("marker"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(106) == 3; }));
        EXPECT_EQ(h.rec.Last(106)->w, 10002u);
    }
}

// A temporary session belongs to a group, and the peer may name that group at the top level,
// inside the sender, or not at all. The client must remember it from the incoming message and use
// it in the reply. With no group given, both the stored message and the reply have 0.
TEST(QQClientMessageTest, TemporarySessionGroupFromEachConventionAndReply) {
    struct Case {
        SimTempSessionStyle style;
        unsigned int group;
    } cases[] = {
        {SimTempSessionStyle::TopLevel, 20001},
        {SimTempSessionStyle::Sender, 20001},
        {SimTempSessionStyle::None, 0},
    };
    for (const Case& c : cases) {
        SimFixture f = BaseFixture();
        f.tempSession = c.style;
        Harness h(f);
        ASSERT_TRUE(h.LoginFully());
        h.sim->injectTempMessage(10004, 20001, QStringLiteral("在吗"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(108) == 1; }));
        const Note n = *h.rec.Last(108);
        EXPECT_EQ(n.w, 10004u);
        CSessMessage* m = h.client->GetMessageList()
                              ->GetMsgSender(QQ_MSG_TYPE_SESS, 10004)
                              ->GetSessMsgById(static_cast<unsigned int>(n.l));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->sessionGroup, c.group) << static_cast<int>(c.style);
        EXPECT_EQ(Flatten(m), "在吗");

        // The caller passes just the user, so the group of the reply can come only from the
        // session seen above.
        h.client->SendMineMsg(QQ_MSG_TYPE_SESS, 10004, u"在");
        ASSERT_TRUE(WaitFor([&] { return h.sim->sentMessages().size() == 1; }));
        const SimSentMessage& sent = h.sim->sentMessages().front();
        EXPECT_EQ(sent.messageType, QStringLiteral("private"));
        EXPECT_EQ(sent.userId, 10004);
        EXPECT_EQ(sent.groupId, static_cast<qint64>(c.group)) << static_cast<int>(c.style);
    }
}

// Sends are queued and spaced by sendIntervalMs. The test checks the order, the translation of
// each kind and the gaps between them as the peer measures them.
TEST(QQClientMessageTest, SendKindsInOrderWithTheSendInterval) {
    constexpr int kInterval = 150;
    Harness h(BaseFixture(), [](ClientSettings& s) { s.sendIntervalMs = kInterval; });
    ASSERT_TRUE(h.LoginFully());
    // Unusable requests are dropped, not queued: the three good ones are the
    // first three the peer sees.
    h.client->SendMineMsg(4, 10001, u"bad kind");
    h.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 0, u"no receiver");
    h.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 10001, u"");
    h.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 10001, u"你好[FaceId=14]");
    h.client->SendMineMsg(QQ_MSG_TYPE_GROUP, 20001, u"大家好");
    h.client->SendMineMsg(QQ_MSG_TYPE_SESS, 10004, u"悄悄话");
    ASSERT_TRUE(WaitFor([&] { return h.sim->sentMessages().size() >= 3; }));
    const auto& sent = h.sim->sentMessages();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].messageType, QStringLiteral("private"));
    EXPECT_EQ(sent[0].userId, 10001);
    // The host's face notation [FaceId=14] is turned into a CQ face code on the way out, the
    // reverse of what Flatten() shows for incoming messages.
    EXPECT_EQ(sent[0].text, QStringLiteral("你好[CQ:face,id=14]"));
    EXPECT_EQ(sent[1].messageType, QStringLiteral("group"));
    EXPECT_EQ(sent[1].groupId, 20001);
    EXPECT_EQ(sent[1].text, QStringLiteral("大家好"));
    EXPECT_EQ(sent[2].messageType, QStringLiteral("private"));
    EXPECT_EQ(sent[2].userId, 10004);
    EXPECT_EQ(sent[2].groupId, 0);  // no session seen with this user
    // A few milliseconds of slack for the two clocks and the loopback.
    EXPECT_GE(sent[1].elapsedMs - sent[0].elapsedMs, kInterval - 10);
    EXPECT_GE(sent[2].elapsedMs - sent[1].elapsedMs, kInterval - 10);
}

// The status chosen before the login is applied as part of it, and later changes go through
// ChangeStatus(). The client translates its own constants to the peer's numbers: busy becomes 50
// and invisible 40.
TEST(QQClientStatusTest, ChangeStatusWithSetOnlineStatus) {
    SimFixture f = BaseFixture();
    Harness h(f);
    h.client->SetLoginStatus(QQ_STATUS_BUSY);
    h.client->SetQQUser(u"10000", u"secret");
    h.client->Login();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(125, 1, QQ_STATUS_BUSY); }));
    EXPECT_EQ(h.sim->onlineStatus(), 50);

    EXPECT_TRUE(h.client->ChangeStatus(QQ_STATUS_INVISIBLE));
    // ChangeStatus() returning true means just that the request was accepted. The change is
    // confirmed by 125, and the peer's state is read after that.
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(125, 1, QQ_STATUS_INVISIBLE); }));
    EXPECT_EQ(h.sim->onlineStatus(), 40);
    const auto sets = h.sim->actionsNamed(QStringLiteral("set_online_status"));
    ASSERT_FALSE(sets.isEmpty());
    // The list may also hold the request made during the login, so the last entry is the one to
    // check.
    EXPECT_EQ(sets.back().params.value(QLatin1String("status")).toInt(), 40);
    EXPECT_EQ(sets.back().params.value(QLatin1String("ext_status")).toInt(), 0);
    EXPECT_EQ(sets.back().params.value(QLatin1String("battery_status")).toInt(), 0);

    // The value 40 is the peer's number for invisible, yet it is refused here: callers must pass
    // the QQ_STATUS constants, not the numbers used on the wire.
    for (int bad : {0, 20, 40, 90, -1}) EXPECT_FALSE(h.client->ChangeStatus(bad)) << bad;
}

// Some implementations lack this action and answer with 1404 or 404. Both must be taken as
// unknown: the status is not reported as changed, and the action is not tried again.
TEST(QQClientStatusTest, ChangeStatusWithoutSetOnlineStatus) {
    for (int retcode : {1404, 404}) {
        SimFixture f = BaseFixture();
        f.hasSetOnlineStatus = false;
        f.unknownActionRetcode = retcode;
        Harness h(f);
        ASSERT_TRUE(h.LoginFully());
        EXPECT_TRUE(h.client->ChangeStatus(QQ_STATUS_BUSY));
        // A later answer on the same connection shows the first was handled.
        h.client->UpdateStrangerInfo(30001);
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(127) == 1; }));
        EXPECT_FALSE(h.rec.Has(125, 1, QQ_STATUS_BUSY)) << retcode;
        h.client->ChangeStatus(QQ_STATUS_AWAY);  // not asked again
        h.client->UpdateStrangerInfo(30001);
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(127) == 2; }));
        EXPECT_EQ(h.sim->actionsNamed(QStringLiteral("set_online_status")).size(), 1) << retcode;
        // The single 125 is the one from the login.
        EXPECT_EQ(h.rec.Count(125), 1);
    }
}

// Each row loses the connection or the account in a different way, and the client must react
// alike: one 101, offline, then back online with a second 125 when the tick asks. A reconnect is
// not a new login for the host, so the login result and the lists are not announced again.
TEST(QQClientConnectionTest, EveryLossSignalThenReconnect) {
    struct Case {
        const char* name;
        std::function<void(COneBotSim&)> lose;
        // Needed where the peer itself reports the account as offline, since a reconnect cannot
        // succeed until it is online again. The other rows need no help.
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
             // The connection stays open but goes quiet. Only the missing beats can tell the
             // client that the peer is gone.
             s.setHeartbeatInterval(0);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        Harness h(BaseFixture());
        ASSERT_TRUE(h.LoginFully()) << c.name;
        EXPECT_FALSE(h.client->IsOffline());
        c.lose(*h.sim);
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(101) == 1; })) << c.name;
        EXPECT_TRUE(h.client->IsOffline()) << c.name;
        if (c.restore) c.restore(*h.sim);

        auto tick = h.StartTick();
        // The second 125 marks the completed reconnect. The first came from the login.
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(125) == 2 && !h.client->IsOffline(); }))
            << c.name;
        EXPECT_EQ(h.rec.Count(100), 1) << c.name;  // no second login result
        EXPECT_EQ(h.rec.Count(101), 1) << c.name;
        EXPECT_EQ(h.rec.Count(103), 1) << c.name;  // the lists are not announced again

        // The new connection works.
        h.sim->injectFriendMessage(10001, QStringLiteral("again"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(106) == 1; })) << c.name;
    }
}

// Repeating a refused token would not help, so the client reports result 2 and gives up instead of
// backing off. It then counts as idle, not offline, which stops the tick, and ChangeStatus() is
// refused until there is a new login.
TEST(QQClientConnectionTest, ReconnectWithARefusedTokenStops) {
    Harness h(BaseFixture());
    ASSERT_TRUE(h.LoginFully());
    // The open connection is not affected. The new token matters at the next handshake, which the
    // drop below brings about.
    h.sim->setToken(QStringLiteral("changed"));
    h.sim->dropConnections();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(101) == 1; }));
    auto tick = h.StartTick();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(100) == 2; }));
    EXPECT_EQ(h.rec.Last(100)->l, 2);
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
    // Read before the peer closes. The silent server and later the returning peer must both take
    // this same port, because the client keeps the address from its settings.
    const quint16 port = h.sim->port();
    h.sim->close();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(101) == 1; }));

    // A server that accepts connections and never answers: every attempt
    // ends by the connect timeout.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, port));
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> starts;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        // Records the start of each attempt as seen by the server. Each socket is deleted when the
        // client gives up on it, so abandoned attempts do not pile up.
        while (QTcpSocket* socket = silent.nextPendingConnection()) {
            starts.push_back(clock.elapsed());
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    auto tick = h.StartTick();
    // Five starts give the four gaps checked below. At best they take 4 × 80 + 60 + 120 + 200 +
    // 200 = 900 ms, well within the ten seconds allowed.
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
        // With 30 ms of slack the least gaps are 110, 170, 250 and 250 ms. Again only lower
        // bounds, so delays on a busy machine do no harm.
        EXPECT_GE(starts[i + 1] - starts[i], 80 + backoff[i] - 30)
            << "attempt " << i + 1 << ", starts " << seen;
    }

    // The peer comes back: the next attempt succeeds.
    silent.close();
    ASSERT_TRUE(h.sim->listen(port));
    tick->start(5);
    ASSERT_TRUE(WaitFor([&] { return !h.client->IsOffline() && h.rec.Count(125) == 2; }));
    EXPECT_EQ(h.rec.Count(100), 1);
}

// Runs once from a live connection and once from a lost one with a message still queued. In both
// cases the logout must clear the user, the lists and the queue, and must leave the client idle so
// that the tick does not bring it back.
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
        // Delivers notifications that are posted but not yet handled. Otherwise a wrong 101 could
        // still be on its way when the count is checked.
        QCoreApplication::sendPostedEvents();
        // A logout on request is not a loss. The one 101 in the second run comes from the drop
        // before it.
        EXPECT_EQ(h.rec.Count(101), lostFirst ? 1 : 0);
        EXPECT_FALSE(h.client->ChangeStatus(QQ_STATUS_ONLINE));
        EXPECT_EQ(h.client->GetUserInfo(), nullptr);
        EXPECT_EQ(h.client->GetBuddyList()->GetBuddyTeamCount(), 0);
        EXPECT_EQ(h.client->GetGroupList()->GetGroupCount(), 0);

        // A new login works and the dropped queue is not replayed.
        ASSERT_EQ(h.Login(), 0);
        h.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 10001, u"after");
        // Had the old queue survived, "queued" would have gone out ahead of "after" and would be
        // at the front.
        ASSERT_TRUE(WaitFor([&] { return h.sim->sentMessages().size() == 1; }));
        EXPECT_EQ(h.sim->sentMessages().front().text, QStringLiteral("after")) << lostFirst;
    }
}

// Bad input from the peer must cost no more than the frame that holds it: no loss, no crash, and
// the next good message still arrives.
TEST(QQClientConnectionTest, MalformedFramesAreDropped) {
    Harness h(BaseFixture());
    ASSERT_TRUE(h.LoginFully());
    // From empty and non-JSON text through answers to no known request, wrong types and senders
    // outside the 32-bit range to deeply nested arrays. The heartbeats with an unusable interval
    // must not make the client believe that beats are overdue.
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
    // The conversion turns invalid bytes such as \xff\xfe into replacement characters, so the
    // client receives valid text with odd content. The frames go out in order, so the good message
    // sent after them shows that they have been handled.
    for (const char* frame : frames) h.sim->sendRawFrame(QString::fromUtf8(frame));
    h.sim->injectFriendMessage(10002, QStringLiteral("still here"));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Last(106) && h.rec.Last(106)->w == 10002u; }));
    EXPECT_EQ(h.rec.Count(101), 0);
    EXPECT_FALSE(h.client->IsOffline());
    // The private messages with a usable sender were stored (two of them,
    // with an unusable message body or face read as no items).
    EXPECT_EQ(h.rec.Count(106), 4);
}

// The first message shows that a frame of ordinary size passes the limit of 8192 bytes, the second
// that one of 20000 characters ends the connection. Unlike a malformed frame, it is treated as a
// loss, with 101 and the offline state.
TEST(QQClientConnectionTest, OversizeFrameDropsTheConnection) {
    Harness h(BaseFixture(), [](ClientSettings& s) { s.maxFrameBytes = 8192; });
    ASSERT_TRUE(h.LoginFully());
    h.sim->injectFriendMessage(10001, QString(2000, QLatin1Char('a')));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(106) == 1; }));
    h.sim->sendRawFrame(QString(20000, QLatin1Char('x')));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(101) == 1; }));
    EXPECT_TRUE(h.client->IsOffline());
}

// Each notice must both update the lists and notify the host. In 113 w is the group and l the
// member; in 112 and 114 w is 0 and l is the buddy or the group. Being removed from a group has no
// such single notice: the group list is announced again with a second 104.
TEST(QQClientContactTest, NoticesAndStrangers) {
    Harness h(BaseFixture());
    ASSERT_TRUE(h.LoginFully());

    h.sim->injectFriendAdd(10009, QStringLiteral("新朋友"));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(112, 0, 10009); }));
    ASSERT_NE(h.client->GetBuddyList()->GetBuddy(10009u), nullptr);
    EXPECT_EQ(h.client->GetBuddyList()->GetBuddy(10009u)->GetMineNickName(), "新朋友");

    h.sim->injectGroupCard(20001, 10001, QStringLiteral("新名片"));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(113, 20001, 10001); }));
    CBuddyInfo* member = h.client->GetGroupList()->GetGroupByCode(20001)->GetMemberByUin(10001);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->qqNumber, 10001u);
    EXPECT_EQ(member->groupCard, "新名片");

    h.sim->injectGroupIncrease(20001, 10010, QStringLiteral("新人"));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(113, 20001, 10010); }));

    h.sim->injectGroupName(20001, QStringLiteral("新群名"));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(114, 0, 20001); }));
    EXPECT_EQ(h.client->GetGroupList()->GetGroupByCode(20001)->GetGroupName(), "新群名");

    h.sim->injectKickMe(20002);
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(104) == 2; }));
    EXPECT_EQ(h.client->GetGroupList()->GetGroupByCode(20002), nullptr);

    h.client->UpdateStrangerNum(30001);
    h.client->UpdateStrangerInfo(30001);
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(127) == 1; }));
    // Needs no wait of its own: the number was requested before the information, and 127 has
    // already arrived.
    EXPECT_TRUE(h.rec.Has(126, 30001, 30001));
    EXPECT_EQ(h.rec.Last(127)->w, 30001u);
    EXPECT_EQ(h.rec.Last(127)->text, "路人");
    // An id of 0 is ignored. Posted events are delivered before the count is checked, so a
    // notification for it would be seen.
    h.client->UpdateStrangerNum(0);
    h.client->UpdateStrangerInfo(0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(h.rec.Count(126), 1);
}

// With the period at one second, the client reads the lists again and reports just the
// differences. The test edits the peer's fixture in place, and no notice is sent, so the refresh
// alone can find the changes.
TEST(QQClientContactTest, PeriodicRefreshReportsChanges) {
    Harness h(BaseFixture(), [](ClientSettings& s) { s.refreshPeriodS = 1; });
    ASSERT_TRUE(h.LoginFully());
    SimFixture& f = h.sim->fixture();
    f.friends[0].nickname = QStringLiteral("张三丰");
    // Must come before removeFirst(), which moves this group from index 1 to index 0.
    f.groups[1].name = QStringLiteral("二群改");
    f.nickname = QStringLiteral("新机器人");
    f.groups.removeFirst();
    // Waits for the four effects together, since they may come in any order: the renamed buddy,
    // the renamed group, the own nickname (the second 117) and the group list without 20001 (the
    // second 104).
    ASSERT_TRUE(WaitFor([&] {
        return h.rec.Has(112, 0, 10001) && h.rec.Has(114, 0, 20002) && h.rec.Count(117) == 2 &&
               h.rec.Count(104) == 2;
    }));
    EXPECT_EQ(h.rec.Count(112), 1);  // only the changed buddy
    EXPECT_EQ(h.client->GetBuddyList()->GetBuddy(10001u)->GetMineNickName(), "张三丰");
    EXPECT_EQ(h.client->GetUserInfo()->GetMineNickName(), "新机器人");
    EXPECT_EQ(h.client->GetGroupList()->GetGroupByCode(20001), nullptr);
}

}  // namespace
