// Matches action responses to their requests by echo, and times them out.
//
// Plain bookkeeping with no timer of its own: the owner calls Expire() from
// its timer with the current time. Echoes never repeat within a tracker, so a
// late answer to a request that timed out or was cancelled matches nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "qqclient/FrameParser.h"

namespace kelvane::qqclient {

class CRequestTracker {
public:
    // Called once per request: with the response, or with nullptr when the
    // request timed out. Never called for a cancelled request.
    using Callback = std::function<void(const Response*)>;

    CRequestTracker() = default;
    CRequestTracker(const CRequestTracker&) = delete;
    CRequestTracker& operator=(const CRequestTracker&) = delete;

    // Registers a request that expires at `deadlineMs`; returns its echo.
    std::string Add(const std::string& action, std::int64_t deadlineMs, Callback callback);

    // Delivers a response. Returns false when its echo matches no pending request.
    bool Resolve(const Response& response);

    // Times out every request whose deadline is at or before `nowMs`. Returns
    // how many timed out.
    int Expire(std::int64_t nowMs);

    // Drops every pending request without calling back.
    void CancelAll();

    std::size_t Pending() const { return m_pending.size(); }
    // The earliest deadline, or -1 when nothing is pending.
    std::int64_t NextDeadline() const;
    // The action of a pending request (for log lines), or "".
    std::string ActionOf(const std::string& echo) const;

private:
    struct Entry {
        std::string action;
        std::int64_t deadlineMs = 0;
        Callback callback;
    };
    std::uint64_t m_nNext = 0;
    std::map<std::string, Entry> m_pending;
    // The same requests by deadline, so that a timer tick looks only at the
    // expired ones: during a burst of answers thousands are pending.
    std::set<std::pair<std::int64_t, std::string>> m_byDeadline;
};

}  // namespace kelvane::qqclient
