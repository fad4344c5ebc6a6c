// The default robot script (Scripts/init.lua as staged, in GBK) through the
// script contract, as the host and the dialogs call it. sendMsg is replaced
// by a Lua function that records what the script sends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LuaInterface.h"
#include "ScriptContract.h"
#include "ScriptTestSupport.h"
#include "base/Codec.h"

namespace {

namespace fs = std::filesystem;
namespace sc = ScriptContract;
using kelvane::GbkToUtf8;
using kelvane::Utf8ToGbk;

// The caller supplies the time of a message, so a fixed text lets whole records be compared
// exactly.
const char kTime[] = "2001-01-01 10:00:00";

// The literals here are UTF-8 while the script works in GBK. Text is converted on the way in with
// this and back with GbkToUtf8 before it is compared.
std::string G(const std::string& utf8) { return Utf8ToGbk(utf8); }

class DefaultScriptTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests running side by side out of each other's data. A
        // folder left by an earlier run under the same name is removed first, so the script finds
        // no old data.
        m_dir = fs::temp_directory_path() / ("kv_default_script_" + std::to_string(::getpid()) +
                                             "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        Start();
    }
    void TearDown() override {
        // The engine goes first, so the script no longer uses the folder when it is deleted.
        m_engine.reset();
        fs::remove_all(m_dir);
    }

    // A fresh engine on the same data folder: what a restart of the robot sees.
    void Start() {
        // Released before the new engine is built; plain assignment would build the new one while
        // the old one still had the same data folder open.
        m_engine.reset();
        m_engine = std::make_unique<CLuaInterface>();
        // Has to run before the script is loaded, so that the data folder is already set when the
        // script starts. The [[ ]] brackets let the path stand in Lua without escaping. RunLua
        // gives an empty string on success.
        ASSERT_EQ(scripttest::RunLua(*m_engine,
                                     "KELVANE_DATA_DIR = [[" + m_dir.string() + "]]\n"
                                     "sent = {}\n"
                                     "function sendMsg(kind, to, text) sent[#sent + 1] = "
                                     "{kind = kind, to = to, text = text} end\n"),
                  "");
        m_engine->LoadScriptFile(KELVANE_STAGED_SCRIPT);
        ASSERT_EQ(scripttest::Eval(*m_engine, "return type(OnRecvBudyMsg)"), "function");
    }

    // What the script sent since the last call (UTF-8), as "kind to text".
    std::vector<std::string> Sent() {
        // Lua lists start at 1. In the results kind 1 is a friend, 2 a group and 3 a session. The
        // list is emptied at the end, so each call reports just what is new.
        std::vector<std::string> out;
        const int n = std::stoi(scripttest::Eval(*m_engine, "return #sent"));
        for (int i = 1; i <= n; ++i) {
            const std::string at = "sent[" + std::to_string(i) + "]";
            out.push_back(scripttest::Eval(*m_engine, "return " + at + ".kind") + " " +
                          scripttest::Eval(*m_engine, "return " + at + ".to") + " " +
                          GbkToUtf8(scripttest::Eval(*m_engine, "return " + at + ".text")));
        }
        scripttest::RunLua(*m_engine, "sent = {}");
        return out;
    }

    // A failed ASSERT leaves this helper but not the test that called it.
    void Friend(unsigned uin, const std::string& utf8) {
        ASSERT_TRUE(m_engine->CallFunction(sc::OnRecvBudyMsg, uin, kTime, G(utf8)));
    }
    void Group(unsigned group, const std::string& utf8) {
        ASSERT_TRUE(m_engine->CallFunction(sc::OnRecvGroupMsg, group, kTime, G(utf8)));
    }

