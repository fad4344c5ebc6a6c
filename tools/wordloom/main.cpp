// wordloom: splits Chinese text into words with the segmenter's engine.
//
// Reads the files named on the command line (or standard input), UTF-8 by
// default, cuts the text into paragraphs the engine accepts (at most 255 GBK
// bytes, cut after a sentence-final mark, else a clause mark, else between
// two characters), and prints the words separated by single blanks, keeping
// the line breaks. See Usage() for the options.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PackPath.h"
#include "Result.h"
#include "TextPieces.h"
#include "base/Codec.h"

namespace {

constexpr size_t kMaxParagraphBytes = 255;
// Inputs larger than this show their progress when standard error is a terminal.
constexpr size_t kProgressThreshold = 4u << 20;
// Output is converted and written in batches of about this many GBK bytes.
constexpr size_t kOutputBatch = 64u << 10;

const char kUsage[] =
    "Usage: wordloom [OPTION]... [FILE]...\n"
    "Split Chinese text into words. Reads each FILE, or standard input when\n"
    "there is none or FILE is -, and prints the words separated by single\n"
    "blanks; line breaks are kept.\n"
    "\n"
    "  --encoding ENC   text encoding of input and output: utf8 (default) or gbk\n"
    "  --tags           print each word as word/tag\n"
    "  --style STYLE    plain (default), bracket (word\\[tag]) or xml\n"
    "                   (<any type=\"tag\"><src>word</src></any>)\n"
    "  --pack PATH      read the dictionaries from PATH instead of\n"
    "                   wordloom.db.dll beside this program\n"
    "  --help           show this text and exit\n"
    "\n"
    "Long text is cut into paragraphs of at most 255 GBK bytes, after a\n"
    "sentence-final mark when possible. Characters that GBK cannot hold are\n"
    "replaced by '?' and counted on standard error.\n"
    "Exit status: 0 on success, 1 when a file or the pack cannot be read,\n"
    "2 on a usage error.\n";

struct Options {
    bool gbk = false;
    bool tags = false;
    int style = CResult::PlainStyle;
    std::string pack;
    std::vector<std::string> files;
};

int UsageError(const std::string& message) {
    std::cerr << "wordloom: " << message << "\nTry 'wordloom --help' for more information.\n";
    return 2;
}

// Parses argv into *options; returns -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options* options) {
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            options->files.push_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--tags") {
            options->tags = true;
        } else if (arg == "--encoding") {
            if (!value(&v)) return UsageError("--encoding needs a value");
            if (v == "utf8" || v == "utf-8" || v == "UTF-8") {
                options->gbk = false;
            } else if (v == "gbk" || v == "GBK") {
                options->gbk = true;
            } else {
                return UsageError("unknown encoding '" + v + "' (use utf8 or gbk)");
            }
        } else if (arg == "--style") {
            if (!value(&v)) return UsageError("--style needs a value");
            if (v == "plain") {
                options->style = CResult::PlainStyle;
            } else if (v == "bracket") {
                options->style = CResult::BracketStyle;
            } else if (v == "xml") {
                options->style = CResult::MarkupStyle;
            } else {
                return UsageError("unknown style '" + v + "' (use plain, bracket or xml)");
            }
        } else if (arg == "--pack") {
            if (!value(&v)) return UsageError("--pack needs a path");
            options->pack = v;
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    return -1;
}

bool ReadInput(const std::string& name, std::string* text, std::string* error) {
    if (name == "-") {
        text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            *error = "cannot read standard input";
            return false;
        }
        return true;
    }
    struct stat info {};
    if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *error = "cannot read '" + name + "': it is a directory";
        return false;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        *error = "cannot read '" + name + "': " + std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        *error = "cannot read '" + name + "': read error";
        return false;
    }
    *text = buffer.str();
    return true;
}

// Collects the words of each paragraph as "word" or "word/tag", separated by
// single blanks; line breaks are copied, blanks only separate.
class PlainSink : public CPieceSink {
public:
    PlainSink(std::string* out, bool tags) : m_out(out), m_bTags(tags) {}

    void OnWords(const WordList& words) override {
        for (int k = 1; k < kMaxWordItems; ++k) {
            const WordItem& item = words[k];
            if (item.text[0] == '\0' || item.handle == kEndHandle) break;
            if (m_bNeedBlank) m_out->push_back(' ');
            m_out->append(item.text);
            if (m_bTags) {
                const char letters[3] = {static_cast<char>((item.handle >> 8) & 0xFF),
                                         static_cast<char>(item.handle & 0xFF), '\0'};
                if (letters[0] != '\0') m_out->append("/").append(letters);
            }
            m_bNeedBlank = true;
        }
    }

    void OnMark(std::string_view mark) override {
        if (mark == "\n" || mark == "\r") {
            m_out->append(mark);
            m_bNeedBlank = false;
        }
    }

private:
    std::string* m_out;
    bool m_bTags;
    bool m_bNeedBlank = false;
};

