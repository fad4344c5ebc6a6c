// CQQClient messages both ways, statuses and contact changes against the
// loopback peer.
#include <ctime>

#include "ClientTestHarness.h"

namespace qqclient_test {
namespace {

// The same CQ text is injected in both wire formats and must give the same stored items. A
// notification carries the sender or group in w and the message id in l, and the test uses these
// two to find the message in the message list.
TEST(QQClientMessageTest, BuddyGroupAndOtherMessagesInBothFormats) {
    for (SimMessageFormat format : {SimMessageFormat::Array, SimMessageFormat::String}) {
        SimFixture f = BaseFixture();
        f.messageFormat = format;
        Harness h(f);
        ASSERT_TRUE(h.LoginFully());
        // Taken before the first message is injected; the check of sentTime allows 5 seconds
        // either way.
        const auto now = static_cast<long>(std::time(nullptr));

        // A face in the middle splits the message in three items: the text, face 14 and the text
        // "!".
        h.sim->injectFriendMessage(10001, QStringLiteral("你好[CQ:face,id=14]!"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kBuddyMessage) == 1; }));
        // A copy, because buddy.l is compared again after further notifications have been
        // recorded.
        const Note buddy = *h.rec.Last(kBuddyMessage);
        EXPECT_EQ(buddy.w, 10001u);
        EXPECT_NE(buddy.l, 0);
        CMessageSender* sender = h.client->GetMessageList()->GetMsgSender(QQ_MSG_TYPE_BUDDY, 10001);
        ASSERT_NE(sender, nullptr);
        CBuddyMessage* m = sender->GetBuddyMsgById(static_cast<unsigned int>(buddy.l));
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->contentItems.size(), 3u);
        EXPECT_EQ(m->contentItems[0]->itemKind, CONTENT_TYPE_TEXT);
        EXPECT_EQ(m->contentItems[0]->GetTextContent(), "你好");
        EXPECT_EQ(m->contentItems[1]->itemKind, CONTENT_TYPE_FACE);
        EXPECT_EQ(m->contentItems[1]->faceNumber, 14);
        EXPECT_EQ(Flatten(m), "你好[FaceId=14]!");
        EXPECT_NEAR(m->sentTime, now, 5);
        // The message is removed from its sender here, so m is not used after this line.
        EXPECT_TRUE(sender->DelMsgById(m->msgId));

        h.sim->injectGroupMessage(20001, 10004, QStringLiteral("[CQ:face,id=1][CQ:face,id=2]"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kGroupMessage) == 1; }));
        const Note group = *h.rec.Last(kGroupMessage);
        // For a group message w is the group; the member who wrote it is found in the message's
        // senderUin.
        EXPECT_EQ(group.w, 20001u);
        CGroupMessage* gm = h.client->GetMessageList()
                                ->GetMsgSender(QQ_MSG_TYPE_GROUP, 20001)
                                ->GetGroupMsgById(static_cast<unsigned int>(group.l));
        ASSERT_NE(gm, nullptr);
        EXPECT_EQ(Flatten(gm), "[FaceId=1][FaceId=2]");
        EXPECT_EQ(gm->senderUin, 10004u);
        // Buddy and group messages must not share an id.
        EXPECT_NE(group.l, buddy.l);

        // Only items the host does not read: stored with no items.
        h.sim->injectOtherPrivateMessage(30001, QStringLiteral("[CQ:image,file=a.jpg]"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kBuddyMessage) == 2; }));
        EXPECT_EQ(h.rec.Last(kBuddyMessage)->w, 30001u);
        EXPECT_TRUE(h.client->GetMessageList()
                        ->GetMsgSender(QQ_MSG_TYPE_BUDDY, 30001)
                        ->GetBuddyMsgById(static_cast<unsigned int>(h.rec.Last(kBuddyMessage)->l))
                        ->contentItems.empty());

        // The own account's messages are not stored; the marker after it is.
        h.sim->injectFriendMessage(10000, QStringLiteral("echo of my own"));
        h.sim->injectFriendMessage(10002, QStringLiteral("marker"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kBuddyMessage) == 3; }));
        // Had the own message been stored, it would have been the third one and w would be 10000,
        // so this check is what tells the two apart.
        EXPECT_EQ(h.rec.Last(kBuddyMessage)->w, 10002u);
    }
}

