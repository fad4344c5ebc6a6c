// Gives memory back to the system once a busy spell is over.
//
// A burst of messages leaves the allocator holding the pages its buffers
// used; the C library returns them only when they happen to lie at the top
// of the heap, so the resident size keeps the burst's high-water mark. The
// owner reports activity (each handled notification) and calls OnTick from
// its timer; after `quiet` without activity the free pages are released once
// (malloc_trim), until the next activity.
//
// Not thread-safe: one owner on one thread.
#pragma once

#include <chrono>

namespace kelvane {

class CIdleMemoryTrim {
public:
    using Clock = std::chrono::steady_clock;

    explicit CIdleMemoryTrim(Clock::duration quiet = std::chrono::seconds(2)) : m_quiet(quiet) {}

    void NoteActivity(Clock::time_point now) {
        m_lastActivity = now;
        m_pending = true;
    }

    // Releases free memory when activity was noted and `quiet` has passed
    // since the last of it. Returns whether it did.
    bool OnTick(Clock::time_point now);

private:
    Clock::duration m_quiet;
    Clock::time_point m_lastActivity{};
    bool m_pending = false;
};

}  // namespace kelvane
