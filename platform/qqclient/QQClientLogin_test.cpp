// CQQClient logins against the loopback peer: every outcome, the
// verification step, the notifications that follow and the lists.
#include <QTcpServer>
#include <QTcpSocket>

#include "ClientTestHarness.h"

namespace qqclient_test {
namespace {

// Makes the peer close with 1008 and `reason` when it is asked who it is.
void CloseOnLoginInfo(COneBotSim& sim, const QString& reason) {
    // With answers off the login gets no reply to its actions, so the close below is what ends it.
    // The hook relies on actionReceived still being emitted while answers are off.
    sim.setAnswerActions(false);
    // `reason` is captured by value because the lambda runs long after this function has returned.
    // Passing the sim as context object ties the connection to the sim's lifetime.
    QObject::connect(&sim, &COneBotSim::actionReceived, &sim, [&sim, reason](const QString& action) {
        if (action == QLatin1String("get_login_info"))
            sim.closeConnections(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    });
}

// Each row runs one login against its own peer and compares the result code: 0 is a completed
// login, 2 a refused token or one that cannot be used, 1 every other failure in the table.
TEST(QQClientLoginTest, EveryOutcome) {
    struct Case {
        const char* name;
        // Edits the fixture before the harness is built from it; null keeps the base fixture.
        std::function<void(SimFixture&)> fixture;
        // Acts on the running peer, after the harness is built and before the login starts.
        std::function<void(COneBotSim&)> peer;
        // Text rather than a number, so that rows can pass an empty, a non-numeric or a too large
        // account. 4294967296 is 2^32, the first value that does not fit in 32 bits.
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
        // A 1008 is a token refusal only when its reason says so.
        {"1008 naming the token", nullptr,
         [](COneBotSim& s) { CloseOnLoginInfo(s, QStringLiteral("Invalid Token")); }, u"10000",
         u"secret", 2},
        {"1008 for another reason", nullptr,
         [](COneBotSim& s) { CloseOnLoginInfo(s, QStringLiteral("rate limited")); }, u"10000",
         u"secret", 1},
        {"1008 without a reason", nullptr, [](COneBotSim& s) { CloseOnLoginInfo(s, QString()); },
         u"10000", u"secret", 1},
        {"peer drops mid-login", nullptr,
         [](COneBotSim& s) {
             // Dropping from inside the signal places the loss after the connection was accepted
             // but before the login is complete. The row expects a plain failure, 1, and the
             // checks below expect no kClientOffline.
             QObject::connect(&s, &COneBotSim::actionReceived, &s, [&s](const QString& action) {
                 if (action == QLatin1String("get_login_info")) s.dropConnections();
             });
         },
         u"10000", u"secret", 1},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each row keeps one row's edits out of the next.
        SimFixture f = BaseFixture();
        if (c.fixture) c.fixture(f);
        // In the "no answer" row nothing comes back from the peer, so the login has to end by a
        // timeout; 300 ms bounds that wait.
        Harness h(f, [](ClientSettings& s) { s.requestTimeoutMs = 300; });
        if (c.peer) c.peer(*h.sim);
        EXPECT_EQ(h.Login(c.account, c.password), c.want) << c.name;
        // Offline means that an established session was lost, so a login that never succeeded does
        // not count as offline either.
        EXPECT_FALSE(h.client->IsOffline()) << c.name;
        EXPECT_EQ(h.rec.Count(kLoginResult), 1) << c.name;
        if (c.want != 0) {
            EXPECT_EQ(h.rec.Count(kClientOffline), 0) << c.name;
            EXPECT_EQ(h.client->GetUserInfo(), nullptr) << c.name;
        }
    }
}

// A list that fails during the login is asked again until it comes, and
// its notification is posted then, once.
TEST(QQClientLoginTest, FailedListsAreRetriedUntilTheyCome) {
    struct Case {
        const char* name;
        std::vector<const char*> failing;  // each fails twice
    } cases[] = {
        {"group list", {"get_group_list"}},
        {"both friend lists", {"get_friends_with_category", "get_friend_list"}},
    };
    for (const Case& c : cases) {
        Harness h(BaseFixture());
        // The next two answers to each action are failures with retcode 1200, and the third is a
        // normal one. In the second row both friend actions fail, so that neither can supply the
        // buddy list at the first try.
        for (const char* action : c.failing)
            h.sim->overrideNextAnswers(QString::fromLatin1(action), 2, QStringLiteral("failed"), 1200);
        // The login still reports 0: its result does not wait for the lists or depend on them.
        ASSERT_EQ(h.Login(), 0) << c.name;
        ASSERT_TRUE(WaitFor([&] {
            return h.rec.Count(kBuddyListLoaded) == 1 && h.rec.Count(kGroupListLoaded) == 1;
        })) << c.name;
        EXPECT_EQ(h.client->GetGroupList()->GetGroupCount(), 2) << c.name;
        EXPECT_NE(h.client->GetBuddyList()->GetBuddy(10003), nullptr) << c.name;
        QTest::qWait(300);  // no second notification from a late retry
        EXPECT_EQ(h.rec.Count(kBuddyListLoaded), 1) << c.name;
        EXPECT_EQ(h.rec.Count(kGroupListLoaded), 1) << c.name;
    }
}

// The upgrade request is answered with an HTTP 500, which is not a refused token as 401 and 403
// are, so the login ends with 1 and not 2.
TEST(QQClientLoginTest, NotAWebSocketServer) {
    QTcpServer server;
    // Port 0 lets the system pick a free port, which serverPort() gives back below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [socket] {
            // Takes the request out of the buffer first: closing a TCP socket with unread input
            // can send a reset, and the client might then lose the response.
            socket->readAll();
            socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
            // Qt closes the socket after the pending bytes are written, so the response is not cut
            // off.
            socket->disconnectFromHost();
        });
    });
    // The client is pointed at this plain server instead of the harness's sim. The server is
    // declared before the harness, so it is destroyed after the client.
    Harness h(BaseFixture(), [&server](ClientSettings& s) {
        s.url = "ws://127.0.0.1:" + std::to_string(server.serverPort()) + "/";
    });
    EXPECT_EQ(h.Login(), 1);
}

