// The handles cache answers exactly as the dictionary it stands for.
#include "tagging/LookupCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TaggerTestSupport.h"

using namespace tagger_test;

namespace {

// Takes only the first count pairs, since the buffers hold unspecified values after them. The
// order of the pairs is compared as well.
std::vector<int32_t> Answer(int count, const int32_t* handles, const int32_t* frequencies) {
    std::vector<int32_t> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(handles[i]);
        out.push_back(frequencies[i]);
    }
    return out;
}

TEST(HandlesCache, AnswersAsTheDictionaryDoes) {
    CDictionary first, second;
    FillDictionary(first, {{"花", 0x6E00, 10},
                           {"花", 0x7600, 7},
                           {"中国", 0x6E73, 5},
                           {"一二三四五六七八", 0x6D00, 1}});
    // "花" has two pairs in the first dictionary and one in this one, so an answer kept across the
    // switch would show. "的" has eight pairs, more than the five a cell holds.
    FillDictionary(second, {{"花", 0x6100, 3},
                            {"的", 0x7500, 1},
                            {"的", 0x756A, 2},
                            {"的", 0x6400, 3},
                            {"的", 0x6E00, 4},
                            {"的", 0x7600, 5},
                            {"的", 0x6100, 6},
                            {"的", 0x6200, 7},
                            {"的", 0x6300, 8}});
    // The eight-hanzi word is exactly 16 bytes in GBK, the longest the cache keeps. "不在" is in
    // neither dictionary.
    const std::vector<std::string> words = {
        G("花"), G("中国"), G("一二三四五六七八"), G("的"), G("不在"), "", "ABC"};
    CHandlesCache cache;
    for (int round = 0; round < 2; ++round) {  // misses, then hits
        for (const CDictionary* dictionary : {&first, &second}) {
            for (const std::string& word : words) {
                int32_t h1[20], f1[20], h2[20], f2[20];
                const int direct = dictionary->HandlesOf(word, h1, f1, 20);
                const int cached = cache.HandlesOf(*dictionary, word, h2, f2, 20);
                EXPECT_EQ(Answer(cached, h2, f2), Answer(direct, h1, f1)) << U(word) << round;
            }
        }
    }
    // A reloaded dictionary is seen after Clear.
    int32_t h[20], f[20];
    // Puts the old two-pair answer in its cell. The dictionary is then refilled at the same
    // address, which the cache cannot notice, so without Clear the next call would still give 2.
    ASSERT_EQ(cache.HandlesOf(first, G("花"), h, f, 20), 2);
    FillDictionary(first, {{"花", 0x6E00, 99}});
    cache.Clear();
    ASSERT_EQ(cache.HandlesOf(first, G("花"), h, f, 20), 1);
    EXPECT_EQ(f[0], 99);
}

}  // namespace