// A temporary message may name its group at the top level, in the sender, or not at all. The
// client keeps what it learned with the message, and the reply must carry the same group back.
TEST(QQClientMessageTest, TemporarySessionGroupFromEachConventionAndReply) {
    struct Case {
        SimTempSessionStyle style;
        // The group expected in the stored message and in the reply; 0 means that the peer did not
        // tell it.
        unsigned int group;
    } cases[] = {
        {SimTempSessionStyle::TopLevel, 20001},
        {SimTempSessionStyle::Sender, 20001},
        {SimTempSessionStyle::None, 0},
    };
    for (const Case& c : cases) {
        SimFixture f = BaseFixture();
        f.tempSession = c.style;
        // Where the group is known, a send that forgot it is refused.
        f.tempWithoutGroup = c.group ? SimTempWithoutGroup::Refuse : SimTempWithoutGroup::Accept;
        Harness h(f);
        ASSERT_TRUE(h.LoginFully());
        h.sim->injectTempMessage(10004, 20001, QStringLiteral("在吗"));
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kSessionMessage) == 1; }));
        const Note n = *h.rec.Last(kSessionMessage);
        EXPECT_EQ(n.w, 10004u);
        CSessMessage* m = h.client->GetMessageList()
                              ->GetMsgSender(QQ_MSG_TYPE_SESS, 10004)
                              ->GetSessMsgById(static_cast<unsigned int>(n.l));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->sessionGroup, c.group) << static_cast<int>(c.style);
        EXPECT_EQ(Flatten(m), "在吗");

        h.client->SendMineMsg(QQ_MSG_TYPE_SESS, 10004, u"在");
        ASSERT_TRUE(WaitFor([&] { return h.sim->sentMessages().size() == 1; }));
        const SimSentMessage& sent = h.sim->sentMessages().front();
        EXPECT_EQ(sent.messageType, QStringLiteral("private"));
        // A reply to a temporary session goes out as a private message to the user, with the group
        // as an extra field.
        EXPECT_EQ(sent.userId, 10004);
        // With c.group 0 the reply carries no group, which this row's peer is set to accept.
        EXPECT_EQ(sent.groupId, static_cast<qint64>(c.group)) << static_cast<int>(c.style);
    }
}

// Checks which requests are sent, in what order, how faces are translated and how far apart the
// sends are.
TEST(QQClientMessageTest, SendKindsInOrderWithTheSendInterval) {
    // Being constexpr, it can be read in the settings lambda without a capture.
    constexpr int kInterval = 150;
    Harness h(BaseFixture(), [](ClientSettings& s) { s.sendIntervalMs = kInterval; });
    ASSERT_TRUE(h.LoginFully());
    // Unusable requests are dropped, not queued: the three good ones are the
    // first three the peer sees.
    h.client->SendMineMsg(4, 10001, u"bad kind");
    // Receiver 0 and the empty text on the next line are each enough to have a request dropped.
    h.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 0, u"no receiver");
    h.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 10001, u"");
    h.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 10001, u"你好[FaceId=14]");
    h.client->SendMineMsg(QQ_MSG_TYPE_GROUP, 20001, u"大家好");
    h.client->SendMineMsg(QQ_MSG_TYPE_SESS, 10004, u"悄悄话");
    ASSERT_TRUE(WaitFor([&] { return h.sim->sentMessages().size() >= 3; }));
    const auto& sent = h.sim->sentMessages();
    // Exactly three: a dropped request that had been queued would come first and shift the entries
    // checked below.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].messageType, QStringLiteral("private"));
    EXPECT_EQ(sent[0].userId, 10001);
    // The host writes a face as [FaceId=14] and the peer gets it as a CQ code, the reverse of what
    // happens to received messages.
    EXPECT_EQ(sent[0].text, QStringLiteral("你好[CQ:face,id=14]"));
    EXPECT_EQ(sent[1].messageType, QStringLiteral("group"));
    EXPECT_EQ(sent[1].groupId, 20001);
    EXPECT_EQ(sent[1].text, QStringLiteral("大家好"));
    EXPECT_EQ(sent[2].messageType, QStringLiteral("private"));
    EXPECT_EQ(sent[2].userId, 10004);
    EXPECT_EQ(sent[2].groupId, 0);  // no session seen with this user
    // A few milliseconds of slack for the two clocks and the loopback.
    EXPECT_GE(sent[1].elapsedMs - sent[0].elapsedMs, kInterval - 10);
    // Each gap must be at least 150 - 10 = 140 ms. There is no upper bound, so a slow machine
    // cannot fail the test.
    EXPECT_GE(sent[2].elapsedMs - sent[1].elapsedMs, kInterval - 10);
}

