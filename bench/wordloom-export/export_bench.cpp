// getRunWordloom over real newspaper paragraphs: characters and paragraphs
// per second warm, the engine's load time, and the process's peak resident
// memory.
//
// Text: the People's Daily corpus zip named by --corpus
// (wordloom_export_bench --corpus pd199801.zip [--pack PACK]), tags stripped,
// cut into paragraphs of at most 255 bytes. Pack: --pack (default: the
// program folder's); the bench runs as a copy of itself beside it, where
// the export finds it (see BenchPack.h).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "BenchCorpusArg.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Result.h"
#include "engine/TextPieces.h"
#include "Wordloom.h"
#include "resource/ResourcePacker.h"

namespace {

struct Corpus {
    std::vector<std::string> paragraphs;
    size_t characters = 0;
    size_t bytes = 0;
};

// One corpus line "19980101-01-001-001/m  迈向/v  [中央/n 人民/n]nt ..." as
// plain text: the id dropped, each token's "/tag" and the brackets removed.
std::string PlainLine(const std::string& line) {
    std::string out;
    size_t pos = 0;
    bool first = true;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\r')) ++pos;
        size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\r') ++end;
        if (end == pos) break;
        std::string token = line.substr(pos, end - pos);
        pos = end;
        if (first) {
            first = false;
            continue;
        }
        if (!token.empty() && token[0] == '[') token.erase(0, 1);
        const size_t close = token.rfind(']');
        if (close != std::string::npos) token.erase(close);
        const size_t slash = token.rfind('/');
        if (slash != std::string::npos) token.erase(slash);
        out += token;
    }
    return out;
}

const Corpus& LoadCorpus() {
    static Corpus corpus = [] {
        Corpus c;
        CResourcePacker packer;
        if (!packer.Resource_AttachPack(CorpusPath().c_str(), nullptr)) {
            return c;
        }
        unsigned long size = 0;
        void* data = packer.Resource_Load("199801.txt", &size);
        if (data == nullptr) return c;
        const std::string text(static_cast<const char*>(data), size);
        packer.Resource_Free(data);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string plain = PlainLine(text.substr(start, end - start));
            start = end + 1;
            for (std::string_view piece : SplitIntoPieces(plain, 255)) {
                if (piece.empty()) continue;
                c.paragraphs.emplace_back(piece);
                c.bytes += piece.size();
                for (size_t i = 0; i < piece.size(); ++c.characters) {
                    i += static_cast<unsigned char>(piece[i]) >= 0x80 ? 2 : 1;
                }
            }
        }
        return c;
    }();
    return corpus;
}

void ReportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
}

// Warm: the engine is built before timing starts.
void BM_GetRunWordloom(benchmark::State& state) {
    const Corpus& corpus = LoadCorpus();
    if (corpus.paragraphs.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
    getRunWordloom("\xc4\xe3\xba\xc3");  // builds the engine
    const size_t limit =
        state.range(0) > 0 ? static_cast<size_t>(state.range(0)) : corpus.paragraphs.size();
    size_t paragraphs = 0;
    size_t next = 0;
    for (auto _ : state) {
        const std::string& paragraph = corpus.paragraphs[next];
        benchmark::DoNotOptimize(getRunWordloom(paragraph.c_str()));
        ++paragraphs;
        next = (next + 1) % limit;
    }
    // Characters: the corpus average per paragraph times the paragraphs run.
    const double perParagraph =
        static_cast<double>(corpus.characters) / static_cast<double>(corpus.paragraphs.size());
    state.counters["chars_per_s"] = benchmark::Counter(
        perParagraph * static_cast<double>(paragraphs), benchmark::Counter::kIsRate);
    state.counters["paragraphs_per_s"] =
        benchmark::Counter(static_cast<double>(paragraphs), benchmark::Counter::kIsRate);
    state.counters["corpus_paragraphs"] = static_cast<double>(corpus.paragraphs.size());
    ReportPeakMemory(state);
}
BENCHMARK(BM_GetRunWordloom)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// Cold: building an engine and loading every store from the pack.
void BM_LoadEngine(benchmark::State& state) {
    const std::string& pack = PackPath();
    for (auto _ : state) {
        auto engine = std::make_unique<CResult>();
        const CLoadStatus status = engine->LoadStores(pack);
        benchmark::DoNotOptimize(engine.get());
        if (!status.Ok()) state.SkipWithError(status.Describe().c_str());
    }
    ReportPeakMemory(state);
}
BENCHMARK(BM_LoadEngine)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    const int staged = bench::RunBesidePack(argc, argv);
    if (staged >= 0) return staged;
    return RunWithCorpusArgument(argc, argv);
}
