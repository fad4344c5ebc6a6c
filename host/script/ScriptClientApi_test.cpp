// sendMsg, updateStrangerInfo and getCurrentTime through a real messaging
// client logged in to the loopback OneBot peer.
#include <gtest/gtest.h>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "LuaInterface.h"
#include "OneBotSim.h"
#include "ScriptApi.h"
#include "ScriptTestSupport.h"
#include "qqclient/ClientEvent.h"
#include "qqclient/QQClient.h"

namespace {

using scripttest::Eval;
using scripttest::RunLua;

// Stands in for the main window: keeps the client's notifications.
class CNotes : public QObject {
public:
    struct Note {
        unsigned int n;
        WPARAM w;
        LPARAM l;
        std::string text;
    };
    std::vector<Note> notes;

    // Events of other types go on to QObject, which still needs them. For note 127 the text behind
    // the pointer in l is copied into the note, so a test can read it after the event is gone.
    bool event(QEvent* e) override {
        if (e->type() != kClientEventType) return QObject::event(e);
        const auto* ce = static_cast<CClientEvent*>(e);
        // WM_USER is taken off, so a message of WM_USER + 100 is kept as 100, the form the tests
        // search for.
        Note note{ce->message() - WM_USER, ce->wParam(), ce->lParam(), {}};
        if (note.n == 127 && note.l != 0) note.text = reinterpret_cast<const char*>(note.l);
        notes.push_back(note);
        return true;
    }
    // Gives the earliest note with this number, or null if there is none. The pointer leads into
    // the vector, so it is good only until the next note arrives.
    const Note* Find(unsigned int n) const {
        for (const Note& note : notes)
            if (note.n == n) return &note;
        return nullptr;
    }
};

class ScriptClientTest : public testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once, and gtest then skips the test body but still runs
    // TearDown.
    void SetUp() override {
        SimFixture fixture;
        fixture.selfId = 10000;
        fixture.token = QStringLiteral("secret");
        fixture.heartbeatIntervalMs = 0;
        fixture.friends = {{10001, QStringLiteral("张三"), QString(), 0}};
        fixture.strangers = {{30001, QStringLiteral("路人")}};
        sim = std::make_unique<COneBotSim>(fixture);
        ASSERT_TRUE(sim->listen());
        client = std::make_unique<CQQClient>();
        ASSERT_TRUE(client->Init());
        kelvane::qqclient::ClientSettings settings;
        settings.url = sim->url().toString().toStdString();
        settings.sendIntervalMs = 0;
        settings.refreshPeriodS = 0;
        client->ApplySettings(settings);
        client->SetCallBackWnd(&notes);
        client->SetQQUser(u"10000", u"secret");
        client->SetLoginStatus(QQ_STATUS_ONLINE);
        ASSERT_TRUE(client->Login());
        // Login() returning true is not yet the outcome. The wait runs the event loop so that note
        // 100 can arrive, and its l of 0 means success.
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes.Find(100) != nullptr; }, 5000));
        ASSERT_EQ(notes.Find(100)->l, 0) << "login failed";
        SetScriptClient(client.get());
    }
    void TearDown() override {
        // The script functions let go of the client before it is shut down and destroyed.
        SetScriptClient(nullptr);
        // The client is null when SetUp stopped before making it.
        if (client) client->UnInit();
    }

    // Members are destroyed in reverse order, so the client goes before the peer it talks to and
    // before the notes whose address it was given.
    CNotes notes;
    std::unique_ptr<COneBotSim> sim;
    std::unique_ptr<CQQClient> client;
    CLuaInterface engine;
};

TEST_F(ScriptClientTest, SendMsgSendsTheGbkTextAsUnicode) {
    // 你好 in GBK.
    ASSERT_EQ(RunLua(engine, "sendMsg(1, 10001, '\\196\\227\\186\\195')"), "");
    // The message reaches the peer through the event loop, so its arrival is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim->sentMessages().size() == 1; }, 5000));
    EXPECT_EQ(sim->sentMessages().front().userId, 10001);
    EXPECT_EQ(sim->sentMessages().front().text, QStringLiteral("你好"));
    // A number that reads as one, and nil for the text: no error reaches the script.
    EXPECT_EQ(RunLua(engine, "sendMsg('1', 10001, nil)"), "");
}

TEST_F(ScriptClientTest, UpdateStrangerInfoAsksForNumberAndNickname) {
    ASSERT_EQ(RunLua(engine, "updateStrangerInfo(30001)"), "");
    // Waiting for the later of the two notes lets 126 be checked without a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.Find(127) != nullptr; }, 5000));
    const CNotes::Note* number = notes.Find(126);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->w, 30001u);
    EXPECT_EQ(number->l, 30001);
    EXPECT_EQ(notes.Find(127)->w, 30001u);
    EXPECT_EQ(notes.Find(127)->text, "\xE8\xB7\xAF\xE4\xBA\xBA");  // 路人, UTF-8
    // Stops at whichever of the two came first. Both are known to be present, so the result can be
    // dereferenced.
    auto order = std::find_if(notes.notes.begin(), notes.notes.end(),
                              [](const CNotes::Note& n) { return n.n == 126 || n.n == 127; });
    EXPECT_EQ(order->n, 126u) << "the number is asked for first";
}

TEST_F(ScriptClientTest, GetCurrentTimeIsTheClientsFormat) {
    // The clock may move to the next second during the call, so the result may match the time
    // taken before it or the one after.
    const std::string before = FormatTime(static_cast<long>(std::time(nullptr)));
    const std::string now = Eval(engine, "return getCurrentTime()");
    const std::string after = FormatTime(static_cast<long>(std::time(nullptr)));
    EXPECT_TRUE(now == before || now == after) << now;
    EXPECT_EQ(now.size(), 19u) << now;
}

TEST(ScriptClientUnset, WithoutAClientTheCallsDoNothing) {
    // No fixture here: the client is unset explicitly, whatever ran earlier in the process.
    SetScriptClient(nullptr);
    CLuaInterface engine;
    EXPECT_EQ(RunLua(engine, "sendMsg(1, 10001, 'x') updateStrangerInfo(30001)"), "");
}

}  // namespace
