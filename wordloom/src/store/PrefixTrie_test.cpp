#include "store/PrefixTrie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "graph/SegGraph.h"
#include "SegTestSupport.h"

using seg_test::G;
using seg_test::U;

namespace {

// The first word of the dictionary that begins with `word`, read from the
// entries in slot order: the trie's answer must be this one.
bool FirstWordWithPrefix(const CDictionary& dict, const std::string& word, std::string* full,
                         int* handle) {
    int slot = 0;
    std::string_view rest;
    *full = "";
    *handle = -1;
    if (!dict.SplitKey(word, &slot, &rest)) return false;
    int count = 0;
    const DictEntry* entries = dict.SlotEntries(slot, &count);
    for (int i = 0; i < count; ++i) {
        const std::string_view text(entries[i].text, static_cast<size_t>(entries[i].length));
        if (text.substr(0, rest.size()) != rest) continue;
        *full = (slot == CDictionary::PunctSlot ? "" : word.substr(0, 2)) + std::string(text);
        *handle = entries[i].handle;
        return true;
    }
    return false;
}

// GBK words of a small dictionary: one-character words, several handles for
// one text, a slot with many children, the punctuation slot, ASCII inside a
// word, a GBK-only character inside a word, and a lead byte ending a word.
std::vector<DictWord> Words() {
    std::vector<DictWord> words;
    for (const char* utf8 :
         {"中", "中国", "中国人", "中国人民", "中华", "中华人民共和国", "中文", "中a", "中ab",
          "中a国", "中１", "建设", "建设者", "，", "“你好”", "“你", "卡拉OK", "始##始"}) {
        words.push_back({G(utf8), 0x6E00, 3});
    }
    words.push_back({G("建设"), 0x7600, 7});
    words.push_back({G("中国"), 0x6E73, 5});
    words.push_back({G("中") + "\x81\x40", 0x6E00, 2});  // a GBK-only trail byte
    words.push_back({G("中") + "\xb0", 0x6E00, 1});      // a lead byte at the end
    return words;
}

class PrefixTrieTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = BuildDictionaryResource(Words());
        ASSERT_TRUE(dict_.LoadFromBuffer(bytes.data(), bytes.size()));
        ASSERT_TRUE(plain_.LoadFromBuffer(bytes.data(), bytes.size()));
    }
    CDictionary dict_;
    CDictionary plain_{CDictionary::kExactOnly};  // the same words, without a trie
};

TEST_F(PrefixTrieTest, WalkAgreesWithFirstWordWithPrefix) {
    // Every prefix of every word, each word with a character appended that
    // no word continues with, and words of no slot.
    std::vector<std::string> probes = {"a", G("国"), G("中华人民"), G("建设局"), G("“你们")};
    for (const DictWord& w : Words()) {
        for (size_t i = 1; i <= w.text.size(); ++i) {
            // The walk reads whole characters: a lead byte cut from its trail
            // is no text it is asked about.
            const std::string prefix = w.text.substr(0, i);
            const auto last = static_cast<unsigned char>(prefix.back());
            const bool cutCharacter =
                last >= 0x80 && i < w.text.size() &&
                (i == 1 || static_cast<unsigned char>(prefix[i - 2]) < 0x80 ||
                 (i % 2 == 1 && static_cast<unsigned char>(prefix[0]) >= 0x80));
            if (!cutCharacter) probes.push_back(prefix);
        }
        probes.push_back(w.text + G("的"));
    }
    const CPrefixTrie& trie = dict_.Prefixes();
    for (const std::string& word : probes) {
        std::string full;
        int handle = 0;
        const bool expected = FirstWordWithPrefix(plain_, word, &full, &handle);
        int slot = 0;
        std::string_view rest;
        CPrefixTrie::Node node = CPrefixTrie::kNone;
        if (dict_.SplitKey(word, &slot, &rest)) {
            node = trie.Root(slot);
            if (node >= 0) node = trie.Walk(node, rest.data(), rest.size());
        }
        ASSERT_EQ(node >= 0, expected) << U(word);
        if (!expected) continue;
        int32_t handles[8], frequencies[8];
        const int n = full == word ? plain_.HandlesOf(word, handles, frequencies, 8) : 0;
        EXPECT_EQ(trie.WordEntries(node), static_cast<uint32_t>(n)) << U(word);
        // The node's first entry is the word FirstWordWithPrefix gives.
        int count = 0;
        const DictEntry& first = dict_.SlotEntries(slot, &count)[trie.FirstEntry(node)];
        EXPECT_EQ(first.handle, handle) << U(word);
        EXPECT_EQ(std::string(slot == CDictionary::PunctSlot ? "" : word.substr(0, 2)) + first.text,
                  full)
            << U(word);
        EXPECT_EQ(trie.IsWord(node), n > 0) << U(word);
        if (n > 0) {
            // The word's data kept with the node, as the word graph sums it.
            double total = frequencies[0];
            for (int i = 1; i < n; ++i) total += frequencies[i];
            EXPECT_EQ(trie.WordTotal(node), total) << U(word);
            EXPECT_EQ(trie.WordHandle(node), n == 1 ? handles[0] : 0) << U(word);
        }
    }

    // Exact lookups of a dictionary with a trie take their entries from it.
    for (const std::string& word : probes) {
        int32_t h1[8], f1[8], h2[8], f2[8];
        const int n = plain_.HandlesOf(word, h1, f1, 8);
        ASSERT_EQ(dict_.HandlesOf(word, h2, f2, 8), n) << U(word);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(h2[i], h1[i]);
            EXPECT_EQ(f2[i], f1[i]);
        }
        for (int handle : {-1, 0x6E00, 0x6E73, 0x7600, 0x6100}) {
            EXPECT_EQ(dict_.Contains(word, handle), plain_.Contains(word, handle)) << U(word);
            EXPECT_EQ(dict_.FrequencyOf(word, handle), plain_.FrequencyOf(word, handle)) << U(word);
        }
    }
}

