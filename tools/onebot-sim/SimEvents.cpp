// Events the peer pushes to its clients.
#include <limits>

#include "OneBotSim.h"
#include "SimCqCode.h"
#include "SimProtocol.h"

using namespace onebotsim;

// --- events -----------------------------------------------------------------

void COneBotSim::injectEvent(const QJsonObject& event) {
    // Sent as the caller built it: the fixture is not changed and no message id is taken.
    broadcastEvent(event);
}

void COneBotSim::sendHeartbeat() {
    // "online" is read from the fixture on each call, so heartbeats report false once
    // injectBotOffline has run. An interval of 0 in the fixture is reported as 30000.
    broadcastEvent(QJsonObject{
        {QLatin1String("post_type"), QLatin1String("meta_event")},
        {QLatin1String("meta_event_type"), QLatin1String("heartbeat")},
        {QLatin1String("status"),
         QJsonObject{{QLatin1String("online"), m_fixture.online}, {QLatin1String("good"), true}}},
        {QLatin1String("interval"),
         m_fixture.heartbeatIntervalMs > 0 ? m_fixture.heartbeatIntervalMs : 30000}});
}

namespace {

// What a message event's "sender" says about a user: the fixture's data when
// the user is known there (a group member's card and role only in that group).
struct Sender {
    // The initial values are what an event shows for a user the fixture does not know: empty
    // nickname, sex "unknown", age 0, role "member".
    QString nickname;
    QString sex = QStringLiteral("unknown");
    int age = 0;
    QString card;
    QString role = QStringLiteral("member");
    QString title;
};

// Later sources overwrite earlier ones: stranger, then friend, then member of the given group. A
// friend who is also in that group therefore appears with the member's nickname, sex and age. With
// groupId 0 no group read by FromJson matches, because those ids start at 1.
Sender FindSender(const SimFixture& f, qint64 userId, qint64 groupId) {
    Sender s;
    for (const SimStranger& x : f.strangers)
        if (x.userId == userId) s.nickname = x.nickname, s.sex = x.sex, s.age = x.age;
    for (const SimFriend& b : f.friends)
        if (b.userId == userId) s.nickname = b.nickname, s.sex = b.sex, s.age = b.age;
    for (const SimGroup& g : f.groups) {
        if (g.groupId != groupId) continue;
        for (const SimMember& m : g.members) {
            if (m.userId != userId) continue;
            s.nickname = m.nickname, s.sex = m.sex, s.age = m.age;
            s.card = m.card, s.role = m.role, s.title = m.title;
        }
    }
    return s;
}

// Starts with a comma, so it can't write the first field of an object. The key is copied without
// escaping and must be a plain literal; the value is escaped.
void AppendField(QByteArray& out, const char* key, const QString& value) {
    out += ",\"";
    out += key;
    out += "\":";
    AppendJsonString(out, value);
}

// Writes a bare JSON number. An int argument, including the literal 0, converts to qint64 and so
// picks this overload, not the QString one.
void AppendField(QByteArray& out, const char* key, qint64 value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += QByteArray::number(value);
}

}  // namespace

// Message events are the bulk of what a benchmark pushes through the peer,
// so they are written straight to JSON text instead of through QJsonObject
// (about ten times cheaper).
QByteArray COneBotSim::buildMessageEvent(const QString& messageType, const QString& subType,
                                         qint64 userId, qint64 groupId, const QString& cqText,
                                         qint32* messageId) {
    // The text is parsed once, and both "message" and "raw_message" come from the segments. raw
    // can thus differ from cqText: "[CQ:at,qq=1,qq=2]" is sent as "[CQ:at,qq=2]".
    const QList<CqSegment> segments = ParseCqSegments(cqText);
    const QString raw = RenderCqText(segments);
    const bool array = m_fixture.messageFormat == SimMessageFormat::Array;
    const bool group = messageType == QLatin1String("group");
    // A temporary session is a private message with sub_type "group". The same sub_type on a group
    // message does not count.
    const bool temp = !group && subType == QLatin1String("group");
    const Sender sender = FindSender(m_fixture, userId, groupId);
    *messageId = takeMessageId();

    QByteArray out;
    out.reserve(512);
    // The first field is written by hand because AppendField puts a comma in front of each field.
    out += "{\"post_type\":\"message\"";
    AppendField(out, "time", Now());
    AppendField(out, "self_id", m_fixture.selfId);
    AppendField(out, "message_type", messageType);
    AppendField(out, "sub_type", subType);
    AppendField(out, "message_id", *messageId);
    AppendField(out, "user_id", userId);
    // Written without AppendField because the value is either a JSON array or a JSON string,
    // depending on the fixture's message format.
    out += ",\"message\":";
    if (array)
        AppendJsonSegments(out, segments);
    else
        AppendJsonString(out, raw);
    AppendField(out, "raw_message", raw);
    AppendField(out, "font", 0);
    AppendField(out, "message_format", array ? QStringLiteral("array") : QStringLiteral("string"));
    if (group) {
        AppendField(out, "group_id", groupId);
        out += ",\"anonymous\":null";
    } else if (temp && m_fixture.tempSession != SimTempSessionStyle::None) {
        // TopLevel puts the group id here and Sender puts it in the "sender" object below; both
        // add temp_source. With None the event carries neither field, so a client can't learn the
        // group from it.
        if (m_fixture.tempSession == SimTempSessionStyle::TopLevel)
            AppendField(out, "group_id", groupId);
        AppendField(out, "temp_source", 0);
    }
    out += ",\"sender\":{\"user_id\":";
    out += QByteArray::number(userId);
    AppendField(out, "nickname", sender.nickname);
    AppendField(out, "sex", sender.sex);
    AppendField(out, "age", sender.age);
    if (group) {
        AppendField(out, "card", sender.card);
        // FindSender copies the member's role even when it is empty, which replaces its own
        // default, so the fallback is needed here too.
        AppendField(out, "role", sender.role.isEmpty() ? QStringLiteral("member") : sender.role);
        AppendField(out, "title", sender.title);
        AppendField(out, "area", QString());
        AppendField(out, "level", QStringLiteral("1"));
    } else if (temp && m_fixture.tempSession == SimTempSessionStyle::Sender) {
        AppendField(out, "group_id", groupId);
    }
    // Closes "sender" first and then the event, so new top-level fields belong before "sender" is
    // opened.
    out += "}}";
    return out;
}

