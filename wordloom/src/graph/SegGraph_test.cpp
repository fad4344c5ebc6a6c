/*
 * Feeds short GBK sentences and hand-placed edges through the atomizer, the sorted edge list and
 * the word-graph builder, and compares the results with literal values. Atom tests call Atomize
 * directly and read back texts, byte counts and class numbers; graph tests fill a small dictionary
 * first and then call BuildWordGraph, which atomizes by itself. Results are turned into UTF-8
 * before comparison, while inputs go in as GBK. One graph object serves several sentences in a
 * row, so these tests also depend on each call replacing the previous sentence's atoms and edges.
 */
#include "graph/SegGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/DynamicArray.h"
#include "GbkText.h"
#include "SegTestSupport.h"

using seg_test::G;
using seg_test::U;

namespace {

struct Atoms {
    std::vector<std::string> texts;  // UTF-8
    std::vector<int> classes;
};

Atoms AtomsOf(const CSegGraph& graph) {
    Atoms atoms;
    for (int k = 0; k < graph.AtomTotal(); ++k) {
        atoms.texts.push_back(U(graph.AtomText(k)));
        atoms.classes.push_back(graph.AtomClass(k));
        // The stored byte count must equal the length up to the NUL, since the graph builder
        // copies atoms by count while other code reads them as C strings.
        EXPECT_EQ(graph.AtomBytes(k), static_cast<int>(std::string(graph.AtomText(k)).size()));
    }
    return atoms;
}

// A "." before a digit takes the full-width digit class, but the end of a run is judged by the
// next character's own class. So 3.14 gives three atoms (5, 9, 5), whereas "." before １２ joins
// them in one atom of class 9.
TEST(AtomizeTest, Runs) {
    struct Case {
        std::string sentence;  // GBK
        std::vector<std::string> texts;
        std::vector<int> classes;
    } cases[] = {
        {G("始##始ABC123末##末"), {"始##始", "ABC123", "末##末"}, {1, 5, 4}},
        {G("始##始3.14末##末"), {"始##始", "3", ".", "14", "末##末"}, {1, 5, 9, 5, 4}},
        {G("１２３ＡＢ中国"), {"１２３", "ＡＢ", "中", "国"}, {9, 8, 7, 7}},
        {G(".１２a."), {".１２", "a", "."}, {9, 5, 6}},
        {G("①，") + "\x81\x40", {"①", "，", "\x81@"}, {10, 6, 17}},
        // A lone lead byte at the end is a character of its own.
        {"a\xb0", {"a", "?"}, {5, 7}},
    };
    CSegGraph graph;
    for (const Case& c : cases) {
        graph.Atomize(c.sentence.c_str());
        Atoms atoms = AtomsOf(graph);
        EXPECT_EQ(atoms.classes, c.classes) << U(c.sentence);
        // The two cases with odd bytes are checked by class only; "\x81@" is listed as raw bytes,
        // not as UTF-8.
        if (c.sentence != "a\xb0" && c.texts.back() != "\x81@") {
            EXPECT_EQ(atoms.texts, c.texts) << U(c.sentence);
        }
    }
}

TEST(AtomizeTest, OverlongRunsAndTooManyAtoms) {
    // 200 letters split as 99 + 99 + 2. For the 120 bytes of digits, a 50th character would make
    // 100 bytes, over the limit of 99, so the first atom stops at 98 and 22 remain.
    CSegGraph graph;
    const std::string letters(200, 'x');
    graph.Atomize(letters.c_str());
    ASSERT_EQ(graph.AtomTotal(), 3);
    EXPECT_EQ(graph.AtomBytes(0), 99);
    EXPECT_EQ(graph.AtomBytes(1), 99);
    EXPECT_EQ(graph.AtomBytes(2), 2);

    // Full-width digits are two bytes: a run is cut at 98 bytes, never
    // inside a character.
    std::string digits;
    for (int i = 0; i < 60; ++i) digits += G("１");
    graph.Atomize(digits.c_str());
    ASSERT_EQ(graph.AtomTotal(), 2);
    EXPECT_EQ(graph.AtomBytes(0), 98);
    EXPECT_EQ(graph.AtomBytes(1), 22);

    // Each comma closes its own atom, so 2500 of them reach the atom limit and the rest is
    // dropped.
    const std::string commas(2500, ',');
    graph.Atomize(commas.c_str());
    EXPECT_EQ(graph.AtomTotal(), CSegGraph::kMaxAtoms - 1);
}

TEST(DynamicArrayTest, OrderUpdateAndLookup) {
    CDynamicArray byCol(false);
    // The first edge is appended; the others do not sort after the last one by (col, row), so they
    // take the inside path.
    byCol.PutEdge(2, 3, 1.0, 5, "a");
    byCol.PutEdge(0, 3, 2.0, 6, "b");
    byCol.PutEdge(1, 2, 3.0, 7, "c");
    byCol.PutEdge(2, 3, 9.0, 8, "other");  // update: the text stays
    std::vector<std::pair<int, int>> order;
    for (const GraphEdge& e : byCol.Edges()) order.push_back({e.row, e.col});
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 2}, {0, 3}, {2, 3}}));
    const GraphEdge* edge = byCol.Edge(2, 3);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->text, "a");
    EXPECT_EQ(edge->value, 9.0);
    EXPECT_EQ(edge->handle, 8);

    // Start values differ from the defaults 10000 and 0, so the checks show that a failed look-up
    // writes both.
    double value = 0;
    int handle = -5;
    EXPECT_FALSE(byCol.FindEdge(3, 3, &value, &handle));  // row beyond MaxRow
    EXPECT_EQ(value, 10000);
    EXPECT_EQ(handle, 0);
    EXPECT_FALSE(byCol.FindEdge(0, 4, &value, &handle));
    EXPECT_TRUE(byCol.FindEdge(0, 2, &value, &handle));  // inside, but no such edge
    EXPECT_EQ(value, 10000);
    EXPECT_TRUE(byCol.FindEdge(0, 3, &value, &handle));
    EXPECT_EQ(value, 2.0);
    EXPECT_EQ(handle, 6);
    EXPECT_TRUE(byCol.FindEdge(-1, 2, &value, &handle));  // any row
    EXPECT_EQ(handle, 7);

    CDynamicArray byRow(true);
    // The target keeps its own row-first order, so copying has to re-sort: (0, 3) moves ahead of
    // (1, 2).
    byRow.CopyFrom(byCol);
    order.clear();
    for (const GraphEdge& e : byRow.Edges()) order.push_back({e.row, e.col});
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 3}, {1, 2}, {2, 3}}));
    EXPECT_EQ(byRow.MaxRow(), 2u);
    EXPECT_EQ(byRow.MaxCol(), 3u);
    byRow.Clear();
    EXPECT_EQ(byRow.size(), 0u);
    EXPECT_EQ(byRow.MaxCol(), 0u);
}

