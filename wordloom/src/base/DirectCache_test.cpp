#include "base/DirectCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// A key whose hash the test chooses, so that two keys can be made to share
// a cell: with 8 cells, hashes 3 and 11 both land in cell 3.
struct TestKey {
    uint64_t hash = 0;
    int id = 0;
    uint64_t Hash() const { return hash; }
    bool operator==(const TestKey&) const = default;
};

using Cache = CDirectCache<TestKey, int, 8>;

constexpr TestKey kA{3, 1};
constexpr TestKey kB{5, 2};
constexpr TestKey kSameCellAsA{11, 3};
constexpr uint64_t kFirstLoad = 1;
constexpr uint64_t kReload = 2;

struct Step {
    bool clear = false;  // Clear() instead of a Store
    TestKey key;
    uint64_t generation = 0;
    int value = 0;
};
struct Probe {
    TestKey key;
    uint64_t generation;
    std::optional<int> expected;  // nullopt: not found
};
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Probe> probes;
};

// The ways a memo goes wrong: an answer lost, an answer of a reloaded store
// returned, a neighbour's answer returned for a key, a forgotten answer
// still found.
TEST(DirectCacheTest, FindsExactlyTheAnswersStoredUnderTheirKeyAndGeneration) {
    const Case cases[] = {
        {"a stored answer is found; a key never stored is not",
         {{false, kA, kFirstLoad, 10}},
         {{kA, kFirstLoad, 10}, {kB, kFirstLoad, std::nullopt}}},
        {"the same key under another generation (a reloaded store) is not found",
         {{false, kA, kFirstLoad, 10}},
         {{kA, kReload, std::nullopt}}},
        {"an answer stored after the reload replaces the old one",
         {{false, kA, kFirstLoad, 10}, {false, kA, kReload, 20}},
         {{kA, kReload, 20}, {kA, kFirstLoad, std::nullopt}}},
        {"a key sharing the cell of a stored one is not given its answer",
         {{false, kA, kFirstLoad, 10}},
         {{kSameCellAsA, kFirstLoad, std::nullopt}, {kA, kFirstLoad, 10}}},
        {"two keys sharing a cell: the newer replaces the older",
         {{false, kA, kFirstLoad, 10}, {false, kSameCellAsA, kFirstLoad, 30}},
         {{kSameCellAsA, kFirstLoad, 30}, {kA, kFirstLoad, std::nullopt}}},
        {"keys in different cells keep their answers side by side",
         {{false, kA, kFirstLoad, 10}, {false, kB, kFirstLoad, 20}},
         {{kA, kFirstLoad, 10}, {kB, kFirstLoad, 20}}},
        {"Clear forgets every answer",
         {{false, kA, kFirstLoad, 10}, {false, kB, kFirstLoad, 20}, {true, {}, 0, 0}},
         {{kA, kFirstLoad, std::nullopt}, {kB, kFirstLoad, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cache cache;
        for (const Step& step : c.steps) {
            if (step.clear)
                cache.Clear();
            else
                cache.Store(step.key, step.generation, step.value);
        }
        for (const Probe& probe : c.probes) {
            const int* found = cache.Find(probe.key, probe.generation);
            if (probe.expected) {
                ASSERT_NE(found, nullptr)
                    << "key " << probe.key.id << ", generation " << probe.generation;
                EXPECT_EQ(*found, *probe.expected);
            } else {
                EXPECT_EQ(found, nullptr)
                    << "key " << probe.key.id << ", generation " << probe.generation;
            }
        }
    }
}

}  // namespace
