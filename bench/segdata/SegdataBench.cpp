// segdata-bench: accuracy of the segmenter's data on the held-out days, and
// speed and memory of the export side by side with python3-jieba.
//
//   segdata-bench accuracy --corpus pd199801.zip --pack A.dll [--pack B.dll ...]
//   segdata-bench speed --corpus pd199801.zip [--pack A.dll] [--user-dict WORDS.txt]
//                       [--rounds N] [--repeat K]
//                       [--python python3]
//   segdata-bench chat [--gold chat-gold.txt] --pack A.dll [--pack B.dll ...]
//                      [--corpus pd199801.zip]
//
// accuracy: word precision, recall, F1 and OOV recall (OOV against the
// training days' words) of each pack over the held-out days (19980127-31),
// each paragraph cut into pieces of at most 255 bytes as the export takes.
// speed: the same pieces through getRunWordloom, in a child process of its
// own (so the corpus does not count in its memory) beside the pack of --pack
// (default: the program folder's; see BenchPack.h), then through jieba.lcut in python3, K times in turn (3 by
// default); characters per second, load time and peak resident memory of
// both, and the ratio: the median of the runs' ratios, and the ratio of the
// two sides' fastest rounds.
// chat: the hand-segmented chat set (wordloom/data/chat/) through each pack
// and through jieba.lcut: precision, recall, F1 and OOV recall, OOV taken
// against the first pack's core dictionary and, with --corpus, against the
// words of all 31 corpus days (the shipped pack is built from all of them).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchPack.h"
#include "ChatSet.h"
#include "Corpus.h"
#include "DataBuilder.h"
#include "store/Dictionary.h"
#include "GbkText.h"
#include "HeldOut.h"
#include "engine/Result.h"
#include "Scorer.h"
#include "segment/Segment.h"
#include "Wordloom.h"
#include "base/Codec.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Matches `field` at the start of a line, so callers pass the name with its colon ("VmRSS:"). atol
// then skips the blanks before the number and stops at the unit behind it. Returns -1 when no line
// starts with `field`.
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// Both outputs are replaced on success and left as they were when the corpus cannot be read. The
// chunks hold their own copies of the words, so a caller may clear the paragraphs afterwards.
bool LoadChunks(const std::string& corpus, std::vector<segdata::HeldOutChunk>* chunks,
                std::vector<segdata::CorpusParagraph>* paragraphs) {
    std::string text, error;
    if (!segdata::ReadCorpusText(corpus, &text, &error)) {
        std::fprintf(stderr, "segdata-bench: %s\n", error.c_str());
        return false;
    }
    segdata::CorpusStats stats;
    *paragraphs = segdata::ParseCorpus(text, &stats);
    *chunks = segdata::HeldOutChunks(*paragraphs);
    return true;
}

