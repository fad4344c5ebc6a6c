// The arguments of the segmenter's Google Benchmark programs:
//   prog --corpus pd199801.zip [--pack wordloom.db.dll] [benchmark flags]
// RunWithCorpusArgument takes --corpus PATH and --pack PATH out of the
// arguments, hands the rest to Google Benchmark, and runs the benchmarks;
// CorpusPath() and PackPath() are the paths given (the pack by default the
// program folder's, see BenchPack.h).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchPack.h"

inline std::string& CorpusPath() {
    static std::string path;
    return path;
}

inline std::string& PackPath() {
    static std::string path;
    return path;
}

inline int RunWithCorpusArgument(int argc, char** argv) {
    PackPath() = bench::PackArgument(argc, argv);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            CorpusPath() = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--pack") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    if (CorpusPath().empty()) {
        std::fprintf(stderr, "usage: %s --corpus pd199801.zip [--pack PACK] [benchmark flags]\n",
                     argv[0]);
        return 2;
    }
    if (!bench::CheckPack(PackPath())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
