// wordloom: splits Chinese text into words with the segmenter's engine.
//
// Reads the files named on the command line (or standard input), UTF-8 by
// default, one line at a time (memory stays bounded on any input), cuts each
// into paragraphs the engine accepts (at most 255 GBK bytes, cut after a
// sentence-final mark, else a clause mark, else between two characters), and
// prints the words separated by single blanks, keeping the line breaks. See
// kUsage for the options.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/PackPath.h"
#include "OutsideGbk.h"
#include "ParagraphReader.h"
#include "engine/Result.h"
#include "engine/TextPieces.h"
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
    "                   (<any type=\"tag\"><src>word</src></any>, all in one\n"
    "                   <wordloom> element: a well-formed XML document)\n"
    "  --pack PATH      read the dictionaries from PATH instead of\n"
    "                   wordloom.db.dll beside this program\n"
    "  --user-dict PATH read the operator's words from PATH instead of\n"
    "                   wordloom.user.txt beside the pack (UTF-8, one word a\n"
    "                   line: word [count] [tag]; a bad line is skipped and\n"
    "                   named on standard error)\n"
    "  --help           show this text and exit\n"
    "\n"
    "Long text is cut into paragraphs of at most 255 GBK bytes, after a\n"
    "sentence-final mark when possible. A UTF-8 byte-order mark is skipped.\n"
    "Characters that GBK cannot hold (emoji, ...) are segmented as the mark\n"
    "ã and printed as they were; bytes that are not UTF-8 become '?' and\n"
    "are counted on standard error.\n"
    "Exit status: 0 on success, 1 when a file or the pack cannot be read or\n"
    "the output cannot be written, 2 on a usage error.\n";

struct Options {
    bool gbk = false;
    bool tags = false;
    int style = CResult::PlainStyle;
    std::string pack;
    std::string userDict;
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
            std::cout << kUsage << std::flush;
            return std::cout ? 0 : 1;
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
        } else if (arg == "--user-dict") {
            if (!value(&v)) return UsageError("--user-dict needs a path");
            options->userDict = v;
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    return -1;
}

// An input opened for reading; standard input is used, never closed.
class InputFile {
public:
    // Opens `name` ("-" for standard input); on failure *error says why.
    bool Open(const std::string& name, std::string* error) {
        if (name == "-") {
            m_fd = STDIN_FILENO;
            return true;
        }
        struct stat info {};
        if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            *error = "cannot read '" + name + "': it is a directory";
            return false;
        }
        m_fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            *error = "cannot read '" + name + "': " + std::strerror(errno);
            return false;
        }
        m_bOwned = true;
        return true;
    }
    ~InputFile() {
        if (m_bOwned) ::close(m_fd);  // read only: nothing to lose on close
    }
    int Fd() const { return m_fd; }
    // Size of a regular file, else 0 (a pipe or a terminal).
    size_t Size() const {
        struct stat info {};
        return fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size)
                                                                : 0;
    }

private:
    int m_fd = -1;
    bool m_bOwned = false;
};

// Standard output written directly, so that every failure is seen: a full
// disk, a closed pipe or an error that only the final close reports.
class Output {
public:
    bool Write(std::string_view bytes) {
        while (m_error.empty() && !bytes.empty()) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_error = n < 0 ? std::strerror(errno) : "nothing written";
                break;
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return m_error.empty();
    }
    // Closes standard output; some file systems report a failed write only here.
    bool Close() {
        if (::close(STDOUT_FILENO) != 0 && errno != EINTR && m_error.empty())
            m_error = std::strerror(errno);
        return m_error.empty();
    }
    const std::string& Error() const { return m_error; }

private:
    std::string m_error;
};

