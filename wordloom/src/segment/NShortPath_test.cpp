/*
 * Checks the cheapest-path search from edge list to listed paths, and the order of the queue it
 * uses for unusual weights. The search tests go through Solve, which builds a graph, searches it
 * and returns the paths in the order found. Expected paths are compared in that order, so a change
 * in tie-breaking fails even when the set of paths is the same.
 */
#include "segment/NShortPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace {

using Path = std::vector<int>;

std::vector<Path> Solve(const std::vector<std::tuple<int, int, double>>& edges) {
    // Column-first, because ComputeShortestPaths reads the edges grouped by ascending target
    // vertex.
    CDynamicArray graph(false);
    for (const auto& [from, to, weight] : edges) graph.PutEdge(from, to, weight, 0);
    const PathGraph list = PathGraphOf(graph);
    CNShortPath finder(list);
    finder.ComputeShortestPaths();
    std::vector<Path> paths;
    int count = -1;
    finder.CollectPaths(&paths, &count);
    std::vector<Path> out;
    // CollectPaths sizes the array to MaxPaths slots, so only the first count entries are results.
    for (int i = 0; i < count; ++i) {
        Path p = paths[static_cast<size_t>(i)];
        EXPECT_EQ(p.back(), -1);
        p.pop_back();
        out.push_back(p);
    }
    return out;
}

TEST(NShortPathTest, Graphs) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, double>> edges;
        // Listing works back from the end vertex, so the choice nearest the start changes fastest:
        // in "tied twice" both paths through 4 come before those through 5.
        std::vector<Path> expected;
    } cases[] = {
        {"chain", {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}}, {{0, 1, 2, 3}}},
        {"cheaper wins", {{0, 1, 1}, {1, 2, 1}, {0, 2, 5}}, {{0, 1, 2}}},
        {"two tied, smaller row first",
         {{0, 2, 1}, {0, 1, 1}, {2, 3, 1}, {1, 3, 1}},
         {{0, 1, 3}, {0, 2, 3}}},
        {"tied twice",
         {{0, 1, 1}, {0, 2, 1}, {1, 3, 1}, {2, 3, 1}, {3, 4, 1}, {3, 5, 1}, {4, 6, 1}, {5, 6, 1}},
         {{0, 1, 3, 4, 6}, {0, 2, 3, 4, 6}, {0, 1, 3, 5, 6}, {0, 2, 3, 5, 6}}},
        {"tie through the start", {{0, 2, 2}, {0, 1, 1}, {1, 2, 1}}, {{0, 2}, {0, 1, 2}}},
        {"no edges", {}, {{0, 1}}},
        {"end not reached", {{0, 1, 1}, {3, 2, 1}}, {}},
        // A path weight of exactly Infinity reads as "no weight yet": the
        // next heavier path into the vertex joins it.
        {"weight at Infinity",
         {{0, 1, 1}, {0, 2, 10000}, {1, 2, 10000}, {2, 3, -5000}},
         {{0, 1, 2, 3}, {0, 2, 3}}},
        // A NaN weight compares false: queued before a finite one, it
        // still becomes a predecessor.
        {"NaN weight",
         {{0, 1, 1}, {0, 2, std::numeric_limits<double>::quiet_NaN()}, {1, 2, 1}, {2, 3, 1}},
         {{0, 2, 3}, {0, 1, 2, 3}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Solve(c.edges), c.expected) << c.name;
}

// Each path weighs 2 and vertex 12 has predecessors 1 to 11 in ascending order, so the path
// through 11 is the one cut off.
TEST(NShortPathTest, ElevenTiedPathsGiveTheFirstTen) {
    std::vector<std::tuple<int, int, double>> edges;
    for (int k = 1; k <= 11; ++k) {
        edges.emplace_back(0, k, 1);
        edges.emplace_back(k, 12, 1);
    }
    std::vector<Path> paths = Solve(edges);
    // Fatal on a wrong count, since the loop indexes ten paths.
    ASSERT_EQ(paths.size(), 10u);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(paths[static_cast<size_t>(k - 1)], (Path{0, k, 12}));
}

TEST(QueueTest, EqualWeightsNewestFirst) {
    CQueue queue;
    queue.InsertSorted(1, 0, 2.0);
    queue.InsertSorted(2, 0, 1.0);
    queue.InsertSorted(3, 0, 2.0);
    queue.InsertSorted(4, 0, 3.0);
    std::vector<int> order;
    CQueue::QueueItem item;
    queue.ResetCursor();
    while (queue.NextAtCursor(&item)) order.push_back(item.vertex);
    // Vertices 1 and 3 tie at 2.0, and 3, inserted later, leads. The cursor walk removes nothing,
    // so TakeFirst still finds all four.
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1, 4}));
    order.clear();
    while (queue.TakeFirst(&item)) order.push_back(item.vertex);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1, 4}));
}

}  // namespace
