// Collapses runs of identical log entries, so a fault that repeats many
// times a second (a script without its tick function, a peer that keeps
// refusing) cannot fill the disk.
//
// The first entry of a run is written; the repeats are counted. The count
// is written as a line of its own when a different entry comes, and while
// the run goes on at most once per interval (a minute in the program).
// Not thread-safe: the logger calls it under its own lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::log {

class CRepeatFilter {
public:
    using Clock = std::chrono::steady_clock;

    explicit CRepeatFilter(Clock::duration countInterval = std::chrono::minutes(1))
        : m_countInterval(countInterval) {}

    // The lines to write, in order, for `entry` arriving at `now`: nothing
    // for a counted repeat; a count line when a run ends or when the
    // interval has passed since the run's last line; then `entry` itself
    // when it starts a new run.
    std::vector<std::string> Accept(const std::string& entry, Clock::time_point now);

    // The count line of a run still open (at process end), if any repeats
    // were dropped; the run is then closed.
    std::optional<std::string> TakePending();

    // "previous entry repeated N more times".
    static std::string CountLine(std::size_t repeats);

private:
    Clock::duration m_countInterval;
    std::string m_lastEntry;
    bool m_haveLast = false;
    std::size_t m_dropped = 0;
    Clock::time_point m_lastWritten{};
};

// The text of one entry as it goes into the file: line breaks (LF, CR, CRLF)
// become a line break plus an indent, so a continuation line can never look
// like an entry of its own; other control characters are written as \xHH;
// line breaks at the end are dropped. Expects and returns UTF-8.
std::string OneEntryText(const std::string& text);

}  // namespace kelvane::log
