// The dispatch of the client's notifications to the script: a client whose
// lists the test fills, and a script that records every call it receives.
#include "EventDispatch.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "OneBotSim.h"
#include "ScriptApi.h"
#include "ScriptTestSupport.h"

namespace {

using scripttest::Eval;
using scripttest::RunLua;

// Every event function appends "name|arg|arg..." to `calls`.
constexpr const char* kRecordingScript = R"(
calls = {}
local function recorder(name)
    return function(...)
        local parts = {name}
        for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
        calls[#calls + 1] = table.concat(parts, '|')
    end
end
for _, name in ipairs({'OnRecvBudyMsg', 'OnRecvGroupMsg', 'OnRecvSessMsg', 'OnUpdateBuddyInfo',
                       'OnUpdateGroup', 'OnUpdateBuddyNumber', 'OnUpdateBuddyNickName'}) do
    _G[name] = recorder(name)
end
)";

// The argument is UTF-8, as the client stores it, while the script's side is compared in GBK:
// Text("你好") goes in here and must come out as the bytes of kHelloGbk.
std::unique_ptr<CContent> Text(const char* utf8) {
    auto item = std::make_unique<CContent>();
    item->itemKind = CONTENT_TYPE_TEXT;
    item->SetTextContent(utf8);
    return item;
}
// The number is signed on purpose; one case below passes -3 and expects the minus sign in the
// text.
std::unique_ptr<CContent> Face(int number) {
    auto item = std::make_unique<CContent>();
    item->itemKind = CONTENT_TYPE_FACE;
    item->faceNumber = number;
    return item;
}
// An item that flattening must leave out. It carries text all the same, so code that looked at the
// text without checking the kind would let "never shown" through and fail the comparison.
std::unique_ptr<CContent> OtherKind() {
    auto item = std::make_unique<CContent>();
    item->itemKind = 7;
    item->SetTextContent("never shown");
    return item;
}

// Builds a message of the given type without storing it; the caller may still set fields of that
// type, such as senderUin, before the list takes ownership. The sent time is fixed so that the
// expected time text can be had from FormatTime(1700000000).
template <typename Message>
std::unique_ptr<Message> MakeMessage(std::vector<std::unique_ptr<CContent>> items) {
    auto message = std::make_unique<Message>();
    message->sentTime = 1700000000;
    message->contentItems = std::move(items);
    return message;
}

// The result has three entries whatever is passed: Items(Text("a")) is one text followed by two
// null items, so nearly every message in these tests also walks over nulls. The items are pushed
// one by one because a unique_ptr cannot be copied out of an initializer list.
std::vector<std::unique_ptr<CContent>> Items(std::unique_ptr<CContent> a,
                                             std::unique_ptr<CContent> b = nullptr,
                                             std::unique_ptr<CContent> c = nullptr) {
    std::vector<std::unique_ptr<CContent>> items;
    items.push_back(std::move(a));
    items.push_back(std::move(b));
    items.push_back(std::move(c));
    return items;
}

// 你好 and 张三 in GBK, as the script receives them.
const std::string kHelloGbk = "\xC4\xE3\xBA\xC3";
const std::string kZhangSanGbk = "\xD5\xC5\xC8\xFD";

// Flattening needs neither client nor script, so it is checked on a message of its own, outside
// the fixture. A face becomes plain text at its place in the order, and nothing is put between
// items: two faces give "[FaceId=1][FaceId=2]".
TEST(FlattenMessageTest, TextAndFacesInOrder) {
    struct Case {
        const char* name;
        std::vector<std::unique_ptr<CContent>> items;
        std::string text;
    };
    // Not const, because the loop moves the items out of each case. The "no items" case passes an
    // empty vector, unlike Items(...), which would hold nulls. In the last case four UTF-8 bytes
    // form one character that GBK lacks, and one "?" is expected, not four.
    Case cases[] = {
        {"text, face, text", Items(Text("你好"), Face(14), Text("!")), kHelloGbk + "[FaceId=14]!"},
        {"faces only", Items(Face(1), Face(2)), "[FaceId=1][FaceId=2]"},
        {"signed face number", Items(Face(-3)), "[FaceId=-3]"},
        {"other kinds and null items", Items(OtherKind(), nullptr, nullptr), ""},
        {"no items", {}, ""},
        {"outside GBK", Items(Text("\xF0\x9F\x98\x80")), "?"},
    };
    for (Case& c : cases) {
        CBuddyMessage message;
        message.sentTime = 1700000000;
        message.contentItems = std::move(c.items);
        const FlatMessage flat = FlattenMessage(message);
        EXPECT_EQ(flat.messageText, c.text) << c.name;
        EXPECT_EQ(flat.timeText, FormatTime(1700000000)) << c.name;
    }
}

class EventDispatchTest : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The recorder has to be loaded
    // before the first dispatch, as it defines both the event functions and the `calls` table that
    // Calls reads.
    void SetUp() override {
        ASSERT_TRUE(client.Init());
        ASSERT_EQ(RunLua(engine, kRecordingScript), "");
    }
    void TearDown() override { client.UnInit(); }

