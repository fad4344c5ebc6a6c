// The peer's answers to actions.
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

#include "OneBotSim.h"
#include "SimCqCode.h"
#include "SimProtocol.h"

using namespace onebotsim;

// Answers OneBot actions out of the fixture, so a client can be tested without a real server
// behind it. handleAction first consults the forced answers that overrideNextAnswers stores per
// action name, then compares the name with the actions it knows, checks their parameters and
// builds the reply. The three send actions meet in handleSend, which validates, takes an id,
// records the message and hands it to keepMessage, where handleGetMsg later finds it. Verification
// is the one exchange with a required order: a picture must be requested before a code can match,
// and a match lets get_login_info succeed.
void COneBotSim::overrideNextAnswers(const QString& action, int times, const QString& status,
                                     int retcode) {
    m_answerOverrides[action] = AnswerOverride{times, status, retcode};
}

// Each branch returns its own answer, so the first matching name decides. Parameters are checked
// before the fixture is searched: a missing or malformed value gives kRetcodeBadRequest, a
// well-formed id that matches nothing gives kRetcodeNotFound.
QJsonObject COneBotSim::handleAction(const QString& action, const QJsonObject& params) {
    const auto override = m_answerOverrides.find(action);
    // A forced answer comes before any parameter check or side effect, so an overridden send
    // records no message and takes no id. With times = 2 the next two calls get the forced answer
    // and the third is handled normally; the used-up entry stays in the map with a count of 0 and
    // is ignored.
    if (override != m_answerOverrides.end() && override->second.times > 0) {
        --override->second.times;
        QJsonObject answer =
            Failed(override->second.retcode, QStringLiteral("answer set by the test"));
        // Replaces the status that Failed put in, so a test can combine any status text with any
        // retcode.
        answer[QLatin1String("status")] = override->second.status;
        return answer;
    }
    // A reference, not a copy: changes made through m_fixture during the call are visible through
    // f as well.
    const SimFixture& f = m_fixture;
    // Shared by the plain friend list and the categorised one, so both describe a friend
    // identically. The category is added in the form the fixture selects, or left out when it
    // selects neither form.
    auto friendObject = [&f](const SimFriend& b) {
        QJsonObject o{{QLatin1String("user_id"), b.userId},
                      {QLatin1String("nickname"), b.nickname},
                      {QLatin1String("remark"), b.remark},
                      {QLatin1String("sex"), b.sex},
                      {QLatin1String("age"), b.age}};
        if (f.friendCategoryField == SimFriendCategoryField::CategoryId) {
            o[QLatin1String("category_id")] = b.categoryId;
        } else if (f.friendCategoryField == SimFriendCategoryField::Group) {
            // Stays empty when no category has the friend's id; the group object is still sent,
            // with the id and an empty name.
            QString name;
            for (const SimCategory& c : f.categories)
                if (c.id == b.categoryId) name = c.name;
            o[QLatin1String("group")] = QJsonObject{{QLatin1String("group_id"), b.categoryId},
                                                    {QLatin1String("group_name"), name}};
        }
        return o;
    };
    // member_count is taken from the member list itself, so it agrees with what
    // get_group_member_list returns.
    auto groupObject = [](const SimGroup& g) {
        return QJsonObject{{QLatin1String("group_id"), g.groupId},
                           {QLatin1String("group_name"), g.name},
                           {QLatin1String("member_count"), g.members.size()},
                           {QLatin1String("max_member_count"), g.maxMemberCount}};
    };
    // The group is passed in because the answer repeats its id beside the member's data. Fields
    // such as area, join_time and level are constants, identical for every member.
    auto memberObject = [](const SimGroup& g, const SimMember& m) {
        return QJsonObject{{QLatin1String("group_id"), g.groupId},
                           {QLatin1String("user_id"), m.userId},
                           {QLatin1String("nickname"), m.nickname},
                           {QLatin1String("card"), m.card},
                           {QLatin1String("sex"), m.sex},
                           {QLatin1String("age"), m.age},
                           {QLatin1String("area"), QString()},
                           {QLatin1String("join_time"), 0},
                           {QLatin1String("last_sent_time"), 0},
                           {QLatin1String("level"), QLatin1String("1")},
                           {QLatin1String("role"), m.role},
                           {QLatin1String("unfriendly"), false},
                           {QLatin1String("title"), m.title},
                           {QLatin1String("title_expire_time"), 0},
                           {QLatin1String("card_changeable"), false}};
    };
    // Returns the first group with this id, or nullptr. The pointer leads into the fixture's own
    // list, so it must not be kept beyond a change to that list.
    auto findGroup = [this](qint64 id) -> SimGroup* {
        for (SimGroup& g : m_fixture.groups)
            if (g.groupId == id) return &g;
        return nullptr;
    };

    if (action == QLatin1String("get_login_info")) {
        // Login stays refused until _set_verify_code clears verificationPending. The other actions
        // do not look at this flag, apart from the two verification ones.
        if (f.verificationPending)
            return Failed(kRetcodeVerifyPending,
                          QStringLiteral("verification required (onebot-sim extension)"));
        return Ok(QJsonObject{{QLatin1String("user_id"), f.selfId},
                              {QLatin1String("nickname"), f.nickname}});
    }
    if (action == QLatin1String("get_status"))
        return Ok(QJsonObject{{QLatin1String("online"), f.online}, {QLatin1String("good"), true}});
    if (action == QLatin1String("get_version_info"))
        return Ok(QJsonObject{{QLatin1String("app_name"), QLatin1String("onebot-sim")},
                              {QLatin1String("app_version"), QLatin1String("1.0.0")},
                              {QLatin1String("protocol_version"), QLatin1String("v11")}});
    if (action == QLatin1String("get_friend_list")) {
        QJsonArray list;
        for (const SimFriend& b : f.friends) list.append(friendObject(b));
        return Ok(list);
    }
    // With the flag off the condition fails and the call runs on to the unknown-action answer at
    // the end, just as for a peer that lacks this action.
    if (action == QLatin1String("get_friends_with_category") && f.hasFriendsWithCategory) {
        QJsonArray list;
        // Numbers the categories by their place in the fixture, starting at 0. A category without
        // friends is still listed, with a count of 0 and an empty buddyList.
        int sortId = 0;
        for (const SimCategory& c : f.categories) {
            QJsonArray buddies;
            for (const SimFriend& b : f.friends)
                if (b.categoryId == c.id) buddies.append(friendObject(b));
            list.append(QJsonObject{{QLatin1String("categoryId"), c.id},
                                    {QLatin1String("categorySortId"), sortId++},
                                    {QLatin1String("categoryName"), c.name},
                                    {QLatin1String("categoryMbCount"), buddies.size()},
                                    {QLatin1String("onlineCount"), 0},
                                    {QLatin1String("buddyList"), buddies}});
        }
        return Ok(list);
    }
    if (action == QLatin1String("get_group_list")) {
        QJsonArray list;
        for (const SimGroup& g : f.groups) list.append(groupObject(g));
        return Ok(list);
    }
    // These three share the group lookup, so a bad or unknown group_id is reported before user_id
    // is even read.
    if (action == QLatin1String("get_group_info") ||
        action == QLatin1String("get_group_member_list") ||
        action == QLatin1String("get_group_member_info")) {
        qint64 groupId = 0;
        if (!ReadId(params, "group_id", &groupId))
            return Failed(kRetcodeBadRequest, QStringLiteral("group_id missing or invalid"));
        const SimGroup* g = findGroup(groupId);
        if (!g) return Failed(kRetcodeNotFound, QStringLiteral("group not found"));
        if (action == QLatin1String("get_group_info")) return Ok(groupObject(*g));
        if (action == QLatin1String("get_group_member_list")) {
            QJsonArray list;
            for (const SimMember& m : g->members) list.append(memberObject(*g, m));
            return Ok(list);
        }
        qint64 userId = 0;
        if (!ReadId(params, "user_id", &userId))
            return Failed(kRetcodeBadRequest, QStringLiteral("user_id missing or invalid"));
        for (const SimMember& m : g->members)
            if (m.userId == userId) return Ok(memberObject(*g, m));
        return Failed(kRetcodeNotFound, QStringLiteral("member not found"));
    }
    if (action == QLatin1String("get_stranger_info")) {
        qint64 userId = 0;
        if (!ReadId(params, "user_id", &userId))
            return Failed(kRetcodeBadRequest, QStringLiteral("user_id missing or invalid"));
        // Gives the three kinds of source below one answer shape.
        auto person = [userId](const QString& nick, const QString& sex, int age) {
            return Ok(QJsonObject{{QLatin1String("user_id"), userId},
                                  {QLatin1String("nickname"), nick},
                                  {QLatin1String("sex"), sex},
                                  {QLatin1String("age"), age}});
        };
        // The search order matters for a user listed in several places: a stranger entry wins over
        // a friend entry, and that over group membership. For a member the nickname is returned,
        // not the card.
        for (const SimStranger& s : f.strangers)
            if (s.userId == userId) return person(s.nickname, s.sex, s.age);
        for (const SimFriend& b : f.friends)
            if (b.userId == userId) return person(b.nickname, b.sex, b.age);
        for (const SimGroup& g : f.groups)
            for (const SimMember& m : g.members)
                if (m.userId == userId) return person(m.nickname, m.sex, m.age);
        return Failed(kRetcodeNotFound, QStringLiteral("user not found"));
    }
    if (action == QLatin1String("get_msg")) return handleGetMsg(params);
    if (action == QLatin1String("send_private_msg"))
        return handleSend(QStringLiteral("private"), params);
    if (action == QLatin1String("send_group_msg"))
        return handleSend(QStringLiteral("group"), params);
    if (action == QLatin1String("send_msg")) {
        QString type = params.value(QLatin1String("message_type")).toString();
        // Without a message_type the presence of group_id decides. A call with both user_id and
        // group_id therefore goes to the group; a temporary session through that group needs
        // message_type "private" spelled out.
        if (type.isEmpty())
            type = params.contains(QLatin1String("group_id")) ? QStringLiteral("group")
                                                              : QStringLiteral("private");
        if (type != QLatin1String("private") && type != QLatin1String("group"))
            return Failed(kRetcodeBadRequest, QStringLiteral("unknown message_type"));
        return handleSend(type, params);
    }
    if (action == QLatin1String("set_online_status") && f.hasSetOnlineStatus) {
        const QJsonValue v = params.value(QLatin1String("status"));
        // Accepts 30 as well as "30". Unusable input turns into a value outside the list and is
        // refused below: text such as "abc" becomes 0, a missing or fractional value becomes -1.
        const int status = v.isString() ? v.toString().toInt() : v.toInt(-1);
        static constexpr int kStatuses[] = {10, 30, 40, 50, 60, 70};
        if (std::find(std::begin(kStatuses), std::end(kStatuses), status) == std::end(kStatuses))
            return Failed(kRetcodeBadRequest, QStringLiteral("unknown status"));
        m_nOnlineStatus = status;
        return Ok();
    }
    if (action == QLatin1String("delete_msg")) {
        // Only the type of message_id is checked. Nothing is looked up or removed, so the message
        // stays readable through get_msg.
        if (!params.value(QLatin1String("message_id")).isDouble())
            return Failed(kRetcodeBadRequest, QStringLiteral("message_id missing"));
        return Ok();
    }
    // Any string is accepted as flag, and the decision is not recorded.
    if (action == QLatin1String("set_friend_add_request") ||
        action == QLatin1String("set_group_add_request")) {
        if (!params.value(QLatin1String("flag")).isString())
            return Failed(kRetcodeBadRequest, QStringLiteral("flag missing"));
        return Ok();
    }
    if (action == QLatin1String("_get_verify_pic")) {
        if (!m_fixture.verificationPending)
            return Failed(kRetcodeBadRequest, QStringLiteral("no verification pending"));
        // A code set in the fixture gives a test a predictable answer. Otherwise every request
        // draws a new code, which makes the one from an earlier picture invalid.
        if (!m_fixture.verificationCode.isEmpty()) {
            m_strVerifyCode = m_fixture.verificationCode.toUpper();
        } else {
            // No 0/O, 1/I and the like: a person has to read it.
            static const QString kAlphabet = QStringLiteral("2345678ABCDEFHJKLMNPRTUVWXY");
            // The loop below appends, so the previous code has to go first.
            m_strVerifyCode.clear();
            // bounded() excludes its upper limit, so the index stays within the alphabet.
            for (int i = 0; i < 4; ++i)
                m_strVerifyCode += kAlphabet[QRandomGenerator::global()->bounded(kAlphabet.size())];
        }
        const QByteArray png = RenderVerifyPicture(m_strVerifyCode);
        return Ok(QJsonObject{{QLatin1String("image"), QString::fromLatin1(png.toBase64())}});
    }
    if (action == QLatin1String("_set_verify_code")) {
        const QJsonValue code = params.value(QLatin1String("code"));
        if (!code.isString()) return Failed(kRetcodeBadRequest, QStringLiteral("code missing"));
        // Once verification is done, or was never required, any string is accepted and changes
        // nothing.
        if (!m_fixture.verificationPending) return Ok();
        // The empty check refuses answers given before a picture was requested; without it a blank
        // code, trimmed to nothing, would equal the still empty stored one. Case and surrounding
        // spaces do not matter. A wrong answer leaves the code in place, so the same picture can
        // be tried again.
        if (m_strVerifyCode.isEmpty() ||
            code.toString().trimmed().compare(m_strVerifyCode, Qt::CaseInsensitive) != 0)
            return Failed(kRetcodeVerifyWrongCode, QStringLiteral("wrong verification code"));
        m_fixture.verificationPending = false;
        return Ok();
    }
    // Also reached by known actions whose fixture flag is off. The retcode comes from the fixture,
    // so a test can choose how the peer rejects them.
    return Failed(f.unknownActionRetcode, QStringLiteral("不支持的API: ") + action);
}