TEST_F(PrefixTrieTest, EmptyAndReloadedDictionaries) {
    CDictionary empty;
    EXPECT_EQ(empty.Prefixes().NodeCount(), 0u);
    EXPECT_EQ(empty.Prefixes().Root(0), CPrefixTrie::kNone);
    EXPECT_EQ(dict_.Prefixes().Root(-1), CPrefixTrie::kNone);

    // A new load gets a new trie.
    const size_t before = dict_.Prefixes().NodeCount();
    seg_test::Fill(dict_, {{"好", 0x6100, 1}});
    EXPECT_EQ(dict_.Prefixes().NodeCount(), 1u);
    EXPECT_LT(dict_.Prefixes().NodeCount(), before);
}

// The word data a trie keeps with its nodes (the summed frequencies, the
// (handle, frequency) pairs) must give what the entries give, for the
// frequencies an int32 holds at both ends and for more handles than the sum
// takes.
TEST(PrefixTrieWordDataTest, AgreesWithTheEntries) {
    struct Case {
        const char* word;                  // UTF-8
        std::vector<int32_t> frequencies;  // one entry each, handles 1, 2, ...
    };
    std::vector<int32_t> many(70);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int32_t>(i * 1000);
    const Case cases[] = {
        {"大", {INT32_MAX, INT32_MAX}},  // a sum above the int32 range
        {"小", {INT32_MIN, -5}},         // and below it
        {"中", {INT32_MIN}},             // one entry at the end of the range
        {"多", many},                    // more entries than the sum takes
        {"大小", {0, 0}},                // a word of two entries that sum to 0
        {"大小中", {INT32_MAX, INT32_MIN, 7}},
    };
    std::vector<DictWord> words;
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.frequencies.size(); ++i)
            words.push_back({G(c.word), static_cast<int32_t>(i + 1), c.frequencies[i]});
    }
    const std::string bytes = BuildDictionaryResource(words);
    CDictionary dict;
    CDictionary plain(CDictionary::kExactOnly);
    ASSERT_TRUE(dict.LoadFromBuffer(bytes.data(), bytes.size()));
    ASSERT_TRUE(plain.LoadFromBuffer(bytes.data(), bytes.size()));
    const CPrefixTrie& trie = dict.Prefixes();
    for (const Case& c : cases) {
        const std::string word = G(c.word);
        int slot = 0;
        std::string_view rest;
        ASSERT_TRUE(dict.SplitKey(word, &slot, &rest));
        const CPrefixTrie::Node node = trie.Walk(trie.Root(slot), rest.data(), rest.size());
        ASSERT_GE(node, 0) << c.word;
        ASSERT_TRUE(trie.IsWord(node)) << c.word;
        EXPECT_EQ(trie.IsSingleEntryWord(node), c.frequencies.size() == 1) << c.word;
        double total = 0;
        for (size_t i = 0; i < c.frequencies.size() && i < CPrefixTrie::kSummedEntries; ++i)
            total += c.frequencies[i];
        EXPECT_EQ(trie.WordTotal(node), total) << c.word;
        EXPECT_EQ(trie.WordHandle(node), c.frequencies.size() == 1 ? 1 : 0) << c.word;
        for (int capacity : {0, 1, 8, 100}) {
            std::vector<int32_t> h1(100), f1(100), h2(100), f2(100);
            const int n = plain.HandlesOf(word, h1.data(), f1.data(), capacity);
            ASSERT_EQ(dict.HandlesOf(word, h2.data(), f2.data(), capacity), n) << c.word;
            EXPECT_EQ(n, std::min<int>(capacity, static_cast<int>(c.frequencies.size())));
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(h2[i], h1[i]) << c.word << " " << i;
                EXPECT_EQ(f2[i], f1[i]) << c.word << " " << i;
            }
        }
        for (int32_t handle : {1, 2, 3, 70, 71, -1}) {
            EXPECT_EQ(dict.Contains(word, handle), plain.Contains(word, handle))
                << c.word << " " << handle;
        }
    }
}

