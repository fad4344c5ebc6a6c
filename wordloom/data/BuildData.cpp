// wordloom-build-data: builds the segmenter's pack from the People's Daily
// corpus, the jieba word list, our list of everyday words and the THUOCL
// domain lists.
//
//   wordloom-build-data --corpus pd199801.zip --jieba jieba/dict.txt \
//       --everyday everyday/everyday-words.txt --thuocl thuocl/ --out wordloom.db.dll
//
// --everyday PATH adds a list in jieba's format (with # comments) to jieba's
// words;
// --thuocl DIR reads the lists THUOCL_<domain>.txt of DIR for the domains of
// --thuocl-lists (comma-separated; the default set otherwise);
// --list-over-split R keeps a list word the corpus writes apart n times when
// its scaled count is at least R n; --char-floor S raises list words of up to
// --char-floor-chars N characters to S times their first character's count,
// at most --char-floor-cap C, when the list gives them at least
// --char-floor-min F (jieba's scale).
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
#include "ThuoclList.h"

namespace {

// The lists that help everyday text (measured: see the data README; the
// place names gain nothing on chat and cost the loaded engine 18 MB).
constexpr const char* kDefaultThuoclLists = "IT,caijing,car,food";

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        if (comma > at) items.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return items;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: wordloom-build-data --corpus PATH [--jieba PATH] [--everyday PATH]\n"
        "       [--thuocl DIR] --out PACK\n"
        "       [--thuocl-lists D1,D2...] [--no-thuocl-raise] [--list-over-split R]\n"
        "       [--char-floor SHARE] [--char-floor-chars N] [--char-floor-cap N]\n"
        "       [--char-floor-min F]\n"
        "       [--max-core-mass N] [--no-pronouns-apart]\n"
        "       [--holdout] [--no-jieba] [--no-jieba-names] [--no-jieba-places] [--no-bigrams]\n"
        "       [--no-roles] [--no-names-in-core] [--token-roles] [--min-pair-count N]\n"
        "       [--no-jieba-raise]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string corpusPath, jiebaPath, everydayPath, thuoclDir, outPath;
    std::string thuoclLists = kDefaultThuoclLists;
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
        } else if (a == "--everyday") {
            if (!value(&everydayPath)) return Usage();
        } else if (a == "--thuocl") {
            if (!value(&thuoclDir)) return Usage();
        } else if (a == "--thuocl-lists") {
            if (!value(&thuoclLists)) return Usage();
        } else if (a == "--no-thuocl-raise") {
            options.thuoclRaisesJieba = false;
        } else if (a == "--char-floor") {
            std::string v;
            if (!value(&v)) return Usage();
            options.charFloor = std::atof(v.c_str());
        } else if (a == "--char-floor-chars") {
            std::string v;
            if (!value(&v)) return Usage();
            options.charFloorMaxChars = std::strtoul(v.c_str(), nullptr, 10);
        } else if (a == "--list-over-split") {
            std::string v;
            if (!value(&v)) return Usage();
            options.listOverSplit = std::atof(v.c_str());
        } else if (a == "--no-pronouns-apart") {
            options.pronounsApart = false;
        } else if (a == "--max-core-mass") {
            std::string v;
            if (!value(&v)) return Usage();
            options.maxCoreMass = std::atol(v.c_str());
        } else if (a == "--char-floor-cap") {
            std::string v;
            if (!value(&v)) return Usage();
            options.charFloorCap = std::atol(v.c_str());
        } else if (a == "--char-floor-min") {
            std::string v;
            if (!value(&v)) return Usage();
            options.charFloorMinFrequency = std::atol(v.c_str());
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
    if (!everydayPath.empty() && options.useJieba) {
        // Our own list of words newer than jieba's, in jieba's format and at
        // its scale: it joins jieba's words and goes through the same rules.
        std::vector<segdata::JiebaEntry> entries;
        segdata::JiebaStats estats;
        if (!segdata::ReadJiebaList(everydayPath, &entries, &estats, &error)) {
            std::fprintf(stderr, "wordloom-build-data: %s\n", error.c_str());
            return 1;
        }
        std::printf("everyday %s: %ld lines, %ld kept\n", everydayPath.c_str(), estats.lines,
                    estats.kept);
        for (const auto& [why, n] : estats.dropped)
            std::printf("  dropped %ld: %s\n", n, why.c_str());
        builder.AddJieba(entries);
    }
    if (!thuoclDir.empty()) {
        for (const std::string& domain : SplitList(thuoclLists)) {
            const std::string path = thuoclDir + "/THUOCL_" + domain + ".txt";
            std::vector<segdata::ThuoclEntry> entries;
            segdata::ThuoclStats tstats;
            if (!segdata::ReadThuoclList(path, &entries, &tstats, &error)) {
                std::fprintf(stderr, "wordloom-build-data: %s\n", error.c_str());
                return 1;
            }
            std::printf("thuocl %s: %ld lines, %ld kept\n", path.c_str(), tstats.lines, tstats.kept);
            for (const auto& [why, n] : tstats.dropped)
                std::printf("  dropped %ld: %s\n", n, why.c_str());
            builder.AddThuocl(segdata::ThuoclDomainOf(path), entries);
        }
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