// Scores each pack with a fresh engine over the same chunks. The first pack that does not load
// ends the run with 1; the lines of the packs before it are already printed by then.
int Accuracy(const std::string& corpus, const std::vector<std::string>& packs) {
    std::vector<segdata::HeldOutChunk> chunks;
    std::vector<segdata::CorpusParagraph> paragraphs;
    if (!LoadChunks(corpus, &chunks, &paragraphs)) return 1;
    const auto vocabulary = segdata::TrainingVocabulary(paragraphs);
    // The vocabulary and the chunks own their strings, so the parsed corpus is not needed past
    // this point.
    paragraphs.clear();
    auto known = [&](const std::string& w) { return vocabulary.count(w) > 0; };
    std::printf("held-out pieces: %zu\n", chunks.size());
    std::printf("%-40s %9s %9s %9s %9s %8s\n", "pack", "precision", "recall", "F1", "OOV-recall",
                "mismatch");
    for (const std::string& pack : packs) {
        CResult engine;
        const CLoadStatus status = engine.LoadStores(pack);
        if (!status.Ok()) {
            std::fprintf(stderr, "segdata-bench: %s: %s\n", pack.c_str(), status.Describe().c_str());
            return 1;
        }
        // The gold words carry no tags, so the output is asked for at tag width 0; Tags uses width
        // 2 to get word/tag.
        engine.SetTagWidth(0);
        segdata::ScoreCounts counts;
        std::string out;
        // SEGDATA_SHOW is the number of wrong pieces to print for each pack; unset or not a number
        // gives 0, which prints none.
        const int show = std::getenv("SEGDATA_SHOW") ? std::atoi(std::getenv("SEGDATA_SHOW")) : 0;
        int shown = 0;
        for (const auto& c : chunks) {
            engine.AnalyzeParagraph(c.text.c_str(), &out);
            const std::vector<std::string> words = segdata::SplitWords(out);
            // Each piece is scored on its own before it joins the totals, so that the code below
            // can tell whether this very piece went wrong.
            segdata::ScoreCounts one;
            segdata::ScoreSegmentation(c.gold, words, known, &one);
            counts.Add(one);
            if (std::getenv("SEGDATA_MISSED_OOV")) {
                // The OOV gold words this piece got wrong, one a line.
                std::size_t start = 0;
                // Words are compared by byte offsets within the piece. Output words of 2, 4 and 2
                // bytes give the spans 0-2, 2-6 and 6-8; a 2-byte gold word starting at 2 then
                // finds the end 6 instead of 4 and counts as missed.
                std::map<std::size_t, std::size_t> spans;  // start -> end
                for (const auto& w : words) {
                    spans[start] = start + w.size();
                    start += w.size();
                }
                start = 0;
                for (const auto& w : c.gold) {
                    const auto span = spans.find(start);
                    if (!known(w) && (span == spans.end() || span->second != start + w.size()))
                        std::printf("missed %s\n", kelvane::GbkToUtf8(w).c_str());
                    start += w.size();
                }
            }
            if (shown < show && one.correctWords < one.goldWords) {
                ++shown;
                std::string g, o;
                for (const auto& w : c.gold) g += w + " ";
                for (const auto& w : words) o += w + " ";
                std::printf("gold: %s\nout:  %s\n", kelvane::GbkToUtf8(g).c_str(),
                            kelvane::GbkToUtf8(o).c_str());
            }
        }
        std::printf("%-40s %9.4f %9.4f %9.4f %9.4f %8ld\n",
                    std::filesystem::path(pack).filename().c_str(), counts.Precision(),
                    counts.Recall(), counts.F1(), counts.OovRecall(), counts.mismatchedTexts);
        std::printf("  gold words %ld, output %ld, correct %ld, gold OOV %ld, OOV correct %ld\n",
                    counts.goldWords, counts.outputWords, counts.correctWords, counts.goldOov,
                    counts.correctOov);
        // Flushed for each pack, so that a finished result shows up before the next pack is run,
        // even when the output goes to a pipe or a file.
        std::fflush(stdout);
    }
    return 0;
}