// Only a send the peer did not take is logged as failed: "async" means queued.
TEST(QQClientMessageTest, SendAnsweredAsyncIsNotAFailure) {
    struct Case {
        const char* status;
        int retcode;
        bool loggedAsFailed;
    } cases[] = {{"ok", 0, false}, {"async", 1, false}, {"failed", 1200, true}};
    for (const Case& c : cases) {
        Harness h(BaseFixture());
        ASSERT_TRUE(h.LoginFully());
        // Must match the client's log text, retcode included: the last row looks for
        // "send_private_msg failed (1200)".
        const std::string line = "send_private_msg failed (" + std::to_string(c.retcode) + ")";
        // The log may hold the same line from earlier, so the check compares the growth and not
        // the total.
        const std::size_t before = LogCount(line);
        h.sim->overrideNextAnswers(QStringLiteral("send_private_msg"), 1,
                                   QString::fromLatin1(c.status), c.retcode);
        h.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 10001, u"hi");
        // This shows that the request has reached the peer, not that the client has seen the
        // answer.
        ASSERT_TRUE(WaitFor([&] { return !h.sim->actionsNamed("send_private_msg").isEmpty(); }));
        // Then one more round trip, so that the answer has been handled.
        h.client->UpdateStrangerInfo(30001);
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kBuddyNickNameChanged) == 1; }));
        EXPECT_EQ(LogCount(line), before + (c.loggedAsFailed ? 1 : 0)) << c.status;
    }
}

// The status chosen before the login is applied as part of it, and later changes use the same
// action. The peer has its own numbers: busy arrives as 50 and invisible as 40.
TEST(QQClientStatusTest, ChangeStatusWithSetOnlineStatus) {
    SimFixture f = BaseFixture();
    Harness h(f);
    h.client->SetLoginStatus(QQ_STATUS_BUSY);
    h.client->SetQQUser(u"10000", u"secret");
    h.client->Login();
    // Waits for the status and not for the login result, because the peer's status is checked
    // next.
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(kStatusChanged, 1, QQ_STATUS_BUSY); }));
    EXPECT_EQ(h.sim->onlineStatus(), 50);

    EXPECT_TRUE(h.client->ChangeStatus(QQ_STATUS_INVISIBLE));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(kStatusChanged, 1, QQ_STATUS_INVISIBLE); }));
    EXPECT_EQ(h.sim->onlineStatus(), 40);
    const auto sets = h.sim->actionsNamed(QStringLiteral("set_online_status"));
    ASSERT_FALSE(sets.isEmpty());
    // The last entry is the change to invisible; the login's own change to busy comes before it.
    EXPECT_EQ(sets.back().params.value(QLatin1String("status")).toInt(), 40);
    EXPECT_EQ(sets.back().params.value(QLatin1String("ext_status")).toInt(), 0);
    EXPECT_EQ(sets.back().params.value(QLatin1String("battery_status")).toInt(), 0);

    // 40 is refused although the peer uses it for invisible: ChangeStatus takes the host's status
    // values, not the peer's.
    for (int bad : {0, 20, 40, 90, -1}) EXPECT_FALSE(h.client->ChangeStatus(bad)) << bad;
}

// Peers answer an unknown action with either 1404 or 404, and both must teach the client that the
// action is missing.
TEST(QQClientStatusTest, ChangeStatusWithoutSetOnlineStatus) {
    for (int retcode : {1404, 404}) {
        SimFixture f = BaseFixture();
        f.hasSetOnlineStatus = false;
        f.unknownActionRetcode = retcode;
        Harness h(f);
        ASSERT_TRUE(h.LoginFully());
        // True means that the request was accepted for sending; the refusal arrives later and
        // shows as a missing kStatusChanged.
        EXPECT_TRUE(h.client->ChangeStatus(QQ_STATUS_BUSY));
        // A later answer on the same connection shows the first was handled.
        h.client->UpdateStrangerInfo(30001);
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kBuddyNickNameChanged) == 1; }));
        EXPECT_FALSE(h.rec.Has(kStatusChanged, 1, QQ_STATUS_BUSY)) << retcode;
        h.client->ChangeStatus(QQ_STATUS_AWAY);  // not asked again
        h.client->UpdateStrangerInfo(30001);
        ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kBuddyNickNameChanged) == 2; }));
        // One request in total: the first change was sent and the second was not. The count covers
        // the login too, so an ordinary login sends none.
        EXPECT_EQ(h.sim->actionsNamed(QStringLiteral("set_online_status")).size(), 1) << retcode;
        // The one notification is the one from the login.
        EXPECT_EQ(h.rec.Count(kStatusChanged), 1);
    }
}

