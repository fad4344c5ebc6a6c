// Reading OneBot v11 frames: action responses and events.
//
// A frame is one JSON object in one WebSocket text frame. A frame with
// "post_type" is an event; a frame with "status" or "retcode" is the response
// to an action, matched to its request by "echo". Identifiers on the network
// are 64-bit; the client's are 32-bit, so an identifier outside 1..2^32-1
// makes the event invalid (it is dropped and logged, never truncated).
//
// ParseFrame touches no socket and no event loop, accepts any bytes and never
// fails: what it cannot read comes back as kInvalid with a short reason.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <optional>
#include <string>
#include <vector>

#include "qqclient/MessageCodec.h"

namespace kelvane::qqclient {

struct Response {
    std::optional<std::string> echo;  // the echo as text; none when absent, null or not a scalar
    std::string status;               // "ok", "async", "failed" (or what the peer wrote)
    long long retcode = -1;
    QJsonValue data;
    std::string message;  // the peer's explanation, if any (UTF-8, capped)

    bool Ok() const { return status == "ok"; }
    // The peer took the request: done ("ok") or queued ("async", retcode 1;
    // the outcome is not known, there is no data).
    bool Accepted() const { return Ok() || status == "async"; }
    // The token was refused (retcode 1401 or 1403).
    bool TokenRefused() const { return retcode == 1401 || retcode == 1403; }
    // The action does not exist on this implementation.
    bool Unsupported() const { return retcode == 1404 || retcode == 404; }
};

struct Event {
    enum class Type {
        kUnknown,         // valid frame of a kind the client does not use
        kLifecycle,       // meta_event lifecycle
        kHeartbeat,       // meta_event heartbeat
        kPrivateMessage,  // message, message_type private
        kGroupMessage,    // message, message_type group
        kOwnMessage,      // message_sent: the own account's messages, never stored
        kNotice,
        kRequest,
    };
    Type type = Type::kUnknown;
    long long time = 0;       // seconds; 0 when absent
    unsigned int selfId = 0;  // 0 when absent
    std::string subType;

    // Messages and notices.
    unsigned int userId = 0;
    unsigned int groupId = 0;       // group messages and group notices
    unsigned int sessionGroup = 0;  // private messages from a temporary session; 0 unknown
    long long networkMsgId = 0;
    std::vector<Segment> segments;

    // Heartbeats.
    long long intervalMs = 0;  // 0 when absent
    std::optional<bool> online;

    // Notices.
    std::string noticeType;
    std::string nameNew;  // notify/group_name
};

struct Frame {
    enum class Kind { kInvalid, kResponse, kEvent };
    Kind kind = Kind::kInvalid;
    Response response;
    Event event;
    std::string error;  // kInvalid: why (a fixed text, never peer data)
};

Frame ParseFrame(const QByteArray& utf8);

// Reads an identifier of the client's range (1..2^32-1) from a JSON number
// or a decimal string. Returns false for anything else.
bool ReadId(const QJsonValue& value, unsigned int* id);

}  // namespace kelvane::qqclient