// The first segmentation alone (no recognisers, no tagging), piece by piece
// as the engine cuts paragraphs: checks the core and bigram data before the
// rest of the pipeline.
int FirstPass(const std::string& corpus, const std::vector<std::string>& packs) {
    std::vector<segdata::HeldOutChunk> chunks;
    std::vector<segdata::CorpusParagraph> paragraphs;
    if (!LoadChunks(corpus, &chunks, &paragraphs)) return 1;
    const auto vocabulary = segdata::TrainingVocabulary(paragraphs);
    auto known = [&](const std::string& w) { return vocabulary.count(w) > 0; };
    for (const std::string& pack : packs) {
        CDictionary core, bigrams;
        core.LoadFromPack("data\\coreDict.dct", pack);
        bigrams.LoadFromPack("data\\BigramDict.dct", pack);
        auto segment = std::make_unique<CSegment>();
        segdata::ScoreCounts counts;
        const int show = std::getenv("SEGDATA_SHOW") ? std::atoi(std::getenv("SEGDATA_SHOW")) : 0;
        int shown = 0;
        for (const auto& p : paragraphs) {
            if (!segdata::IsHeldOut(p)) continue;
            // The pieces are cut from the paragraphs here and not taken from the chunks, so the
            // paragraphs must stay filled, unlike in Accuracy.
            for (const segdata::Piece& piece : segdata::PiecesOf(p)) {
                std::string sentence = piece.openedByMarker ? kSentenceBegin : "";
                std::vector<std::string> gold;
                for (std::size_t k = 0; k < piece.tokens.size(); ++k) {
                    sentence += piece.tokens[k].word;
                    // The reading loop below starts at item 1, so whatever opens the sentence must
                    // stay out of the gold words. With an opening marker the marker is item 0 and
                    // each token counts; without one the first token takes that place, and tokens
                    // a, b, c give the gold words b, c.
                    if (k > 0 || piece.openedByMarker) gold.push_back(piece.tokens[k].word);
                }
                if (piece.closed) sentence += kSentenceEnd;
                // A sentence above 1000 bytes, markers included, is skipped before scoring and so
                // appears in none of the counts.
                if (sentence.size() > 1000) continue;
                segment->SegmentSentence(sentence.c_str(), core, bigrams, 0.1);
                std::vector<std::string> words;
                // With no candidate the word list stays empty, and the piece is still scored, with
                // no output words against its gold words.
                if (segment->CandidateCount() > 0) {
                    const WordList& list = segment->Candidate(0);
                    // The list ends at an item with empty text, at the end marker or at its
                    // capacity. The end marker must not become a word, as the gold words do not
                    // hold it; a piece that is not closed has none and ends at the empty item.
                    for (int i = 1; i < kMaxWordItems && list[i].text[0] != '\0'; ++i) {
                        if (list[i].handle == kEndHandle) break;
                        words.emplace_back(list[i].text);
                    }
                }
                segdata::ScoreCounts one;
                segdata::ScoreSegmentation(gold, words, known, &one);
                counts.Add(one);
                if (shown < show && one.correctWords < one.goldWords) {
                    ++shown;
                    std::string g, o;
                    for (const auto& w : gold) g += w + " ";
                    for (const auto& w : words) o += w + " ";
                    std::printf("gold: %s\nout:  %s\n", kelvane::GbkToUtf8(g).c_str(),
                                kelvane::GbkToUtf8(o).c_str());
                }
            }
        }
        std::printf("first pass %-30s P %.4f R %.4f F1 %.4f OOV-R %.4f (mismatch %ld)\n",
                    std::filesystem::path(pack).filename().c_str(), counts.Precision(),
                    counts.Recall(), counts.F1(), counts.OovRecall(), counts.mismatchedTexts);
        std::fflush(stdout);
    }
    return 0;
}

// Child side of the speed run: segments every line of `path` (GBK) `rounds`
// times through the export and prints its figures, with the fastest round
// (best_s), which a burst of load on a shared machine is least likely to hit.
int RunWordloom(const std::string& path, int rounds) {
    // Binary mode keeps the GBK bytes as Speed wrote them, one chunk a line.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    long chars = 0;
    while (std::getline(in, line)) lines.push_back(line);
    // Counts characters, not bytes: a byte from 0x80 up opens a two-byte GBK character. A line
    // with one ASCII letter and two Chinese characters has 5 bytes and counts as 3.
    for (const auto& l : lines)
        for (std::size_t i = 0; i < l.size(); i += static_cast<unsigned char>(l[i]) >= 0x80 ? 2 : 1)
            ++chars;
    // Taken with the text already in memory and before the first call of the export, so that
    // peak_kb less base_kb leaves out the text and the program itself.
    const long baseKb = StatusKb("VmRSS:");
    const auto t0 = Clock::now();
    // The first call is timed apart from the rounds and reported as load_s. It also segments one
    // line, so load_s includes that small share; the line is segmented again in the rounds. An
    // empty file is replaced by "a" so that there is something to call with.
    const std::string first = getRunWordloom(lines.empty() ? "a" : lines[0].c_str());
    const auto t1 = Clock::now();
    long outBytes = 0;
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        // The summed output size is printed as out=, which puts the results to use and lets two
        // runs over the same text be compared.
        for (const auto& l : lines) outBytes += static_cast<long>(getRunWordloom(l.c_str()).size());
        const double s = Seconds(start, Clock::now());
        // Round 0 sets the first value; starting from best = 0 alone, no round could ever be
        // faster.
        if (r == 0 || s < best) best = s;
    }
    const auto t2 = Clock::now();
    // ParseFigures reads this line back in the parent, so it must stay key=value pairs parted by
    // single spaces. chars covers all rounds, to match run_s, while best_s is the time of one
    // round; SideFigures::Add divides by the rounds to bring the two together.
    std::printf("chars=%ld load_s=%.4f run_s=%.4f best_s=%.4f peak_kb=%ld base_kb=%ld out=%ld\n",
                chars * rounds, Seconds(t0, t1), Seconds(t1, t2), best, StatusKb("VmHWM:"), baseKb,
                outBytes);
    return first.empty() && !lines.empty() ? 1 : 0;
}