    // The calls the script received since the last look.
    std::string Calls() {
        // Reading also empties the table, so each look covers only what happened since the one
        // before. Calls are joined by newlines in the order they came; no call at all gives the
        // empty string, which is how the tests state that the script was left alone.
        const std::string calls = Eval(engine, "local c = table.concat(calls, '\\n') calls = {} return c");
        return calls;
    }
    // The result starts at -1, a value the handlers do not return, so a handler that forgot to
    // store its result cannot pass for 0 or 1. The number must be one the dispatch handles,
    // otherwise the expectation fails.
    long Run(unsigned message, WPARAM w, LPARAM l) {
        long result = -1;
        EXPECT_TRUE(dispatch.Dispatch(message, w, l, result)) << message;
        return result;
    }
    // Returns the id the store gave the message. That id is the lParam of the notification, and
    // the UIN its wParam; both must match for the handler to find the message.
    unsigned int AddBuddyMessage(unsigned int uin, std::vector<std::unique_ptr<CContent>> items) {
        return client.GetMessageList()->Add(QQ_MSG_TYPE_BUDDY, uin,
                                            MakeMessage<CBuddyMessage>(std::move(items)));
    }

    // The dispatch holds references to the client and the engine, so both are declared before it:
    // members are built in this order and destroyed in the reverse one.
    CQQClient client;
    CLuaInterface engine;
    CEventDispatch dispatch{client, engine};
    const std::string time = FormatTime(1700000000);
};

TEST_F(EventDispatchTest, BuddyMessageReachesTheScriptOnceAndLeavesTheStore) {
    // The expected text follows the items: 你好 in GBK, then "[FaceId=14]", then "!"; no trace is
    // left of where one item ended.
    const unsigned int id = AddBuddyMessage(10001, Items(Text("你好"), Face(14), Text("!")));
    EXPECT_EQ(Run(kBuddyMessage, 10001, id), 0);
    EXPECT_EQ(Calls(), "OnRecvBudyMsg|10001|" + time + "|" + kHelloGbk + "[FaceId=14]!");
    EXPECT_EQ(client.GetMessageList()->GetMsgSender(QQ_MSG_TYPE_BUDDY, 10001), nullptr)
        << "the sender of the last message is removed";
    // The same notification again stops at the missing sender.
    EXPECT_EQ(Run(kBuddyMessage, 10001, id), 0);
    EXPECT_EQ(Calls(), "");
}