    int Count(const ScriptFunction& f) {
        int n = 0;
        EXPECT_TRUE(m_engine->CallFunction(f, &n));
        return n;
    }
    // Rows and fields both count from 1. In a knowledge record field 1 holds the keywords and the
    // fields after it the answers.
    std::string Value(const ScriptFunction& f, int row, int field) {
        std::string text;
        EXPECT_TRUE(m_engine->CallFunction(f, row, field, &text));
        return GbkToUtf8(text);
    }
    std::string DefaultReply() {
        std::string text;
        EXPECT_TRUE(m_engine->CallFunction(sc::LFGetDefaultMessage, &text));
        return GbkToUtf8(text);
    }
    void AddRecord(const std::string& q, const std::string& a1, const std::string& a2 = "",
                   const std::string& a3 = "") {
        // The contract has an output value here that these tests do not use.
        int ignored = 0;
        ASSERT_TRUE(m_engine->CallFunction(sc::LFAddNewRecord, G(q), G(a1), G(a2), G(a3), &ignored));
    }
    // The chat records of `partner`, each as "field1|field2|...|field6".
    std::vector<std::string> ChatOf(unsigned partner) {
        // Prepares the partner's records inside the script. The count and value calls below read
        // that prepared set, so this has to come first.
        EXPECT_TRUE(m_engine->CallFunction(sc::LFLoadAllChatMsgInfo, partner));
        std::vector<std::string> rows;
        const int n = Count(sc::LFGetChatMsgInfoRecordRowCount);
        for (int r = 1; r <= n; ++r) {
            std::string line;
            for (int f = 1; f <= 6; ++f) line += (f > 1 ? "|" : "") + Value(sc::LFGetChatMsgInfoRecordValue, r, f);
            rows.push_back(line);
        }
        return rows;
    }

    fs::path m_dir;
    std::unique_ptr<CLuaInterface> m_engine;
};

TEST_F(DefaultScriptTest, FirstRunLoadsTheDemoShopAndAnswersFromIt) {
    EXPECT_GE(Count(sc::LFGetRecordRowCount), 30);
    EXPECT_NE(Value(sc::LFGetRecordValue, 1, 1).find("营业时间"), std::string::npos);

    Friend(10001, "请问你们几点开门？");
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Either of the record's first two answers is right, since the script may choose between them.
    EXPECT_TRUE(sent[0] == "1 10001 " + Value(sc::LFGetRecordValue, 1, 2) ||
                sent[0] == "1 10001 " + Value(sc::LFGetRecordValue, 1, 3))
        << sent[0];
}

TEST_F(DefaultScriptTest, AnsweringRulesForFriendsGroupsAndSessions) {
    // Unknown to the knowledge base: the AIML set answers a greeting, the
    // default reply anything else; a group gets nothing.
    Friend(10001, "你好");
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // rfind with start 0 finds the text only at the very beginning, so this is a prefix test; the
    // rest of the answer is left open.
    EXPECT_EQ(sent[0].rfind("1 10001 您好", 0), 0u) << sent[0];

    Friend(10002, "zzqx blorp");
    EXPECT_EQ(Sent(), std::vector<std::string>{"1 10002 " + DefaultReply()});

    Group(20001, "zzqx blorp");
    Group(20001, "你好");
    EXPECT_TRUE(Sent().empty());

    Group(20001, "运费怎么算");
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("2 20001 订单满 99 元包邮", 0), 0u) << sent[0];

    // A session message carries both the group and the person. The reply goes to the person,
    // 10005, with kind 3.
    ASSERT_TRUE(m_engine->CallFunction(sc::OnRecvSessMsg, 20001u, 10005u, kTime, G("可以开发票吗")));
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("3 10005 所有订单都可以开电子发票", 0), 0u) << sent[0];
}

TEST_F(DefaultScriptTest, BestMatchWinsAndKeywordsMatchOnlyAtCharacterBoundaries) {
    // 退款多久 (8 bytes) beats 退款 (4) of the same record set.
    Friend(10001, "退款多久能到账");
    // The message contains both keywords, so the answer shows which of the two records was
    // preferred.
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("1 10001 收到退货并验货后", 0), 0u) << sent[0];

    // "的的" is B5C4 B5C4 in GBK; its middle bytes C4B5 are "牡", which must
    // not be found there.
    AddRecord("牡", "peony");
    // Sent to a group because a group gets no default reply: silence then proves that no keyword
    // matched.
    Group(20001, "的的");
    EXPECT_TRUE(Sent().empty());
    Group(20001, "牡");
    EXPECT_EQ(Sent(), std::vector<std::string>{"2 20001 peony"});

    // ASCII letters match without case; GBK text whose trail bytes look like
    // letters is left alone.
    AddRecord("WiFi 无线网", "wifi answer");
    // Keywords in one record are separated by spaces, so "WiFi" alone is enough to match, here in
    // the middle of a sentence.
    Group(20001, "店里有wifi吗");
    EXPECT_EQ(Sent(), std::vector<std::string>{"2 20001 wifi answer"});
}

