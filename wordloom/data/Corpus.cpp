/*
 * Reads a tagged GBK corpus from a plain file or a zip and turns its lines into paragraphs of
 * words, mapped tags and bracketed compounds. ReadCorpusText yields the bytes; ParseCorpus cuts
 * them at line feeds and passes each line to ParseCorpusLine, which sends the tags through
 * MapCorpusTag. A line that fails is counted and skipped, so it does not stop the run. TagHandle
 * and HandleTag turn tags into numbers and back, and the parsing does not use them.
 */
#include "Corpus.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/Codec.h"

namespace segdata {
namespace {

// The size must match the number of entries: a missing one would leave an empty view at the end,
// and IsKnownTag would then accept an empty tag.
constexpr std::array<std::string_view, 46> kTags = {
    "a",  "ad", "ag", "an", "b",  "c",  "d",  "dg", "e",  "f",  "g", "h", "i", "j", "k",  "l",
    "m",  "n",  "ng", "nr", "ns", "nt", "nx", "nz", "o",  "p",  "q", "r", "s", "t", "tg", "u",
    "ud", "ug", "uj", "ul", "uv", "uz", "v",  "vd", "vg", "vn", "w", "x", "y", "z"};

struct Respelling {
    std::string_view from;
    std::string_view to;
};
// Each target must itself be in kTags, because MapCorpusTag returns it unchecked. Rg, Bg, Mg and
// Yg go to one letter, as kTags has no two-letter tag for them.
constexpr Respelling kRespellings[] = {{"Ng", "ng"}, {"Vg", "vg"},  {"Ag", "ag"}, {"Dg", "dg"},
                                       {"Tg", "tg"}, {"Rg", "r"},   {"Bg", "b"},  {"Mg", "m"},
                                       {"Yg", "y"},  {"vvn", "vn"}, {"na", "n"}};

// The auxiliaries the tag set tells apart by word (UTF-8 here, GBK at run time).
struct Auxiliary {
    const char* utf8;
    std::string_view tag;
};
constexpr Auxiliary kAuxiliaries[] = {{"的", "uj"}, {"了", "ul"}, {"地", "uv"},
                                      {"着", "uz"}, {"得", "ud"}, {"过", "ug"}};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool IsKnownTag(std::string_view tag) {
    return std::find(kTags.begin(), kTags.end(), tag) != kTags.end();
}

int TagHandle(std::string_view tag) {
    if (tag.empty() || tag.size() > 2) return 0;
    for (char c : tag)
        if (c < 'a' || c > 'z') return 0;
    // A single letter leaves the low byte zero: "v" is 118 * 256 = 0x7600. The smallest handle is
    // 0x6100 for "a", so 0 can stand for failure.
    return tag[0] * 256 + (tag.size() == 2 ? tag[1] : 0);
}

std::string HandleTag(int handle) {
    std::string tag;
    const int high = handle / 256;
    const int low = handle % 256;
    if (high >= 'a' && high <= 'z') tag += static_cast<char>(high);
    // The second letter counts only after a valid first one. Handle 100 has high byte 0 and low
    // byte 'd', and gives "" instead of "d".
    if (!tag.empty() && low >= 'a' && low <= 'z') tag += static_cast<char>(low);
    return tag;
}

std::string MapCorpusTag(std::string_view word, std::string_view tag) {
    for (const auto& r : kRespellings)
        if (tag == r.from) return std::string(r.to);
    if (tag == "u") {
        // Converted to GBK once, on the first call that meets the tag u, and reused from then on.
        static const std::vector<std::pair<std::string, std::string_view>> gbk = [] {
            std::vector<std::pair<std::string, std::string_view>> v;
            for (const auto& a : kAuxiliaries) v.emplace_back(kelvane::Utf8ToGbk(a.utf8), a.tag);
            return v;
        }();
        for (const auto& [w, t] : gbk)
            if (word == w) return std::string(t);
        // Any other word, such as 所, keeps the plain tag.
        return "u";
    }
    return IsKnownTag(tag) ? std::string(tag) : std::string();
}

// Walks the tokens once, filling the paragraph as it goes, so after a false return it may hold the
// tokens read before the error. openCompound is the index of the token that opened the current
// bracket, or -1 outside one.
bool ParseCorpusLine(std::string_view line, CorpusParagraph* paragraph, std::string* error) {
    *paragraph = CorpusParagraph();
    std::size_t i = 0;
    int openCompound = -1;
    bool first = true;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::size_t end = i;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        std::string_view token = line.substr(i, end - i);
        i = end;

        // The tag is ASCII and follows the last '/': no GBK trail byte is a
        // '/', so the last one always separates word and tag.
        const std::size_t slash = token.rfind('/');
        if (slash == std::string_view::npos || slash + 1 >= token.size()) {
            *error = "token without a tag: " + std::string(token);
            return false;
        }
        // The first token gives only the id and is not stored as a token; its tag may be anything
        // but empty.
        if (first) {
            first = false;
            paragraph->id = std::string(token.substr(0, slash));
            // The length test must come first, since the digit check reads eight characters.
            if (paragraph->id.size() < 8 ||
                !std::all_of(paragraph->id.begin(), paragraph->id.begin() + 8,
                             [](char c) { return c >= '0' && c <= '9'; })) {
                *error = "line does not start with a paragraph id";
                return false;
            }
            // Eight digits fit an int, and as year, month, day they compare in date order.
            paragraph->day = std::stoi(paragraph->id.substr(0, 8));
            continue;
        }
        std::string_view word = token.substr(0, slash);
        std::string_view tag = token.substr(slash + 1);
        // '[' opens a compound only as the token's first byte; inside a word
        // it could be a GBK trail byte. The closing ']' is in the ASCII tag.
        bool opens = false;
        // A '[' that is the whole word is an ordinary token, not an opening bracket.
        if (!word.empty() && word[0] == '[' && word.size() > 1) {
            opens = true;
            word.remove_prefix(1);
        }
        std::string_view compoundTag;
        // In 电台/n]nt the tag part is "n]nt": n belongs to the token, nt to the compound.
        if (const std::size_t close = tag.find(']'); close != std::string_view::npos) {
            compoundTag = tag.substr(close + 1);
            tag = tag.substr(0, close);
            if (compoundTag.empty()) {
                *error = "compound without a tag";
                return false;
            }
        }
        // Taken before the token is stored, so it is that token's own index. Opening is handled
        // before closing, so a bracket around one token gives a compound with first equal to last.
        const int index = static_cast<int>(paragraph->tokens.size());
        if (opens) {
            if (openCompound >= 0) {
                *error = "nested compound";
                return false;
            }
            openCompound = index;
        }
        std::string mapped = MapCorpusTag(word, tag);
        if (mapped.empty()) {
            *error = "unknown tag: " + std::string(tag);
            return false;
        }
        paragraph->tokens.push_back({std::string(word), std::move(mapped)});
        if (!compoundTag.empty()) {
            if (openCompound < 0) {
                *error = "compound closed but never opened";
                return false;
            }
            // Unlike a token's tag, an unknown compound tag does not reject the line; it is kept
            // as spelled. The empty word means that u stays u here.
            std::string mappedCompound = MapCorpusTag("", compoundTag);
            paragraph->compounds.push_back(
                {openCompound, index,
                 mappedCompound.empty() ? std::string(compoundTag) : std::move(mappedCompound)});
            openCompound = -1;
        }
    }
    if (openCompound >= 0) {
        *error = "compound not closed on its line";
        return false;
    }
    return true;
}

// Tells the two forms apart by the first four bytes, not by the file name.
bool ReadCorpusText(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    char magic[4] = {};
    in.read(magic, 4);
    if (in.gcount() == 4 && std::memcmp(magic, "PK\x03\x04", 4) != 0) {
        std::ostringstream all;
        // Back to the start, as the signature check has already consumed four bytes.
        in.seekg(0);
        all << in.rdbuf();
        *text = all.str();
        return true;
    }
    in.close();

    int zipError = 0;
    // The smart pointers close the handles on every return. The entry's handle is declared later,
    // so it is closed before the archive.
    std::unique_ptr<zip_t, decltype(&zip_close)> archive(
        zip_open(path.c_str(), ZIP_RDONLY, &zipError), &zip_close);
    if (!archive) {
        *error = "cannot open zip " + path;
        return false;
    }
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t e = 0; e < entries; ++e) {
        zip_stat_t st;
        if (zip_stat_index(archive.get(), e, 0, &st) != 0) continue;
        const std::string_view name = st.name ? st.name : "";
        // The first match in archive order is used, and the comparison is case-sensitive: an entry
        // ending in .TXT is passed over.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".txt") continue;
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(archive.get(), e, 0), &zip_fclose);
        if (!file) break;
        text->assign(st.size, '\0');
        zip_int64_t got = 0;
        // zip_fread may return fewer bytes than asked for, so it is called until the entry's full
        // size has arrived.
        while (got < static_cast<zip_int64_t>(st.size)) {
            const zip_int64_t n = zip_fread(file.get(), text->data() + got, st.size - got);
            if (n <= 0) break;
            got += n;
        }
        if (got != static_cast<zip_int64_t>(st.size)) {
            *error = "short read in " + path;
            return false;
        }
        return true;
    }
    *error = "no .txt entry in " + path;
    return false;
}

// Adds to *stats without resetting it. Line numbers in the messages come from stats->lines, so
// they start at 1 only with a fresh object.
std::vector<CorpusParagraph> ParseCorpus(std::string_view text, CorpusStats* stats) {
    std::vector<CorpusParagraph> paragraphs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++stats->lines;
        CorpusParagraph p;
        std::string error;
        if (!ParseCorpusLine(line, &p, &error)) {
            ++stats->badLines;
            // Only the first five messages are kept, while badLines counts every failure.
            if (stats->errors.size() < 5)
                stats->errors.push_back("line " + std::to_string(stats->lines) + ": " + error);
            continue;
        }
        // A blank line, or one with nothing but an id, is neither an error nor a paragraph; it
        // shows only in the line count.
        if (p.tokens.empty()) continue;
        ++stats->paragraphs;
        stats->tokens += static_cast<long>(p.tokens.size());
        stats->compounds += static_cast<int>(p.compounds.size());
        paragraphs.push_back(std::move(p));
    }
    return paragraphs;
}

}  // namespace segdata