class Segmenter {
public:
    Segmenter(CResult& engine, const Options& options) : m_engine(engine), m_options(options) {
        engine.SetTagWidth(options.tags ? 2 : 0);
        engine.SetPrintStyle(options.style);
    }

    // Segments `text` (the raw bytes of one input) and writes the result to
    // standard output. Counts unconvertible characters into *replaced.
    bool Run(const std::string& raw, size_t* replaced) {
        std::string gbk;
        if (m_options.gbk) {
            gbk = raw;
        } else {
            kelvane::Conversion in = kelvane::ConvertCharset(raw, kelvane::kUtf8, kelvane::kGbk);
            if (!in.ok) {
                std::cerr << "wordloom: this system cannot convert UTF-8 to GBK\n";
                return false;
            }
            *replaced += in.replaced;
            gbk = std::move(in.text);
        }

        const bool progress = gbk.size() > kProgressThreshold && isatty(STDERR_FILENO);
        PlainSink plain(&m_batch, m_options.tags);
        std::string paragraph;
        std::string formatted;
        size_t done = 0;
        int shown = -1;
        // A NUL byte would end the engine's paragraph early: text is cut there.
        size_t lineStart = 0;
        while (lineStart <= gbk.size()) {
            size_t nul = gbk.find('\0', lineStart);
            if (nul == std::string::npos) nul = gbk.size();
            const std::string_view part(gbk.data() + lineStart, nul - lineStart);
            for (std::string_view piece : SplitIntoPieces(part, kMaxParagraphBytes)) {
                paragraph.assign(piece);
                if (m_options.style == CResult::PlainStyle) {
                    m_engine.AnalyzeParagraph(paragraph.c_str(), plain);
                } else {
                    m_engine.AnalyzeParagraph(paragraph.c_str(), &formatted);
                    m_batch.append(formatted);
                }
                done += piece.size();
                if (m_batch.size() >= kOutputBatch && !Flush(replaced)) return false;
                if (progress) {
                    const int percent = static_cast<int>(done * 100 / gbk.size());
                    if (percent != shown) {
                        shown = percent;
                        std::fprintf(stderr, "\rwordloom: %3d%%", percent);
                    }
                }
            }
            lineStart = nul + 1;
        }
        if (progress) std::fprintf(stderr, "\rwordloom: 100%%\n");
        return Flush(replaced);
    }

private:
    bool Flush(size_t* replaced) {
        if (m_batch.empty()) return true;
        std::string out;
        if (m_options.gbk) {
            out.swap(m_batch);
        } else {
            kelvane::Conversion conversion =
                kelvane::ConvertCharset(m_batch, kelvane::kGbk, kelvane::kUtf8);
            *replaced += conversion.replaced;
            out = std::move(conversion.text);
        }
        m_batch.clear();
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
        if (!std::cout) {
            std::cerr << "wordloom: cannot write the output\n";
            return false;
        }
        return true;
    }

    CResult& m_engine;
    const Options& m_options;
    std::string m_batch;
};

// Says what the load did not find. Returns -1 to go on, else the exit
// status: a pack named with --pack must open, and a pack that opens must be
// whole; without --pack and without any file beside the program the command
// segments without dictionaries, as the library does.
int CheckLoad(const std::string& pack, const CLoadStatus& load, bool packNamed) {
    if (load.Ok()) return -1;
    if (load.NoPack()) {
        struct stat info {};
        if (packNamed || stat(pack.c_str(), &info) == 0) {
            std::cerr << "wordloom: cannot open the pack '" << pack << "'\n";
            return 1;
        }
        std::cerr << "wordloom: no pack at '" << pack << "'; segmenting without dictionaries\n";
        return -1;
    }
    std::cerr << "wordloom: the pack '" << pack << "' is damaged: " << load.Describe() << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    Options options;
    const int parsed = ParseOptions(argc, argv, &options);
    if (parsed >= 0) return parsed;
    if (options.files.empty()) options.files.push_back("-");

    const std::string pack = options.pack.empty() ? DefaultPackPath() : options.pack;
    int status = 0;
    try {
        auto engine = std::make_unique<CResult>();
        const int loaded = CheckLoad(pack, engine->LoadStores(pack), !options.pack.empty());
        if (loaded >= 0) return loaded;
        Segmenter segmenter(*engine, options);
        size_t replaced = 0;
        for (const std::string& file : options.files) {
            std::string text, error;
            if (!ReadInput(file, &text, &error)) {
                std::cerr << "wordloom: " << error << "\n";
                status = 1;
                continue;
            }
            if (!segmenter.Run(text, &replaced)) {
                status = 1;
                break;
            }
        }
        std::cout.flush();
        if (replaced > 0) {
            std::cerr << "wordloom: " << replaced << " character" << (replaced == 1 ? "" : "s")
                      << " could not be converted and became '?'\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "wordloom: " << e.what() << "\n";
        return 1;
    }
    return status;
}
