/*
 * Pairs outgoing actions with the answers that carry their echo. Add files a request under its
 * echo in two indexes, one for lookup and one ordered by deadline. Resolve and Expire take it out
 * of both before its callback runs, so a callback can call back into the tracker.
 */
#include "qqclient/RequestTracker.h"

#include <vector>

namespace kelvane::qqclient {

std::string CRequestTracker::Add(const std::string& action, std::int64_t deadlineMs,
                                 Callback callback) {
    std::string echo = "kv" + std::to_string(++m_nNext);
    m_byDeadline.emplace(deadlineMs, echo);
    m_pending[echo] = Entry{action, deadlineMs, std::move(callback)};
    return echo;
}

bool CRequestTracker::Resolve(const Response& response) {
    if (!response.echo) return false;
    auto it = m_pending.find(*response.echo);
    if (it == m_pending.end()) return false;
    // Take the entry out first: the callback may add or cancel requests.
    Callback callback = std::move(it->second.callback);
    // The set key is rebuilt from the entry, so this has to happen before the entry itself is
    // erased.
    m_byDeadline.erase({it->second.deadlineMs, it->first});
    m_pending.erase(it);
    if (callback) callback(&response);
    return true;
}

int CRequestTracker::Expire(std::int64_t nowMs) {
    std::vector<Callback> expired;
    // The set is sorted by deadline, so the scan stops at the first later one: with deadlines 100,
    // 200 and 300 and nowMs 200, two expire and 300 stays.
    while (!m_byDeadline.empty() && m_byDeadline.begin()->first <= nowMs) {
        auto it = m_pending.find(m_byDeadline.begin()->second);
        m_byDeadline.erase(m_byDeadline.begin());
        if (it == m_pending.end()) continue;
        expired.push_back(std::move(it->second.callback));
        m_pending.erase(it);
    }
    // Callbacks wait until the scan is over because they may change both indexes; a request one of
    // them adds is left for the next Expire, even if already due.
    for (auto& callback : expired) {
        if (callback) callback(nullptr);
    }
    return static_cast<int>(expired.size());
}

void CRequestTracker::CancelAll() {
    m_pending.clear();
    m_byDeadline.clear();
}

std::int64_t CRequestTracker::NextDeadline() const {
    return m_byDeadline.empty() ? -1 : m_byDeadline.begin()->first;
}

std::string CRequestTracker::ActionOf(const std::string& echo) const {
    auto it = m_pending.find(echo);
    return it == m_pending.end() ? std::string() : it->second.action;
}

}  // namespace kelvane::qqclient
