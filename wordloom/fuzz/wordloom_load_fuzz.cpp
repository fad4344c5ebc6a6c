// Fuzz target for the segmenter core: the dictionary and statistics loaders
// on arbitrary resource bytes, and segmentation of arbitrary sentences, over
// a fixed small dictionary or over a dictionary made from the input itself.
//
// The first byte selects the mode (low two bits) and whether the sentence is
// wrapped in the sentence markers (bit 2).
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/ContextStat.h"
#include "DictWriter.h"
#include "store/Dictionary.h"
#include "GbkText.h"
#include "segment/Segment.h"

namespace {

const CDictionary& FixedCore() {
    static CDictionary* dictionary = [] {
        auto* d = new CDictionary();  // lives for the whole fuzzing process
        // 始##始 末##末 未##数 中 国 中国 三 月 年 年底 ， 一
        const std::string bytes = BuildDictionaryResource({
            {kSentenceBegin, 1, 50},
            {kSentenceEnd, 4, 50},
            {kNumberWord, 2, 40},
            {"\xd6\xd0", 0x6E00, 30},
            {"\xb9\xfa", 0x6E00, 20},
            {"\xd6\xd0\xb9\xfa", 0x6E73, 20},
            {"\xc8\xfd", 0x6D00, 10},
            {"\xd4\xc2", 0x6E00, 10},
            {"\xc4\xea", 0x7100, 10},
            {"\xc4\xea\xb5\xd7", 0x7400, 10},
            {"\xa3\xac", 0x7700, 10},
            {"\xd2\xbb", 0x6D00, 10},
        });
        d->LoadFromBuffer(bytes.data(), bytes.size());
        return d;
    }();
    return *dictionary;
}

void SegmentBoth(CSegment& segment, const std::string& sentence, const CDictionary& core,
                 const CDictionary& bigram) {
    segment.SegmentSentence(sentence.c_str(), core, bigram, 0.1);
    segment.ResegmentWithNewWords(bigram, core, 0.1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static CSegment* segment = new CSegment();  // reused like the engine's
    static const CDictionary empty;
    const uint8_t flags = data[0];
    ++data;
    --size;
    const bool wrap = (flags & 4) != 0;
    auto sentenceOf = [&](const uint8_t* bytes, size_t n) {
        std::string text(reinterpret_cast<const char*>(bytes), n);
        text = text.c_str();  // a NUL ends a C string
        if (wrap) text = std::string(kSentenceBegin) + text + kSentenceEnd;
        return text;
    };

    switch (flags & 3) {
        case 0: {
            CDictionary dictionary;
            if (dictionary.LoadFromBuffer(data, size)) {
                SegmentBoth(*segment, sentenceOf(data, size < 300 ? size : 300), dictionary, empty);
            }
            break;
        }
        case 1: {
            CContextStat stat;
            if (stat.LoadFromBuffer(data, size)) {
                for (int32_t tag : stat.Tags()) {
                    stat.TagFrequency(tag);
                    stat.TransitionProb(tag, stat.Tags().front());
                }
            }
            break;
        }
        case 2:
            SegmentBoth(*segment, sentenceOf(data, size < 1200 ? size : 1200), FixedCore(),
                        FixedCore());
            break;
        default: {
            // Sentence length in the next byte, then the sentence, then a
            // dictionary used as both core and bigram store.
            if (size < 1) break;
            size_t n = data[0];
            ++data;
            --size;
            if (n > size) n = size;
            CDictionary dictionary;
            dictionary.LoadFromBuffer(data + n, size - n);
            SegmentBoth(*segment, sentenceOf(data, n), dictionary, dictionary);
            break;
        }
    }
    return 0;
}