// Few entries with long texts make more nodes than a table sized by the
// entry count holds: the trie is built again in a larger one.
TEST(PrefixTrieWordDataTest, LongWordsOutgrowTheFirstTable) {
    const std::vector<std::string> texts = {
        G("中华人民共和国全国人民代表大会常务委员会委员长会议"),
        G("国务院办公厅关于进一步加强和改进新闻发布工作的意见"),
        G("人民日报社新闻研究所"),
    };
    std::vector<DictWord> words;
    for (const std::string& text : texts) words.push_back({text, 0x6E00, 9});
    const std::string bytes = BuildDictionaryResource(words);
    CDictionary dict;
    ASSERT_TRUE(dict.LoadFromBuffer(bytes.data(), bytes.size()));
    const CPrefixTrie& trie = dict.Prefixes();
    size_t characters = 0;
    for (const std::string& text : texts) characters += text.size() / 2;
    // Each text's characters after the first are nodes, plus a root each.
    EXPECT_EQ(trie.NodeCount(), characters);
    for (const std::string& text : texts) {
        int slot = 0;
        std::string_view rest;
        ASSERT_TRUE(dict.SplitKey(text, &slot, &rest));
        CPrefixTrie::Node node = trie.Root(slot);
        for (size_t i = 0; i < rest.size(); i += 2) {
            ASSERT_GE(node, 0) << U(text) << " " << i;
            EXPECT_FALSE(trie.IsWord(node)) << U(text) << " " << i;
            node = trie.Walk(node, rest.data() + i, 2);
        }
        ASSERT_GE(node, 0) << U(text);
        EXPECT_TRUE(trie.IsSingleEntryWord(node));
        EXPECT_EQ(trie.WordTotal(node), 9.0);
        EXPECT_EQ(trie.WordHandle(node), 0x6E00);
        EXPECT_TRUE(dict.Contains(text, 0x6E00));
    }
}

// Rows with atoms a look-up reads unlike a walk (a blank ending an atom,
// which a look-up trims; a lead byte without its trail) give the words a
// look-up finds, and the first atom of a row may be longer than one
// character (a marker, a punctuation-slot word).
TEST_F(PrefixTrieTest, WordGraphRows) {
    struct Case {
        std::string sentence;            // GBK
        std::vector<std::string> edges;  // "row-col text handle value", text in GBK
    } cases[] = {
        // "a " is looked up as "a": 中a is a beginning of words, not 中a .
        {G("中a 国"),
         {"0-1 " + G("中") + " 28160 3", "1-2 " + G("未##串") + " -28280 0",
          "2-3 " + G("国") + " 0 0"}},
        {G("中a国"),
         {"0-1 " + G("中") + " 28160 3", "0-2 " + G("中a") + " 28160 3",
          "0-3 " + G("中a国") + " 28160 3", "1-2 " + G("未##串") + " -28280 0",
          "2-3 " + G("国") + " 0 0"}},
        // A lead byte ending the sentence: 中 and that byte is a word.
        {G("中") + "\xb0",
         {"0-1 " + G("中") + " 28160 3", "0-2 " + G("中") + "\xb0 28160 1", "1-2 \xb0 0 0"}},
        {G("中文") + "\xb0",
         {"0-1 " + G("中") + " 28160 3", "0-2 " + G("中文") + " 28160 3", "1-2 " + G("文") + " 0 0",
          "2-3 \xb0 0 0"}},
        {G("“你好”"),
         {"0-1 " + G("“") + " 30464 2079997", "0-2 " + G("“你") + " 28160 3",
          "0-4 " + G("“你好”") + " 28160 3", "1-2 " + G("你") + " 0 0", "2-3 " + G("好") + " 0 0",
          "3-4 " + G("”") + " 30464 2079997"}},
        // The marker's own edge takes the value and handle of its word.
        {G("始##始中"), {"0-1 " + G("始##始") + " 28160 3", "1-2 " + G("中") + " 28160 3"}},
    };
    CSegGraph graph;
    for (const Case& c : cases) {
        graph.BuildWordGraph(c.sentence.c_str(), dict_);
        std::vector<std::string> edges;
        for (const GraphEdge& e : graph.WordGraph().Edges()) {
            edges.push_back(std::to_string(e.row) + "-" + std::to_string(e.col) + " " + e.text +
                            " " + std::to_string(e.handle) + " " +
                            std::to_string(static_cast<long long>(e.value)));
        }
        EXPECT_EQ(edges, c.edges) << U(c.sentence);
    }
}

