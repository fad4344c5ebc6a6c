// Fixture files: one JSON object. Unknown keys are errors, so that a typo in
// a test fixture fails loudly instead of silently using a default.
#include <QFile>
#include <QJsonDocument>
#include <QSet>

#include "OneBotSim.h"

namespace {

// Largest identifier a fixture may hold: JSON numbers are doubles, so stay
// where every integer is exact. Ids above 32 bits are allowed on purpose:
// clients must cope with them.
constexpr double kMaxId = 9007199254740991.0;  // 2^53 - 1

// Reads typed values out of JSON objects and remembers the first failure. A missing optional key
// leaves *out alone, so the defaults of the target structs apply. Reading may go on after a
// failure, since the error stays set; the caller checks failed() before it uses the result.
class Reader {
public:
    explicit Reader(QString* error) : m_error(error) {}

    bool failed() const { return m_bFailed; }

    // Keeps the first message, because later ones are often just consequences of it. Returns false
    // so that callers can write "return r.fail(...)". A null error pointer is allowed; the failure
    // is still recorded.
    bool fail(const QString& where, const QString& what) {
        if (!m_bFailed && m_error)
            *m_error = where.isEmpty() ? what : where + QLatin1String(": ") + what;
        m_bFailed = true;
        return false;
    }

    // Checks names only; missing keys and wrong types are left to the readers. An empty object
    // passes, which is why it can also be called for a section that is absent.
    bool checkKeys(const QJsonObject& obj, const QString& where,
                   std::initializer_list<const char*> keys) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == QLatin1String(k);
            if (!known) return fail(Join(where, it.key()), QStringLiteral("unknown key"));
        }
        return true;
    }

    // Builds the path shown in messages, such as "groups[2].members[0].user_id"; at the top level,
    // where is empty and the key stands alone.
    static QString Join(const QString& where, const QString& key) {
        return where.isEmpty() ? key : where + QLatin1Char('.') + key;
    }

    // Reads an id from 1 to kMaxId. Strings such as "10001" and null are refused, not converted.
    void id(const QJsonObject& obj, const QString& where, const char* key, qint64* out,
            bool required) {
        const QJsonValue v = obj.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required) fail(Join(where, QLatin1String(key)), QStringLiteral("missing"));
            return;
        }
        const double d = v.toDouble(-1);
        // The range is tested before the cast, because casting a double outside qint64 is
        // undefined. The cast back finds fractions: 1.5 becomes 1, which differs from 1.5.
        if (!v.isDouble() || d < 1 || d > kMaxId ||
            d != static_cast<double>(static_cast<qint64>(d))) {
            fail(Join(where, QLatin1String(key)), QStringLiteral("must be a positive integer"));
            return;
        }
        *out = static_cast<qint64>(d);
    }

    // min and max are both allowed values and must fit the int cast, which is reached only after
    // the range test.
    void integer(const QJsonObject& obj, const QString& where, const char* key, int* out, int min,
                 int max) {
        const QJsonValue v = obj.value(QLatin1String(key));
        if (v.isUndefined()) return;
        // The fallback lies just below the range; subtracting 1.0 makes it a double, so even the
        // smallest int as min would not overflow.
        const double d = v.toDouble(min - 1.0);
        if (!v.isDouble() || d < min || d > max || d != static_cast<double>(static_cast<int>(d))) {
            fail(Join(where, QLatin1String(key)),
                 QStringLiteral("must be an integer from %1 to %2").arg(min).arg(max));
            return;
        }
        *out = static_cast<int>(d);
    }

    // An empty string is accepted, but null is an error, as it is neither undefined nor a string.
    void text(const QJsonObject& obj, const QString& where, const char* key, QString* out) {
        const QJsonValue v = obj.value(QLatin1String(key));
        if (v.isUndefined()) return;
        if (!v.isString()) {
            fail(Join(where, QLatin1String(key)), QStringLiteral("must be a string"));
            return;
        }
        *out = v.toString();
    }

    // Takes JSON true and false only; 0, 1 and "true" are errors.
    void flag(const QJsonObject& obj, const QString& where, const char* key, bool* out) {
        const QJsonValue v = obj.value(QLatin1String(key));
        if (v.isUndefined()) return;
        if (!v.isBool()) {
            fail(Join(where, QLatin1String(key)), QStringLiteral("must be true or false"));
            return;
        }
        *out = v.toBool();
    }

    // Maps a name to its value; E is an enum for the style settings and QString for a member's
    // role. The comparison is case-sensitive. A value that is not a string reads as an empty
    // string, matches none of the names and gets the same message, which lists the names allowed.
    template <typename E>
    void choice(const QJsonObject& obj, const QString& where, const char* key, E* out,
                std::initializer_list<std::pair<const char*, E>> names) {
        const QJsonValue v = obj.value(QLatin1String(key));
        if (v.isUndefined()) return;
        QStringList allowed;
        for (const auto& [name, value] : names) {
            if (v.toString() == QLatin1String(name)) {
                *out = value;
                return;
            }
            allowed << QLatin1String(name);
        }
        fail(Join(where, QLatin1String(key)),
             QStringLiteral("must be one of ") + allowed.join(QLatin1String(", ")));
    }

    // Calls each(obj, where) for every element of the array `key`.
    template <typename F>
    void array(const QJsonObject& obj, const QString& where, const char* key, F each) {
        const QJsonValue v = obj.value(QLatin1String(key));
        if (v.isUndefined()) return;
        if (!v.isArray()) {
            fail(Join(where, QLatin1String(key)), QStringLiteral("must be an array"));
            return;
        }
        const QJsonArray arr = v.toArray();
        // Stops at the first failure, so each() is not called for further elements, and not at all
        // if an earlier section has already failed.
        for (qsizetype i = 0; i < arr.size() && !m_bFailed; ++i) {
            const QString at = Join(where, QLatin1String(key)) + QStringLiteral("[%1]").arg(i);
            if (!arr[i].isObject()) {
                fail(at, QStringLiteral("must be an object"));
                return;
            }
            each(arr[i].toObject(), at);
        }
    }

    // Checks *out and not the JSON value, so when the key is missing the struct's default has to
    // be one of the three words as well.
    void sex(const QJsonObject& obj, const QString& where, QString* out) {
        text(obj, where, "sex", out);
        if (!m_bFailed && *out != QLatin1String("male") && *out != QLatin1String("female") &&
            *out != QLatin1String("unknown"))
            fail(Join(where, QStringLiteral("sex")),
                 QStringLiteral("must be male, female or unknown"));
    }

