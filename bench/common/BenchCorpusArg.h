// The corpus argument of the segmenter's Google Benchmark programs:
//   prog --corpus pd199801.zip [benchmark flags]
// RunWithCorpusArgument takes --corpus PATH out of the arguments, hands the
// rest to Google Benchmark, and runs the benchmarks; CorpusPath() is the
// path given.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

inline std::string& CorpusPath() {
    static std::string path;
    return path;
}

inline int RunWithCorpusArgument(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            CorpusPath() = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    if (CorpusPath().empty()) {
        std::fprintf(stderr, "usage: %s --corpus pd199801.zip [benchmark flags]\n", argv[0]);
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
