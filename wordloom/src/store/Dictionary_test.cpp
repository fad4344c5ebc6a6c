#include "store/Dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "store/ContextStat.h"
#include "DictWriter.h"
#include "SegTestSupport.h"

using seg_test::G;
using seg_test::U;

namespace {

constexpr PosHandle kN = 0x6E00;
constexpr PosHandle kV = 0x7600;

// The words of the tests' dictionary.
void FillSample(CDictionary& dict) {
    seg_test::Fill(dict, {
                             {"中", kN, 100},
                             {"中国", 0x6E73, 50},
                             {"中国人", kN, 10},
                             {"中华人民", kN, 5},
                             {"中华人民共和国", 0x6E73, 4},
                             {"建设", kN, 3},
                             {"建设", kV, 7},
                             {"，", 0x7700, 9},
                             {"“你好”", kN, 1},
                         });
}

class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillSample(dict_);
    }
    CDictionary dict_;
};

TEST_F(DictionaryTest, SplitKey) {
    struct Case {
        std::string word;
        bool ok;
        int slot;
        std::string rest;
    } cases[] = {
        {G("中国"), true, (0xD6 - 0xB0) * 94 + (0xD0 - 0xA1), G("国")},
        {G("，"), true, CDictionary::PunctSlot, G("，")},
        // The class comes from the untrimmed word: a leading blank is ASCII.
        {G("中国") + "  ", true, (0xD6 - 0xB0) * 94 + (0xD0 - 0xA1), G("国")},
        {" " + G("中国"), false, 0, ""},
        {",x", true, CDictionary::PunctSlot, ",x"},
        {"A", false, 0, ""},
        {G("１"), false, 0, ""},
        {"", false, 0, ""},
        {"   ", false, 0, ""},
        // GBK-only characters with a hanzi lead byte and a low trail byte,
        // and 0xD7FA (no character) which would compute PunctSlot.
        {"\xb0\x40", false, 0, ""},
        {"\xd7\xfa", false, 0, ""},
        {"\xb0", false, 0, ""},
    };
    for (const Case& c : cases) {
        int slot = -1;
        std::string_view rest;
        ASSERT_EQ(dict_.SplitKey(c.word, &slot, &rest), c.ok) << U(c.word);
        if (c.ok) {
            EXPECT_EQ(slot, c.slot) << U(c.word);
            EXPECT_EQ(std::string(rest), c.rest) << U(c.word);
        }
    }
}