// Each notice changes the client's lists first and is then announced, so the lists can be read as
// soon as the notification is seen.
TEST(QQClientContactTest, NoticesAndStrangers) {
    Harness h(BaseFixture());
    ASSERT_TRUE(h.LoginFully());

    h.sim->injectFriendAdd(10009, QStringLiteral("新朋友"));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(kBuddyInfoChanged, 0, 10009); }));
    ASSERT_NE(h.client->GetBuddyList()->GetBuddy(10009u), nullptr);
    EXPECT_EQ(h.client->GetBuddyList()->GetBuddy(10009u)->GetMineNickName(), "新朋友");

    h.sim->injectGroupCard(20001, 10001, QStringLiteral("新名片"));
    // Member changes carry the group and then the member, while buddy and group changes carry 0
    // and then the uin or group.
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(kMemberInfoChanged, 20001, 10001); }));
    CBuddyInfo* member = h.client->GetGroupList()->GetGroupByCode(20001)->GetMemberByUin(10001);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->qqNumber, 10001u);
    EXPECT_EQ(member->groupCard, "新名片");

    h.sim->injectGroupIncrease(20001, 10010, QStringLiteral("新人"));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(kMemberInfoChanged, 20001, 10010); }));

    h.sim->injectGroupName(20001, QStringLiteral("新群名"));
    ASSERT_TRUE(WaitFor([&] { return h.rec.Has(kGroupInfoChanged, 0, 20001); }));
    EXPECT_EQ(h.client->GetGroupList()->GetGroupByCode(20001)->GetGroupName(), "新群名");

    h.sim->injectKickMe(20002);
    // The login posted the first kGroupListLoaded. Losing a group announces the whole list again,
    // so the count becomes 2.
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kGroupListLoaded) == 2; }));
    EXPECT_EQ(h.client->GetGroupList()->GetGroupByCode(20002), nullptr);

    h.client->UpdateStrangerNum(30001);
    h.client->UpdateStrangerInfo(30001);
    ASSERT_TRUE(WaitFor([&] { return h.rec.Count(kBuddyNickNameChanged) == 1; }));
    // A stranger's number is the same as the uin, so 30001 is reported for 30001.
    EXPECT_TRUE(h.rec.Has(kBuddyNumberChanged, 30001, 30001));
    EXPECT_EQ(h.rec.Last(kBuddyNickNameChanged)->w, 30001u);
    EXPECT_EQ(h.rec.Last(kBuddyNickNameChanged)->text, "路人");
    h.client->UpdateStrangerNum(0);
    h.client->UpdateStrangerInfo(0);
    // Delivers whatever is still queued, so a notification posted for uin 0 would be counted by
    // the check below.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(h.rec.Count(kBuddyNumberChanged), 1);
}

TEST(QQClientContactTest, PeriodicRefreshReportsChanges) {
    Harness h(BaseFixture(), [](ClientSettings& s) { s.refreshPeriodS = 1; });
    ASSERT_TRUE(h.LoginFully());
    // A reference to the data the peer answers from. The edits below send no notice, so the client
    // can learn of them by its periodic refresh alone.
    SimFixture& f = h.sim->fixture();
    f.friends[0].nickname = QStringLiteral("张三丰");
    // Index 1 is group 20002 here; the rename has to come before removeFirst(), which takes out
    // 20001 and moves the rest down.
    f.groups[1].name = QStringLiteral("二群改");
    f.nickname = QStringLiteral("新机器人");
    f.groups.removeFirst();
    // All four changes are awaited together, so the test does not depend on the order in which the
    // refreshed parts arrive.
    ASSERT_TRUE(WaitFor([&] {
        return h.rec.Has(kBuddyInfoChanged, 0, 10001) && h.rec.Has(kGroupInfoChanged, 0, 20002) && h.rec.Count(kUserInfoChanged) == 2 &&
               h.rec.Count(kGroupListLoaded) == 2;
    }));
    EXPECT_EQ(h.rec.Count(kBuddyInfoChanged), 1);  // only the changed buddy
    EXPECT_EQ(h.client->GetBuddyList()->GetBuddy(10001u)->GetMineNickName(), "张三丰");
    EXPECT_EQ(h.client->GetUserInfo()->GetMineNickName(), "新机器人");
    // The removed group must leave the client's list too, not just cause a new announcement.
    EXPECT_EQ(h.client->GetGroupList()->GetGroupByCode(20001), nullptr);
}

}  // namespace
}  // namespace qqclient_test