// Resources the writer would not make: entries ending in a blank. A key's
// trailing blanks are trimmed when it is looked up, so a word ending in a
// blank is an edge only when it is the first entry beginning with its
// trimmed text. The blank may also be the trail byte of a character (lead
// 0xB0 + blank): trimmed, the key ends in that lead byte alone.
TEST(PrefixTrieRawTest, WordsEndingInABlankAreLookedUpTrimmed) {
    struct Case {
        std::vector<std::pair<std::string, int>> entries;  // texts of the 中 slot
        std::string sentence;                               // GBK
        std::vector<std::string> edges;                     // "row-col text value", GBK
    } cases[] = {
        // 中a + blank is found as 中a, which is no edge for the atoms 中, "a ".
        {{{"", 3}, {"a", 5}, {"a ", 4}}, G("中a 国"), {G("0-1 中 3"), G("1-2 未##串 0"), G("2-3 国 0")}},
        {{{"", 3}, {"a", 5}, {"a ", 4}}, G("中a国"), {G("0-1 中 3"), G("0-2 中a 5"), G("1-2 未##串 0"), G("2-3 国 0")}},
        // Without 中a, the first word beginning with 中a is 中a + blank.
        {{{"", 3}, {"a ", 4}}, G("中a 国"), {G("0-1 中 3"), G("0-2 中a  4"), G("1-2 未##串 0"), G("2-3 国 0")}},
        // An entry between the trimmed text and the word: no edge.
        {{{"", 3}, {"a\t", 6}, {"a ", 4}}, G("中a 国"),
         {G("0-1 中 3"), G("1-2 未##串 0"), G("2-3 国 0")}},
        // 中 + (0xB0, blank): trimmed, the key ends in 0xB0, with which
        // both 0xB0 alone and 0xB0 + any trail byte begin.
        {{{"", 3}, {"\xb0 ", 4}}, G("中") + "\xb0 ", {G("0-1 中 3"), "0-2 " + G("中") + "\xb0  4", "1-2 \xb0  0"}},
        {{{"", 3}, {"\xb0", 2}, {"\xb0 ", 4}}, G("中") + "\xb0 ", {G("0-1 中 3"), "1-2 \xb0  0"}},
        {{{"", 3}, {"\xb0\x01", 2}, {"\xb0 ", 4}}, G("中") + "\xb0 ",
         {G("0-1 中 3"), "1-2 \xb0  0"}},
        {{{"", 3}, {"\xb0 ", 4}, {"\xb0\xa1", 2}}, G("中") + "\xb0 ",
         {G("0-1 中 3"), "0-2 " + G("中") + "\xb0  4", "1-2 \xb0  0"}},
    };
    auto int32 = [](std::string* out, int32_t v) {
        for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const int zhongSlot = (0xD6 - 0xB0) * 94 + (0xD0 - 0xA1);
    for (const Case& c : cases) {
        std::string resource;
        for (int slot = 0; slot < CDictionary::kSlotCount; ++slot) {
            if (slot != zhongSlot) {
                int32(&resource, 0);
                continue;
            }
            int32(&resource, static_cast<int32_t>(c.entries.size()));
            for (const auto& [text, frequency] : c.entries) {
                int32(&resource, frequency);
                int32(&resource, static_cast<int32_t>(text.size()));
                int32(&resource, 0x6E00);
                resource += text;
            }
        }
        CDictionary dict;
        ASSERT_TRUE(dict.LoadFromBuffer(resource.data(), resource.size()));
        CSegGraph graph;
        graph.BuildWordGraph(c.sentence.c_str(), dict);
        std::vector<std::string> edges;
        for (const GraphEdge& e : graph.WordGraph().Edges()) {
            edges.push_back(std::to_string(e.row) + "-" + std::to_string(e.col) + " " +
                            e.text + " " + std::to_string(static_cast<long long>(e.value)));
        }
        EXPECT_EQ(edges, c.edges) << U(c.sentence) << " " << c.entries.size();
    }
}

}  // namespace
