#include "segment/Segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "store/Dictionary.h"
#include "GbkText.h"
#include "SegTestSupport.h"

using seg_test::G;
using seg_test::Joined;
using seg_test::U;

namespace {

constexpr PosHandle kM = 0x6D00;
constexpr PosHandle kN = 0x6E00;
constexpr PosHandle kQ = 0x7100;

class SegmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        seg_test::Fill(
            core_, {
                       {"始##始", 1, 50}, {"末##末", 4, 50}, {"未##数", 2, 40}, {"未##时", 2, 30},
                       {"未##串", 2, 20}, {"未##人", 2, 20}, {"中", kN, 30},    {"三", kM, 20},
                       {"十", kM, 20},    {"五", kM, 20},    {"年", kQ, 20},    {"月", kN, 20},
                       {"份", kQ, 5},     {"张", kN, 5},     {"甲", kN, 7},     {"甲乙", kN, 7},
                       {"乙", kN, 3},     {"乙丙", kN, 9},   {"丙", kN, 9},
                   });
    }

    // Segments `utf8` between the markers; returns candidate 0 as "a/b/c".
    std::string Segment(const std::string& utf8) {
        const std::string sentence = G("始##始" + utf8 + "末##末");
        seg_.SegmentSentence(sentence.c_str(), core_, bigram_, 0.1);
        if (seg_.CandidateCount() == 0) return "<none>";
        return Joined(seg_.Candidate(0));
    }
    const WordItem& Item(int i) { return seg_.Candidate(0)[static_cast<size_t>(i)]; }

    CDictionary core_;
    CDictionary bigram_;
    CSegment seg_;
};

TEST(BigramGraphTest, PairCost) {
    EXPECT_NEAR(CBigramGraph::PairCost(0, 0, 0.1), 14.55, 0.01);
    const double fa = 1000, fab = 10;
    const double expected = -std::log(0.1 * (1 + fa) / 2159997 +
                                      0.9 * ((1 - 1.0 / 2079997) * fab / (1 + fa) + 1.0 / 2079997));
    EXPECT_DOUBLE_EQ(CBigramGraph::PairCost(fa, 10, 0.1), expected);
    // Bigram counts are unsigned: the top bit is a count, not a sign.
    EXPECT_LT(CBigramGraph::PairCost(0, 0x80000000u, 0.1), 0);
}

TEST_F(SegmentTest, BigramGraphEdgesInSearchOrder) {
    // Word 1 (甲乙丙) ends after word 2 (乙) begins its pairs, so the pairs
    // listed by first word must be re-ordered by second word. Word 3 stands
    // for a class word: its frequency is the class word's, and its value is
    // added to its pairs.
    seg_test::Fill(bigram_, {{"甲@乙", 3, 50}});
    CDynamicArray words(true);
    words.PutEdge(0, 1, 7, kN, G("甲"));
    words.PutEdge(0, 3, 2, kN, G("甲乙丙"));
    words.PutEdge(1, 2, 3, kN, G("乙"));
    words.PutEdge(2, 3, 2.5, -kM, G("未##数"));
    words.PutEdge(3, 4, 9, kN, G("丙"));
    CBigramGraph graph;
    graph.Build(words, core_, bigram_, 0.1);
    struct Edge {
        int row, col;
        double value;
    } expected[] = {
        {0, 2, CBigramGraph::PairCost(7, 50, 0.1)},
        {2, 3, CBigramGraph::PairCost(3, 0, 0.1)},
        {1, 4, CBigramGraph::PairCost(2, 0, 0.1)},
        {3, 4, CBigramGraph::PairCost(40, 0, 0.1) + 2.5},
    };
    const std::vector<PathEdge>& edges = graph.Graph().edges;
    ASSERT_EQ(edges.size(), std::size(expected));
    for (size_t i = 0; i < edges.size(); ++i) {
        EXPECT_EQ(edges[i].row, expected[i].row) << i;
        EXPECT_EQ(edges[i].col, expected[i].col) << i;
        EXPECT_DOUBLE_EQ(edges[i].value, expected[i].value) << i;
    }
    EXPECT_EQ(graph.Graph().maxVertex, 4u);
}