TEST_F(EventDispatchTest, SenderStaysWhileMessagesRemain) {
    // Both messages wait under the same sender. Handling the first must delete that message alone:
    // the count goes from 2 to 1 and the sender stays, or the second notification would find
    // nothing to deliver.
    const unsigned int first = AddBuddyMessage(10001, Items(Text("a")));
    const unsigned int second = AddBuddyMessage(10001, Items(Text("b")));
    EXPECT_EQ(Run(kBuddyMessage, 10001, first), 0);
    // The pointer is borrowed from the list. The second Run takes the sender's last message, and
    // with it the sender, so the pointer must not be used after that.
    CMessageSender* sender = client.GetMessageList()->GetMsgSender(QQ_MSG_TYPE_BUDDY, 10001);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->GetMsgCount(), 1);
    EXPECT_EQ(Run(kBuddyMessage, 10001, second), 0);
    EXPECT_EQ(Calls(), "OnRecvBudyMsg|10001|" + time + "|a\nOnRecvBudyMsg|10001|" + time + "|b");
}

TEST_F(EventDispatchTest, EmptyMessageIsDeletedWithoutCallingTheScript) {
    // The only real item is of a skipped kind, so the text comes out empty. The handler then calls
    // no script function but still deletes the message and its sender; without that, such messages
    // would pile up in the store.
    const unsigned int id = AddBuddyMessage(10001, Items(OtherKind(), nullptr));
    EXPECT_EQ(Run(kBuddyMessage, 10001, id), 0);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(client.GetMessageList()->TotalCount(), 0u);
    EXPECT_EQ(client.GetMessageList()->GetMsgSender(QQ_MSG_TYPE_BUDDY, 10001), nullptr);
}

TEST_F(EventDispatchTest, GroupAndSessionMessages) {
    CMessageList* list = client.GetMessageList();
    // The group message is filed under the group code 20001. Its senderUin 10004 is set only to
    // show that it does not reach the script: the expected call names the group, the time and the
    // text.
    auto group = MakeMessage<CGroupMessage>(Items(Face(1), Face(2)));
    group->senderUin = 10004;
    const unsigned int groupId = list->Add(QQ_MSG_TYPE_GROUP, 20001, std::move(group));
    // The session message is filed under the sender 10003, and the group 20002 travels inside the
    // message. The script gets the group first and the sender second, so two different numbers are
    // needed to catch a swap.
    auto session = MakeMessage<CSessMessage>(Items(Text("你好")));
    session->sessionGroup = 20002;
    const unsigned int sessionId = list->Add(QQ_MSG_TYPE_SESS, 10003, std::move(session));

    EXPECT_EQ(Run(kGroupMessage, 20001, groupId), 0);
    EXPECT_EQ(Run(kSessionMessage, 10003, sessionId), 0);
    EXPECT_EQ(Calls(), "OnRecvGroupMsg|20001|" + time + "|[FaceId=1][FaceId=2]\n"
                       "OnRecvSessMsg|20002|10003|" + time + "|" + kHelloGbk);
    EXPECT_EQ(list->TotalCount(), 0u);
    EXPECT_EQ(list->GetMsgSender(QQ_MSG_TYPE_GROUP, 20001), nullptr);
    EXPECT_EQ(list->GetMsgSender(QQ_MSG_TYPE_SESS, 10003), nullptr);
}