// Appends `text` (GBK) to *out as XML character data: markup characters
// become references, and control characters XML cannot carry become '?'
// (counted into *replaced). Double-byte characters are copied whole: their
// second byte may look like ASCII.
void AppendXmlText(std::string_view text, std::string* out, size_t* replaced) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x81 && byte != 0xFF && i + 1 < text.size()) {
            out->append(text.substr(i, 2));
            ++i;
            continue;
        }
        switch (c) {
            case '<':
                out->append("&lt;");
                break;
            case '>':
                out->append("&gt;");
                break;
            case '&':
                out->append("&amp;");
                break;
            case '"':
                out->append("&quot;");
                break;
            case '\'':
                out->append("&apos;");
                break;
            case '\t':
            case '\n':
            case '\r':
                out->push_back(c);
                break;
            default:
                if (byte < 0x20) {
                    out->push_back('?');
                    ++*replaced;
                } else {
                    out->push_back(c);
                }
        }
    }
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
            if (m_bTags) m_out->append("/").append(CResult::PlainTag(item.handle));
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

// Collects the words of each paragraph as <src>word</src>, or with tags as
// <any type="tag"><src>word</src></any>, escaped; marks are copied between.
class XmlSink : public CPieceSink {
public:
    XmlSink(std::string* out, bool tags, size_t* replaced)
        : m_out(out), m_bTags(tags), m_replaced(replaced) {}

    void OnWords(const WordList& words) override {
        for (int k = 1; k < kMaxWordItems; ++k) {
            const WordItem& item = words[k];
            if (item.text[0] == '\0' || item.handle == kEndHandle) break;
            const std::string_view tag =
                m_bTags ? std::string_view(CResult::TagText(item.handle)).substr(0, 2) : "";
            if (!tag.empty()) {
                m_out->append("<any type=\"");
                AppendXmlText(tag, m_out, m_replaced);
                m_out->append("\">");
            }
            m_out->append("<src>");
            AppendXmlText(item.text, m_out, m_replaced);
            m_out->append("</src>");
            if (!tag.empty()) m_out->append("</any>");
        }
    }

    void OnMark(std::string_view mark) override { m_out->append(mark); }

private:
    std::string* m_out;
    bool m_bTags;
    size_t* m_replaced;
};

class Segmenter {
public:
    Segmenter(CResult& engine, const Options& options, Output& output)
        : m_engine(engine), m_options(options), m_output(output) {
        engine.SetTagWidth(options.tags ? 2 : 0);
        engine.SetPrintStyle(options.style);
    }

    // The opening and the closing of the XML document (nothing in the other
    // styles): one root element holds the words of all inputs.
    bool Begin(size_t* replaced) {
        if (m_options.style != CResult::MarkupStyle) return true;
        m_batch.append("<?xml version=\"1.0\" encoding=\"")
            .append(m_options.gbk ? "GBK" : "UTF-8")
            .append("\"?>\n<wordloom>");
        return Flush(replaced);
    }
    bool End(size_t* replaced) {
        if (m_options.style == CResult::MarkupStyle) m_batch.append("</wordloom>\n");
        return Flush(replaced);
    }

    // Segments one input, a paragraph at a time, and writes the result.
    // Counts unconvertible characters into *replaced. False when the input
    // or the output failed (the message is written).
    bool Run(const std::string& name, size_t* replaced) {
        InputFile input;
        std::string error;
        if (!input.Open(name, &error)) {
            std::cerr << "wordloom: " << error << "\n";
            return false;
        }
        const size_t size = input.Size();
        const bool progress = size > kProgressThreshold && isatty(STDERR_FILENO);
        CParagraphReader reader(input.Fd(), m_options.gbk ? CParagraphReader::Encoding::Gbk
                                                          : CParagraphReader::Encoding::Utf8);
        // One sink per input: a line cut into parts keeps its blanks.
        PlainSink plain(&m_batch, m_options.tags);
        XmlSink xml(&m_batch, m_options.tags, replaced);
        CPieceSink& sink =
            m_options.style == CResult::PlainStyle ? static_cast<CPieceSink&>(plain) : xml;
        std::string raw;
        int shown = -1;
        while (reader.Next(&raw)) {
            if (!Segment(raw, sink, replaced)) return false;
            if (progress) {
                const int percent =
                    static_cast<int>(std::min(reader.Consumed(), size) * 100 / size);
                if (percent != shown) {
                    shown = percent;
                    std::fprintf(stderr, "\rwordloom: %3d%%", percent);
                }
            }
        }
        if (progress) std::fprintf(stderr, "\rwordloom: 100%%\n");
        if (!reader.Error().empty()) {
            std::cerr << "wordloom: cannot read '" << (name == "-" ? "standard input" : name)
                      << "': " << reader.Error() << "\n";
            return false;
        }
        return true;
    }

private:
    // Segments one paragraph (raw bytes of the input encoding); the plain
    // and xml styles go through `sink`.
    bool Segment(const std::string& raw, CPieceSink& sink, size_t* replaced) {
        std::string converted;
        if (!m_options.gbk) {
            if (!m_outsideGbk.ToGbk(raw, &converted, replaced)) {
                std::cerr << "wordloom: this system cannot convert UTF-8 to GBK\n";
                return false;
            }
        }
        const std::string& gbk = m_options.gbk ? raw : converted;

        // A NUL byte would end the engine's paragraph early: text is cut there.
        size_t lineStart = 0;
        while (lineStart <= gbk.size()) {
            size_t nul = gbk.find('\0', lineStart);
            if (nul == std::string::npos) nul = gbk.size();
            const std::string_view part(gbk.data() + lineStart, nul - lineStart);
            for (std::string_view piece : SplitIntoPieces(part, kMaxParagraphBytes)) {
                m_paragraph.assign(piece);
                if (m_options.style != CResult::BracketStyle) {
                    m_engine.AnalyzeParagraph(m_paragraph.c_str(), sink);
                } else {
                    m_engine.AnalyzeParagraph(m_paragraph.c_str(), &m_formatted);
                    m_batch.append(m_formatted);
                }
                if (m_batch.size() >= kOutputBatch && !Flush(replaced)) return false;
            }
            lineStart = nul + 1;
        }
        return true;
    }