// Takes the text from `i` up to the next '=' as the key and the text up to the next blank or line
// end as the value. "chars=300 load_s=0.5" gives chars 300 and load_s 0.5. A value that is not a
// number becomes 0, and text without a further '=' ends the parse.
std::map<std::string, double> ParseFigures(const std::string& text) {
    std::map<std::string, double> figures;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos) break;
        std::size_t end = text.find_first_of(" \n", eq);
        if (end == std::string::npos) end = text.size();
        figures[text.substr(i, eq - i)] = std::atof(text.substr(eq + 1, end - eq - 1).c_str());
        i = end + 1;
    }
    return figures;
}

// Runs the command through the shell and returns its standard output; standard error still goes to
// the terminal. The exit status is not passed on, so callers judge by the output: Speed by run_s,
// JiebaChatRun by the number of lines. The result is empty when the command cannot be started.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        // Lines longer than the buffer arrive in several parts and are joined again by the append.
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// Takes its own copy, so the sort does not disturb the caller's run order. Needs at least one
// value. An even count averages the middle two: 1, 4, 2, 3 gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The figures of one side over all runs.
struct SideFigures {
    std::vector<double> speeds;  // chars/s of each run, all rounds
    std::vector<double> loads;
    double bestRound = 0;  // the fastest round of any run, chars/s
    double peakKb = 0;     // the largest of the runs
    // With 3 rounds, chars=3000, run_s=2 and best_s=0.5 the speed is 3000 / 2 = 1500 and the
    // fastest round 3000 / 3 / 0.5 = 2000 characters per second. The map is not const because
    // operator[] adds a missing key as 0. The caller must have checked that run_s is above 0.
    void Add(std::map<std::string, double>& f, int rounds) {
        speeds.push_back(f["chars"] / f["run_s"]);
        loads.push_back(f["load_s"]);
        if (f["best_s"] > 0) bestRound = std::max(bestRound, f["chars"] / rounds / f["best_s"]);
        peakKb = std::max(peakKb, f["peak_kb"]);
    }
};

// Writes the chunks to two files, runs both sides on them as child processes `repeat` times, and
// works only from the figures they print. Medians and ratios need at least one run, so `repeat`
// and `rounds` must be 1 or more; main sees to that.
int Speed(const std::string& corpus, int rounds, int repeat, const std::string& python,
          const std::string& peerScript) {
    std::vector<segdata::HeldOutChunk> chunks;
    std::vector<segdata::CorpusParagraph> paragraphs;
    if (!LoadChunks(corpus, &chunks, &paragraphs)) return 1;
    paragraphs.clear();
    // The process id in the name keeps two benchmarks running at the same time out of each other's
    // files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("segdata-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // Both files hold the same chunks in the same order, each in the encoding its side reads.
        // The streams live in a block of their own so that they are flushed and closed before a
        // child opens the files.
        std::ofstream gbk(dir / "text.gbk", std::ios::binary);
        std::ofstream utf8(dir / "text.utf8", std::ios::binary);
        for (const auto& c : chunks) {
            gbk << c.text << '\n';
            utf8 << kelvane::GbkToUtf8(c.text) << '\n';
        }
    }
    chunks.clear();
    // The child is this same executable under its real path, which holds whatever argv[0] or the
    // working directory is; the export looks for its pack beside that file.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The two sides take turns, so that a burst of load on a shared machine
    // falls on both; each run's ratio compares neighbours in time.
    SideFigures ours, peer;
    std::vector<double> ratios;
    bool failed = false;
    for (int k = 0; k < repeat && !failed; ++k) {
        const std::string w = Capture("'" + self + "' run-wordloom '" +
                                      (dir / "text.gbk").string() + "' " + std::to_string(rounds));
        const std::string j = Capture(python + " '" + peerScript + "' '" +
                                      (dir / "text.utf8").string() + "' " + std::to_string(rounds));
        // The raw lines are printed before they are checked, so a side that reported something odd
        // can still be seen.
        std::printf("run %d wordloom: %s", k + 1, w.c_str());
        std::printf("run %d jieba:    %s", k + 1, j.c_str());
        auto wf = ParseFigures(w);
        auto jf = ParseFigures(j);
        // A side that printed nothing has no run_s, which operator[] reads as 0. The check must
        // come before Add, which divides by run_s, and it drops both sides of the pair, so the two
        // always hold the same number of runs.
        if (wf["run_s"] <= 0 || jf["run_s"] <= 0) {
            failed = true;
            break;
        }
        ours.Add(wf, rounds);
        peer.Add(jf, rounds);
        ratios.push_back(ours.speeds.back() / peer.speeds.back());
        std::fflush(stdout);
    }
    // Removed before the result is judged, so the files go on the failure path too.
    std::filesystem::remove_all(dir);
    if (failed) {
        std::fprintf(stderr, "segdata-bench: a side did not report\n");
        return 1;
    }
    std::printf("%-10s %14s %16s %10s %12s\n", "", "chars/s", "best round", "load s", "peak MB");
    // The pairs hold references, so the vectors of the two sides are not copied.
    for (const auto& [name, side] :
         {std::pair<const char*, const SideFigures&>{"wordloom", ours}, {"jieba", peer}}) {
        std::printf("%-10s %14.0f %16.0f %10.3f %12.1f\n", name, Median(side.speeds),
                    side.bestRound, Median(side.loads), side.peakKb / 1024);
    }
    std::printf("(medians of %d run(s) of %d round(s); best round: the fastest of all rounds)\n",
                repeat, rounds);
    std::printf("ratio wordloom/jieba, runs:");
    for (double r : ratios) std::printf(" %.2f", r);
    // Two views of the same runs: the median of the ratios taken pair by pair, and the quotient of
    // each side's single fastest round, which may come from different runs. Run ratios of 2.0, 2.4
    // and 2.1 give the median 2.1.
    std::printf("\nratio wordloom/jieba: %.2f (median run), %.2f (best rounds)\n", Median(ratios),
                ours.bestRound / peer.bestRound);
    return 0;
}

