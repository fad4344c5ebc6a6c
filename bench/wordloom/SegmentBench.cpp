// Benchmarks CSegment::SegmentSentence (and the second pass) over real
// sentences.
//
// Sentences: the People's Daily corpus of January 1998, read from the zip
// named by --corpus (wordloom_bench --corpus pd199801.zip [--pack PACK]); tags are
// stripped and paragraphs cut into sentences of at most 255 bytes at
// sentence-final marks. Without the corpus the benchmarks skip with a
// message.
//
// Dictionaries: "data\coreDict.dct" and "data\BigramDict.dct" from the pack
// named by --pack (default: the program folder's, build/bin/wordloom.db.dll).
// When the pack has no core dictionary, word and word-pair counts of the
// corpus itself are turned into in-memory dictionaries, for measurement only.
//
// Peer: forward maximum matching over the same core dictionary, measured in
// the same run, so the ratio survives a noisy shared machine.
#include <benchmark/benchmark.h>

#include "BenchCorpusArg.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/CharClass.h"
#include "DictWriter.h"
#include "store/Dictionary.h"
#include "GbkText.h"
#include "segment/Segment.h"
#include "resource/ResourcePacker.h"

namespace {

constexpr size_t kSentenceCount = 4000;
constexpr size_t kMaxSentenceBytes = 255;

struct Corpus {
    std::vector<std::string> sentences;  // GBK, without markers
    std::vector<std::string> wrapped;    // between 始##始 and 末##末
    size_t characters = 0;
    std::string note;  // why the benchmarks skip, if they do
    std::unique_ptr<CDictionary> core;
    std::unique_ptr<CDictionary> bigram;
    std::string dictionarySource;
};

bool IsSentenceFinal(const std::string& word) {
    static const char* const kFinal[] = {"\xa1\xa3", "\xa3\xa1", "\xa3\xbf",
                                         "\xa3\xbb"};  // 。！？；
    for (const char* mark : kFinal) {
        if (word == mark) return true;
    }
    return false;
}

// One paragraph line of the corpus into its words (tags and brackets gone).
std::vector<std::string> WordsOfLine(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string token;
    bool first = true;
    while (in >> token) {
        if (first) {  // the paragraph id
            first = false;
            continue;
        }
        if (token[0] == '[') token.erase(0, 1);
        size_t slash = token.rfind('/');
        if (slash != std::string::npos) token.resize(slash);
        if (!token.empty()) words.push_back(token);
    }
    return words;
}

Corpus& LoadCorpus() {
    static Corpus corpus = [] {
        Corpus c;
        const std::string zip = CorpusPath();
        CResourcePacker packer;
        unsigned long size = 0;
        void* data = nullptr;
        if (packer.Resource_AttachPack(zip.c_str(), nullptr)) {
            data = packer.Resource_Load("199801.txt", &size);
        }
        if (data == nullptr) {
            c.note = "corpus " + zip + " not found";
            return c;
        }
        std::istringstream text(std::string(static_cast<const char*>(data), size));
        packer.Resource_Free(data);

        std::map<std::string, int64_t> wordCounts;
        std::map<std::string, int64_t> pairCounts;
        std::string line;
        while (std::getline(text, line)) {
            std::vector<std::string> words = WordsOfLine(line);
            std::string previous = kSentenceBegin;
            std::string sentence;
            for (const std::string& word : words) {
                ++wordCounts[word];
                ++pairCounts[previous + "@" + word];
                previous = word;
                if (sentence.size() + word.size() > kMaxSentenceBytes) sentence.clear();
                sentence += word;
                if (IsSentenceFinal(word)) {
                    if (c.sentences.size() < kSentenceCount) c.sentences.push_back(sentence);
                    sentence.clear();
                    ++pairCounts[previous + "@" + kSentenceEnd];
                    previous = kSentenceBegin;
                }
            }
        }
        for (const std::string& s : c.sentences) {
            c.wrapped.push_back(kSentenceBegin + s + kSentenceEnd);
            for (const char* p = s.c_str(); *p != '\0'; p += CharLength(p)) ++c.characters;
        }

        const std::string& pack = PackPath();
        c.core = std::make_unique<CDictionary>();
        c.bigram = std::make_unique<CDictionary>();
        if (c.core->LoadFromPack("data\\coreDict.dct", pack) == LoadOutcome::Loaded) {
            c.bigram->LoadFromPack("data\\BigramDict.dct", pack);
            c.dictionarySource = "pack " + pack;
        } else {
            // Counts of the corpus, all under one handle (0x6E00): enough
            // for the segmenter's costs, which add a word's handles up.
            std::vector<DictWord> words = {{kSentenceBegin, 1, 20000},
                                           {kSentenceEnd, 4, 20000},
                                           {kNumberWord, 2, 20000},
                                           {kStringWord, 2, 1000},
                                           {kTimeWord, 2, 10000}};
            for (const auto& [word, count] : wordCounts) {
                words.push_back({word, 0x6E00, static_cast<int32_t>(count)});
            }
            std::vector<DictWord> pairs;
            for (const auto& [pair, count] : pairCounts) {
                pairs.push_back({pair, 3, static_cast<int32_t>(count)});
            }
            const std::string coreBytes = BuildDictionaryResource(words);
            const std::string bigramBytes = BuildDictionaryResource(pairs);
            c.core->LoadFromBuffer(coreBytes.data(), coreBytes.size());
            c.bigram->LoadFromBuffer(bigramBytes.data(), bigramBytes.size());
            c.dictionarySource = "corpus counts (no pack at " + pack + ")";
        }
        return c;
    }();
    return corpus;
}

bool Ready(benchmark::State& state, Corpus& corpus) {
    if (corpus.sentences.empty()) {
        state.SkipWithError(corpus.note.c_str());
        return false;
    }
    state.SetLabel(corpus.dictionarySource);
    return true;
}

void Count(benchmark::State& state, const Corpus& corpus) {
    state.counters["chars/s"] = benchmark::Counter(
        static_cast<double>(corpus.characters) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["sentences/s"] = benchmark::Counter(
        static_cast<double>(corpus.sentences.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The first pass alone, or both passes as the pipeline runs them (the
// recognisers add nothing here).
void RunSegmenter(benchmark::State& state, bool resegment) {
    Corpus& corpus = LoadCorpus();
    if (!Ready(state, corpus)) return;
    auto segment = std::make_unique<CSegment>();
    for (auto _ : state) {
        for (const std::string& sentence : corpus.wrapped) {
            segment->SegmentSentence(sentence.c_str(), *corpus.core, *corpus.bigram, 0.1);
            if (resegment) segment->ResegmentWithNewWords(*corpus.bigram, *corpus.core, 0.1);
            benchmark::DoNotOptimize(segment->CandidateCount());
        }
    }
    Count(state, corpus);
}

void BM_SegmentSentence(benchmark::State& state) {
    RunSegmenter(state, false);
}
BENCHMARK(BM_SegmentSentence)->Unit(benchmark::kMillisecond);

void BM_SegmentAndResegment(benchmark::State& state) {
    RunSegmenter(state, true);
}
BENCHMARK(BM_SegmentAndResegment)->Unit(benchmark::kMillisecond);

// The peer: greedy longest match over the same dictionary, at most 8
// characters a word.
void BM_PeerForwardMaxMatch(benchmark::State& state) {
    Corpus& corpus = LoadCorpus();
    if (!Ready(state, corpus)) return;
    for (auto _ : state) {
        size_t words = 0;
        for (const std::string& sentence : corpus.sentences) {
            const char* p = sentence.c_str();
            while (*p != '\0') {
                size_t best = CharLength(p);
                size_t length = 0;
                for (int k = 0; k < 8 && p[length] != '\0'; ++k) {
                    length += CharLength(p + length);
                    if (k > 0 && corpus.core->Contains(std::string_view(p, length), -1))
                        best = length;
                }
                p += best;
                ++words;
            }
        }
        benchmark::DoNotOptimize(words);
    }
    Count(state, corpus);
}
BENCHMARK(BM_PeerForwardMaxMatch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWithCorpusArgument(argc, argv); }