TEST_F(SegmentTest, OneHanziSentence) {
    EXPECT_EQ(Segment("中"), "始##始/中/末##末");
    EXPECT_EQ(seg_.CandidateCount(), 1);
    EXPECT_EQ(Item(1).handle, kN);
    EXPECT_EQ(Item(1).value, 30);
    EXPECT_EQ(Item(3).text[0], '\0');
    EXPECT_EQ(Item(3).handle, -1);
}

TEST_F(SegmentTest, NumeralAndTimeMerges) {
    struct Case {
        const char* sentence;
        const char* words;
        int item;  // item checked below
        PosHandle handle;
    } cases[] = {
        {"三十五", "始##始/三十五/末##末", 1, -kM},
        {"１２34", "始##始/１２34/末##末", 1, -kM},
        {"34１２", "始##始/34/１２/末##末", 2, -kM},  // ASCII before full-width does not merge
        {"1998年", "始##始/1998年/末##末", 1, -0x7400},
        {"98年", "始##始/98年/末##末", 1, -0x7400},
        {"35年", "始##始/35/年/末##末", 2, kQ},  // not a year: 年 stays a word
        {"三月", "始##始/三月/末##末", 1, -0x7400},
        {"三月份", "始##始/三月份/末##末", 1, -0x7400},
        {"十点", "始##始/十点/末##末", 1, -0x7400},
        // A numeral loses a trailing separator, which becomes the next word.
        {"１２．", "始##始/１２/．/末##末", 2, 0x7700},
        {"5.", "始##始/5/./末##末", 1, -kM},
        // Dashes: a lone dash after a numeral is punctuation; a dash before
        // digits after a numeral is split off as its own word.
        {"3—", "始##始/3/—/末##末", 2, 0x7700},
        {"3—5", "始##始/3/—/5/末##末", 2, 0x7700},
        {"3—5", "始##始/3/—/5/末##末", 3, -kM},
        // A lone 第 passes the numeral test but stays a plain word.
        {"第", "始##始/第/末##末", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Segment(c.sentence), c.words) << c.sentence;
        EXPECT_EQ(Item(c.item).handle, c.handle) << c.sentence;
    }
    Segment("三十五");
    EXPECT_EQ(Item(1).value, 0);
    const GraphEdge* edge = seg_.PathWordGraph().Edge(1, 4);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(U(edge->text), "未##数");
    EXPECT_EQ(edge->handle, -kM);
}

TEST_F(SegmentTest, YearText) {
    struct Case {
        const char* utf8;
        bool expected;
    } cases[] = {
        {"甲子", false},    {"1998", true}, {"98", true},    {"35", false},
        {"１９９８", true}, {"７８", true}, {"３５", false}, {"一九九八", true},
        {"二千零八", true}, {"千", true},   {"乙丑", true},  {"3", false},
    };
    // The counts use the loose lead-byte rule: 甲子 is not a year because 子
    // shares its lead byte 0xD7 with 甲 (0xBCD7) and so counts as a stem too.
    for (const Case& c : cases)
        EXPECT_EQ(CSegment::IsYearText(G(c.utf8).c_str()), c.expected) << c.utf8;
}

TEST_F(SegmentTest, TiedPathsGiveTwoCandidatesInOrder) {
    // 甲/乙丙 and 甲乙/丙 cost the same: the path whose last word starts at
    // the smaller atom comes first.
    EXPECT_EQ(Segment("甲乙丙"), "始##始/甲/乙丙/末##末");
    ASSERT_EQ(seg_.CandidateCount(), 2);
    EXPECT_EQ(Joined(seg_.Candidate(1)), "始##始/甲乙/丙/末##末");
}