// One segmenter's words for every sentence of the chat set (empty when it
// could not run).
struct ChatRun {
    std::string name;
    // words[i] belongs to sentence i of the set. Scoring indexes it without a check, so a run may
    // only be scored when it has an entry for each sentence.
    std::vector<std::vector<std::string>> words;
};

// jieba.lcut over the sentences, through the peer script; GBK words back.
bool JiebaChatRun(const std::vector<segdata::ChatSentence>& sentences, const std::string& python,
                  const std::string& script, ChatRun* run) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("segdata-chat-" + std::to_string(getpid()) + ".txt");
    {
        // The block closes the file before the script reads it.
        std::ofstream out(file, std::ios::binary);
        for (const auto& s : sentences) out << kelvane::GbkToUtf8(s.text) << '\n';
    }
    const std::string output = Capture(python + " '" + script + "' '" + file.string() + "'");
    std::filesystem::remove(file);
    std::size_t start = 0;
    // One output line is one sentence. An empty line still adds an entry, which keeps the later
    // sentences in step, and a last line without a newline is taken as well. Lines beyond the
    // number of sentences are not read.
    while (start < output.size() && run->words.size() < sentences.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        run->words.push_back(
            segdata::SplitWords(kelvane::Utf8ToGbk(output.substr(start, end - start))));
        start = end + 1;
    }
    // Fewer lines than sentences means the script failed or stopped early; Chat then leaves the
    // whole run out.
    return run->words.size() == sentences.size();
}

// Scores `run` against the set; `known` null for no OOV counts.
segdata::ScoreCounts ScoreChatRun(const std::vector<segdata::ChatSentence>& sentences,
                                  const ChatRun& run,
                                  const std::function<bool(const std::string&)>& known) {
    // The callback ignores the text it is given and hands out the stored words in turn, so it
    // relies on ScoreChatSet asking once for each sentence, in the order of the set.
    std::size_t i = 0;
    return segdata::ScoreChatSet(
        sentences, [&](const std::string&) { return run.words[i++]; }, known);
}