class WordGraphTest : public ::testing::Test {
protected:
    // Edges as "row-col text handle value" lines, text in UTF-8.
    std::vector<std::string> Edges() const {
        std::vector<std::string> out;
        for (const GraphEdge& e : graph_.WordGraph().Edges()) {
            out.push_back(std::to_string(e.row) + "-" + std::to_string(e.col) + " " + U(e.text) +
                          " " + std::to_string(e.handle) + " " +
                          std::to_string(static_cast<long long>(e.value)));
        }
        return out;
    }
    CDictionary dict_;
    CSegGraph graph_;
};

TEST_F(WordGraphTest, ClassEdgesAndMarkers) {
    // The dictionary is empty here, so each atom yields just its own edge, with value and handle
    // set by its class.
    graph_.BuildWordGraph(G("始##始ABC123,3.14末##末").c_str(), dict_);
    EXPECT_EQ(Edges(), (std::vector<std::string>{
                           "0-1 始##始 1 2079997",
                           "1-2 未##串 -28280 0",
                           "2-3 , 30464 2079997",
                           "3-4 未##数 -27904 0",
                           "4-5 未##数 -27904 0",
                           "5-6 未##数 -27904 0",
                           "6-7 末##末 4 2079997",
                       }));
}

TEST_F(WordGraphTest, MonthWordSpansYueFen) {
    seg_test::Fill(dict_,
                   {{"三", 0x6D00, 5}, {"月", 0x6E00, 7}, {"月", 0x7100, 3}, {"份", 0x7100, 2}});
    // 三 ends one atom on, so its word edge replaces the atom's pending edge. 月 ends two atoms on,
    // so the pending edge 1-2 is written first, with value 0.
    graph_.BuildWordGraph(G("三月份").c_str(), dict_);
    // 月 alone keeps its one-atom edge; the edge found from 月 spans 月份 with
    // the data of 月 (two handles: handle 0, frequencies added).
    EXPECT_EQ(Edges(), (std::vector<std::string>{
                           "0-1 三 27904 5",
                           "1-2 月 0 0",
                           "1-3 月 0 10",
                           "2-3 份 28928 2",
                       }));
}

TEST_F(WordGraphTest, TimeWordAfterNumeralIsLeftOut) {
    seg_test::Fill(dict_, {{"一", 0x6D00, 5},
                           {"九", 0x6D00, 5},
                           {"八", 0x6D00, 5},
                           {"年", 0x7100, 9},
                           {"年底", 0x7400, 4},
                           {"底", 0x6600, 3},
                           {"去年", 0x7400, 6}});
    graph_.BuildWordGraph(G("一九九八年底").c_str(), dict_);
    for (const std::string& edge : Edges()) EXPECT_NE(edge.substr(0, 4), "4-6 ") << edge;
    // 年 is put before the walk reaches 年底, so leaving out the longer word does not lose the
    // shorter one.
    EXPECT_EQ(graph_.WordGraph().Edge(4, 5)->value, 9);
    EXPECT_EQ(graph_.WordGraph().Edge(5, 6)->value, 3);

    // Not after a numeral: 年底 is a word.
    graph_.BuildWordGraph(G("去年底").c_str(), dict_);
    ASSERT_NE(graph_.WordGraph().Edge(1, 3), nullptr);
    EXPECT_EQ(graph_.WordGraph().Edge(1, 3)->value, 4);
}

}  // namespace