// Result 3 asks for a code and 4 says that the code was wrong. The whole test yields 3, 4, 3, 4,
// 3, 0, which is why the waits below count to 2, 4 and 6.
TEST(QQClientLoginTest, VerificationPictureThenWrongAndRightCode) {
    SimFixture f = BaseFixture();
    f.verificationPending = true;
    Harness h(f);
    ASSERT_EQ(h.Login(), 3);
    const void* data = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(h.client->GetVerifyCodePic(data, size));
    // Guards the read of eight bytes in the next check.
    ASSERT_GT(size, 8u);
    // The PNG signature. The length is given explicitly because the picture is binary data with no
    // terminating null.
    EXPECT_EQ(std::string(static_cast<const char*>(data), 8), std::string("\x89PNG\r\n\x1a\n", 8));

    h.client->SetVerifyCode(u"WRONG");
    // Called on the client directly, with the account and token already set by h.Login(), so this
    // login carries the code just given.
    h.client->Login();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kLoginResult) == 2; }));
    EXPECT_EQ(h.rec.Last(kLoginResult)->l, 4);

    // An empty code is still a code: it is submitted and found wrong.
    ASSERT_EQ(h.Login(), 3);
    h.client->SetVerifyCode(u"");
    h.client->Login();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kLoginResult) == 4; }));
    EXPECT_EQ(h.rec.Last(kLoginResult)->l, 4);

    // Without a code the next login asks again; then the right code passes.
    ASSERT_EQ(h.Login(), 3);
    EXPECT_TRUE(h.client->GetVerifyCodePic(data, size));
    // Fetched after the latest request for a code, so that it is the one the peer expects now.
    h.client->SetVerifyCode(h.sim->currentVerifyCode().toStdU16String());
    h.client->Login();
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kLoginResult) == 6; }));
    EXPECT_EQ(h.rec.Last(kLoginResult)->l, 0);
    // Once logged in there is no picture to hand out any more.
    EXPECT_FALSE(h.client->GetVerifyCodePic(data, size));
}

// The rows vary how the peer reports friend categories. The notifications and the three friends
// must be the same in each row; the number of teams follows the categories, and without any there
// is a single team.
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
        std::vector<ClientNotification> order;
        for (const Note& n : h.rec.notes) order.push_back(static_cast<ClientNotification>(n.n));
        // Comparing the whole sequence checks the order and also that nothing was posted twice or
        // in between.
        EXPECT_EQ(order, (std::vector<ClientNotification>{kLoginResult, kStatusChanged, kUserInfoChanged,
                                                          kBuddyListLoaded, kGroupListLoaded})) << c.name;
        EXPECT_TRUE(h.rec.Has(kStatusChanged, 1, QQ_STATUS_ONLINE));
        EXPECT_TRUE(h.rec.Has(kUserInfoChanged, 0, 10000));
        EXPECT_NE(h.rec.Last(kBuddyListLoaded)->l, 0);

        CBuddyInfo* self = h.client->GetUserInfo();
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->uinValue, 10000u);
        EXPECT_EQ(self->GetMineNickName(), "机器人");

        CBuddyList* buddies = h.client->GetBuddyList();
        ASSERT_EQ(buddies->GetBuddyTeamCount(), c.teams) << c.name;
        int total = 0;
        // Summed over the teams, so the total is 3 whether the friends are split in two teams or
        // kept in one.
        for (int t = 0; t < buddies->GetBuddyTeamCount(); ++t) total += buddies->GetBuddyCount(t);
        EXPECT_EQ(total, 3) << c.name;
        ASSERT_NE(buddies->GetBuddy(10002u), nullptr);
        EXPECT_EQ(buddies->GetBuddy(10002u)->GetMineNickName(), "李四");
        EXPECT_EQ(buddies->GetBuddy(10002u)->qqNumber, 10002u);
        if (c.teams == 2) {
            EXPECT_EQ(buddies->GetBuddy(1, 0)->uinValue, 10003u) << c.name;
            // Among the two-team rows this leaves out the "category_id field" row alone; the other
            // two must give the team its name.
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

}  // namespace
}  // namespace qqclient_test
