// Helpers for the segmenter core tests: GBK text from UTF-8 literals and tiny
// dictionaries built in memory with the data writer.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "DictWriter.h"
#include "store/Dictionary.h"
#include "base/WordItem.h"
#include "base/Codec.h"

namespace seg_test {

// GBK bytes of a UTF-8 literal, and back for failure messages.
inline std::string G(const std::string& utf8) {
    return kelvane::Utf8ToGbk(utf8);
}
inline std::string U(const std::string& gbk) {
    return kelvane::GbkToUtf8(gbk);
}

struct Word {
    const char* text;  // UTF-8
    PosHandle handle;
    int32_t frequency;
};

// Loads `dictionary` with the given words.
inline void Fill(CDictionary& dictionary, std::initializer_list<Word> words) {
    std::vector<DictWord> list;
    for (const Word& w : words) list.push_back({G(w.text), w.handle, w.frequency});
    const std::string bytes = BuildDictionaryResource(list);
    ASSERT_TRUE(dictionary.LoadFromBuffer(bytes.data(), bytes.size()));
}

// The words of a word list (up to the empty item) joined by '/', in UTF-8.
inline std::string Joined(const WordList& list) {
    std::string out;
    for (const WordItem& item : list) {
        if (item.text[0] == '\0') break;
        if (!out.empty()) out += '/';
        out += U(item.text);
    }
    return out;
}

}  // namespace seg_test
