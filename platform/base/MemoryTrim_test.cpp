#include "base/MemoryTrim.h"

#include <gtest/gtest.h>

namespace {

using kelvane::CIdleMemoryTrim;
using std::chrono::milliseconds;

// Each step: activity at `at` (ms), or a tick at `at` and whether it trims.
struct Step {
    bool activity;
    int at;
    bool trims;
};

TEST(IdleMemoryTrim, TrimsOnceAfterEachQuietSpell) {
    const Step steps[] = {
        {false, 0, false},     // nothing happened yet
        {false, 5000, false},  //
        {true, 6000, false},   // a message
        {false, 7000, false},  // still within the quiet time
        {true, 7500, false},   // another one restarts it
        {false, 9000, false},  //
        {false, 9500, true},   // 2 s quiet: released
        {false, 20000, false}, // once only
        {true, 21000, false},  //
        {false, 23000, true},  // the next spell
    };
    CIdleMemoryTrim trim(milliseconds(2000));
    const CIdleMemoryTrim::Clock::time_point start{};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        const auto now = start + milliseconds(s.at);
        if (s.activity)
            trim.NoteActivity(now);
        else
            EXPECT_EQ(trim.OnTick(now), s.trims);
    }
}

}  // namespace