TEST_F(DefaultScriptTest, EditsOfTheKnowledgeBaseApplyAtOnceAndSurviveARestart) {
    // Rows are counted relative to the demo data, so the test does not depend on how many records
    // that has. The new record becomes row demo + 1.
    const int demo = Count(sc::LFGetRecordRowCount);
    AddRecord("咖啡 咖啡机", "店里有免费咖啡。", "", "咖啡免费喝。");
    ASSERT_EQ(Count(sc::LFGetRecordRowCount), demo + 1);
    EXPECT_EQ(Value(sc::LFGetRecordValue, demo + 1, 1), "咖啡 咖啡机");
    EXPECT_EQ(Value(sc::LFGetRecordValue, demo + 1, 3), "");
    // Ten rounds, because one could miss a wrong choice. If the empty second answer were picked
    // one time in three, all ten would miss it with a chance of (2/3)^10, about 2%.
    for (int i = 0; i < 10; ++i) {
        Friend(10001, "有咖啡吗");
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        // Empty answers are never picked.
        EXPECT_TRUE(sent[0] == "1 10001 店里有免费咖啡。" || sent[0] == "1 10001 咖啡免费喝。") << sent[0];
    }

    ASSERT_TRUE(m_engine->CallFunction(sc::LFUpdateRecord, demo + 1, G("奶茶"), G("没有奶茶。"), "", ""));
    // The update replaces the whole record, so the old keyword must stop matching at once, without
    // a restart.
    Group(20001, "有咖啡吗");
    EXPECT_TRUE(Sent().empty());
    Group(20001, "有奶茶吗");
    EXPECT_EQ(Sent(), std::vector<std::string>{"2 20001 没有奶茶。"});

    ASSERT_TRUE(m_engine->CallFunction(sc::LFDelRecord, 1));
    // demo + 1 records less one is demo. The rows after the deleted one move up, so the edited
    // record is now row demo.
    EXPECT_EQ(Count(sc::LFGetRecordRowCount), demo);
    EXPECT_EQ(Value(sc::LFGetRecordValue, demo, 1), "奶茶");

    Start();
    EXPECT_EQ(Count(sc::LFGetRecordRowCount), demo);
    EXPECT_EQ(Value(sc::LFGetRecordValue, demo, 2), "没有奶茶。");

    // A cleared knowledge base stays empty: the demo shop is loaded once.
    ASSERT_TRUE(m_engine->CallFunction(sc::LFClearAllRecords));
    EXPECT_EQ(Count(sc::LFGetRecordRowCount), 0);
    // A restart on an empty table is what could bring the demo data back, so the count is checked
    // once more after it.
    Start();
    EXPECT_EQ(Count(sc::LFGetRecordRowCount), 0);
    Group(20001, "几点开门");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DefaultScriptTest, TextsThatLookLikeSqlAreStoredAsTheyAre) {
    // Quotes, comment marks, wildcards and a backslash: each would change the meaning of a
    // statement if it were pasted into it as plain text.
    const std::vector<std::string> texts = {
        "it's",       "'; DROP TABLE knowledge; --", "\"; DELETE FROM chat; \"",
        "100% 的_%",  "-- comment",                  "a''b",
        "反斜杠\\'",  "''",
    };
    const int before = Count(sc::LFGetRecordRowCount);
    // Each text serves as keyword and as first answer, and with a prefix as second answer, so
    // fields 1 and 3 are both checked below.
    for (const auto& t : texts) AddRecord(t, t, "答" + t);
    ASSERT_EQ(Count(sc::LFGetRecordRowCount), before + static_cast<int>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int row = before + 1 + static_cast<int>(i);
        EXPECT_EQ(Value(sc::LFGetRecordValue, row, 1), texts[i]);
        EXPECT_EQ(Value(sc::LFGetRecordValue, row, 3), "答" + texts[i]);
    }
    // This puts the same texts into the chat records, through the message path instead of the
    // editing functions.
    for (const auto& t : texts) Friend(10009, t);
    Sent();
    ASSERT_TRUE(m_engine->CallFunction(sc::LFSetDefaultMessage, G("默认'; --%")));

    Start();
    EXPECT_EQ(Count(sc::LFGetRecordRowCount), before + static_cast<int>(texts.size()));
    EXPECT_EQ(DefaultReply(), "默认'; --%");
    const auto chat = ChatOf(10009);
    // Each message is stored together with its reply: 8 texts give 16 records, with message i at
    // index 2 * i. No name is known for 10009, so the number stands in the name field.
    ASSERT_EQ(chat.size(), 2 * texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(chat[2 * i], "10009|10009|收到|好友|" + std::string(kTime) + "|" + texts[i]);
    }

    // A NUL byte inside a text cannot cut a statement short.
    ASSERT_EQ(scripttest::RunLua(*m_engine, "LFAddNewRecord('nul\\0tail', 'x', '', '')"), "");
    // The test writes \0 as a Lua escape. The NUL is dropped and the text on both sides of it is
    // kept.
    EXPECT_EQ(Value(sc::LFGetRecordValue, Count(sc::LFGetRecordRowCount), 1), "nultail");
}