private:
    // Belongs to the caller, may be null, and must outlive the Reader.
    QString* m_error;
    // Once true it stays true; there is no reset, so each parse needs a new Reader.
    bool m_bFailed = false;
};

}  // namespace

bool SimFixture::FromJson(const QByteArray& json, SimFixture* out, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    Reader r(error);
    if (doc.isNull())
        return r.fail(QString(), QStringLiteral("not valid JSON at offset %1: %2")
                                     .arg(parseError.offset)
                                     .arg(parseError.errorString()));
    if (!doc.isObject())
        return r.fail(QString(), QStringLiteral("the fixture must be a JSON object"));
    const QJsonObject root = doc.object();
    // Everything is read into a local fixture that starts with the defaults, so *out is untouched
    // when any check fails.
    SimFixture f;
    // A new top-level setting must be added to this list as well as read below, or fixtures using
    // it are rejected.
    r.checkKeys(root, QString(),
                {"self", "token", "refusal", "temp_session_style", "temp_session_without_group",
                 "friend_category_field", "message_format", "unknown_action_retcode",
                 "set_online_status", "get_friends_with_category", "heartbeat_interval", "kept_messages",
                 "verification", "categories", "friends", "groups", "strangers"});

    const QJsonValue self = root.value(QLatin1String("self"));
    if (!self.isUndefined() && !self.isObject())
        r.fail(QStringLiteral("self"), QStringLiteral("must be an object"));
    // If "self" is missing this is an empty object, and the reads below leave the defaults in
    // place. The same goes for "verification".
    const QJsonObject selfObj = self.toObject();
    r.checkKeys(selfObj, QStringLiteral("self"), {"user_id", "nickname", "online"});
    // Not required: without user_id the fixture keeps its default selfId.
    r.id(selfObj, QStringLiteral("self"), "user_id", &f.selfId, false);
    r.text(selfObj, QStringLiteral("self"), "nickname", &f.nickname);
    r.flag(selfObj, QStringLiteral("self"), "online", &f.online);

    r.text(root, QString(), "token", &f.token);
    r.choice(root, QString(), "refusal", &f.refusal,
             {{"napcat", SimRefusalStyle::NapCat},
              {"lagrange", SimRefusalStyle::Lagrange},
              {"llbot", SimRefusalStyle::LLBot},
              {"standard-http", SimRefusalStyle::StandardHttp}});
    r.choice(root, QString(), "temp_session_style", &f.tempSession,
             {{"top-level", SimTempSessionStyle::TopLevel},
              {"sender", SimTempSessionStyle::Sender},
              {"none", SimTempSessionStyle::None}});
    r.choice(root, QString(), "temp_session_without_group", &f.tempWithoutGroup,
             {{"accept", SimTempWithoutGroup::Accept}, {"refuse", SimTempWithoutGroup::Refuse}});
    r.choice(root, QString(), "friend_category_field", &f.friendCategoryField,
             {{"category_id", SimFriendCategoryField::CategoryId},
              {"group", SimFriendCategoryField::Group},
              {"none", SimFriendCategoryField::None}});
    r.choice(root, QString(), "message_format", &f.messageFormat,
             {{"array", SimMessageFormat::Array}, {"string", SimMessageFormat::String}});
    r.integer(root, QString(), "unknown_action_retcode", &f.unknownActionRetcode, 1, 99999);
    r.flag(root, QString(), "set_online_status", &f.hasSetOnlineStatus);
    r.flag(root, QString(), "get_friends_with_category", &f.hasFriendsWithCategory);
    // 0 is accepted here, and sendHeartbeat then reports 30000 as the interval. The upper limit is
    // one hour in milliseconds.
    r.integer(root, QString(), "heartbeat_interval", &f.heartbeatIntervalMs, 0, 3600000);
    r.integer(root, QString(), "kept_messages", &f.keptMessages, 1, 1000000);

    const QJsonValue verification = root.value(QLatin1String("verification"));
    if (!verification.isUndefined() && !verification.isObject())
        r.fail(QStringLiteral("verification"), QStringLiteral("must be an object"));
    const QJsonObject verObj = verification.toObject();
    r.checkKeys(verObj, QStringLiteral("verification"), {"pending", "code"});
    r.flag(verObj, QStringLiteral("verification"), "pending", &f.verificationPending);
    r.text(verObj, QStringLiteral("verification"), "code", &f.verificationCode);
    // Plain ASCII ranges, since QChar's own letter test would also accept letters such as "é" or
    // Chinese characters. Lower case passes too, and an empty code has nothing to check.
    for (const QChar c : std::as_const(f.verificationCode)) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('z'))) {
            r.fail(QStringLiteral("verification.code"),
                   QStringLiteral("only letters A-Z and digits"));
            break;
        }
    }
    if (f.verificationCode.size() > 8)
        r.fail(QStringLiteral("verification.code"), QStringLiteral("at most 8 characters"));

    // Must be read before the friends, whose category ids are checked against this set.
    QSet<int> categoryIds;
    r.array(root, QString(), "categories", [&](const QJsonObject& o, const QString& at) {
        SimCategory c;
        r.checkKeys(o, at, {"id", "name"});
        // integer() treats a missing key as "keep the default", so a required id needs its own
        // check. Otherwise two entries without an id would be reported as duplicates.
        if (!o.contains(QLatin1String("id")))
            r.fail(Reader::Join(at, QStringLiteral("id")), QStringLiteral("missing"));
        r.integer(o, at, "id", &c.id, 0, 1000000);
        r.text(o, at, "name", &c.name);
        if (!r.failed() && categoryIds.contains(c.id))
            r.fail(Reader::Join(at, QStringLiteral("id")), QStringLiteral("duplicate category"));
        categoryIds.insert(c.id);
        f.categories.append(c);
    });

    QSet<qint64> friendIds;
    r.array(root, QString(), "friends", [&](const QJsonObject& o, const QString& at) {
        SimFriend b;
        r.checkKeys(o, at, {"user_id", "nickname", "remark", "category", "sex", "age"});
        r.id(o, at, "user_id", &b.userId, true);
        r.text(o, at, "nickname", &b.nickname);
        r.text(o, at, "remark", &b.remark);
        r.integer(o, at, "category", &b.categoryId, 0, 1000000);
        r.sex(o, at, &b.sex);
        r.integer(o, at, "age", &b.age, 0, 255);
        // After a failure userId may still hold its default, so comparing it with the ids seen so
        // far would mean nothing.
        if (r.failed()) return;
        if (friendIds.contains(b.userId))
            r.fail(Reader::Join(at, QStringLiteral("user_id")), QStringLiteral("duplicate friend"));
        else if (!f.categories.isEmpty() && !categoryIds.contains(b.categoryId))
            r.fail(Reader::Join(at, QStringLiteral("category")),
                   QStringLiteral("no such category"));
        friendIds.insert(b.userId);
        f.friends.append(b);
    });
    // Friends without any listed category all sit in the default one, as a
    // real account's friends do.
    if (f.categories.isEmpty() && !f.friends.isEmpty()) {
        // Adds one category for each distinct id the friends use, in order of first use. Friends
        // with categories 0, 3, 0 produce id 0 with the default name and id 3 named "分组3". This
        // runs after all friends are read, because the check above accepts any category id while
        // the list is empty.
        for (const SimFriend& b : std::as_const(f.friends)) {
            if (!categoryIds.contains(b.categoryId)) {
                f.categories.append(SimCategory{
                    b.categoryId, b.categoryId == 0 ? QStringLiteral("我的好友")
                                                    : QStringLiteral("分组%1").arg(b.categoryId)});
                categoryIds.insert(b.categoryId);
            }
        }
    }

    QSet<qint64> groupIds;
    r.array(root, QString(), "groups", [&](const QJsonObject& o, const QString& at) {
        SimGroup g;
        r.checkKeys(o, at, {"group_id", "group_name", "max_member_count", "members"});
        r.id(o, at, "group_id", &g.groupId, true);
        r.text(o, at, "group_name", &g.name);
        r.integer(o, at, "max_member_count", &g.maxMemberCount, 0, 1000000);
        // Created anew for each group, so one user may be in several groups but only once in each.
        QSet<qint64> memberIds;
        r.array(o, at, "members", [&](const QJsonObject& m, const QString& mat) {
            SimMember member;
            r.checkKeys(m, mat, {"user_id", "nickname", "card", "role", "sex", "age", "title"});
            r.id(m, mat, "user_id", &member.userId, true);
            r.text(m, mat, "nickname", &member.nickname);
            r.text(m, mat, "card", &member.card);
            // The role is kept as text, and message events write it out as it is.
            r.choice(m, mat, "role", &member.role,
                     {{"owner", QStringLiteral("owner")},
                      {"admin", QStringLiteral("admin")},
                      {"member", QStringLiteral("member")}});
            r.sex(m, mat, &member.sex);
            r.integer(m, mat, "age", &member.age, 0, 255);
            r.text(m, mat, "title", &member.title);
            if (!r.failed() && memberIds.contains(member.userId))
                r.fail(Reader::Join(mat, QStringLiteral("user_id")),
                       QStringLiteral("duplicate member"));
            memberIds.insert(member.userId);
            // Also reached after a failure; that does no harm, because f is dropped as a whole at
            // the end.
            g.members.append(member);
        });
        if (!r.failed() && groupIds.contains(g.groupId))
            r.fail(Reader::Join(at, QStringLiteral("group_id")), QStringLiteral("duplicate group"));
        // Group ids must be unique, since the event code looks groups up by id and applies changes
        // to each match.
        groupIds.insert(g.groupId);
        f.groups.append(g);
    });

    // No duplicate check here: when a user_id is listed twice, FindSender uses the later entry. A
    // stranger may also be listed as a friend or member, whose data then takes precedence.
    r.array(root, QString(), "strangers", [&](const QJsonObject& o, const QString& at) {
        SimStranger s;
        r.checkKeys(o, at, {"user_id", "nickname", "sex", "age"});
        r.id(o, at, "user_id", &s.userId, true);
        r.text(o, at, "nickname", &s.nickname);
        r.sex(o, at, &s.sex);
        r.integer(o, at, "age", &s.age, 0, 255);
        f.strangers.append(s);
    });

    // The one place where collected failures become the return value; nothing may be moved into
    // *out before it.
    if (r.failed()) return false;
    *out = std::move(f);
    return true;
}

// Adds the file path to each error, so a message reads like "a.json: groups[0].group_id: missing".
// error may be null. On failure *out is left as it was.
bool SimFixture::FromFile(const QString& path, SimFixture* out, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = path + QLatin1String(": ") + file.errorString();
        return false;
    }
    // A fixture is a few kilobytes; refuse anything absurd instead of reading it.
    constexpr qint64 kMaxFixture = 16 << 20;
    // Tested before readAll, so an oversized file is never loaded. The limit is 16 << 20 =
    // 16777216 bytes, and a file of exactly that size is still read.
    if (file.size() > kMaxFixture) {
        if (error) *error = path + QLatin1String(": larger than 16 MiB");
        return false;
    }
    // A separate string takes the parser's message, so that the path can be put in front of it.
    QString inner;
    if (!FromJson(file.readAll(), out, &inner)) {
        if (error) *error = path + QLatin1String(": ") + inner;
        return false;
    }
    return true;
}
