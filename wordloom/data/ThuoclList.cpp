/*
 * Turns a word list of UTF-8 words and frequencies into GBK entries with a tally of what was kept
 * or dropped. ReadThuoclList loads the file and hands its bytes to ParseThuoclList, which cuts
 * them into lines and passes each line that isn't blank to ParseLine. ThuoclDomainOf and
 * ThuoclTagOf work apart from this, on the file name alone.
 */
#include "ThuoclList.h"

#include <fstream>
#include <sstream>

#include "BuildText.h"
#include "base/Codec.h"

namespace segdata {
namespace {

std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

bool AllHanzi(const std::string& gbk) {
    for (const std::string& c : CharsOf(gbk))
        if (ClassifyChar(c.c_str()) != ClassHanzi) return false;
    return !gbk.empty();
}

// Counts the line once in `lines` and then either in `kept` or under one drop reason, so `lines`
// equals `kept` plus the sum of `dropped`.
void ParseLine(const std::string& line, std::vector<ThuoclEntry>* entries, ThuoclStats* stats) {
    ++stats->lines;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
        ++stats->dropped["malformed line"];
        return;
    }
    const std::string utf8 = Trim(line.substr(0, tab));
    const std::string freqText = Trim(line.substr(tab + 1));
    // Digits only, and at least one, so std::stol has a number to convert. A second tab also fails
    // here: "12\t3" keeps its inner tab through Trim.
    if (utf8.empty() || freqText.empty() ||
        freqText.find_first_not_of("0123456789") != std::string::npos || freqText.size() > 15) {
        ++stats->dropped["malformed line"];
        return;
    }
    const kelvane::Conversion gbk = kelvane::ConvertCharset(utf8, kelvane::kUtf8, kelvane::kGbk);
    if (!gbk.ok || gbk.replaced > 0) {
        ++stats->dropped["not GBK"];
        return;
    }
    if (!AllHanzi(gbk.text)) {
        ++stats->dropped["not hanzi only"];
        return;
    }
    entries->push_back({gbk.text, std::stol(freqText)});
    ++stats->kept;
}

}  // namespace

std::string ThuoclDomainOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string prefix = "THUOCL_", suffix = ".txt";
    // The size test comes first so that the suffix offset cannot wrap below zero. "THUOCL_.txt"
    // has 7 + 4 = 11 characters, leaves no domain and gives "".
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return "";
    return name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
}

std::string ThuoclTagOf(const std::string& domain) {
    if (domain == "diming") return "ns";
    if (domain == "lishimingren") return "nr";
    if (domain == "chengyu") return "i";
    if (domain == "poem") return "l";
    return "n";
}

std::vector<ThuoclEntry> ParseThuoclList(const std::string& text, ThuoclStats* stats) {
    std::vector<ThuoclEntry> entries;
    std::size_t at = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // Steps onto the \n of a \r\n pair, so the pair ends one line.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        at = end + 1;
        if (!Trim(line).empty()) ParseLine(line, &entries, stats);
    }
    return entries;
}

// Replaces `*entries` but adds to `*stats`, so one ThuoclStats can total several lists. If the
// file cannot be opened, only `*error` is written.
bool ReadThuoclList(const std::string& path, std::vector<ThuoclEntry>* entries,
                    ThuoclStats* stats, std::string* error) {
    // Binary mode keeps the \r and \n bytes as they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    *entries = ParseThuoclList(text.str(), stats);
    return true;
}

}  // namespace segdata