TEST_F(EventDispatchTest, MessageHandlersStopEarly) {
    // A sender with one message that no notification below names.
    const unsigned int kept = AddBuddyMessage(10001, Items(Text("kept")));
    // Makes 10003 a known session sender, so that the "unknown id" case gets past the sender check
    // and fails at the message itself.
    client.GetMessageList()->Add(QQ_MSG_TYPE_SESS, 10003,
                                 MakeMessage<CSessMessage>(Items(Text("kept"))));
    struct Case {
        const char* name;
        unsigned message;
        WPARAM w;
        LPARAM l;
        long result;
    };
    // The early stops differ by kind: an unknown sender or id gives 0 for a buddy message but 1
    // for a session message. The first row passes a valid id with a zero sender, which must stop
    // with 1 and leave that message in place.
    const Case cases[] = {
        {"buddy: no sender", kBuddyMessage, 0, static_cast<LPARAM>(kept), 1},
        {"buddy: no id", kBuddyMessage, 10001, 0, 1},
        {"buddy: unknown sender", kBuddyMessage, 10009, 5, 0},
        {"buddy: unknown id", kBuddyMessage, 10001, 99999, 0},
        {"group: no id", kGroupMessage, 20001, 0, 1},
        {"group: unknown group", kGroupMessage, 20009, 5, 0},
        {"session: no sender", kSessionMessage, 0, 5, 1},
        {"session: unknown sender", kSessionMessage, 10009, 5, 1},
        {"session: unknown id", kSessionMessage, 10003, 99999, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.message, c.w, c.l), c.result) << c.name;
    EXPECT_EQ(Calls(), "");
    // One buddy and one session message were stored, and both must still be there after all the
    // failed lookups.
    EXPECT_EQ(client.GetMessageList()->TotalCount(), 2u) << "nothing named was deleted";
}

TEST_F(EventDispatchTest, ContactHandlers) {
    // The second team gets a name but no buddies, so the walk over all teams also meets an empty
    // one.
    std::vector<CBuddyList::Team> teams(2);
    teams[0].name = "朋友";
    CBuddyInfo zhang;
    zhang.uinValue = 10001;
    zhang.qqNumber = 10001;
    zhang.SetMineNickName("张三");
    // Its qqNumber is never set and stays 0. In the buddy list such a buddy is still reported,
    // with 0 as the last argument; the group member below with the same gap is not.
    CBuddyInfo unknownNumber;
    unknownNumber.uinValue = 10002;
    unknownNumber.SetMineNickName("li");
    teams[0].buddies = {zhang, unknownNumber};
    teams[1].name = "同事";
    client.GetBuddyList()->Replace(teams);

    CGroupList::Entry entry;
    entry.code = 20001;
    entry.name = "一群";
    client.GetGroupList()->Replace({entry});
    // This is the list's own entry, not a copy, so the fields and members set through the pointer
    // are what the handlers see. It has to be fetched after Replace.
    CGroupInfo* group = client.GetGroupList()->GetGroupByCode(20001);
    ASSERT_NE(group, nullptr);
    // Make the three identifiers tell apart their order.
    group->groupId = 21;
    group->groupNumber = 23;
    CBuddyInfo member = zhang;
    group->UpsertMember(member);
    CBuddyInfo nobody;
    nobody.uinValue = 10005;
    group->UpsertMember(nobody);  // number still 0: not reported

    const std::string nickname = "\xC2\xB7\xC8\xCB";  // 路人 in GBK
    struct Case {
        const char* name;
        unsigned message;
        WPARAM w;
        LPARAM l;
        long result;
        std::string calls;
    };
    // Each row runs on the same lists, and Calls empties the record after each, so a row sees only
    // its own calls. The group rows expect groupNumber 23, then code 20001, then groupId 21. The
    // nickname row passes a pointer through lParam; a string literal lives long enough for that.
    const Case cases[] = {
        {"buddy list", kBuddyListLoaded, 0, 1, 0,
         "OnUpdateBuddyInfo|10001|" + kZhangSanGbk + "|10001\nOnUpdateBuddyInfo|10002|li|0"},
        {"buddy list not ready", kBuddyListLoaded, 0, 0, 1, ""},
        {"group list: third, first, second", kGroupListLoaded, 0, 0, 0, "OnUpdateGroup|23|20001|21"},
        {"buddy changed", kBuddyInfoChanged, 0, 10001, 0,
         "OnUpdateBuddyInfo|10001|" + kZhangSanGbk + "|10001"},
        {"unknown buddy changed", kBuddyInfoChanged, 0, 10009, 1, ""},
        {"buddy changed without UIN", kBuddyInfoChanged, 0, 0, 1, ""},
        {"member changed", kMemberInfoChanged, 20001, 10001, 0,
         "OnUpdateBuddyInfo|10001|" + kZhangSanGbk + "|10001"},
        {"member without number", kMemberInfoChanged, 20001, 10005, 0, ""},
        {"unknown member", kMemberInfoChanged, 20001, 10009, 0, ""},
        {"member of unknown group", kMemberInfoChanged, 20009, 10001, 0, ""},
        {"member without group code", kMemberInfoChanged, 0, 10001, 1, ""},
        {"group changed", kGroupInfoChanged, 0, 20001, 0, "OnUpdateGroup|23|20001|21"},
        {"unknown group changed", kGroupInfoChanged, 0, 20009, 1, ""},
        {"own info before login", kUserInfoChanged, 0, 10000, 0, ""},
        {"own info without UIN", kUserInfoChanged, 0, 0, 1, ""},
        {"number", kBuddyNumberChanged, 30001, 30001, 0, "OnUpdateBuddyNumber|30001|30001"},
        {"nickname", kBuddyNickNameChanged, 30001,
         reinterpret_cast<LPARAM>("\xE8\xB7\xAF\xE4\xBA\xBA"), 0,
         "OnUpdateBuddyNickName|30001|" + nickname},
        {"null nickname", kBuddyNickNameChanged, 30001, 0, 0, "OnUpdateBuddyNickName|30001|"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.message, c.w, c.l), c.result) << c.name;
        EXPECT_EQ(Calls(), c.calls) << c.name;
    }
}

