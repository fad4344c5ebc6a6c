/*
 * Runs tables of inputs through the repeat filter and the entry escaping and compares the exact
 * output. Time is passed in as a number of seconds, so a run of two minutes is tested without
 * waiting.
 */
#include "log/RepeatFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane::log {
namespace {

using Lines = std::vector<std::string>;

// One call to the filter and the lines it must return; an empty list means that nothing is
// written.
struct Step {
    const char* entry;  // nullptr: take the pending count (process end)
    int second;
    Lines expected;
};

struct RunCase {
    const char* name;
    std::vector<Step> steps;
};

const std::string kCount1 = "previous entry repeated 1 more time";
std::string Count(int n) {
    return "previous entry repeated " + std::to_string(n) + " more times";
}

TEST(RepeatFilter, RunsAreWrittenOnceAndCountedAtMostOnceAMinute) {
    // In the long run, second 60 reports the two repeats at 30 and 60 and restarts both count and
    // interval. Second 119 is 59 seconds later and stays silent, and 120 reports the three since
    // then. The entry at 121 brings no count line, because nothing was dropped after 120.
    const RunCase cases[] = {
        {"different entries all written", {{"a", 0, {"a"}}, {"b", 0, {"b"}}, {"a", 0, {"a"}}}},
        {"run counted when it ends", {{"a", 0, {"a"}}, {"a", 1, {}}, {"a", 2, {}}, {"b", 3, {Count(2), "b"}}}},
        {"one repeat", {{"a", 0, {"a"}}, {"a", 1, {}}, {"b", 1, {kCount1, "b"}}}},
        {"long run counted each minute",
         {{"a", 0, {"a"}},
          {"a", 30, {}},
          {"a", 60, {Count(2)}},
          {"a", 61, {}},
          {"a", 119, {}},
          {"a", 120, {Count(3)}},
          {"b", 121, {"b"}}}},
        {"open run counted at the end", {{"a", 0, {"a"}}, {"a", 1, {}}, {nullptr, 2, {kCount1}}, {"a", 3, {"a"}}}},
        {"nothing pending without repeats", {{"a", 0, {"a"}}, {nullptr, 1, {}}, {"a", 2, {"a"}}}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new filter per case keeps one case's open run out of the next; its interval is the
        // default minute.
        CRepeatFilter filter;
        const CRepeatFilter::Clock::time_point start{};
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            Lines got;
            if (s.entry != nullptr) {
                got = filter.Accept(s.entry, start + std::chrono::seconds(s.second));
            } else if (auto pending = filter.TakePending()) {
                got.push_back(*pending);
            }
            EXPECT_EQ(got, s.expected);
        }
    }
}

TEST(RepeatFilter, LineBreaksCannotForgeEntries) {
    // A break at the start is kept with its indent while breaks at the end vanish. The last case
    // shows that multi-byte characters pass through unchanged.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\nb", "a\n    b"},
        {"a\r\nb\rc", "a\n    b\n    c"},
        {"a\n[2026-01-01 00:00:00.000] forged", "a\n    [2026-01-01 00:00:00.000] forged"},
        {"trailing\n\r\n", "trailing"},
        {"\nleading", "\n    leading"},
        {"colour\x1b[31m bell\x07 del\x7f", "colour\\x1B[31m bell\\x07 del\\x7F"},
        {"tab\tkept", "tab\tkept"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD\n\xE4\xB8\x96", "\xE4\xBD\xA0\xE5\xA5\xBD\n    \xE4\xB8\x96"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneEntryText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kelvane::log