// All checks come before the id is taken and the message stored, so a refused send leaves no trace
// in m_sentMessages or among the kept messages. The type must be "group" or "private"; anything
// but "group" is treated as private.
QJsonObject COneBotSim::handleSend(const QString& type, const QJsonObject& params) {
    SimSentMessage sent;
    sent.messageType = type;
    sent.elapsedMs = m_clock.elapsed();
    const bool isGroup = type == QLatin1String("group");
    if (isGroup) {
        if (!ReadId(params, "group_id", &sent.groupId))
            return Failed(kRetcodeBadRequest, QStringLiteral("group_id missing or invalid"));
        bool known = false;
        for (const SimGroup& g : std::as_const(m_fixture.groups))
            known = known || g.groupId == sent.groupId;
        if (!known) return Failed(kRetcodeNotFound, QStringLiteral("group not found"));
    } else {
        if (!ReadId(params, "user_id", &sent.userId))
            return Failed(kRetcodeBadRequest, QStringLiteral("user_id missing or invalid"));
        // group_id is optional here and names the group a temporary session goes through. Present
        // but unreadable, it is an error rather than being ignored.
        if (params.contains(QLatin1String("group_id")) &&
            !ReadId(params, "group_id", &sent.groupId))
            return Failed(kRetcodeBadRequest, QStringLiteral("group_id invalid"));
        if (!isKnownUser(sent.userId))
            return Failed(kRetcodeNotFound, QStringLiteral("user not found"));
        // A group id of 0 counts as no group. Without one a friend is always reachable, while
        // anyone else is refused only if the fixture says Refuse.
        if (sent.groupId != 0) {
            bool known = false;
            for (const SimGroup& g : std::as_const(m_fixture.groups))
                known = known || g.groupId == sent.groupId;
            if (!known) return Failed(kRetcodeNotFound, QStringLiteral("group not found"));
        } else if (!isFriend(sent.userId) &&
                   m_fixture.tempWithoutGroup == SimTempWithoutGroup::Refuse) {
            return Failed(kRetcodeNotFound,
                          QStringLiteral("not a friend: a temporary session needs group_id"));
        }
    }
    const QJsonValue message = params.value(QLatin1String("message"));
    if (message.isString()) {
        // With auto_escape the whole string becomes one text segment, so "[CQ:face,id=1]" is sent
        // as those literal characters. Otherwise ParseCqText splits it into segments.
        sent.segments = ReadBool(params, "auto_escape")
                            ? QJsonArray{QJsonObject{
                                  {QLatin1String("type"), QLatin1String("text")},
                                  {QLatin1String("data"),
                                   QJsonObject{{QLatin1String("text"), message.toString()}}}}}
                            : ParseCqText(message.toString());
    } else if (message.isObject()) {
        // A single segment may come without its array; wrapping it lets the code below deal with
        // arrays only.
        sent.segments = QJsonArray{message};
    } else if (message.isArray()) {
        sent.segments = message.toArray();
    } else {
        return Failed(kRetcodeBadRequest, QStringLiteral("message missing"));
    }
    // Each segment needs a string type, while data may be an object, null or absent:
    // {"type":"shake"} passes, {"type":1} and a bare string do not. One bad segment refuses the
    // whole message.
    for (const QJsonValue& seg : std::as_const(sent.segments)) {
        const QJsonObject o = seg.toObject();
        const QJsonValue data = o.value(QLatin1String("data"));
        if (!seg.isObject() || !o.value(QLatin1String("type")).isString() ||
            !(data.isObject() || data.isNull() || data.isUndefined()))
            return Failed(kRetcodeBadRequest, QStringLiteral("malformed message segment"));
    }
    if (sent.segments.isEmpty()) return Failed(kRetcodeBadRequest, QStringLiteral("empty message"));
    sent.text = RenderCqText(sent.segments);
    sent.messageId = m_nNextSentId;
    // After 2147483647 the ids restart at 1, since adding one more would overflow. Ids can thus
    // repeat, which keepMessage allows for.
    m_nNextSentId = m_nNextSentId == std::numeric_limits<qint32>::max() ? 1 : m_nNextSentId + 1;
    m_sentMessages.append(sent);

    // Kept for get_msg as the message the bot itself sent.
    const bool array = m_fixture.messageFormat == SimMessageFormat::Array;
    // The bot is its own sender here, so user_id and sender carry selfId. The fixture's format
    // decides whether message is the segment array or the text; raw_message is the text either
    // way.
    QJsonObject kept{
        {QLatin1String("post_type"), QLatin1String("message")},
        {QLatin1String("time"), Now()},
        {QLatin1String("self_id"), m_fixture.selfId},
        {QLatin1String("message_type"), type},
        {QLatin1String("sub_type"), isGroup ? QLatin1String("normal") : QLatin1String("friend")},
        {QLatin1String("message_id"), sent.messageId},
        {QLatin1String("user_id"), m_fixture.selfId},
        {QLatin1String("message"), array ? QJsonValue(sent.segments) : QJsonValue(sent.text)},
        {QLatin1String("raw_message"), sent.text},
        {QLatin1String("font"), 0},
        {QLatin1String("message_format"), array ? QLatin1String("array") : QLatin1String("string")},
        {QLatin1String("sender"), QJsonObject{{QLatin1String("user_id"), m_fixture.selfId},
                                              {QLatin1String("nickname"), m_fixture.nickname}}}};
    // As user_id names the bot, the receiver needs a field of its own: group_id for a group,
    // target_id for a private message.
    if (isGroup)
        kept[QLatin1String("group_id")] = sent.groupId;
    else
        kept[QLatin1String("target_id")] = sent.userId;
    keepMessage(sent.messageId, QJsonDocument(kept).toJson(QJsonDocument::Compact));
    return Ok(QJsonObject{{QLatin1String("message_id"), sent.messageId}});
}

