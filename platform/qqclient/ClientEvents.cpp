// Events from the implementation, and the lists they keep up to date.
#include <QJsonArray>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <ctime>
#include <map>

#include "log/Logger.h"
#include "qqclient/ClientCore.h"
#include "qqclient/Connection.h"

namespace kelvane::qqclient {
namespace {

// Turns parsed events into stored data and notifications for the host. HandleEvent routes each
// event: messages go into the message list and their ids are posted, notices edit one record or
// start a refresh, and heartbeats adjust the silence limit or end the session. Refreshes are
// asynchronous: Request sends, and its callback replaces the list before anything is posted, so a
// receiver finds the new data in place. The due flags decide whether a list is announced whole or
// by its differences, and a due list that cannot be read goes to RetryList.
constexpr int kMinSilenceMs = 200;
// Bounds the memory that peers can make the UIN-to-group map take; StoreMessage empties the map
// when it reaches this size.
constexpr std::size_t kMaxSessionGroups = 100000;

// Reads a string field. A missing or non-string value gives an empty string. The limit counts
// UTF-16 units, so 256 of them can become up to 768 bytes of UTF-8.
std::string Text(const QJsonObject& o, const char* key, int maxChars = 256) {
    return o.value(QLatin1String(key)).toString().left(maxChars).toStdString();
}

// Returns a record with uinValue 0 when user_id is not a valid id; callers must test that before
// they use the record.
CBuddyInfo ReadBuddy(const QJsonObject& o) {
    CBuddyInfo b;
    unsigned int id = 0;
    if (!ReadId(o.value(QLatin1String("user_id")), &id)) return b;
    b.uinValue = b.qqNumber = id;
    b.SetMineNickName(Text(o, "nickname"));
    b.remark = Text(o, "remark");
    return b;
}

}  // namespace

void CClientCore::HandleEvent(const Event& event) {
    switch (event.type) {
        case Event::Type::kHeartbeat:
            if (event.intervalMs > 0) {
                // The product is computed and clamped as a double, because converting an
                // out-of-range double to int is undefined. For instance, an interval of 50 ms with
                // a factor of 3 gives 150 and is raised to 200.
                const double limit =
                    static_cast<double>(event.intervalMs) * m_settings.heartbeatFactor;
                m_pConnection->SetSilenceLimit(
                    static_cast<int>(std::clamp(limit, double(kMinSilenceMs), double(INT_MAX))));
            }
            // A heartbeat without the online field says nothing about the account, so only an
            // explicit false ends the session.
            if (event.online.has_value() && !*event.online) {
                GoLost("the heartbeat reports the account offline");
            }
            return;
        case Event::Type::kPrivateMessage:
        case Event::Type::kGroupMessage:
            StoreMessage(event);
            return;
        case Event::Type::kNotice:
            HandleNotice(event);
            return;
        default:
            // Lifecycle, own messages, requests and unknown events carry
            // nothing the host uses.
            return;
    }
}

void CClientCore::StoreMessage(const Event& event) {
    // The own account's messages come back on some implementations.
    if (event.userId == m_self.uinValue) return;
    if (event.type == Event::Type::kGroupMessage && event.subType == "notice") return;

    // Fills what the three message kinds share. It must run before the message is moved into the
    // list, since the pointer is empty after that.
    auto fill = [&event](CMessageBase* message) {
        // A missing time, or one that does not fit a long (32 bits on Windows), is replaced by the
        // local clock.
        message->sentTime = event.time > 0 && event.time <= LONG_MAX
                                ? static_cast<long>(event.time)
                                : static_cast<long>(std::time(nullptr));
        message->networkMsgId = event.networkMsgId;
        for (const Segment& segment : event.segments) {
            // Segments that are neither text nor face are left out. A message made only of those
            // is still stored and posted, with no content items.
            if (segment.kind == Segment::Kind::kOther) continue;
            auto item = std::make_unique<CContent>();
            if (segment.kind == Segment::Kind::kFace) {
                item->itemKind = CONTENT_TYPE_FACE;
                item->faceNumber = segment.faceId;
            } else {
                item->itemKind = CONTENT_TYPE_TEXT;
                item->SetTextContent(segment.text);
            }
            message->contentItems.push_back(std::move(item));
        }
    };

    if (event.type == Event::Type::kGroupMessage) {
        auto message = std::make_unique<CGroupMessage>();
        fill(message.get());
        message->groupCode = event.groupId;
        message->senderUin = event.userId;
        // Add returns the id that the notification carries in lParam, so the message has to be
        // stored before it is posted.
        const unsigned int id =
            m_messages.Add(QQ_MSG_TYPE_GROUP, event.groupId, std::move(message));
        Post(kGroupMessage, event.groupId, id);
    } else if (event.subType == "group") {
        auto message = std::make_unique<CSessMessage>();
        fill(message.get());
        message->senderUin = event.userId;
        message->sessionGroup = event.sessionGroup;
        // A message that names no group leaves the group remembered earlier for this sender
        // untouched.
        if (event.sessionGroup != 0) {
            // The whole map is dropped at the limit rather than single entries; a sender's group
            // is known again after their next message that names one.
            if (m_sessionGroups.size() >= kMaxSessionGroups) m_sessionGroups.clear();
            m_sessionGroups[event.userId] = event.sessionGroup;
        }
        const unsigned int id = m_messages.Add(QQ_MSG_TYPE_SESS, event.userId, std::move(message));
        Post(kSessionMessage, event.userId, id);
    } else {
        auto message = std::make_unique<CBuddyMessage>();
        fill(message.get());
        message->senderUin = event.userId;
        const unsigned int id = m_messages.Add(QQ_MSG_TYPE_BUDDY, event.userId, std::move(message));
        Post(kBuddyMessage, event.userId, id);
    }
}

void CClientCore::HandleNotice(const Event& event) {
    const std::string& type = event.noticeType;
    // The test for 0 keeps a notice without a user from matching an own UIN that is still 0.
    const bool aboutSelf = event.userId != 0 && event.userId == m_self.uinValue;
    if (type == "bot_offline") {
        GoLost("the implementation reports the account offline");
    } else if (type == "friend_add") {
        RefreshFriends(false, nullptr);
    } else if (type == "group_increase") {
        // When the own account joined, the group is new to the list, so the list is read again;
        // for anyone else one member record is enough.
        if (aboutSelf) {
            RefreshGroups(false, nullptr);
        } else {
            FetchMember(event.groupId, event.userId);
        }
    } else if (type == "group_decrease") {
        // "kick_me" counts as the own removal whatever user id the notice carries.
        if (event.subType == "kick_me" || aboutSelf) {
            // The host has no "group removed" notification: a fresh group
            // list is how it learns.
            if (m_groups.Remove(event.groupId)) Post(kGroupListLoaded, 0, 0);
        } else if (CGroupInfo* group = m_groups.GetGroupByCode(event.groupId)) {
            group->RemoveMember(event.userId);
        }
    } else if (type == "group_card" || type == "group_admin") {
        FetchMember(event.groupId, event.userId);
    } else if (type == "notify" && event.subType == "group_name") {
        if (CGroupInfo* group = m_groups.GetGroupByCode(event.groupId)) {
            group->SetGroupName(event.nameNew);
            Post(kGroupInfoChanged, 0, event.groupId);
        } else {
            // A rename of a group not in the list means the list is behind, so all of it is read.
            RefreshGroups(false, nullptr);
        }
    }
}

// Runs the reads one after another. Both list reads call their continuation on failure too, so an
// unreadable friend list does not hold up the groups.
void CClientCore::RefreshAll(bool initial) {
    RefreshFriends(initial, [this, initial] {
        RefreshGroups(initial, [this, initial] {
            if (!initial) RefreshSelf();
        });
    });
}

// Tries the request that returns friends by category first and falls back to the flat list. The
// continuation may be null, and it is passed on to the fallback so that it runs once on either
// path.
void CClientCore::RefreshFriends(bool initial, std::function<void()> then) {
    if (m_bCategoriesUnsupported) return ReadFriendList(initial, std::move(then));
    Request("get_friends_with_category", {}, [this, initial, then](const Response* r) {
        if (r && r->Ok() && r->data.isArray()) {
            std::vector<CBuddyList::Team> teams;
            for (const QJsonValue& value : r->data.toArray()) {
                const QJsonObject category = value.toObject();
                CBuddyList::Team team;
                team.name = Text(category, "categoryName");
                for (const QJsonValue& entry :
                     category.value(QLatin1String("buddyList")).toArray()) {
                    CBuddyInfo buddy = ReadBuddy(entry.toObject());
                    if (buddy.uinValue) team.buddies.push_back(std::move(buddy));
                }
                teams.push_back(std::move(team));
            }
            ApplyFriendTeams(teams, initial);
            if (then) then();
            return;
        }
        // Only an "unsupported" answer is remembered. After any other failure the flat list serves
        // this once, and the next refresh tries categories again.
        if (r && r->Unsupported()) m_bCategoriesUnsupported = true;
        ReadFriendList(initial, then);
    });
}

void CClientCore::ReadFriendList(bool initial, std::function<void()> then) {
    Request("get_friend_list", {}, [this, initial, then](const Response* r) {
        // A null response is handled like a failed one. Returning here leaves the current buddy
        // list as it was.
        if (!r || !r->Ok() || !r->data.isArray()) {
            CLogger::Instance().writeLog("[qqclient] the friend list could not be read");
            if (m_friendsDue.due) RetryList(true);
            if (then) then();
            return;
        }
        // Teams come from NapCat's category_id or Lagrange's "group" object;
        // without either every friend is in one team.
        std::map<long long, CBuddyList::Team> byCategory;
        for (const QJsonValue& value : r->data.toArray()) {
            const QJsonObject entry = value.toObject();
            CBuddyInfo buddy = ReadBuddy(entry);
            if (!buddy.uinValue) continue;
            long long category = 0;
            std::string name;
            const QJsonValue group = entry.value(QLatin1String("group"));
            if (group.isObject()) {
                category = group.toObject().value(QLatin1String("group_id")).toInteger();
                name = Text(group.toObject(), "group_name");
            } else {
                category = entry.value(QLatin1String("category_id")).toInteger();
            }
            // The map groups entries by category id and sorts the teams by it: friends with ids 3,
            // 1, 3 give team 1 with one buddy, then team 3 with two. Entries without an id fall
            // into team 0.
            CBuddyList::Team& team = byCategory[category];
            // The first non-empty name seen for a category stays; teams built from category_id
            // have none.
            if (team.name.empty()) team.name = name;
            team.buddies.push_back(std::move(buddy));
        }
        std::vector<CBuddyList::Team> teams;
        for (auto& [id, team] : byCategory) teams.push_back(std::move(team));
        ApplyFriendTeams(teams, initial);
        if (then) then();
    });
}

void CClientCore::ApplyFriendTeams(const std::vector<CBuddyList::Team>& teams, bool initial) {
    const std::vector<unsigned int> changed = m_buddies.Replace(teams);
    // The first list since the login is announced whole, also when it comes
    // late (after failed reads) or from a later refresh.
    if (initial || m_friendsDue.due) {
        // Clearing the whole record also resets the back-off, and a retry timer still running
        // finds nothing due and does nothing.
        m_friendsDue = ListDue{};
        Post(kBuddyListLoaded, 0, 1);
        return;
    }
    for (unsigned int uin : changed) Post(kBuddyInfoChanged, 0, uin);
}

// Reads and replaces the group list; on failure the old list stays. Once the first list has been
// announced, later reads post only what differs.
void CClientCore::RefreshGroups(bool initial, std::function<void()> then) {
    Request("get_group_list", {}, [this, initial, then](const Response* r) {
        if (!r || !r->Ok() || !r->data.isArray()) {
            CLogger::Instance().writeLog("[qqclient] the group list could not be read");
            if (m_groupsDue.due) RetryList(false);
            if (then) then();
            return;
        }
        std::vector<CGroupList::Entry> entries;
        for (const QJsonValue& value : r->data.toArray()) {
            const QJsonObject o = value.toObject();
            CGroupList::Entry entry;
            if (!ReadId(o.value(QLatin1String("group_id")), &entry.code)) continue;
            entry.name = Text(o, "group_name");
            // Clamped before the cast, so that a negative or huge count cannot turn into a wrong
            // int.
            entry.memberCount = static_cast<int>(
                std::clamp<qint64>(o.value(QLatin1String("member_count")).toInteger(), 0, INT_MAX));
            entries.push_back(std::move(entry));
        }
        const CGroupList::ReplaceResult result = m_groups.Replace(entries);
        if (initial || m_groupsDue.due) {
            m_groupsDue = ListDue{};
            Post(kGroupListLoaded, 0, 0);
        } else {
            for (unsigned int code : result.added) Post(kGroupInfoChanged, 0, code);
            for (unsigned int code : result.changed) Post(kGroupInfoChanged, 0, code);
            // One notification covers any number of removed groups, as the host has to read the
            // list again anyway.
            if (!result.removed.empty()) Post(kGroupListLoaded, 0, 0);
        }
        if (then) then();
    });
}

// Schedules one retry per list and connection. The delay doubles up to the maximum: with limits of
// 1000 and 60000 ms it runs 1000, 2000, 4000 and so on to 32000, then 60000.
void CClientCore::RetryList(bool friends) {
    ListDue& list = friends ? m_friendsDue : m_groupsDue;
    if (!m_pRefreshTimer || list.retryGeneration == m_nGeneration) return;  // one at a time
    list.retryGeneration = m_nGeneration;
    list.backoffMs = list.backoffMs == 0 ? m_settings.reconnectMinMs
                                         : std::min(list.backoffMs * 2, m_settings.reconnectMaxMs);
    const std::uint64_t generation = m_nGeneration;
    // The refresh timer is the context: the retry dies with the client.
    QTimer::singleShot(list.backoffMs, m_pRefreshTimer.get(), [this, friends, generation] {
        ListDue& due = friends ? m_friendsDue : m_groupsDue;
        // The marker is cleared only by the timer that set it. A timer left from generation 3 must
        // not clear the marker of generation 4, or two retries could run side by side.
        if (due.retryGeneration == generation) due.retryGeneration = 0;
        // A lost connection ends the retries; the reconnect reads the lists again.
        if (!due.due || generation != m_nGeneration || m_state != State::kOnline) return;
        if (friends) {
            // Passing false still leads to the full announcement, because the due flag is set;
            // another failure comes back to RetryList with the longer delay.
            RefreshFriends(false, nullptr);
        } else {
            RefreshGroups(false, nullptr);
        }
    });
}

// Checks that the connection still serves the same account and that it is online. A failed request
// proves neither, so it changes nothing.
void CClientCore::RefreshSelf() {
    Request("get_login_info", {}, [this](const Response* r) {
        if (!r || !r->Ok()) return;
        const QJsonObject data = r->data.toObject();
        unsigned int id = 0;
        if (!ReadId(data.value(QLatin1String("user_id")), &id) || id != m_self.uinValue) {
            return GoLost("the implementation now serves another account");
        }
        const std::string name = Text(data, "nickname");
        if (name != m_self.GetMineNickName()) {
            m_self.SetMineNickName(name);
            Post(kUserInfoChanged, 0, m_self.uinValue);
        }
    });
    Request("get_status", {}, [this](const Response* r) {
        if (!r || !r->Ok()) return;
        const QJsonValue online = r->data.toObject().value(QLatin1String("online"));
        // Only a real boolean false counts, since toBool() also gives false for a missing field.
        if (online.isBool() && !online.toBool()) GoLost("get_status reports the account offline");
    });
}

// Reads one member again and stores the result. Groups not in the list are skipped, as there is no
// record to put the member in.
void CClientCore::FetchMember(unsigned int group, unsigned int uin) {
    if (group == 0 || uin == 0 || !m_groups.GetGroupByCode(group)) return;
    Request("get_group_member_info",
            QJsonObject{{QStringLiteral("group_id"), static_cast<qint64>(group)},
                        {QStringLiteral("user_id"), static_cast<qint64>(uin)},
                        {QStringLiteral("no_cache"), true}},
            [this, group, uin](const Response* r) {
                if (!r || !r->Ok()) return;
                CBuddyInfo member = ReadBuddy(r->data.toObject());
                // Also rejects an unreadable id, which ReadBuddy returns as 0, because uin is not
                // 0 here.
                if (member.uinValue != uin) return;
                member.groupCard = Text(r->data.toObject(), "card");
                member.role = Text(r->data.toObject(), "role", 16);
                // Looked up again instead of capturing the pointer: the group may have been
                // removed while the request was under way.
                CGroupInfo* record = m_groups.GetGroupByCode(group);
                if (!record) return;
                record->UpsertMember(member);
                Post(kMemberInfoChanged, group, uin);
            });
}

void CClientCore::LogDropped(const std::string& why) {
    // A misbehaving peer can send thousands of these: log the first ones and
    // then one in a thousand.
    if (m_nDroppedLogged < 50 || m_nDroppedLogged % 1000 == 0) {
        CLogger::Instance().writeLog("[qqclient] frame dropped: %s", why.c_str());
    }
    ++m_nDroppedLogged;
}

}  // namespace kelvane::qqclient
