// wordloom-build-data: builds the segmenter's pack from the People's Daily
// corpus and the jieba word list.
//
//   wordloom-build-data --corpus pd199801.zip --jieba jieba/dict.txt --out wordloom.db.dll
//
// Options: --holdout leaves the held-out days (19980127-19980131) out of all
// counts (for accuracy measurements); --no-jieba, --no-jieba-names,
// --no-jieba-places, --no-bigrams, --no-roles and --no-names-in-core turn
// parts off;
// --token-roles counts person roles on the corpus tokens instead of on the
// pieces of the first segmentation; --min-pair-count N (2) leaves out rarer
// word pairs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Corpus.h"
#include "DataBuilder.h"
#include "DictWriter.h"
#include "JiebaList.h"

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: wordloom-build-data --corpus PATH [--jieba PATH] --out PACK\n"
        "       [--holdout] [--no-jieba] [--no-jieba-names] [--no-jieba-places] [--no-bigrams]\n"
        "       [--no-roles] [--no-names-in-core] [--token-roles] [--min-pair-count N]\n"
        "       [--no-jieba-raise]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string corpusPath, jiebaPath, outPath;
    bool holdout = false;
    segdata::BuildOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string* v) {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        if (a == "--corpus") {
            if (!value(&corpusPath)) return Usage();
        } else if (a == "--jieba") {
            if (!value(&jiebaPath)) return Usage();
        } else if (a == "--out") {
            if (!value(&outPath)) return Usage();
        } else if (a == "--holdout") {
            holdout = true;
        } else if (a == "--no-jieba") {
            options.useJieba = false;
        } else if (a == "--no-jieba-names") {
            options.jiebaNames = false;
        } else if (a == "--no-jieba-places") {
            options.jiebaPlaces = false;
        } else if (a == "--min-pair-count") {
            std::string v;
            if (!value(&v)) return Usage();
            options.minPairCount = std::atol(v.c_str());
        } else if (a == "--no-bigrams") {
            options.bigrams = false;
        } else if (a == "--no-roles") {
            options.roles = false;
        } else if (a == "--no-jieba-raise") {
            options.jiebaRaisesCounts = false;
        } else if (a == "--token-roles") {
            options.firstPassRoles = false;
        } else if (a == "--no-names-in-core") {
            options.namesInCore = false;
        } else {
            return Usage();
        }
    }
    if (corpusPath.empty() || outPath.empty()) return Usage();

    std::string text, error;
    if (!segdata::ReadCorpusText(corpusPath, &text, &error)) {
        std::fprintf(stderr, "wordloom-build-data: %s\n", error.c_str());
        return 1;
    }
    segdata::CorpusStats stats;
    std::vector<segdata::CorpusParagraph> paragraphs = segdata::ParseCorpus(text, &stats);
    text.clear();
    std::printf("corpus %s: %d lines, %d paragraphs, %ld tokens, %d compounds, %d bad lines\n",
                corpusPath.c_str(), stats.lines, stats.paragraphs, stats.tokens, stats.compounds,
                stats.badLines);
    for (const auto& e : stats.errors) std::printf("  %s\n", e.c_str());
    if (holdout) {
        std::vector<segdata::CorpusParagraph> training;
        for (auto& p : paragraphs)
            if (!segdata::IsHeldOut(p)) training.push_back(std::move(p));
        std::printf("held out %d..19980131: %zu paragraphs left for training\n",
                    segdata::kFirstHeldOutDay, training.size());
        paragraphs = std::move(training);
    }

    segdata::CDataBuilder builder(options);
    builder.AddCorpus(paragraphs);
    if (!jiebaPath.empty() && (options.useJieba || options.jiebaNames)) {
        std::vector<segdata::JiebaEntry> entries;
        segdata::JiebaStats jstats;
        if (!segdata::ReadJiebaList(jiebaPath, &entries, &jstats, &error)) {
            std::fprintf(stderr, "wordloom-build-data: %s\n", error.c_str());
            return 1;
        }
        std::printf("jieba %s: %ld lines, %ld kept (%ld names)\n", jiebaPath.c_str(), jstats.lines,
                    jstats.kept, jstats.names);
        for (const auto& [why, n] : jstats.dropped)
            std::printf("  dropped %ld: %s\n", n, why.c_str());
        builder.AddJieba(entries);
    }
    segdata::BuiltData built = builder.Build();
    for (const auto& line : built.report) std::printf("%s\n", line.c_str());
    if (!WritePack(outPath, built.resources, &error)) {
        std::fprintf(stderr, "wordloom-build-data: %s\n", error.c_str());
        return 1;
    }
    std::size_t bytes = 0;
    for (const auto& r : built.resources) bytes += r.second.size();
    std::printf("wrote %s: %zu resources, %zu bytes before compression\n", outPath.c_str(),
                built.resources.size(), bytes);
    return 0;
}