qint32 COneBotSim::injectMessage(const QString& messageType, const QString& subType, qint64 userId,
                                 qint64 groupId, const QString& cqText) {
    // buildMessageEvent takes the id and writes it into the frame; the caller gets the same number
    // back. keepMessage runs before the broadcast, so it is done by the time a client can react to
    // that id. Both receive the same bytes.
    qint32 id = 0;
    const QByteArray frame = buildMessageEvent(messageType, subType, userId, groupId, cqText, &id);
    keepMessage(id, frame);
    broadcastFrame(frame);
    return id;
}

qint32 COneBotSim::injectFriendMessage(qint64 userId, const QString& cqText) {
    // Group 0 means no group, so the sender comes from the friend or stranger lists. The user need
    // not be a friend in the fixture; an unknown one is sent with the default sender data.
    return injectMessage(QStringLiteral("private"), QStringLiteral("friend"), userId, 0, cqText);
}

qint32 COneBotSim::injectOtherPrivateMessage(qint64 userId, const QString& cqText) {
    // Differs from a friend message only in sub_type; no group is named in the event.
    return injectMessage(QStringLiteral("private"), QStringLiteral("other"), userId, 0, cqText);
}

qint32 COneBotSim::injectTempMessage(qint64 userId, qint64 groupId, const QString& cqText) {
    // "private" with "group" is the pair buildMessageEvent treats as a temporary session. The
    // group id is also used to look up the sender, even when the fixture's style keeps it out of
    // the event.
    return injectMessage(QStringLiteral("private"), QStringLiteral("group"), userId, groupId,
                         cqText);
}

qint32 COneBotSim::injectGroupMessage(qint64 groupId, qint64 userId, const QString& cqText) {
    // This method takes the group first, but injectMessage expects the user first; both are
    // qint64, so the compiler would not notice a swap.
    return injectMessage(QStringLiteral("group"), QStringLiteral("normal"), userId, groupId,
                         cqText);
}

namespace {
// The common start of the notice events below; callers add their own fields and broadcast the
// result.
QJsonObject Notice(const char* type) {
    return QJsonObject{{QLatin1String("post_type"), QLatin1String("notice")},
                       {QLatin1String("notice_type"), QLatin1String(type)}};
}
}  // namespace

void COneBotSim::injectFriendAdd(qint64 userId, const QString& nickname) {
    bool known = false;
    // The fixture is updated before the event goes out, so the two agree when clients hear of it.
    // A known friend keeps the stored nickname, but the notice is sent all the same. as_const
    // keeps the loop from detaching the shared Qt list.
    for (const SimFriend& b : std::as_const(m_fixture.friends)) known = known || b.userId == userId;
    if (!known) {
        SimFriend b;
        b.userId = userId;
        b.nickname = nickname;
        // The new friend joins the first category: with ids 5 and 7 that is 5. With no categories
        // it gets 0, and the category with id 0 is then created so that the friend's id refers to
        // an existing one.
        b.categoryId = m_fixture.categories.isEmpty() ? 0 : m_fixture.categories.first().id;
        if (m_fixture.categories.isEmpty())
            m_fixture.categories.append(SimCategory{0, QStringLiteral("我的好友")});
        m_fixture.friends.append(b);
    }
    QJsonObject n = Notice("friend_add");
    n[QLatin1String("user_id")] = userId;
    broadcastEvent(n);
}

