/*
 * Turns a text list of words, frequencies and tags into GBK entries with the segmenter's tags.
 * Each line is split at its first two spaces, converted, and passed through MapJiebaTag; a line
 * that fails a step is counted under a reason and skipped, and reading goes on. Only a file that
 * cannot be opened makes the read fail. Entries and statistics are added to what the caller passes
 * in, not reset.
 */
#include "JiebaList.h"

#include <fstream>

#include "Corpus.h"
#include "base/Codec.h"

namespace segdata {

std::string MapJiebaTag(std::string_view tag) {
    struct Respelling {
        std::string_view from;
        std::string_view to;
    };
    static constexpr Respelling kRespellings[] = {
        {"nrt", "nr"}, {"nrfg", "nr"}, {"mq", "m"}, {"vq", "v"}, {"vi", "v"},
        {"rr", "r"},   {"rz", "r"},    {"rg", "r"}, {"mg", "m"}, {"df", "d"},
        {"yg", "y"},   {"eng", "nx"},  {"zg", "g"}};
    // The table is consulted before IsKnownTag, so "vq" becomes "v" whether or not "vq" is itself
    // a known tag.
    for (const auto& r : kRespellings)
        if (tag == r.from) return std::string(r.to);
    return IsKnownTag(tag) ? std::string(tag) : std::string();
}

bool ReadJiebaList(const std::string& path, std::vector<JiebaEntry>* entries, JiebaStats* stats,
                   std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        ++stats->lines;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') continue;  // a comment (lists of our own)
        const std::size_t a = line.find(' ');
        // In "word 12 n", a is 4 and b is 7. Without a second space b is npos, and the tag
        // defaults to "x".
        const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (a == std::string::npos || a == 0) {
            ++stats->dropped["malformed line"];
            continue;
        }
        const std::string utf8 = line.substr(0, a);
        const std::string freqText = line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
        const std::string rawTag = b == std::string::npos ? "x" : line.substr(b + 1);
        long frequency = 0;
        // stol throws both for text that does not start with a number and for a value too large
        // for long.
        try {
            frequency = std::stol(freqText);
        } catch (...) {
            ++stats->dropped["malformed line"];
            continue;
        }
        const kelvane::Conversion gbk =
            kelvane::ConvertCharset(utf8, kelvane::kUtf8, kelvane::kGbk);
        // A conversion that succeeded only by substituting characters is refused too, since it
        // would store a different word.
        if (!gbk.ok || gbk.replaced > 0) {
            ++stats->dropped["not GBK"];
            continue;
        }
        std::string tag = MapJiebaTag(rawTag);
        if (tag.empty()) {
            ++stats->dropped["tag " + rawTag];
            continue;
        }
        JiebaEntry e;
        e.word = gbk.text;
        e.frequency = frequency;
        e.rawTag = rawTag;
        e.isName = rawTag == "nr" || rawTag == "nrt" || rawTag == "nrfg";
        e.tag = e.isName ? "nr" : tag;
        // Two bytes hold one GBK hanzi. A single-hanzi "zg" word maps to "g" and leaves here as
        // "?g", still counted as kept.
        if ((rawTag == "zg" || rawTag == "x" || rawTag == "g") && e.word.size() <= 2) {
            // Kept only for the caller's check against the newspaper corpus.
            e.tag = "?" + tag;
        }
        if (e.isName) ++stats->names;
        ++stats->kept;
        entries->push_back(std::move(e));
    }
    return true;
}

}  // namespace segdata