TEST_F(EventDispatchTest, TableCoversTheClientsNumbers) {
    // Goes one number past each end of the range. Of the 28 numbers from 100 to 127, five belong
    // elsewhere, which leaves 23: the 11 with a handler that does something and the 12 listed
    // below. For a number not handled, the result must still be -1.
    for (unsigned n = 99; n <= 128; ++n) {
        long result = -1;
        const bool handled = dispatch.Dispatch(WM_USER + n, 0, 0, result);
        const bool elsewhere = n < 100 || n > 127 || n == 100 || n == 101 || n == 125 ||
                               n == 120 || n == 121;
        EXPECT_EQ(handled, !elsewhere) << "WM_USER+" << n;
        if (!handled) {
            EXPECT_EQ(result, -1) << "WM_USER+" << n;
        }
    }
    Calls();  // the number and nickname handlers pass even zeros on
    // With 1 for both parameters a real handler would look something up or call the script, so 0
    // and an empty record show that these numbers are accepted and ignored.
    for (unsigned n : {102u, 105u, 109u, 110u, 111u, 115u, 116u, 118u, 119u, 122u, 123u, 124u}) {
        EXPECT_EQ(Run(WM_USER + n, 1, 1), 0) << "WM_USER+" << n;
    }
    EXPECT_EQ(Calls(), "");
}

// The whole road against the peer: a friend's message reaches the script,
// whose sendMsg answer arrives back at the peer; the own account is reported.
class DispatchReceiver : public QObject {
public:
    explicit DispatchReceiver(CEventDispatch& dispatch) : m_dispatch(dispatch) {}
    bool event(QEvent* e) override {
        // The type is checked first because the cast is valid only for client events. The rest
        // goes to the base class, as any QObject must do.
        if (e->type() != kClientEventType) return QObject::event(e);
        const auto* ce = static_cast<CClientEvent*>(e);
        long result = 0;
        m_dispatch.Dispatch(ce->message(), ce->wParam(), ce->lParam(), result);
        // The dispatch leaves the login result untouched and returns false for it, so the receiver
        // notes the value itself; the test waits for it to turn from -1 to 0.
        if (ce->message() == kLoginResult) loginResult = static_cast<int>(ce->lParam());
        return true;
    }
    int loginResult = -1;

private:
    CEventDispatch& m_dispatch;
};