// Collects the words of each pack and of jieba first, then scores all runs against the same gold
// words and the same two vocabularies.
int Chat(const std::string& goldPath, const std::vector<std::string>& packs,
         const std::string& corpus, const std::string& python, const std::string& jiebaScript) {
    segdata::ChatSet set;
    std::string error;
    if (!segdata::ReadChatSet(goldPath, &set, &error)) {
        std::fprintf(stderr, "segdata-bench: %s\n", error.c_str());
        return 1;
    }
    // Errors in the gold file are reported and the sentences that were read are still scored; the
    // return value at the end is then 1.
    for (const auto& e : set.errors)
        std::fprintf(stderr, "segdata-bench: %s: %s\n", goldPath.c_str(), e.c_str());
    // Stays empty without --corpus, and that emptiness is the sign further down to print "-" for
    // OOV-corpus.
    std::unordered_set<std::string> corpusWords;
    if (!corpus.empty()) {
        std::string text;
        if (!segdata::ReadCorpusText(corpus, &text, &error)) {
            std::fprintf(stderr, "segdata-bench: %s\n", error.c_str());
            return 1;
        }
        segdata::CorpusStats stats;
        for (const auto& p : segdata::ParseCorpus(text, &stats))
            for (const auto& t : p.tokens) corpusWords.insert(t.word);
    }
    // Loaded apart from the engines, because each run, jieba's included, is measured against the
    // first pack's dictionary. The order of --pack therefore decides what counts as OOV-pack.
    CDictionary firstCore;
    firstCore.LoadFromPack("data\\coreDict.dct", packs.front());
    std::vector<ChatRun> runs;
    for (const std::string& pack : packs) {
        CResult engine;
        const CLoadStatus status = engine.LoadStores(pack);
        if (!status.Ok()) {
            std::fprintf(stderr, "segdata-bench: %s: %s\n", pack.c_str(), status.Describe().c_str());
            return 1;
        }
        engine.SetTagWidth(0);
        ChatRun run{std::filesystem::path(pack).filename().string(), {}};
        std::string out;
        for (const auto& s : set.sentences) {
            engine.AnalyzeParagraph(s.text.c_str(), &out);
            run.words.push_back(segdata::SplitWords(out));
        }
        runs.push_back(std::move(run));
    }
    ChatRun jieba{"jieba (python3-jieba, lcut)", {}};
    // A missing jieba does not fail the command; the packs are scored without it and the return
    // value does not change.
    if (JiebaChatRun(set.sentences, python, jiebaScript, &jieba))
        runs.push_back(std::move(jieba));
    else
        std::fprintf(stderr, "segdata-bench: jieba did not answer; scored without it\n");

    // A word the core dictionary gives no frequency above 0 counts as out of vocabulary.
    auto inPack = [&](const std::string& w) { return firstCore.FrequencyOf(w, -1) > 0; };
    auto inCorpus = [&](const std::string& w) { return corpusWords.count(w) > 0; };
    long words = 0;
    for (const auto& s : set.sentences) words += static_cast<long>(s.gold.size());
    std::printf("chat set: %zu sentences, %ld gold words (%s)\n", set.sentences.size(), words,
                goldPath.c_str());
    std::printf(
        "OOV-pack: not in %s's core dictionary; OOV-corpus: not a word of the corpus's 31 "
        "days\n",
        std::filesystem::path(packs.front()).filename().c_str());
    std::printf("%-32s %9s %9s %9s %9s %10s %8s\n", "segmenter", "precision", "recall", "F1",
                "OOV-pack", "OOV-corpus", "mismatch");
    const int show = std::getenv("SEGDATA_SHOW") ? std::atoi(std::getenv("SEGDATA_SHOW")) : 0;
    for (const ChatRun& run : runs) {
        const segdata::ScoreCounts pack = ScoreChatRun(set.sentences, run, inPack);
        std::string corpusRecall = "-";
        segdata::ScoreCounts byCorpus;
        if (!corpusWords.empty()) {
            // The same words are scored a second time with the other vocabulary; only the OOV
            // figures are taken from this pass, the rest of the row comes from `pack`.
            byCorpus = ScoreChatRun(set.sentences, run, inCorpus);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.4f", byCorpus.OovRecall());
            corpusRecall = buf;
        }
        std::printf("%-32s %9.4f %9.4f %9.4f %9.4f %10s %8ld\n", run.name.c_str(), pack.Precision(),
                    pack.Recall(), pack.F1(), pack.OovRecall(), corpusRecall.c_str(),
                    pack.mismatchedTexts);
        std::printf("  output %ld, correct %ld; OOV-pack %ld (correct %ld)", pack.outputWords,
                    pack.correctWords, pack.goldOov, pack.correctOov);
        if (!corpusWords.empty())
            std::printf("; OOV-corpus %ld (correct %ld)", byCorpus.goldOov, byCorpus.correctOov);
        std::printf("\n");
        // F1 by section of the set, in the order the sections come.
        std::vector<std::string> order;
        // The map sorts by name, so `order` keeps the sequence of first appearance. The count test
        // has to come before bySection[name] below, which creates the entry.
        std::map<std::string, segdata::ScoreCounts> bySection;
        for (std::size_t i = 0; i < set.sentences.size(); ++i) {
            const std::string& name = set.sentences[i].section;
            if (!bySection.count(name)) order.push_back(name);
            segdata::ScoreSegmentation(set.sentences[i].gold, run.words[i], nullptr,
                                       &bySection[name]);
        }
        std::printf("  F1 by section:");
        for (const std::string& name : order)
            std::printf(" %s %.3f;", name.empty() ? "(none)" : name.c_str(), bySection[name].F1());
        std::printf("\n");
        int shown = 0;
        // Here the whole word lists are compared. The limit of SEGDATA_SHOW starts anew for each
        // run.
        for (std::size_t i = 0; i < set.sentences.size() && shown < show; ++i) {
            if (run.words[i] == set.sentences[i].gold) continue;
            ++shown;
            std::string g, o;
            for (const auto& w : set.sentences[i].gold) g += w + " ";
            for (const auto& w : run.words[i]) o += w + " ";
            std::printf("  line %d\n  gold: %s\n  out:  %s\n", set.sentences[i].line,
                        kelvane::GbkToUtf8(g).c_str(), kelvane::GbkToUtf8(o).c_str());
        }
    }
    return set.errors.empty() ? 0 : 1;
}