TEST_F(SegmentTest, ResegmentTakesCheaperNewWords) {
    Segment("张三");
    EXPECT_EQ(Joined(seg_.Candidate(0)), "始##始/张/三/末##末");
    // A recogniser's word over 张三, cheaper than the two words.
    seg_.PathWordGraph().PutEdge(1, 3, 0, -0x6E72, G("未##人"));
    seg_.ResegmentWithNewWords(bigram_, core_, 0.1);
    ASSERT_EQ(seg_.CandidateCount(), 1);
    EXPECT_EQ(Joined(seg_.Candidate(0)), "始##始/张三/末##末");
    EXPECT_EQ(Item(1).handle, -0x6E72);
}

TEST_F(SegmentTest, ResegmentOverOnePathGivesWhatTheSearchGives) {
    // 中三 has one candidate, so the words of the second search form one
    // path (始##始, 中, the numeral 三 as 未##数, 末##末). A word's value,
    // changed below, can still make the search refuse that path: a weight
    // that is not a number, or not below Infinity, reaches no end.
    const double unseen = CBigramGraph::PairCost(0, 0, 0.1);  // 始##始 as a class word has fa 0
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case {
        const char* name;
        int row, col;  // the word changed; row -1: none
        double value;
        PosHandle handle;
        int count;
    } cases[] = {
        {"unchanged", -1, 0, 0, 0, 1},
        {"class word worth a NaN", 2, 3, nan, -kM, 0},
        {"class word worth infinity", 2, 3, inf, -kM, 0},
        {"class word past Infinity", 2, 3, 20000, -kM, 0},
        {"class word far below zero", 2, 3, -20000, -kM, 1},
        {"first edge weighing Infinity exactly", 0, 1, 10000 - unseen, -kM, 0},
        {"negative word frequency", 1, 2, -1, kN, 0},
    };
    ASSERT_EQ(unseen + (10000 - unseen), CNShortPath::Infinity);
    for (const Case& c : cases) {
        ASSERT_EQ(Segment("中三"), "始##始/中/三/末##末");
        ASSERT_EQ(seg_.CandidateCount(), 1);
        if (c.row >= 0) {
            ASSERT_NE(seg_.PathWordGraph().Edge(c.row, c.col), nullptr) << c.name;
            seg_.PathWordGraph().PutEdge(c.row, c.col, c.value, c.handle);
        }
        // The search over the same words, as a column-first bigram graph.
        CDynamicArray words = seg_.PathWordGraph();
        CDynamicArray pairs(false);
        CSegment::BuildBigramGraph(words, &pairs, core_, bigram_, 0.1);
        const PathGraph pairList = PathGraphOf(pairs);
        CNShortPath search(pairList);
        search.ComputeShortestPaths();
        std::vector<std::vector<int>> paths;
        int count = 0;
        search.CollectPaths(&paths, &count);
        EXPECT_EQ(count, c.count) << c.name;

        seg_.ResegmentWithNewWords(bigram_, core_, 0.1);
        EXPECT_EQ(seg_.CandidateCount(), c.count) << c.name;
        if (c.count == 1 && seg_.CandidateCount() == 1) {
            EXPECT_EQ(Joined(seg_.Candidate(0)), "始##始/中/三/末##末") << c.name;
        }
    }
}

