// The taggers' shared memo: texts told apart by their keys, answers kept per
// slot, and the forgetting rules (per slot, by generation, at the bounds).
#include "tagging/TextMemo.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

namespace {

// Keeps `count` candidates (tags slot * 100 + i) as the slot's answer for
// `text`.
CTextMemo::Answer Remember(CTextMemo& memo, int slot, const std::string& text, int count,
                           bool split) {
    std::vector<CTextMemo::Candidate> candidates;
    std::vector<int32_t> frequencies;
    for (int i = 0; i < count; ++i) {
        candidates.push_back({slot * 100 + i, i, 0.5 * i});
        frequencies.push_back(10 * i);
    }
    return memo.Store(ShortTextKey(text), slot,
                      {candidates.data(), frequencies.data(), count, split});
}

std::optional<CTextMemo::Answer> Lookup(const CTextMemo& memo, int slot, const std::string& text) {
    CTextMemo::Answer answer;
    if (!memo.Find(ShortTextKey(text), slot, &answer)) return std::nullopt;
    return answer;
}

TEST(TextMemo, SlotsAreHandedOutOnce) {
    CTextMemo memo;
    for (int i = 0; i < CTextMemo::kSlots; ++i) EXPECT_EQ(memo.Join(), i);
    EXPECT_EQ(memo.Join(), -1);
}

TEST(TextMemo, KeysTellTextsApart) {
    // Pairs that share much of what goes into the key's two words: only the
    // length or the bytes the words overlap on tell them apart.
    struct Case {
        std::string one;
        std::string other;
    };
    const Case cases[] = {
        {std::string("ab\0", 3), "ab"},  // a NUL byte more
        {"abcdabcd", "abcdabcdabcd"},     // same words, other length
        {"abcde", "abce"},
        {"abcdefghXjklmnop", "abcdefghYjklmnop"},  // sixteen bytes, differing inside
    };
    for (const Case& c : cases) {
        CTextMemo memo;
        const int slot = memo.Join();
        memo.Prepare(slot);
        Remember(memo, slot, c.one, 1, false);
        EXPECT_FALSE(Lookup(memo, slot, c.other)) << c.one;
        // The same text from another buffer finds the answer.
        const std::string copy = c.one;
        EXPECT_TRUE(Lookup(memo, slot, copy)) << c.one;
        Remember(memo, slot, c.other, 2, false);
        EXPECT_EQ(Lookup(memo, slot, c.one)->count, 1) << c.one;
        EXPECT_EQ(memo.EntryCount(), 2u) << c.one;
    }
}

TEST(TextMemo, AnswersStayUntilTheNextPrepare) {
    // A tagger points its positions at the answers it found: storing what one
    // call may store must move none of them.
    CTextMemo memo;
    const int slot = memo.Join();
    memo.Prepare(slot);
    const CTextMemo::Answer first = Remember(memo, slot, "first", 3, false);
    for (size_t i = 1; i < CTextMemo::kEntriesPerCall; ++i) {
        Remember(memo, slot, "t" + std::to_string(i), CTextMemo::kMaxRun, false);
    }
    const auto found = Lookup(memo, slot, "first");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->candidates, first.candidates);
    EXPECT_EQ(first.candidates[2].tag, 2);
    EXPECT_EQ(first.frequencies[2], 20);
}

TEST(TextMemo, OneSlotForgetsWithoutTheOthers) {
    CTextMemo memo;
    const int a = memo.Join();
    const int b = memo.Join();
    memo.Prepare(a);
    memo.Prepare(b);
    Remember(memo, a, "text", 2, true);
    Remember(memo, b, "text", 3, false);
    ASSERT_TRUE(Lookup(memo, a, "text"));
    EXPECT_TRUE(Lookup(memo, a, "text")->split);

    memo.Forget(a);
    EXPECT_FALSE(Lookup(memo, a, "text"));
    const auto kept = Lookup(memo, b, "text");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->count, 3);
    EXPECT_FALSE(kept->split);
    EXPECT_EQ(kept->candidates[2].tag, b * 100 + 2);

    // A run set again after forgetting is valid again.
    memo.Prepare(a);
    Remember(memo, a, "text", 1, false);
    ASSERT_TRUE(Lookup(memo, a, "text"));
    EXPECT_EQ(Lookup(memo, a, "text")->count, 1);
}

TEST(TextMemo, GenerationComingRoundRevivesNothing) {
    CTextMemo memo;
    const int a = memo.Join();
    const int b = memo.Join();
    memo.Prepare(a);
    Remember(memo, a, "old", 2, false);
    Remember(memo, b, "other", 2, false);
    // After 0xFFFF forgets the slot's generation comes round to 0, the one
    // of a cell without a run; one more forget brings back the one "old" was
    // stored with.
    for (int i = 0; i < 0xFFFF; ++i) memo.Forget(a);
    memo.Prepare(a);
    EXPECT_FALSE(Lookup(memo, a, "fresh"));
    EXPECT_FALSE(Lookup(memo, a, "old"));
    memo.Forget(a);
    memo.Prepare(a);
    EXPECT_FALSE(Lookup(memo, a, "old"));
    EXPECT_FALSE(Lookup(memo, a, "fresh"));
}

TEST(TextMemo, BoundsStartAfresh) {
    {
        // More texts than the table keeps: a Prepare after which one call
        // could take the table past its bound drops them all, so the table
        // never holds more than kMaxEntries texts.
        CTextMemo memo;
        const int a = memo.Join();
        const int b = memo.Join();
        memo.Prepare(a);
        Remember(memo, b, "kept", 1, false);
        size_t most = 0;
        for (size_t i = 0; i <= CTextMemo::kMaxEntries; ++i) {
            if (i % CTextMemo::kEntriesPerCall == 0) {
                memo.Prepare(a);
                EXPECT_LE(memo.EntryCount() + CTextMemo::kEntriesPerCall, CTextMemo::kMaxEntries);
            }
            Remember(memo, a, "t" + std::to_string(i), 1, false);
            most = std::max(most, memo.EntryCount());
        }
        EXPECT_LE(most, CTextMemo::kMaxEntries);
        EXPECT_FALSE(Lookup(memo, b, "kept"));
        EXPECT_FALSE(Lookup(memo, a, "t0"));
    }
    {
        // A pool past its bound: only its slot forgets.
        CTextMemo memo;
        const int a = memo.Join();
        const int b = memo.Join();
        memo.Prepare(a);
        Remember(memo, b, "kept", 1, false);
        const int perText = 20;
        for (size_t i = 0; i * perText <= CTextMemo::kMaxCandidates; ++i) {
            if (i % CTextMemo::kEntriesPerCall == 0) memo.Prepare(a);
            Remember(memo, a, "t" + std::to_string(i), perText, false);
        }
        memo.Prepare(a);
        EXPECT_FALSE(Lookup(memo, a, "t0"));
        ASSERT_TRUE(Lookup(memo, b, "kept"));
    }
}

}  // namespace
