// Events the peer pushes to its clients.
#include <limits>

#include "OneBotSim.h"
#include "SimCqCode.h"
#include "SimProtocol.h"

using namespace onebotsim;

// --- events -----------------------------------------------------------------

void COneBotSim::injectEvent(const QJsonObject& event) {
    broadcastEvent(event);
}

void COneBotSim::sendHeartbeat() {
    broadcastEvent(QJsonObject{
        {QLatin1String("post_type"), QLatin1String("meta_event")},
        {QLatin1String("meta_event_type"), QLatin1String("heartbeat")},
        {QLatin1String("status"),
         QJsonObject{{QLatin1String("online"), m_fixture.online}, {QLatin1String("good"), true}}},
        {QLatin1String("interval"),
         m_fixture.heartbeatIntervalMs > 0 ? m_fixture.heartbeatIntervalMs : 30000}});
}

QJsonObject COneBotSim::senderFor(qint64 userId, qint64 groupId) const {
    QJsonObject sender{{QLatin1String("user_id"), userId},
                       {QLatin1String("nickname"), QString()},
                       {QLatin1String("sex"), QLatin1String("unknown")},
                       {QLatin1String("age"), 0}};
    auto fill = [&sender](const QString& nick, const QString& sex, int age) {
        sender[QLatin1String("nickname")] = nick;
        sender[QLatin1String("sex")] = sex;
        sender[QLatin1String("age")] = age;
    };
    for (const SimStranger& s : m_fixture.strangers)
        if (s.userId == userId) fill(s.nickname, s.sex, s.age);
    for (const SimFriend& b : m_fixture.friends)
        if (b.userId == userId) fill(b.nickname, b.sex, b.age);
    for (const SimGroup& g : m_fixture.groups) {
        if (g.groupId != groupId) continue;
        for (const SimMember& m : g.members) {
            if (m.userId != userId) continue;
            fill(m.nickname, m.sex, m.age);
            sender[QLatin1String("card")] = m.card;
            sender[QLatin1String("role")] = m.role;
            sender[QLatin1String("title")] = m.title;
        }
    }
    return sender;
}

QJsonObject COneBotSim::buildMessageEvent(const QString& messageType, const QString& subType,
                                          qint64 userId, qint64 groupId, const QString& cqText,
                                          qint32* messageId) {
    const QJsonArray segments = ParseCqText(cqText);
    const QString raw = RenderCqText(segments);
    const bool array = m_fixture.messageFormat == SimMessageFormat::Array;
    *messageId = takeMessageId();
    QJsonObject event{{QLatin1String("post_type"), QLatin1String("message")},
                      {QLatin1String("message_type"), messageType},
                      {QLatin1String("sub_type"), subType},
                      {QLatin1String("message_id"), *messageId},
                      {QLatin1String("user_id"), userId},
                      {QLatin1String("message"), array ? QJsonValue(segments) : QJsonValue(raw)},
                      {QLatin1String("raw_message"), raw},
                      {QLatin1String("font"), 0},
                      {QLatin1String("message_format"),
                       array ? QLatin1String("array") : QLatin1String("string")}};
    QJsonObject sender = senderFor(userId, groupId);
    if (messageType == QLatin1String("group")) {
        event[QLatin1String("group_id")] = groupId;
        event[QLatin1String("anonymous")] = QJsonValue::Null;
        for (const char* key : {"card", "role", "title"})
            if (!sender.contains(QLatin1String(key))) sender[QLatin1String(key)] = QString();
        if (sender.value(QLatin1String("role")).toString().isEmpty())
            sender[QLatin1String("role")] = QLatin1String("member");
        sender[QLatin1String("area")] = QString();
        sender[QLatin1String("level")] = QLatin1String("1");
    } else {
        sender.remove(QLatin1String("card"));
        sender.remove(QLatin1String("role"));
        sender.remove(QLatin1String("title"));
        if (subType == QLatin1String("group")) {
            switch (m_fixture.tempSession) {
                case SimTempSessionStyle::TopLevel:
                    event[QLatin1String("group_id")] = groupId;
                    event[QLatin1String("temp_source")] = 0;
                    break;
                case SimTempSessionStyle::Sender:
                    sender[QLatin1String("group_id")] = groupId;
                    event[QLatin1String("temp_source")] = 0;
                    break;
                case SimTempSessionStyle::None:
                    break;
            }
        }
    }
    event[QLatin1String("sender")] = sender;
    return event;
}

