#include "store/UserWords.h"

#include <gtest/gtest.h>

#include "SegTestSupport.h"

using seg_test::G;

namespace {

constexpr PosHandle kN = 0x6E00;
constexpr PosHandle kV = 0x7600;
constexpr PosHandle kNz = 0x6E7A;

class UserWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        seg_test::Fill(dict_, {
                                  {"退", kV, 40},
                                  {"货", kN, 90},
                                  {"货", kV, 10},
                                  {"退货", kV, 1},
                                  {"包", kV, 30},
                                  {"，", 0x7700, 9},
                              });
    }
    UserWord Word(const char* utf8, int32_t count, PosHandle handle = kNz) {
        return {G(utf8), count, handle};
    }
    CDictionary dict_;
};

TEST_F(UserWordsTest, AddsWordsWithCountsAndTags) {
    const uint64_t before = dict_.Generation();
    ASSERT_TRUE(AddUserWords(dict_, {Word("包邮", 50), Word("顺丰速运", 0, 0x6E74)}));
    EXPECT_NE(dict_.Generation(), before);
    EXPECT_EQ(dict_.FrequencyOf(G("包邮"), kNz), 50);
    // Without a count: the largest count of its characters (顺 丰 速 运 are
    // unknown here, so 1).
    EXPECT_EQ(dict_.FrequencyOf(G("顺丰速运"), 0x6E74), 1);
    // The old entries are all still there, found as before.
    EXPECT_EQ(dict_.FrequencyOf(G("货"), kN), 90);
    EXPECT_EQ(dict_.FrequencyOf(G("，"), 0x7700), 9);
    EXPECT_TRUE(dict_.Contains(G("退货"), kV));
}

TEST_F(UserWordsTest, ExistingWordsAndRepeatedLines) {
    struct Case {
        std::vector<UserWord> words;
        PosHandle handle;
        int32_t frequency;
    };
    const Case cases[] = {
        // Same tag, a count given: the user's count.
        {{Word("退货", 300, kV)}, kV, 300},
        {{Word("退货", 0, kV)}, kV, 100},  // no count: 货's 90 + 10 beats the stored 1
        // Another tag: a new entry beside the old one.
        {{Word("退货", 7, kN)}, kN, 7},
        // The last line for a word and tag wins.
        {{Word("退货", 5, kV), Word("退货", 6, kV)}, kV, 6},
    };
    for (const Case& c : cases) {
        CDictionary dict;
        seg_test::Fill(dict, {{"退", kV, 40}, {"货", kN, 90}, {"货", kV, 10}, {"退货", kV, 1}});
        ASSERT_TRUE(AddUserWords(dict, c.words));
        EXPECT_EQ(dict.FrequencyOf(G("退货"), c.handle), c.frequency);
        EXPECT_TRUE(dict.Contains(G("退货"), kV));
    }
}

// The merged slots keep the order lookups and the trie rely on: a word that
// sorts between existing ones is found, and so are its neighbours.
TEST_F(UserWordsTest, MergedSlotsStaySorted) {
    ASSERT_TRUE(AddUserWords(dict_, {Word("退款", 9), Word("退", 3, kN), Word("退货单", 4)}));
    int count = 0;
    int slot = 0;
    std::string_view rest;
    ASSERT_TRUE(dict_.SplitKey(G("退"), &slot, &rest));
    const DictEntry* entries = dict_.SlotEntries(slot, &count);
    ASSERT_EQ(count, 5);
    for (int i = 1; i < count; ++i) {
        const std::string_view a(entries[i - 1].text, entries[i - 1].length);
        const std::string_view b(entries[i].text, entries[i].length);
        EXPECT_TRUE(a < b || (a == b && entries[i - 1].handle < entries[i].handle)) << i;
    }
    for (const char* w : {"退", "退货", "退货单", "退款"}) EXPECT_TRUE(dict_.Contains(G(w), -1)) << w;
}

}  // namespace