// Besides serving isKnownUser, this decides in handleSend whether a private message without a
// group counts as a temporary session.
bool COneBotSim::isFriend(qint64 userId) const {
    for (const SimFriend& b : m_fixture.friends)
        if (b.userId == userId) return true;
    return false;
}

// Searches the same three places as get_stranger_info, so a user that action can describe also
// passes the user check for a private message.
bool COneBotSim::isKnownUser(qint64 userId) const {
    if (isFriend(userId)) return true;
    for (const SimStranger& s : m_fixture.strangers)
        if (s.userId == userId) return true;
    for (const SimGroup& g : m_fixture.groups)
        for (const SimMember& m : g.members)
            if (m.userId == userId) return true;
    return false;
}

// Stores a message for get_msg and drops the oldest beyond the fixture's limit. m_keptOrder holds
// one entry per call, even for a repeated id, and the limit counts those entries. A limit of 0
// removes the new message at once.
void COneBotSim::keepMessage(qint32 messageId, const QByteArray& json) {
    // Tells apart two messages stored under the same id, which the id alone cannot do.
    const quint64 serial = ++m_nKeptSerial;
    m_keptMessages[messageId] = KeptMessage{serial, json};
    m_keptOrder.emplace_back(messageId, serial);
    while (m_keptOrder.size() > static_cast<std::size_t>(m_fixture.keptMessages)) {
        // Copied by value because pop_front destroys the entry while both parts are still needed.
        const auto [id, oldSerial] = m_keptOrder.front();
        m_keptOrder.pop_front();
        const auto it = m_keptMessages.find(id);
        // Erases only if the map still holds the message this entry was made for. With a limit of
        // 2 and ids 5, 5, 6 stored as serials 1, 2, 3, the entry (5, 1) is dropped, but id 5 now
        // has serial 2 and stays. The next store drops (5, 2) and erases it.
        if (it != m_keptMessages.end() && it->second.serial == oldSerial) m_keptMessages.erase(it);
    }
}

QJsonObject COneBotSim::handleGetMsg(const QJsonObject& params) const {
    // message_id may be zero or negative (implementations produce such ids).
    const QJsonValue v = params.value(QLatin1String("message_id"));
    // toInt() gives 0 for fractions and for numbers outside int, so comparing it with the original
    // detects them: 1.5 and 3000000000 are refused, while a real 0 passes.
    bool ok = v.isDouble() && v.toDouble() == static_cast<double>(v.toInt());
    qint32 id = v.toInt();
    // A string replaces both results: "-5" gives -5, and "12x" clears ok.
    if (v.isString()) id = v.toString().toInt(&ok);
    if (!ok) return Failed(kRetcodeBadRequest, QStringLiteral("message_id missing or invalid"));
    const auto it = m_keptMessages.find(id);
    // Reached for ids never stored and for those keepMessage has already dropped.
    if (it == m_keptMessages.end())
        return Failed(kRetcodeNotFound, QStringLiteral("message not found"));
    QJsonObject message = QJsonDocument::fromJson(it->second.json).object();
    // Added to the freshly parsed object, so the stored JSON stays as it was.
    message[QLatin1String("real_id")] = id;
    return Ok(message);
}
