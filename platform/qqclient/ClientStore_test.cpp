// The client's data: message store, lists, settings, request bookkeeping
// and the time text.
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <fstream>

#include <cstdlib>
#include <ctime>

#include "qqclient/BuddyList.h"
#include "qqclient/ClientSettings.h"
#include "qqclient/GroupList.h"
#include "qqclient/MessageList.h"
#include "qqclient/QQClient.h"
#include "qqclient/RequestTracker.h"

namespace kelvane::qqclient {
namespace {

// The time doubles as a label, letting a test tell which message it got back.
std::unique_ptr<CBuddyMessage> BuddyMessage(long t) {
    auto m = std::make_unique<CBuddyMessage>();
    m->sentTime = t;
    return m;
}

TEST(MessageListTest, IdsAreNonZeroUniqueAndFoundOnlyByTheirKind) {
    CMessageList list;
    const unsigned int a = list.Add(QQ_MSG_TYPE_BUDDY, 10001, BuddyMessage(1));
    const unsigned int b = list.Add(QQ_MSG_TYPE_BUDDY, 10001, BuddyMessage(2));
    // Another kind and another sender, yet the id continues the same sequence: the list numbers
    // all its messages from one counter.
    const unsigned int c = list.Add(QQ_MSG_TYPE_GROUP, 20001, std::make_unique<CGroupMessage>());
    EXPECT_NE(a, 0u);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(list.TotalCount(), 3u);

    CMessageSender* sender = list.GetMsgSender(QQ_MSG_TYPE_BUDDY, 10001);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->GetMsgCount(), 2);
    ASSERT_NE(sender->GetBuddyMsgById(b), nullptr);
    EXPECT_EQ(sender->GetBuddyMsgById(b)->sentTime, 2);
    EXPECT_EQ(sender->GetGroupMsgById(b), nullptr);  // wrong kind
    EXPECT_EQ(sender->GetSessMsgById(b), nullptr);
    EXPECT_EQ(sender->GetBuddyMsgById(c), nullptr);  // another sender's
    EXPECT_EQ(sender->GetBuddyMsgById(0), nullptr);
    EXPECT_EQ(list.GetMsgSender(QQ_MSG_TYPE_SESS, 10001), nullptr);