// Prints what each store of the pack holds for each word (UTF-8 on the
// command line): core entries as tag:count, bigram keys (`a@b`) and role
// entries as handle:count. For reading the pack while steering, not for
// scripts.
int Lookup(const std::vector<std::string>& words, const std::string& pack) {
    // The core dictionary must stay first: the printing below takes handles as tags only for index
    // 0.
    const char* stores[] = {"data\\coreDict.dct", "data\\BigramDict.dct", "data\\nr.dct",
                            "data\\ns.dct", "data\\tr.dct"};
    std::vector<std::unique_ptr<CDictionary>> dicts;
    for (const char* store : stores) {
        dicts.push_back(std::make_unique<CDictionary>());
        // A store that does not load is reported but keeps its place in `dicts`, so that the index
        // still matches `stores`.
        if (dicts.back()->LoadFromPack(store, pack) != LoadOutcome::Loaded)
            std::fprintf(stderr, "segdata-bench: %s has no %s\n", pack.c_str(), store);
    }
    for (const std::string& word : words) {
        const std::string gbk = kelvane::Utf8ToGbk(word);
        std::printf("%s", word.c_str());
        for (std::size_t d = 0; d < dicts.size(); ++d) {
            // The arrays' size and the limit passed to HandlesOf must agree; it bounds what is
            // printed for one word in one store.
            int32_t handles[64], counts[64];
            const int n = dicts[d]->HandlesOf(gbk, handles, counts, 64);
            if (n == 0) continue;
            // The backslash is no path separator on Linux, so the five characters of "data\" are
            // cut by hand before stem() drops the extension: "data\coreDict.dct" prints as
            // coreDict.
            std::printf("  %s",
                        std::filesystem::path(std::string(stores[d]).substr(5)).stem().c_str());
            for (int i = 0; i < n; ++i) {
                // A handle without a tag name, and each handle of the other stores, is printed as
                // a plain number.
                const std::string tag = d == 0 ? segdata::HandleTag(handles[i]) : "";
                if (!tag.empty())
                    std::printf(" %s:%d", tag.c_str(), counts[i]);
                else
                    std::printf(" %d:%d", handles[i], counts[i]);
            }
        }
        std::printf("\n");
    }
    return 0;
}