void COneBotSim::injectGroupIncrease(qint64 groupId, qint64 userId, const QString& nickname) {
    // An unknown group is not created; the notice goes out anyway. A member already present is
    // left unchanged, so the group gets no duplicate.
    for (SimGroup& g : m_fixture.groups) {
        if (g.groupId != groupId) continue;
        bool known = false;
        for (const SimMember& m : std::as_const(g.members)) known = known || m.userId == userId;
        if (!known) {
            SimMember m;
            m.userId = userId;
            m.nickname = nickname;
            g.members.append(m);
        }
    }
    QJsonObject n = Notice("group_increase");
    n[QLatin1String("sub_type")] = QLatin1String("approve");
    n[QLatin1String("group_id")] = groupId;
    // The event names the bot's own account as the one who approved the new member.
    n[QLatin1String("operator_id")] = m_fixture.selfId;
    n[QLatin1String("user_id")] = userId;
    broadcastEvent(n);
}

void COneBotSim::injectGroupDecrease(qint64 groupId, qint64 userId) {
    // Nothing is removed when the group or the member is unknown, yet the notice is still sent.
    for (SimGroup& g : m_fixture.groups)
        if (g.groupId == groupId)
            g.members.removeIf([userId](const SimMember& m) { return m.userId == userId; });
    QJsonObject n = Notice("group_decrease");
    n[QLatin1String("sub_type")] = QLatin1String("leave");
    n[QLatin1String("group_id")] = groupId;
    // The operator is the user, which fits "leave": the member went without being removed by
    // someone else.
    n[QLatin1String("operator_id")] = userId;
    n[QLatin1String("user_id")] = userId;
    broadcastEvent(n);
}

void COneBotSim::injectKickMe(qint64 groupId) {
    // Stays 0 when the group is unknown or has no owner. The search must come before removeIf
    // below, which deletes the group together with its member list.
    qint64 operatorId = 0;
    for (const SimGroup& g : std::as_const(m_fixture.groups))
        if (g.groupId == groupId)
            for (const SimMember& m : g.members)
                if (m.role == QLatin1String("owner")) operatorId = m.userId;
    m_fixture.groups.removeIf([groupId](const SimGroup& g) { return g.groupId == groupId; });
    QJsonObject n = Notice("group_decrease");
    n[QLatin1String("sub_type")] = QLatin1String("kick_me");
    n[QLatin1String("group_id")] = groupId;
    n[QLatin1String("operator_id")] = operatorId;
    // In a "kick_me" notice the affected user is the bot itself, so user_id is selfId.
    n[QLatin1String("user_id")] = m_fixture.selfId;
    broadcastEvent(n);
}

void COneBotSim::injectGroupCard(qint64 groupId, qint64 userId, const QString& newCard) {
    QString oldCard;
    for (SimGroup& g : m_fixture.groups)
        if (g.groupId == groupId)
            for (SimMember& m : g.members)
                if (m.userId == userId) {
                    // The old card has to be saved before it is overwritten. For an unknown group
                    // or member, card_old stays empty.
                    oldCard = m.card;
                    m.card = newCard;
                }
    QJsonObject n = Notice("group_card");
    n[QLatin1String("group_id")] = groupId;
    n[QLatin1String("user_id")] = userId;
    n[QLatin1String("card_new")] = newCard;
    n[QLatin1String("card_old")] = oldCard;
    broadcastEvent(n);
}

void COneBotSim::injectGroupName(qint64 groupId, const QString& newName) {
    for (SimGroup& g : m_fixture.groups)
        if (g.groupId == groupId) g.name = newName;
    // A rename is a "notify" notice told apart by its sub_type, and not a notice_type of its own
    // as with group_card.
    QJsonObject n = Notice("notify");
    n[QLatin1String("sub_type")] = QLatin1String("group_name");
    n[QLatin1String("group_id")] = groupId;
    n[QLatin1String("user_id")] = m_fixture.selfId;
    n[QLatin1String("name_new")] = newName;
    broadcastEvent(n);
}

void COneBotSim::injectFriendRequest(qint64 userId, const QString& comment, const QString& flag) {
    // Built in full because Notice() would set post_type to "notice". The friend list stays as it
    // is; a test that wants the user added calls injectFriendAdd.
    broadcastEvent(QJsonObject{{QLatin1String("post_type"), QLatin1String("request")},
                               {QLatin1String("request_type"), QLatin1String("friend")},
                               {QLatin1String("user_id"), userId},
                               {QLatin1String("comment"), comment},
                               {QLatin1String("flag"), flag}});
}

void COneBotSim::injectBotOffline(const QString& message) {
    // Changes the state that later heartbeats report, and nothing in these event methods sets it
    // back to true. The notice itself is still broadcast after the change.
    m_fixture.online = false;
    QJsonObject n = Notice("bot_offline");
    n[QLatin1String("user_id")] = m_fixture.selfId;
    n[QLatin1String("tag")] = QLatin1String("BotOfflineEvent");
    n[QLatin1String("message")] = message;
    broadcastEvent(n);
}
