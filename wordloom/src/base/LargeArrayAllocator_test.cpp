#include "base/LargeArrayAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Entry32 {
    int64_t a, b, c, d;
};
static_assert(sizeof(Entry32) == 32);

// Arrays below, at and above the huge-page threshold start where the header
// promises, hold what is written to them, and grow and shrink through both
// kinds of allocation (each freed with the alignment it was made with).
TEST(LargeArrayAllocatorTest, AlignsSmallArraysToLinesAndLargeOnesToHugePages) {
    constexpr size_t kHuge = LargeArrayAllocator<Entry32>::kHugeBytes;
    struct Case {
        size_t count;
        size_t alignment;
    };
    const Case cases[] = {
        {1, 64},
        {3, 64},
        {1000, 64},
        {kHuge / sizeof(Entry32) - 1, 64},
        {kHuge / sizeof(Entry32), kHuge},
        {kHuge / sizeof(Entry32) * 3 + 5, kHuge},
    };
    std::vector<Entry32, LargeArrayAllocator<Entry32>> grown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<Entry32, LargeArrayAllocator<Entry32>> v(c.count);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % c.alignment, 0u);
        for (size_t i = 0; i < v.size(); ++i) v[i].a = static_cast<int64_t>(i);
        EXPECT_EQ(v.back().a, static_cast<int64_t>(c.count - 1));
        // Reallocation moves the elements into a fresh array of the new size.
        grown.resize(c.count);
        grown.back().d = 7;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(grown.data()) % 64, 0u);
        EXPECT_EQ(grown.back().d, 7);
    }
    grown.resize(1);
    grown.shrink_to_fit();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown.data()) % 64, 0u);
}

}  // namespace