    bool Flush(size_t* replaced) {
        if (m_batch.empty()) return true;
        bool written;
        if (m_options.gbk) {
            written = m_output.Write(m_batch);
        } else {
            kelvane::Conversion conversion =
                kelvane::ConvertCharset(m_batch, kelvane::kGbk, kelvane::kUtf8);
            *replaced += conversion.replaced;
            m_outsideGbk.Restore(&conversion.text);
            written = m_output.Write(conversion.text);
        }
        m_batch.clear();
        if (!written)
            std::cerr << "wordloom: cannot write the output: " << m_output.Error() << "\n";
        return written;
    }

    CResult& m_engine;
    const Options& m_options;
    Output& m_output;
    // Characters of the input that GBK lacks, given back in the output.
    COutsideGbk m_outsideGbk;
    std::string m_batch;
    std::string m_paragraph;
    std::string m_formatted;
};

// Says what the load did not find. Returns -1 to go on, else the exit
// status: a pack named with --pack must open, and a pack that opens must be
// whole; without --pack and without any file beside the program the command
// segments without dictionaries, as the library does.
// The operator's word list: problems are warnings; the words of the other
// lines count. A list named with --user-dict must exist.
void ReportUserWords(const CLoadStatus::UserWordsReport& report) {
    if (!report.error.empty()) std::cerr << "wordloom: " << report.error << "\n";
    for (const UserDictionaryProblem& problem : report.skipped) {
        std::cerr << "wordloom: " << report.path << ":" << problem.line << ": skipped: " << problem.message
                  << "\n";
    }
}

int CheckLoad(const std::string& pack, const CLoadStatus& load, bool packNamed) {
    ReportUserWords(load.UserWords());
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
        if (!options.userDict.empty() && access(options.userDict.c_str(), F_OK) != 0) {
            std::cerr << "wordloom: no user dictionary at '" << options.userDict << "'\n";
            return 1;
        }
        const int loaded =
            CheckLoad(pack, engine->LoadStores(pack, options.userDict), !options.pack.empty());
        if (loaded >= 0) return loaded;
        Output output;
        Segmenter segmenter(*engine, options, output);
        size_t replaced = 0;
        bool written = segmenter.Begin(&replaced);
        for (size_t i = 0; written && i < options.files.size(); ++i) {
            if (!segmenter.Run(options.files[i], &replaced)) status = 1;
            written = output.Error().empty();
        }
        if (written) written = segmenter.End(&replaced);
        if (written && !output.Close()) {
            std::cerr << "wordloom: cannot write the output: " << output.Error() << "\n";
            written = false;
        }
        if (!written) status = 1;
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
