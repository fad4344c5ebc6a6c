#include "store/Dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "store/ContextStat.h"
#include "DictWriter.h"
#include "SegTestSupport.h"

using seg_test::G;
using seg_test::U;

namespace {

constexpr PosHandle kN = 0x6E00;
constexpr PosHandle kV = 0x7600;

class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        seg_test::Fill(dict_, {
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
    // Not found: the position before the last bisection midpoint.
    EXPECT_FALSE(dict_.FindEntry(slot, G("x"), -1, &pos));
    EXPECT_GE(pos, -1);
    EXPECT_FALSE(dict_.FindEntry(0, "", -1, &pos));  // an empty slot
    EXPECT_EQ(pos, -1);
    EXPECT_FALSE(dict_.FindEntry(CDictionary::kSlotCount, "", -1, &pos));
}

// Once the prefix trie is built, HandlesOf and Contains read a text's
// entries from it and settle a missing text without bisecting: the answers
// must not change.
TEST_F(DictionaryTest, HandlesOfAndContainsAgreeWithAndWithoutThePrefixTrie) {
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
    auto ask = [&](int round) {
        for (size_t i = 0; i < words.size(); ++i) {
            for (int h = 0; h < 4; ++h) {
                const bool found = dict_.Contains(words[i], kHandles[h]);
                if (round == 0) {
                    contains[i][h] = found;
                } else {
                    EXPECT_EQ(found, contains[i][h]) << U(words[i]) << " handle " << kHandles[h];
                }
            }
            for (int c = 0; c < 3; ++c) {
                const int capacity = c == 0 ? 20 : c;
                int32_t handles[20], frequencies[20];
                const int n = dict_.HandlesOf(words[i], handles, frequencies, capacity);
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
    ask(0);
    EXPECT_EQ(counts[8][0], 2);  // 建设, two handles
    dict_.BuildPrefixTrie();
    ask(1);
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

TEST_F(DictionaryTest, FirstWordWithPrefix) {
    struct Case {
        const char* word;
        bool found;
        const char* full;
        PosHandle handle;
    } cases[] = {
        {"中", true, "中", kN},          // itself
        {"中国", true, "中国", 0x6E73},  // itself, though longer words follow
        {"中华", true, "中华人民", kN},  // only a beginning: the smallest word
        {"中华人民共", true, "中华人民共和国", 0x6E73},
        {"中文", false, "", -1},
        {"“你", true, "“你好”", kN},  // a punctuation-slot word
        {"a", false, "", -1},
    };
    for (const Case& c : cases) {
        std::string full = "stale";
        int handle = 99;
        EXPECT_EQ(dict_.FirstWordWithPrefix(G(c.word), &full, &handle), c.found) << c.word;
        EXPECT_EQ(U(full), c.full) << c.word;
        EXPECT_EQ(handle, c.handle) << c.word;
    }
}

TEST_F(DictionaryTest, ExtendPrefixAgreesWithFirstWordWithPrefix) {
    // Words grown one character at a time, as the word graph grows them.
    for (const char* utf8 : {"中华人民共和国万岁", "中国人民", "建设者", "“你好”啊", "中文"}) {
        const std::string whole = G(utf8);
        CDictionary::PrefixRange range;
        for (size_t length = 2; length <= whole.size(); length += 2) {
            const std::string word = whole.substr(0, length);
            std::string expectedWord, extendedWord;
            int expectedHandle = 0, extendedHandle = 0, pos = -2;
            const bool expected = dict_.FirstWordWithPrefix(word, &expectedWord, &expectedHandle);
            const bool extended =
                dict_.ExtendPrefix(word, &range, &extendedWord, &extendedHandle, &pos);
            ASSERT_EQ(extended, expected) << U(word);
            EXPECT_EQ(extendedWord, expectedWord) << U(word);
            EXPECT_EQ(extendedHandle, expectedHandle) << U(word);
            if (!expected) break;
            if (extendedWord == word) {
                int32_t h1[20], f1[20], h2[20], f2[20];
                int slot = 0;
                std::string_view rest;
                ASSERT_TRUE(dict_.SplitKey(word, &slot, &rest));
                const int n = dict_.HandlesOf(word, h1, f1, 20);
                ASSERT_EQ(dict_.HandlesAt(slot, pos, h2, f2, 20), n) << U(word);
                for (int i = 0; i < n; ++i) EXPECT_EQ(h1[i], h2[i]);
            }
        }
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
