/*
 * Turns the bytes of one frame into a Frame. ParseFrame tells events from responses by their keys,
 * and ParseEvent reads the common fields before it branches on post_type. The readers fill the
 * Event in place and return false with a fixed reason when an identifier is unusable. The kind is
 * set last, so a failure leaves kInvalid even though some event fields may already be filled.
 */
#include "qqclient/FrameParser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <charconv>
#include <cmath>

namespace kelvane::qqclient {
namespace {

constexpr int kMaxPeerText = 256;

QString Str(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

// Writes *out on success alone, so callers that ignore the result keep the field's default: an
// unreadable retcode stays -1 and a missing time stays 0. Fractions such as 1.5, strings and
// booleans are refused.
bool ReadInt64(const QJsonValue& value, long long* out) {
    if (!value.isDouble()) return false;
    double d = value.toDouble();
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!std::isfinite(d) || d != std::floor(d) || d >= 9223372036854775808.0 ||
        d < -9223372036854775808.0) {
        return false;
    }
    *out = static_cast<long long>(d);
    return true;
}

// Reads an optional identifier field: absent or null leaves *id at 0 and
// succeeds; present but not a valid identifier fails.
bool ReadOptionalId(const QJsonObject& o, const char* key, unsigned int* id) {
    QJsonValue v = o.value(QLatin1String(key));
    *id = 0;
    if (v.isUndefined() || v.isNull()) return true;
    return ReadId(v, id);
}

// A peer may send the echo back as a number: 7 becomes "7", which compares equal to an echo kept
// as text. Fractions, booleans, arrays and objects give none.
std::optional<std::string> ReadEcho(const QJsonValue& v) {
    if (v.isString()) return v.toString().toStdString();
    long long n = 0;
    if (ReadInt64(v, &n)) return std::to_string(n);
    return std::nullopt;
}

bool ParseMessageEvent(const QJsonObject& o, Event* ev, std::string* error) {
    const QString messageType = Str(o, "message_type");
    // ReadOptionalId accepts a missing field, so the test for 0 is what makes user_id mandatory.
    if (!ReadOptionalId(o, "user_id", &ev->userId) || ev->userId == 0) {
        *error = "message without a valid user_id";
        return false;
    }
    ReadInt64(o.value(QLatin1String("message_id")), &ev->networkMsgId);
    ev->segments = ParseMessageValue(o.value(QLatin1String("message")));
    if (messageType == QLatin1String("private")) {
        ev->type = Event::Type::kPrivateMessage;
        // Relies on ParseEvent having stored subType before it calls this function.
        if (ev->subType == "group") {
            // Implementations disagree on where the session's group is: at the
            // top level, inside the sender, or nowhere.
            unsigned int group = 0;
            // A bad group_id does not drop the event here, as it does for a group message; the
            // session's group just stays unknown.
            if (!ReadOptionalId(o, "group_id", &group) || group == 0) {
                const QJsonObject sender = o.value(QLatin1String("sender")).toObject();
                if (!ReadOptionalId(sender, "group_id", &group)) group = 0;
            }
            ev->sessionGroup = group;
        }
        return true;
    }
    if (messageType == QLatin1String("group")) {
        ev->type = Event::Type::kGroupMessage;
        if (!ReadOptionalId(o, "group_id", &ev->groupId) || ev->groupId == 0) {
            *error = "group message without a valid group_id";
            return false;
        }
        return true;
    }
    ev->type = Event::Type::kUnknown;
    return true;
}

bool ParseNotice(const QJsonObject& o, Event* ev, std::string* error) {
    ev->type = Event::Type::kNotice;
    ev->noticeType = Str(o, "notice_type").left(64).toStdString();
    // Absent identifiers are accepted and stay 0, since a notice need not concern both a user and
    // a group. One that is present but invalid drops the notice.
    if (!ReadOptionalId(o, "user_id", &ev->userId) ||
        !ReadOptionalId(o, "group_id", &ev->groupId)) {
        *error = "notice with an identifier out of range";
        return false;
    }
    ev->nameNew = Str(o, "name_new").left(kMaxPeerText * 4).toStdString();
    return true;
}

bool ParseEvent(const QJsonObject& o, Event* ev, std::string* error) {
    const QString postType = Str(o, "post_type");
    ReadInt64(o.value(QLatin1String("time")), &ev->time);
    if (!ReadOptionalId(o, "self_id", &ev->selfId)) {
        *error = "self_id out of range";
        return false;
    }
    ev->subType = Str(o, "sub_type").left(64).toStdString();
    if (postType == QLatin1String("message")) return ParseMessageEvent(o, ev, error);
    // Returns before any user, group or content is read, so those fields keep their defaults.
    if (postType == QLatin1String("message_sent")) {
        ev->type = Event::Type::kOwnMessage;
        return true;
    }
    if (postType == QLatin1String("notice")) return ParseNotice(o, ev, error);
    if (postType == QLatin1String("request")) {
        ev->type = Event::Type::kRequest;
        return true;
    }
    if (postType == QLatin1String("meta_event")) {
        const QString metaType = Str(o, "meta_event_type");
        if (metaType == QLatin1String("lifecycle")) {
            ev->type = Event::Type::kLifecycle;
        } else if (metaType == QLatin1String("heartbeat")) {
            ev->type = Event::Type::kHeartbeat;
            long long interval = 0;
            // Zero and negative intervals count as absent, so intervalMs is either 0 or a positive
            // number.
            if (ReadInt64(o.value(QLatin1String("interval")), &interval) && interval > 0) {
                ev->intervalMs = interval;
            }
            const QJsonValue online =
                o.value(QLatin1String("status")).toObject().value(QLatin1String("online"));
            // Anything but a boolean leaves online empty, which keeps "not told" apart from
            // "offline".
            if (online.isBool()) ev->online = online.toBool();
        }
        return true;
    }
    ev->type = Event::Type::kUnknown;
    return true;
}

}  // namespace

bool ReadId(const QJsonValue& value, unsigned int* id) {
    long long n = 0;
    if (value.isString()) {
        const std::string s = value.toString().toStdString();
        // Ten characters hold the largest identifier, 4294967295, and cannot overflow the 64-bit
        // n; 9999999999 gets past this line and fails the range check.
        if (s.empty() || s.size() > 10) return false;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        // from_chars stops at the first character that is no digit: "12ab" yields 12 with end at
        // 'a', so the end must be compared too.
        if (ec != std::errc() || end != s.data() + s.size()) return false;
    } else if (!ReadInt64(value, &n)) {
        return false;
    }
    // Tested while still 64 bits wide, because 4294967296 would become 0 in the cast.
    if (n <= 0 || n > 0xFFFFFFFFLL) return false;
    *id = static_cast<unsigned int>(n);
    return true;
}

Frame ParseFrame(const QByteArray& utf8) {
    Frame frame;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        frame.error = "not a JSON object";
        return frame;
    }
    const QJsonObject o = doc.object();
    // Must come before the response test: a heartbeat event also has a "status" key and would be
    // taken for a response.
    if (o.contains(QLatin1String("post_type"))) {
        std::string error;
        if (!ParseEvent(o, &frame.event, &error)) {
            frame.error = error;
            return frame;
        }
        frame.kind = Frame::Kind::kEvent;
        return frame;
    }
    // Either key is enough. With retcode alone the status stays empty, so Ok() is false.
    if (o.contains(QLatin1String("status")) || o.contains(QLatin1String("retcode"))) {
        Response& r = frame.response;
        r.echo = ReadEcho(o.value(QLatin1String("echo")));
        r.status = Str(o, "status").left(16).toStdString();
        ReadInt64(o.value(QLatin1String("retcode")), &r.retcode);
        r.data = o.value(QLatin1String("data"));
        QString text = Str(o, "wording");
        // "wording" is preferred, and "message" is used when it is missing, empty or not a string.
        if (text.isEmpty()) text = Str(o, "message");
        r.message = text.left(kMaxPeerText).toStdString();
        frame.kind = Frame::Kind::kResponse;
        return frame;
    }
    frame.error = "neither an event nor a response";
    return frame;
}

}  // namespace kelvane::qqclient