TEST_F(DefaultScriptTest, ChatRecordsAndPartnersAsTheViewerReadsThem) {
    // Gives 10001 a name, which the records below show. 20001 gets none and appears as "群 20001".
    ASSERT_TRUE(m_engine->CallFunction(sc::OnUpdateBuddyInfo, 10001u, G("张三"), 10001u));
    ASSERT_TRUE(m_engine->CallFunction(sc::LFRunOnce, 0u));
    // No record matches these texts, so each of the 22 messages draws the default reply: 44
    // records in all.
    for (int i = 0; i < 22; ++i) Friend(10001, "第" + std::to_string(i) + "条 zzqx");
    Group(20001, "zzqx");
    Sent();

    ASSERT_TRUE(m_engine->CallFunction(sc::LFLoadAllMembersInfo));
    ASSERT_EQ(Count(sc::LFGetMembersInfoRecordRowCount), 2);
    std::vector<std::string> partners;
    for (int r = 1; r <= 2; ++r) {
        std::string line;
        for (int f = 1; f <= 4; ++f) line += (f > 1 ? "|" : "") + Value(sc::LFGetMembersInfoRecordValue, r, f);
        partners.push_back(line);
    }
    // The partner with the oldest last message first.
    EXPECT_EQ(partners[0].rfind("10001|张三|", 0), 0u) << partners[0];
    // The text after the last bar is the number of records. The time field before it is not
    // compared for this partner.
    EXPECT_EQ(partners[0].substr(partners[0].rfind('|')), "|44");
    EXPECT_EQ(partners[1], "20001|群 20001|" + std::string(kTime) + "|1");

    auto chat = ChatOf(10001);
    ASSERT_EQ(chat.size(), 44u);
    // Message i is at index 2 * i and its reply right after it: 41 is the reply to message 20, and
    // 42 is message 21.
    EXPECT_EQ(chat[0], "10001|张三|收到|好友|" + std::string(kTime) + "|第0条 zzqx");
    EXPECT_EQ(chat[41].rfind("10001|机器人|回复|好友|", 0), 0u) << chat[41];
    EXPECT_EQ(chat[42], "10001|张三|收到|好友|" + std::string(kTime) + "|第21条 zzqx");

    // The prepared set does not move while new messages arrive.
    Friend(10001, "又一条");
    // The new message and its reply are stored but not in the prepared set, so row 45 reads as
    // empty text and the call still succeeds. Loading again gives 46.
    EXPECT_EQ(Count(sc::LFGetChatMsgInfoRecordRowCount), 44);
    EXPECT_EQ(Value(sc::LFGetChatMsgInfoRecordValue, 44, 2), "机器人");
    EXPECT_EQ(Value(sc::LFGetChatMsgInfoRecordValue, 45, 6), "");
    EXPECT_EQ(ChatOf(10001).size(), 46u);

    // Group messages are recorded even when not answered.
    chat = ChatOf(20001);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], "20001|群 20001|收到|群 20001|" + std::string(kTime) + "|zzqx");
    // A partner without records gives an empty set, not an error.
    EXPECT_TRUE(ChatOf(55555).empty());
}

TEST_F(DefaultScriptTest, DefaultReplyIsUsedAtOnceAndKept) {
    // The line break inside the text has to survive both sending and storing.
    ASSERT_TRUE(m_engine->CallFunction(sc::LFSetDefaultMessage, G("请稍等，\n马上为您转人工。")));
    Friend(10001, "zzqx");
    EXPECT_EQ(Sent(), std::vector<std::string>{"1 10001 请稍等，\n马上为您转人工。"});
    Start();
    EXPECT_EQ(DefaultReply(), "请稍等，\n马上为您转人工。");

    // An empty default reply means no answer when nothing else fits.
    ASSERT_TRUE(m_engine->CallFunction(sc::LFSetDefaultMessage, ""));
    Friend(10001, "zzqx");
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