// Prints each UTF-8 line of `path` as word/tag (tag width 2, the format of
// `wordloom --tags`), segmented with the pack at `pack`.
int Tags(const std::string& path, const std::string& pack) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "segdata-bench: cannot open %s\n", path.c_str());
        return 1;
    }
    CResult engine;
    const CLoadStatus status = engine.LoadStores(pack);
    if (!status.Ok()) {
        std::fprintf(stderr, "segdata-bench: %s: %s\n", pack.c_str(), status.Describe().c_str());
        return 1;
    }
    engine.SetTagWidth(2);
    std::string line, out;
    // Each line is converted to GBK for the engine and back for printing, and gives one printed
    // result followed by a newline.
    while (std::getline(in, line)) {
        engine.AnalyzeParagraph(kelvane::Utf8ToGbk(line).c_str(), &out);
        std::printf("%s\n", kelvane::GbkToUtf8(out).c_str());
    }
    return 0;
}

// Returns 2, which keeps a wrong command line apart from the 1 of a run that failed. The
// run-wordloom mode is not listed, as Speed is its caller.
int Usage() {
    std::fprintf(
        stderr,
        "usage: segdata-bench accuracy --corpus ZIP --pack PACK [--pack PACK ...]\n"
        "       segdata-bench speed --corpus ZIP [--pack PACK] [--user-dict WORDS]\n"
        "                           [--rounds N] [--repeat K]\n"
        "                           [--python PYTHON]\n"
        "       segdata-bench first-pass --corpus ZIP --pack PACK [--pack PACK ...]\n"
        "       segdata-bench tags --text UTF8-FILE --pack PACK\n"
        "       segdata-bench lookup --pack PACK --word WORD [--word WORD ...]\n"
        "       segdata-bench chat [--gold CHAT-GOLD] --pack PACK [--pack PACK ...] [--corpus "
        "ZIP]\n"
        "                          [--python PYTHON]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    // Handled before anything else, so the child that Speed starts goes straight to the measuring
    // and does not pass through RunBesidePack again.
    if (mode == "run-wordloom" && argc == 4) return RunWordloom(argv[2], std::atoi(argv[3]));
    if (mode == "speed") {
        // The export reads its pack beside the running executable.
        const int staged = bench::RunBesidePack(argc, argv);
        if (staged >= 0) return staged;
    }
    std::string corpus, python = "/usr/bin/python3";  // Debian's, with python3-jieba
    std::string peerScript = SEGDATA_PEER_SCRIPT;
    std::string gold = SEGDATA_CHAT_GOLD;
    std::string text;
    std::vector<std::string> packs, words;
    int rounds = 3;
    int repeat = 3;
    // Options come as name and value, hence the step of 2. --pack and --word add to their lists in
    // the order given; for the others the last value wins.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--corpus")
            corpus = argv[i + 1];
        else if (a == "--gold")
            gold = argv[i + 1];
        else if (a == "--word")
            words.push_back(argv[i + 1]);
        else if (a == "--text")
            text = argv[i + 1];
        else if (a == "--pack")
            packs.push_back(argv[i + 1]);
        else if (a == "--user-dict" && mode == "speed")
            continue;  // staged beside the pack by RunBesidePack
        else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (a == "--repeat")
            repeat = std::atoi(argv[i + 1]);
        else if (a == "--python")
            python = argv[i + 1];
        else
            return Usage();
    }
    // tags and lookup work on exactly one pack; any other number falls through to the usage text.
    if (mode == "tags" && !text.empty() && packs.size() == 1) return Tags(text, packs[0]);
    if (mode == "lookup" && !words.empty() && packs.size() == 1) return Lookup(words, packs[0]);
    if (mode == "chat" && !packs.empty())
        return Chat(gold, packs, corpus, python, SEGDATA_JIEBA_CUT_SCRIPT);
    // The modes above can do without a corpus, so the test stands after them; those below all need
    // one.
    if (corpus.empty()) return Usage();
    if (mode == "first-pass" && !packs.empty()) return FirstPass(corpus, packs);
    if (mode == "accuracy" && !packs.empty()) return Accuracy(corpus, packs);
    // Zero, negative and non-numeric counts become 1, since Speed divides by the rounds and takes
    // medians over the runs. The packs are not passed on, because RunBesidePack has dealt with
    // --pack before.
    if (mode == "speed")
        return Speed(corpus, rounds > 0 ? rounds : 1, repeat > 0 ? repeat : 1, python, peerScript);
    return Usage();
}
