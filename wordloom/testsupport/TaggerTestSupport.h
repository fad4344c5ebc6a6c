// Helpers for the tagger, recogniser and engine tests: tiny stores built in
// memory with the data writers, and word lists written from UTF-8 text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/CharClass.h"
#include "store/ContextStat.h"
#include "DictWriter.h"
#include "store/Dictionary.h"
#include "tagging/Span.h"
#include "SegTestSupport.h"
#include "base/WordItem.h"

namespace tagger_test {

// Text conversion and dictionary filling are the core tests' helpers.
using seg_test::G;
using seg_test::U;
using Entry = seg_test::Word;

inline void FillDictionary(CDictionary& dictionary, std::initializer_list<Entry> entries) {
    seg_test::Fill(dictionary, entries);
}

// Statistics counted over tag sequences, each added `times` times.
struct Sequence {
    std::vector<int32_t> tags;
    int times;
};

// The bytes of a statistics resource counted over `sequences`.
inline std::string StatisticsBytes(std::initializer_list<Sequence> sequences) {
    CContextCounter counter;
    for (const Sequence& s : sequences) {
        for (int i = 0; i < s.times; ++i) counter.AddSequence(s.tags);
    }
    return counter.Build();
}

// Loads the statistics into a tagger, which builds its costs from them.
inline void FillStatistics(CSpan& tagger, std::initializer_list<Sequence> sequences) {
    const std::string bytes = StatisticsBytes(sequences);
    ASSERT_TRUE(tagger.LoadTransitionsFromBuffer(bytes.data(), bytes.size()));
}

struct Word {
    const char* text;  // UTF-8
    int32_t handle;
    double value;
};

// Writes `words` (UTF-8) into `list` and ends it.
inline void FillList(WordList& list, const std::vector<Word>& words) {
    int n = 0;
    for (const Word& w : words) {
        CopyTextCut(list[n].text, kWordTextBytes, G(w.text));
        list[n].handle = w.handle;
        list[n].value = w.value;
        ++n;
    }
    list[n].text[0] = '\0';
    list[n].handle = -1;
}

// "text/handle" of each item up to the empty text, in UTF-8, handles as
// letters ("nr") or as numbers when they are not letters.
inline std::string Describe(const WordList& list) {
    std::string out;
    for (int k = 0; k < kMaxWordItems && list[k].text[0] != '\0'; ++k) {
        if (!out.empty()) out += ' ';
        out += U(list[k].text);
        out += '/';
        const int h = list[k].handle;
        const int hi = (h >> 8) & 0xFF, lo = h & 0xFF;
        if (h > 0 && hi >= 'a' && hi <= 'z') {
            out += static_cast<char>(hi);
            if (lo != 0) out += static_cast<char>(lo);
        } else {
            out += std::to_string(h);
        }
    }
    return out;
}

}  // namespace tagger_test