qint32 COneBotSim::injectFriendMessage(qint64 userId, const QString& cqText) {
    qint32 id = 0;
    broadcastEvent(buildMessageEvent(QStringLiteral("private"), QStringLiteral("friend"), userId, 0,
                                     cqText, &id));
    return id;
}

qint32 COneBotSim::injectOtherPrivateMessage(qint64 userId, const QString& cqText) {
    qint32 id = 0;
    broadcastEvent(buildMessageEvent(QStringLiteral("private"), QStringLiteral("other"), userId, 0,
                                     cqText, &id));
    return id;
}

qint32 COneBotSim::injectTempMessage(qint64 userId, qint64 groupId, const QString& cqText) {
    qint32 id = 0;
    broadcastEvent(buildMessageEvent(QStringLiteral("private"), QStringLiteral("group"), userId,
                                     groupId, cqText, &id));
    return id;
}

qint32 COneBotSim::injectGroupMessage(qint64 groupId, qint64 userId, const QString& cqText) {
    qint32 id = 0;
    broadcastEvent(buildMessageEvent(QStringLiteral("group"), QStringLiteral("normal"), userId,
                                     groupId, cqText, &id));
    return id;
}

namespace {
QJsonObject Notice(const char* type) {
    return QJsonObject{{QLatin1String("post_type"), QLatin1String("notice")},
                       {QLatin1String("notice_type"), QLatin1String(type)}};
}
}  // namespace

void COneBotSim::injectFriendAdd(qint64 userId, const QString& nickname) {
    bool known = false;
    for (const SimFriend& b : std::as_const(m_fixture.friends)) known = known || b.userId == userId;
    if (!known) {
        SimFriend b;
        b.userId = userId;
        b.nickname = nickname;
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
    n[QLatin1String("operator_id")] = m_fixture.selfId;
    n[QLatin1String("user_id")] = userId;
    broadcastEvent(n);
}

void COneBotSim::injectGroupDecrease(qint64 groupId, qint64 userId) {
    for (SimGroup& g : m_fixture.groups)
        if (g.groupId == groupId)
            g.members.removeIf([userId](const SimMember& m) { return m.userId == userId; });
    QJsonObject n = Notice("group_decrease");
    n[QLatin1String("sub_type")] = QLatin1String("leave");
    n[QLatin1String("group_id")] = groupId;
    n[QLatin1String("operator_id")] = userId;
    n[QLatin1String("user_id")] = userId;
    broadcastEvent(n);
}

void COneBotSim::injectKickMe(qint64 groupId) {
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
    n[QLatin1String("user_id")] = m_fixture.selfId;
    broadcastEvent(n);
}

void COneBotSim::injectGroupCard(qint64 groupId, qint64 userId, const QString& newCard) {
    QString oldCard;
    for (SimGroup& g : m_fixture.groups)
        if (g.groupId == groupId)
            for (SimMember& m : g.members)
                if (m.userId == userId) {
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
    QJsonObject n = Notice("notify");
    n[QLatin1String("sub_type")] = QLatin1String("group_name");
    n[QLatin1String("group_id")] = groupId;
    n[QLatin1String("user_id")] = m_fixture.selfId;
    n[QLatin1String("name_new")] = newName;
    broadcastEvent(n);
}

void COneBotSim::injectFriendRequest(qint64 userId, const QString& comment, const QString& flag) {
    broadcastEvent(QJsonObject{{QLatin1String("post_type"), QLatin1String("request")},
                               {QLatin1String("request_type"), QLatin1String("friend")},
                               {QLatin1String("user_id"), userId},
                               {QLatin1String("comment"), comment},
                               {QLatin1String("flag"), flag}});
}

void COneBotSim::injectBotOffline(const QString& message) {
    m_fixture.online = false;
    QJsonObject n = Notice("bot_offline");
    n[QLatin1String("user_id")] = m_fixture.selfId;
    n[QLatin1String("tag")] = QLatin1String("BotOfflineEvent");
    n[QLatin1String("message")] = message;
    broadcastEvent(n);
}