TEST_F(DictionaryTest, LookupsByHandle) {
    EXPECT_TRUE(dict_.Contains(G("中"), -1));  // one character: the empty text of its slot
    EXPECT_TRUE(dict_.Contains(G("中"), kN));
    EXPECT_FALSE(dict_.Contains(G("中"), kV));
    EXPECT_TRUE(dict_.Contains(G("，"), -1));
    EXPECT_FALSE(dict_.Contains(G("中文"), -1));

    int32_t handles[20], frequencies[20];
    ASSERT_EQ(dict_.HandlesOf(G("建设"), handles, frequencies, 20), 2);
    EXPECT_EQ(handles[0], kN);
    EXPECT_EQ(frequencies[0], 3);
    EXPECT_EQ(handles[1], kV);
    EXPECT_EQ(frequencies[1], 7);
    EXPECT_EQ(dict_.HandlesOf(G("建设"), handles, frequencies, 1), 1);  // capacity respected
    EXPECT_EQ(dict_.HandlesOf(G("建"), handles, frequencies, 20), 0);
    EXPECT_EQ(dict_.FrequencyOf(G("建设"), kV), 7);
    EXPECT_EQ(dict_.FrequencyOf(G("建设"), 0x6100), 0);

    int slot = 0;
    std::string_view rest;
    const std::string word = G("建设");
    ASSERT_TRUE(dict_.SplitKey(word, &slot, &rest));
    int pos = -2;
    ASSERT_TRUE(dict_.FindEntry(slot, rest, -1, &pos));
    int count = 0;
    const DictEntry* entries = dict_.SlotEntries(slot, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(entries[pos].handle, kN);
    ASSERT_TRUE(dict_.FindEntry(slot, rest, kV, &pos));
    EXPECT_EQ(pos, 1);
    EXPECT_FALSE(dict_.FindEntry(slot, G("x"), -1, &pos));
    EXPECT_EQ(pos, -1);
    EXPECT_FALSE(dict_.FindEntry(slot, rest, 0x6100, &pos));  // the text, not the handle
    EXPECT_EQ(pos, -1);
    EXPECT_FALSE(dict_.FindEntry(0, "", -1, &pos));  // an empty slot
    EXPECT_EQ(pos, -1);
    EXPECT_FALSE(dict_.FindEntry(CDictionary::kSlotCount, "", -1, &pos));
}

// A dictionary with a prefix trie reads a text's entries from it and
// settles a missing text without bisecting: the answers must be those of a
// dictionary without one.
TEST_F(DictionaryTest, HandlesOfAndContainsAgreeWithAndWithoutThePrefixTrie) {
    CDictionary exactOnly(CDictionary::kExactOnly);
    int slotCount = 0;
    for (int slot = 0; slot < CDictionary::kSlotCount; ++slot) {
        int count = 0;
        dict_.SlotEntries(slot, &count);
        slotCount += count > 0;
    }
    ASSERT_GT(slotCount, 0);
    std::vector<std::string> words;
    for (const char* w :
         {"中", "中国", "中国人", "中国人民", "中华", "中华人民", "中华人民共和国", "建", "建设",
          "建设者", "，", "“你好”", "“你", "a", "", " 中国 ", "中文"}) {
        words.push_back(G(w));
    }
    words.push_back("\xb0");            // a lone lead byte
    words.push_back(G("中") + "\xb0");  // ... after a character
    words.push_back(G("建设") + '\0');  // a NUL inside the text
    int32_t before[20][2][20];
    int counts[20][3];
    bool contains[20][4];
    const int kHandles[4] = {-1, kN, kV, 0x6E73};
    ASSERT_LE(words.size(), 20u);
    auto ask = [&](const CDictionary& dict, int round) {
        for (size_t i = 0; i < words.size(); ++i) {
            for (int h = 0; h < 4; ++h) {
                const bool found = dict.Contains(words[i], kHandles[h]);
                if (round == 0) {
                    contains[i][h] = found;
                } else {
                    EXPECT_EQ(found, contains[i][h]) << U(words[i]) << " handle " << kHandles[h];
                }
            }
            for (int c = 0; c < 3; ++c) {
                const int capacity = c == 0 ? 20 : c;
                int32_t handles[20], frequencies[20];
                const int n = dict.HandlesOf(words[i], handles, frequencies, capacity);
                if (round == 0) {
                    counts[i][c] = n;
                    if (c == 0) {
                        std::copy(handles, handles + n, before[i][0]);
                        std::copy(frequencies, frequencies + n, before[i][1]);
                    }
                    continue;
                }
                ASSERT_EQ(n, counts[i][c]) << U(words[i]) << " capacity " << capacity;
                for (int k = 0; k < n; ++k) {
                    EXPECT_EQ(handles[k], before[i][0][k]) << U(words[i]);
                    EXPECT_EQ(frequencies[k], before[i][1][k]) << U(words[i]);
                }
            }
        }
    };
    FillSample(exactOnly);
    ask(exactOnly, 0);
    EXPECT_EQ(counts[8][0], 2);  // 建设, two handles
    ask(dict_, 1);
}

// Joined keys are hashed from their halves; every kind of half (a '@'
// inside, blanks, punctuation, halves that key nowhere) must give exactly
// what the key's own text gives.
TEST(JoinedLookupTest, AgreesWithTheKeysText) {
    CDictionary store;
    seg_test::Fill(store, {
                              {"中国@人民", 3, 11},
                              {"中国@人", 3, 12},
                              {"中@国@人", 3, 13},
                              {"中@国", 3, 14},
                              {"中@国", 5, 15},
                              {"，@中国", 3, 16},
                              {"中国@，", 3, 17},
                              {"中华人民共和国@成立", 3, 18},
                              {"中华人民共和国@成立大会", 3, 19},
                              {"中@", 3, 20},
                              {"“你好”@人", 3, 21},
                              {"人@中华人民共和国", 3, 22},
                          });
    std::vector<std::string> words;
    for (const char* w :
         {"中国", "人民", "人", "中", "国@人", "中@国", "国", "，", "", "@", "中华人民共和国",
          "成立", "成立大会", "“你好”", " 中国", "中国 ", "人民 ", "a", "中华人民共和国@成立"}) {
        words.push_back(G(w));
    }
    for (const char* raw : {"\xB0", "\xB0\x40", "\xD7\xFA", "\xA1", "\x81\x40"})
        words.push_back(raw);

    std::vector<CDictionary::JoinedWord> prepared(words.size());
    for (size_t i = 0; i < words.size(); ++i) store.PrepareJoined(words[i], '@', &prepared[i]);
    std::vector<CDictionary::JoinedPair> pairs;
    for (uint32_t a = 0; a < words.size(); ++a) {
        for (uint32_t b = 0; b < words.size(); ++b) pairs.push_back({a, b});
    }
    int found = 0;
    for (int handle : {3, 5, -1}) {
        std::vector<int32_t> frequencies(pairs.size(), -7);
        store.FrequenciesOfJoined(prepared.data(), pairs.data(), pairs.size(), '@', handle,
                                  frequencies.data());
        for (size_t k = 0; k < pairs.size(); ++k) {
            const std::string key = words[pairs[k].first] + '@' + words[pairs[k].second];
            EXPECT_EQ(frequencies[k], store.FrequencyOf(key, handle)) << U(key) << " " << handle;
            if (frequencies[k] > 0) ++found;
        }
    }
    EXPECT_GE(found, 12);  // the table holds real hits, not only misses
}

// The lower bound of a word's entry text: where the words beginning with it
// start in the slot, the word itself when it is there.
TEST_F(DictionaryTest, LowerBound) {
    struct Case {
        const char* word;
        const char* atBound;  // the word at the bound, "" for the slot's end
    } cases[] = {
        {"中", "中"},                  // itself
        {"中国", "中国"},              // itself, though longer words follow
        {"中华", "中华人民"},          // only a beginning: the smallest word
        {"中华人民共", "中华人民共和国"},
        {"中文", ""},                  // after every word of the slot
        {"中好", "中华人民"},          // between two words
        {"“你", "“你好”"},            // a punctuation-slot word
    };
    for (const Case& c : cases) {
        int slot = 0;
        std::string_view rest;
        const std::string word = G(c.word);
        ASSERT_TRUE(dict_.SplitKey(word, &slot, &rest)) << c.word;
        int count = 0;
        const DictEntry* entries = dict_.SlotEntries(slot, &count);
        const int bound = dict_.LowerBound(slot, rest);
        ASSERT_GE(bound, 0) << c.word;
        ASSERT_LE(bound, count) << c.word;
        std::string found;
        if (bound < count) {
            found = (slot == CDictionary::PunctSlot ? "" : word.substr(0, 2)) + entries[bound].text;
        }
        EXPECT_EQ(U(found), c.atBound) << c.word;
    }
    EXPECT_EQ(dict_.LowerBound(-1, ""), 0);
    EXPECT_EQ(dict_.LowerBound(CDictionary::kSlotCount, ""), 0);
}

// A resource the data writer would not make, with a slot out of order and a
// (text, handle) twice: the load puts the slot in order, so every look-up
// and the word graph's walk find its words.
TEST(DictionaryOrderTest, OutOfOrderSlotIsPutInOrder) {
    std::vector<DictWord> words;
    for (const auto& [utf8, handle, frequency] : std::vector<std::tuple<const char*, int, int>>{
             {"中国人", kN, 10}, {"中", kN, 100}, {"中国", kV, 51}, {"中国", kN, 50},
             {"中华", kN, 5}, {"中华", kN, 6}}) {
        words.push_back({G(utf8), handle, frequency});
    }
    // The writer sorts and merges; the raw resource keeps the order above.
    const int slot = (0xD6 - 0xB0) * 94 + (0xD0 - 0xA1);  // 中
    std::string resource;
    auto int32 = [&resource](int32_t v) {
        for (int i = 0; i < 4; ++i) resource.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    for (int s = 0; s < CDictionary::kSlotCount; ++s) {
        int32(s == slot ? static_cast<int32_t>(words.size()) : 0);
        if (s != slot) continue;
        for (const DictWord& w : words) {
            int32(w.frequency);
            int32(static_cast<int32_t>(w.text.size() - 2));
            int32(w.handle);
            resource += w.text.substr(2);
        }
    }
    for (CDictionary::Lookups lookups : {CDictionary::kWithPrefixTrie, CDictionary::kExactOnly}) {
        CDictionary dict(lookups);
        ASSERT_TRUE(dict.LoadFromBuffer(resource.data(), resource.size()));
        EXPECT_EQ(dict.FrequencyOf(G("中"), kN), 100);
        EXPECT_EQ(dict.FrequencyOf(G("中国"), kV), 51);
        EXPECT_EQ(dict.FrequencyOf(G("中国"), -1), 50);  // the smaller handle first
        EXPECT_EQ(dict.FrequencyOf(G("中华"), kN), 5);   // the first of the two
        EXPECT_TRUE(dict.Contains(G("中国人"), kN));
        int32_t handles[4], frequencies[4];
        ASSERT_EQ(dict.HandlesOf(G("中华"), handles, frequencies, 4), 2);
        EXPECT_EQ(frequencies[0] + frequencies[1], 11);
    }
}

TEST_F(DictionaryTest, MalformedResourceKeepsPreviousContent) {
    const std::string good = BuildDictionaryResource({{G("好"), kN, 1}});
    std::string countPastEnd = good;
    countPastEnd[0] = '\x05';  // slot 0 claims five entries the resource lacks
    std::string hugeCount = good;
    hugeCount.replace(0, 4, "\xff\xff\xff\x7f", 4);
    std::string negativeLength = BuildDictionaryResource({{G("好人"), kN, 1}});
    const size_t slot = (0xBA - 0xB0) * 94 + (0xC3 - 0xA1);  // 好
    // frequency at 4 * (slot + 1), then length
    negativeLength.replace(4 * (slot + 1) + 4, 4, "\xfe\xff\xff\xff", 4);
    std::string lengthPastEnd = BuildDictionaryResource({{G("好人"), kN, 1}});
    lengthPastEnd.replace(4 * (slot + 1) + 4, 4, "\x00\x00\x01\x00", 4);
    const std::string cases[] = {
        good.substr(0, good.size() - 4),  // last slot count cut off
        countPastEnd,
        hugeCount,
        negativeLength,
        lengthPastEnd,
        std::string("\x01", 1),
    };
    for (const std::string& bytes : cases) {
        EXPECT_FALSE(dict_.LoadFromBuffer(bytes.data(), bytes.size()));
        EXPECT_TRUE(dict_.Contains(G("中国"), -1));
    }
    EXPECT_FALSE(dict_.LoadFromBuffer(nullptr, 0));

    CDictionary fresh;
    EXPECT_FALSE(fresh.LoadFromBuffer(countPastEnd.data(), countPastEnd.size()));
    EXPECT_EQ(fresh.EntryCount(), 0u);
    EXPECT_FALSE(fresh.Contains(G("好"), -1));
    EXPECT_EQ(fresh.FrequencyOf(G("好"), kN), 0);
}

TEST(DictWriterTest, MergesDuplicatesAndSkipsUnkeyableWords) {
    std::vector<std::string> skipped;
    const std::string bytes = BuildDictionaryResource(
        {{G("好"), kN, 2}, {G("好"), kN, 3}, {"abc", kN, 1}, {G("１２"), kN, 1}}, &skipped);
    CDictionary dict;
    ASSERT_TRUE(dict.LoadFromBuffer(bytes.data(), bytes.size()));
    EXPECT_EQ(dict.FrequencyOf(G("好"), kN), 5);
    EXPECT_EQ(dict.EntryCount(), 1u);
    EXPECT_EQ(skipped.size(), 2u);
}

TEST(PackTest, LoadsFromAPackFileAndFailsCleanlyWithout) {
    const std::string dir = ::testing::TempDir();
    const std::string pack = dir + "/wordloom-test.db.dll";
    const std::string dct = BuildDictionaryResource({{G("好"), kN, 2}});
    CContextCounter counter;
    counter.AddSequence({1, kN, 4});
    std::string error;
    ASSERT_TRUE(WritePack(
        pack, {{"data\\coreDict.dct", dct}, {"data\\lexical.ctx", counter.Build()}}, &error))
        << error;

    CDictionary dict;
    EXPECT_EQ(dict.LoadFromPack("data\\coreDict.dct", pack), LoadOutcome::Loaded);
    EXPECT_EQ(dict.FrequencyOf(G("好"), kN), 2);
    EXPECT_EQ(dict.LoadFromPack("data\\missing.dct", pack), LoadOutcome::Unreadable);
    EXPECT_EQ(dict.LoadFromPack("data\\coreDict.dct", dir + "/no-such-pack.dll"),
              LoadOutcome::NoPack);
    EXPECT_EQ(dict.LoadFromPack("data\\lexical.ctx", pack), LoadOutcome::Malformed);
    EXPECT_EQ(dict.FrequencyOf(G("好"), kN), 2);

    CContextStat stat;
    EXPECT_EQ(stat.LoadFromPack("data\\lexical.ctx", pack), LoadOutcome::Loaded);
    EXPECT_EQ(stat.TagFrequency(kN), 1);
    std::remove(pack.c_str());
}

TEST(ContextStatTest, FrequenciesAndTransitions) {
    CContextStat stat;
    EXPECT_EQ(stat.TagFrequency(kN), 0);
    EXPECT_DOUBLE_EQ(stat.TransitionProb(kN, kV), 0.000001);

    ContextTableData table;
    table.key = 7;
    table.tagCount = {10, 30};         // n, v
    table.matrix = {2, 6, 9, 0};       // n->n, n->v, v->n, v->v
    ContextTableData ignored = table;  // later tables are kept but never read
    ignored.tagCount = {1, 1};
    const std::string bytes = BuildContextResource({kN, kV}, {table, ignored});
    ASSERT_TRUE(stat.LoadFromBuffer(bytes.data(), bytes.size()));
    EXPECT_EQ(stat.Tables().size(), 2u);
    EXPECT_EQ(stat.TagFrequency(kN), 10);
    EXPECT_EQ(stat.TagFrequency(kV), 30);
    EXPECT_EQ(stat.TagFrequency(0x6100), 0);
    EXPECT_DOUBLE_EQ(stat.TransitionProb(kN, kV), 0.1 * 10 / 40 + 0.9 * 6 / 10);
    EXPECT_DOUBLE_EQ(stat.TransitionProb(kV, kV), 0.000001);      // m = 0
    EXPECT_DOUBLE_EQ(stat.TransitionProb(0x6100, kV), 0.000001);  // unknown tag

    // A table cut short, a negative tag count and an absurd one: rejected,
    // the loaded content stays.
    const std::string cases[] = {
        bytes.substr(0, bytes.size() - 1),
        std::string("\xff\xff\xff\xff", 4),
        std::string("\xff\xff\xff\x7f\x01\x00\x00\x00", 8),
    };
    for (const std::string& bad : cases) {
        EXPECT_FALSE(stat.LoadFromBuffer(bad.data(), bad.size()));
        EXPECT_EQ(stat.TagFrequency(kV), 30);
    }
}

}  // namespace