TEST_F(SegmentTest, ResegmentOverAPlainCandidateSeesChangesMadeInBetween) {
    // 中 gives one candidate of plain words. Unchanged, the second search
    // gives it again; a recorded word's new value, or a candidate changed in
    // between, must come out as a fresh search over the recorded words gives.
    struct Case {
        const char* name;
        bool changeWord;
        bool changeCandidate;
        double value;  // of 中 afterwards
    } cases[] = {
        {"nothing changed", false, false, 30},
        {"recorded word revalued", true, false, 7},
        {"candidate item overwritten", false, true, 30},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Segment("中"), "始##始/中/末##末");
        ASSERT_EQ(seg_.CandidateCount(), 1);
        if (c.changeWord) seg_.PathWordGraph().PutEdge(1, 2, 7, kN);
        if (c.changeCandidate) {
            WordItem& item = seg_.Candidate(0)[1];
            std::strcpy(item.text, G("丙").c_str());
            item.handle = kQ;
            item.value = 1;
        }
        seg_.ResegmentWithNewWords(bigram_, core_, 0.1);
        ASSERT_EQ(seg_.CandidateCount(), 1) << c.name;
        EXPECT_EQ(Joined(seg_.Candidate(0)), "始##始/中/末##末") << c.name;
        EXPECT_EQ(Item(1).handle, kN) << c.name;
        EXPECT_EQ(Item(1).value, c.value) << c.name;
        // Both graphs hold the candidate's words.
        const CSegment& seg = seg_;
        for (const CDynamicArray* graph : {&seg.PathWordGraph(), &seg.Graph().WordGraph()}) {
            ASSERT_EQ(graph->size(), 3u) << c.name;
            const GraphEdge* edge = graph->Edge(1, 2);
            ASSERT_NE(edge, nullptr) << c.name;
            EXPECT_EQ(U(edge->text), "中") << c.name;
            EXPECT_EQ(edge->value, c.value) << c.name;
        }
    }
}

TEST_F(SegmentTest, BigramCountsChangeTheChoice) {
    // With a strong bigram 甲乙@丙 the tie above is broken.
    seg_test::Fill(bigram_, {{"甲乙@丙", 3, 5000}});
    EXPECT_EQ(Segment("甲乙丙"), "始##始/甲乙/丙/末##末");
    EXPECT_EQ(seg_.CandidateCount(), 1);
}

TEST_F(SegmentTest, ResegmentReadsABigramStoreLoadedSinceTheFirstSearch) {
    // The second search takes the first one's bigram counts only while the
    // store is unchanged: loaded in between, the new count breaks the tie.
    EXPECT_EQ(Segment("甲乙丙"), "始##始/甲/乙丙/末##末");
    ASSERT_EQ(seg_.CandidateCount(), 2);
    seg_test::Fill(bigram_, {{"甲乙@丙", 3, 5000}});
    seg_.ResegmentWithNewWords(bigram_, core_, 0.1);
    ASSERT_EQ(seg_.CandidateCount(), 1);
    EXPECT_EQ(Joined(seg_.Candidate(0)), "始##始/甲乙/丙/末##末");
}

TEST_F(SegmentTest, HostileInputStaysInBounds) {
    std::vector<std::string> inputs = {
        std::string(200, 'a'),           std::string(255, ','),
        std::string(255, '.') + "1",     "\xb0",
        std::string(254, 'x') + "\xb0",  "\x81\x40\xff\xff\xa3\xb0.",
        G("一") + std::string(250, '1'),
    };
    std::string ones;
    for (int i = 0; i < 120; ++i) ones += G("一");  // a 240-byte numeral
    inputs.push_back(ones + G("年"));
    std::mt19937 random(1234);
    for (int i = 0; i < 200; ++i) {
        std::string bytes;
        for (int k = 0; k < 255; ++k) bytes.push_back(static_cast<char>(1 + random() % 255));
        inputs.push_back(bytes);
    }
    for (const std::string& input : inputs) {
        const std::string sentence = G("始##始") + input + G("末##末");
        seg_.SegmentSentence(sentence.c_str(), core_, bigram_, 0.1);
        ASSERT_GE(seg_.CandidateCount(), 1);
        for (int c = 0; c < seg_.CandidateCount(); ++c) {
            for (const WordItem& item : seg_.Candidate(c)) {
                ASSERT_LT(std::strlen(item.text), sizeof item.text);
                if (item.text[0] == '\0') break;
            }
        }
        seg_.ResegmentWithNewWords(bigram_, core_, 0.1);
    }
}

}  // namespace