TEST(EventDispatchRoadTest, FriendMessageAnsweredThroughTheScript) {
    SimFixture fixture;
    fixture.selfId = 10000;
    fixture.nickname = QStringLiteral("机器人");
    fixture.token = QStringLiteral("secret");
    fixture.heartbeatIntervalMs = 0;
    fixture.categories = {{1, QStringLiteral("朋友")}};
    fixture.friends = {{10001, QStringLiteral("张三"), QString(), 1}};
    COneBotSim sim(fixture);
    ASSERT_TRUE(sim.listen());

    CQQClient client;
    ASSERT_TRUE(client.Init());
    kelvane::qqclient::ClientSettings settings;
    settings.url = sim.url().toString().toStdString();
    settings.sendIntervalMs = 0;
    settings.refreshPeriodS = 0;
    client.ApplySettings(settings);
    CLuaInterface engine;
    // The script's sendMsg names no client; it is given one here, and the answer below depends on
    // it.
    SetScriptClient(&client);
    ASSERT_EQ(RunLua(engine, kRecordingScript), "");
    // Loaded second, so it replaces one recorder and reuses the `calls` table of the first script.
    // The time is left out of the record because the peer's message carries the real one.
    ASSERT_EQ(RunLua(engine, R"(
        function OnRecvBudyMsg(uin, time, text)
            calls[#calls + 1] = 'OnRecvBudyMsg|' .. uin .. '|' .. text
            sendMsg(1, uin, '\187\216\184\180:' .. text)  -- 回复: in GBK
        end)"),
              "");
    CEventDispatch dispatch(client, engine);
    DispatchReceiver receiver(dispatch);
    // The receiver is set before Login, so that the login result has somewhere to go.
    client.SetCallBackWnd(&receiver);
    client.SetQQUser(u"10000", u"secret");
    client.SetLoginStatus(QQ_STATUS_ONLINE);
    client.Login();
    // Notifications arrive as Qt events, so the test has to let the event loop run while it waits;
    // a plain sleep would never deliver them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.loginResult == 0; }, 5000));
    // Searches the record instead of comparing it whole, because the contact reports come in as
    // the lists load and their number and order are not fixed here.
    const auto reported = [&](const char* what) {
        return Eval(engine, "return table.concat(calls, '\\n')").find(what) != std::string::npos;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported("OnUpdateBuddyInfo|10001|"); }, 5000))
        << Eval(engine, "return table.concat(calls, '\\n')");
    // Empties the record after reading, so that the message call becomes calls[1]; Lua counts from
    // 1.
    const std::string contacts = Eval(engine, "local c = table.concat(calls, '\\n') calls = {} return c");
    // 机器人 in GBK: the own account, reported once logged in.
    EXPECT_NE(contacts.find("OnUpdateBuddyInfo|10000|\xBB\xFA\xC6\xF7\xC8\xCB|10000"), std::string::npos)
        << contacts;

    // The face changes its form twice on the way: the peer's [CQ:face,id=14] reaches the script as
    // [FaceId=14], and the script's answer with [FaceId=14] arrives at the peer as [CQ:face,id=14]
    // again.
    sim.injectFriendMessage(10001, QStringLiteral("你好[CQ:face,id=14]!"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.sentMessages().size() == 1; }, 5000));
    EXPECT_EQ(Eval(engine, "return calls[1]"), "OnRecvBudyMsg|10001|" + kHelloGbk + "[FaceId=14]!");
    EXPECT_EQ(sim.sentMessages().front().userId, 10001);
    EXPECT_EQ(sim.sentMessages().front().text, QStringLiteral("回复:你好[CQ:face,id=14]!"));
    EXPECT_EQ(client.GetMessageList()->TotalCount(), 0u);

    // The script interface must let go of the client before the client is shut down and destroyed
    // at the end of this block.
    SetScriptClient(nullptr);
    client.UnInit();
}

}  // namespace