    // Deleting through the sender also lowers the list's total, from 3 to 2. Removing the whole
    // sender then takes message b with it and leaves only the group message.
    EXPECT_TRUE(sender->DelMsgById(a));
    EXPECT_FALSE(sender->DelMsgById(a));
    EXPECT_EQ(sender->GetMsgCount(), 1);
    EXPECT_EQ(list.TotalCount(), 2u);
    EXPECT_TRUE(list.DelMsgSender(QQ_MSG_TYPE_BUDDY, 10001));
    EXPECT_FALSE(list.DelMsgSender(QQ_MSG_TYPE_BUDDY, 10001));
    EXPECT_EQ(list.TotalCount(), 1u);
}

TEST(MessageListTest, FullStoreDropsTheOldestMessage) {
    // Room for three messages across all senders, not per sender. The fourth Add pushes out the
    // message of sender 1, so the total stays at 3 while sender 2 keeps both of its messages.
    CMessageList list(3);
    const unsigned int first = list.Add(QQ_MSG_TYPE_BUDDY, 1, BuddyMessage(1));
    list.Add(QQ_MSG_TYPE_BUDDY, 2, BuddyMessage(2));
    list.Add(QQ_MSG_TYPE_BUDDY, 2, BuddyMessage(3));
    const unsigned int fourth = list.Add(QQ_MSG_TYPE_BUDDY, 3, BuddyMessage(4));
    EXPECT_EQ(list.TotalCount(), 3u);
    EXPECT_EQ(list.GetMsgSender(QQ_MSG_TYPE_BUDDY, 1), nullptr);  // emptied, so removed
    EXPECT_EQ(list.GetMsgSender(QQ_MSG_TYPE_BUDDY, 2)->GetMsgCount(), 2);
    EXPECT_NE(list.GetMsgSender(QQ_MSG_TYPE_BUDDY, 3)->GetBuddyMsgById(fourth), nullptr);
    EXPECT_NE(first, fourth);
}

TEST(BuddyListTest, ReplaceKeepsRecordsAndReportsChanges) {
    CBuddyList list;
    auto buddy = [](unsigned int uin, const char* name) {
        CBuddyInfo b;
        b.uinValue = b.qqNumber = uin;
        b.SetMineNickName(name);
        return b;
    };
    std::vector<CBuddyList::Team> teams(2);
    teams[0].name = "朋友";
    teams[0].buddies = {buddy(1, "a"), buddy(2, "b")};
    teams[1].name = "同事";
    // Number 1 is already in the first team and 0 is no valid number, so both entries are dropped
    // and this team ends up with one buddy.
    teams[1].buddies = {buddy(3, "c"), buddy(1, "dup"), buddy(0, "zero")};
    EXPECT_EQ(list.Replace(teams), (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(list.GetBuddyTeamCount(), 2);
    EXPECT_EQ(list.GetBuddyCount(1), 1);
    EXPECT_EQ(list.GetTeamName(1), "同事");
    EXPECT_EQ(list.GetBuddy(1, 0)->uinValue, 3u);
    // Positions past the end, unknown teams and negative indexes give null or a count of 0.
    EXPECT_EQ(list.GetBuddy(1, 1), nullptr);
    EXPECT_EQ(list.GetBuddy(2, 0), nullptr);
    EXPECT_EQ(list.GetBuddy(-1, 0), nullptr);
    EXPECT_EQ(list.GetBuddyCount(7), 0);
    // With one argument the lookup is by number, not by team and position. The pointer is kept to
    // compare after the next Replace.
    CBuddyInfo* keep = list.GetBuddy(2u);
    ASSERT_NE(keep, nullptr);

    // Buddy 1 is renamed, 2 is unchanged, 3 is gone and 4 is new. The result names only the
    // renamed and the new one; the loss of 3 shows only in the lookup below.
    teams[0].buddies = {buddy(1, "a2"), buddy(2, "b")};
    teams[1].buddies = {buddy(4, "d")};
    EXPECT_EQ(list.Replace(teams), (std::vector<unsigned int>{1, 4}));
    EXPECT_EQ(list.GetBuddy(2u), keep);  // unchanged record, same address
    EXPECT_EQ(list.GetBuddy(3u), nullptr);
    EXPECT_EQ(list.GetBuddy(1u)->GetMineNickName(), "a2");
}

TEST(GroupListTest, ReplaceReportsAddedChangedRemoved) {
    CGroupList list;
    // The entry with code 0 is skipped: it is neither reported as added nor counted.
    auto result = list.Replace({{20001, "一群", 3}, {20002, "二群", 5}, {0, "bad", 1}});
    EXPECT_EQ(result.added, (std::vector<unsigned int>{20001, 20002}));
    ASSERT_EQ(list.GetGroupCount(), 2);
    CGroupInfo* g = list.GetGroupByCode(20001);
    ASSERT_NE(g, nullptr);
    // One number from the input fills all three identifiers.
    EXPECT_EQ(g->groupCode, 20001u);
    EXPECT_EQ(g->groupId, 20001u);
    EXPECT_EQ(g->groupNumber, 20001u);
    CBuddyInfo m;
    m.uinValue = m.qqNumber = 10002;
    // True means the member was new; the same member a second time gives false.
    EXPECT_TRUE(g->UpsertMember(m));
    EXPECT_FALSE(g->UpsertMember(m));

    // 20001 comes back under a new name, 20002 is left out and 20003 is new, so each of the three
    // result lists gets exactly one entry.
    result = list.Replace({{20001, "一群改", 3}, {20003, "三群", 1}});
    EXPECT_EQ(result.added, (std::vector<unsigned int>{20003}));
    EXPECT_EQ(result.changed, (std::vector<unsigned int>{20001}));
    EXPECT_EQ(result.removed, (std::vector<unsigned int>{20002}));
    // The record is updated in place, so a pointer taken before the refresh still refers to the
    // group.
    EXPECT_EQ(list.GetGroupByCode(20001), g);
    EXPECT_NE(g->GetMemberByUin(10002), nullptr);  // members survive a refresh
    EXPECT_EQ(list.GetGroup(2), nullptr);
    EXPECT_TRUE(list.Remove(20001));
    EXPECT_FALSE(list.Remove(20001));
}

TEST(ClientSettingsTest, DefaultsValuesAndBadLines) {
    ClientSettings s;
    // Good and bad lines are mixed in one text to show that a refused value doesn't stop the lines
    // after it: heartbeat_factor is still read after two refused numbers.
    s.Parse(
        "# comment\n"
        "[server]\n"
        "url = ws://10.0.0.2:6700/\r\n"
        "access_token = a=b c\n"
        "send_interval_ms=250\n"
        "connect_timeout_ms = -5\n"  // out of range: default kept
        "refresh_period_s = 12x\n"   // not a number: default kept
        "heartbeat_factor = 3.5\n"
        "reconnect_min_ms = 9000\n"
        "reconnect_max_ms = 100\n"  // below the minimum: raised to it
        "max_frame_bytes = 12\n"    // too small: default kept
        "no equals sign\n"
        "unknown = 1\n");
    EXPECT_EQ(s.url, "ws://10.0.0.2:6700/");
    EXPECT_EQ(s.accessToken, "a=b c");
    EXPECT_EQ(s.sendIntervalMs, 250);
    EXPECT_EQ(s.connectTimeoutMs, 10000);
    EXPECT_EQ(s.refreshPeriodS, 600);
    EXPECT_DOUBLE_EQ(s.heartbeatFactor, 3.5);
    EXPECT_EQ(s.reconnectMinMs, 9000);
    EXPECT_EQ(s.reconnectMaxMs, 9000);
    EXPECT_EQ(s.maxFrameBytes, 16LL * 1024 * 1024);

    ClientSettings t;
    t.Parse("url = http://example.org/\n");
    EXPECT_EQ(t.url, "ws://127.0.0.1:3001/");
    EXPECT_FALSE(t.Load("/nonexistent/client.ini"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("client.ini")).toStdString();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(path) << "send_interval_ms = 42\n";
    ClientSettings u;
    EXPECT_TRUE(u.Load(path));
    EXPECT_EQ(u.sendIntervalMs, 42);
    EXPECT_EQ(u.requestTimeoutMs, 15000);
}

TEST(RequestTrackerTest, MatchesByEchoAndTimesOut) {
    CRequestTracker tracker;
    int answered = 0, timedOut = 0;
    // The tracker calls this with a response when an answer arrives and with null when the
    // deadline passes, so the two counters tell the outcomes apart.
    auto count = [&](const Response* r) { r ? ++answered : ++timedOut; };
    const std::string a = tracker.Add("a", 100, count);
    const std::string b = tracker.Add("b", 200, count);
    EXPECT_NE(a, b);
    // The earliest deadline wins: 100 of a, not 200 of b.
    EXPECT_EQ(tracker.NextDeadline(), 100);

    Response r;
    r.echo = b;
    EXPECT_TRUE(tracker.Resolve(r));
    EXPECT_FALSE(tracker.Resolve(r));  // answered once only
    // A response without an echo can't be matched to any request.
    r.echo = std::nullopt;
    EXPECT_FALSE(tracker.Resolve(r));
    r.echo = "other";
    EXPECT_FALSE(tracker.Resolve(r));

    // The deadline itself counts as expired: at 99 request a still waits, at 100 it times out.
    EXPECT_EQ(tracker.Expire(99), 0);
    EXPECT_EQ(tracker.Expire(100), 1);
    r.echo = a;
    EXPECT_FALSE(tracker.Resolve(r));  // late answer after the timeout
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(timedOut, 1);

    tracker.Add("c", 300, count);
    // Cancelling drops the request without calling its callback; the totals at the end of the test
    // would be higher otherwise.
    tracker.CancelAll();
    EXPECT_EQ(tracker.Expire(1000), 0);
    EXPECT_EQ(tracker.Pending(), 0u);
    // -1 stands for no pending request.
    EXPECT_EQ(tracker.NextDeadline(), -1);

    // Deadlines need not come in the order of the requests; an answered
    // request no longer counts for the next deadline.
    const std::string d = tracker.Add("d", 1500, count);
    const std::string e = tracker.Add("e", 1400, count);
    tracker.Add("f", 1600, count);
    EXPECT_EQ(tracker.NextDeadline(), 1400);
    r.echo = e;
    EXPECT_TRUE(tracker.Resolve(r));
    EXPECT_EQ(tracker.NextDeadline(), 1500);
    // Of the two left, d (1500) is due at 1550 and f (1600) is not, so one expires and f supplies
    // the next deadline.
    EXPECT_EQ(tracker.Expire(1550), 1);
    // A request that is no longer pending has an empty action name.
    EXPECT_EQ(tracker.ActionOf(d), "");
    EXPECT_EQ(tracker.NextDeadline(), 1600);
    // Answered are b and e, timed out are a and d; c was cancelled and f is still waiting.
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(timedOut, 2);
}

TEST(FormatTimeTest, LocalTimeText) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned; after this, old is only
    // tested for null.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ; needed after every change.
    tzset();
    EXPECT_EQ(FormatTime(0), "1970-01-01 00:00:00");
    // One day plus 3661 s, which is 1 h 1 min 1 s.
    EXPECT_EQ(FormatTime(86400 + 3661), "1970-01-02 01:01:01");
    EXPECT_EQ(FormatTime(1700000000), "2023-11-14 22:13:20");
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // The same instant eight hours ahead: 22:13:20 becomes 06:13:20 on the next day.
    EXPECT_EQ(FormatTime(1700000000), "2023-11-15 06:13:20");
    // Puts the process-wide zone back for later tests. An unset TZ is not the same as an empty
    // one, hence the two branches. The EXPECT checks above don't end the test when they fail, so
    // this still runs.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace kelvane::qqclient
