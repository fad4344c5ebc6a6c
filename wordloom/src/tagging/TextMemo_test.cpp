// The taggers' shared memo: texts told apart by their keys, runs kept per
// slot, and the forgetting rules (per slot, by generation, at the bounds).
#include "tagging/TextMemo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Appends `count` candidates to `slot`'s pool and makes them the slot's run
// of `text`; returns the cell.
size_t Remember(CTextMemo& memo, int slot, const std::string& text, int count, bool split) {
    const size_t cell = memo.CellOf(CTextMemo::Key(text));
    std::vector<CTextMemo::Candidate>& pool = memo.Candidates(slot);
    const size_t first = pool.size();
    for (int i = 0; i < count; ++i) pool.push_back({slot * 100 + i, i, 0.5 * i});
    memo.SetRun(cell, slot, first, split);
    return cell;
}

const CTextMemo::Run* Lookup(CTextMemo& memo, int slot, const std::string& text) {
    return memo.RunOf(memo.CellOf(CTextMemo::Key(text)), slot);
}

TEST(TextMemo, SlotsAreHandedOutOnce) {
    CTextMemo memo;
    for (int i = 0; i < CTextMemo::kSlots; ++i) EXPECT_EQ(memo.Join(), i);
    EXPECT_EQ(memo.Join(), -1);
}

TEST(TextMemo, KeysTellTextsApart) {
    // Pairs that share what fits in the key's two words: only a full
    // comparison (long texts) or the length tells them apart.
    struct Case {
        std::string one;
        std::string other;
    };
    const Case cases[] = {
        {"abcdefghXjklmnopqrs", "abcdefghYjklmnopqrs"},  // differ in the middle
        {std::string("ab\0", 3), "ab"},                  // a NUL byte more
        {"abcdabcd", "abcdabcdabcd"},                    // same words, other length
        {"abcde", "abce"},
    };
    for (const Case& c : cases) {
        CTextMemo memo;
        const int slot = memo.Join();
        memo.Prepare(slot);
        const size_t one = Remember(memo, slot, c.one, 1, false);
        EXPECT_NE(memo.CellOf(CTextMemo::Key(c.other)), one) << c.one;
        EXPECT_EQ(Lookup(memo, slot, c.other), nullptr) << c.one;
        // The same text from another buffer finds the same cell.
        const std::string copy = c.one;
        EXPECT_EQ(memo.CellOf(CTextMemo::Key(copy)), one) << c.one;
        EXPECT_EQ(memo.EntryCount(), 2u) << c.one;
    }
}

TEST(TextMemo, OneSlotForgetsWithoutTheOthers) {
    CTextMemo memo;
    const int a = memo.Join();
    const int b = memo.Join();
    memo.Prepare(a);
    memo.Prepare(b);
    Remember(memo, a, "text", 2, true);
    Remember(memo, b, "text", 3, false);
    ASSERT_NE(Lookup(memo, a, "text"), nullptr);

    memo.Forget(a);
    EXPECT_EQ(Lookup(memo, a, "text"), nullptr);
    EXPECT_TRUE(memo.Candidates(a).empty());
    const CTextMemo::Run* kept = Lookup(memo, b, "text");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->count, 3);
    EXPECT_FALSE(kept->split);
    EXPECT_EQ(memo.Candidates(b)[kept->first + 2].tag, b * 100 + 2);

    // A run set again after forgetting is valid again.
    memo.Prepare(a);
    Remember(memo, a, "text", 1, false);
    ASSERT_NE(Lookup(memo, a, "text"), nullptr);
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
    EXPECT_EQ(Lookup(memo, a, "fresh"), nullptr);
    EXPECT_EQ(Lookup(memo, a, "old"), nullptr);
    memo.Forget(a);
    memo.Prepare(a);
    EXPECT_EQ(Lookup(memo, a, "old"), nullptr);
    EXPECT_EQ(Lookup(memo, a, "fresh"), nullptr);
}

TEST(TextMemo, BoundsStartAfresh) {
    {
        // More texts than the table keeps: the next Prepare drops them all.
        CTextMemo memo;
        const int a = memo.Join();
        const int b = memo.Join();
        memo.Prepare(a);
        Remember(memo, b, "kept", 1, false);
        for (size_t i = 0; i <= CTextMemo::kMaxEntries; ++i) {
            if (i % CTextMemo::kEntriesPerCall == 0) memo.Prepare(a);
            Remember(memo, a, "t" + std::to_string(i), 1, false);
        }
        memo.Prepare(a);
        EXPECT_EQ(memo.EntryCount(), 0u);
        EXPECT_TRUE(memo.Candidates(b).empty());
        EXPECT_EQ(Lookup(memo, b, "kept"), nullptr);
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
        EXPECT_TRUE(memo.Candidates(a).empty());
        EXPECT_EQ(Lookup(memo, a, "t0"), nullptr);
        ASSERT_NE(Lookup(memo, b, "kept"), nullptr);
        EXPECT_EQ(memo.Candidates(b).size(), 1u);
    }
}

TEST(TextMemo, ListCellsServeOnlyTheSharedListWhileNoCellMoved) {
    CTextMemo memo;
    const int a = memo.Join();
    memo.Prepare(a);
    WordList list;
    WordList other;
    auto found = [&](const WordList& words) {
        memo.SetCellsOf(words);
        return memo.HasCellsOf(words);
    };

    EXPECT_FALSE(found(list));  // not declared shared
    memo.ShareList(&list);
    EXPECT_FALSE(memo.HasCellsOf(list));  // declared, but nothing found since
    EXPECT_TRUE(found(list));
    EXPECT_FALSE(memo.HasCellsOf(other));
    memo.ShareList(&list);  // a new declaration: the list may have changed
    EXPECT_FALSE(memo.HasCellsOf(list));

    // Cells that move (the table grows, or starts afresh) are found again.
    ASSERT_TRUE(found(list));
    for (size_t i = 0; i < 2 * 4096; ++i) {
        if (i % CTextMemo::kEntriesPerCall == 0) memo.Prepare(a);
        memo.CellOf(CTextMemo::Key("t" + std::to_string(i)));
    }
    memo.Prepare(a);
    EXPECT_FALSE(memo.HasCellsOf(list));
    ASSERT_TRUE(found(list));
    memo.Clear();
    EXPECT_FALSE(memo.HasCellsOf(list));
    ASSERT_TRUE(found(list));
    memo.Forget(a);  // forgetting runs moves no cell
    EXPECT_TRUE(memo.HasCellsOf(list));
    memo.ShareList(nullptr);
    EXPECT_FALSE(memo.HasCellsOf(list));
}

}  // namespace
