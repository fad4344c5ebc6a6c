/*
 * Turns the text of a user dictionary into GBK words with counts and tags, plus a list of the
 * lines it could not use. ReadUserDictionary loads the bytes and hands them to
 * ParseUserDictionary, which cuts them into lines, drops blank and comment lines and gives the
 * rest to ParseLine. ParseLine answers with an empty string for a good line, otherwise with the
 * message that is stored beside the line number.
 */
#include "store/UserDictionary.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/Codec.h"

namespace {

constexpr PosHandle kDefaultUserHandle = 0x6E7A;  // "nz", another proper noun

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        // The fields are views into the caller's text and must not outlive it.
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool IsCount(std::string_view field) {
    return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos;
}

// A tag of one or two lowercase letters, packed as PosHandle packs it.
bool ParseTag(std::string_view field, PosHandle* handle) {
    // "v" packs to 0x76 * 256 = 0x7600 and "nt" to 0x6E74. On failure *handle keeps the default
    // set by ParseLine.
    if (field.empty() || field.size() > 2) return false;
    for (char c : field)
        if (c < 'a' || c > 'z') return false;
    *handle = static_cast<PosHandle>(static_cast<unsigned char>(field[0]) * 256 +
                                     (field.size() == 2 ? static_cast<unsigned char>(field[1]) : 0));
    return true;
}

// Whether a GBK word starts with a GB2312 hanzi: the core dictionary keys
// words by their first hanzi, so no other word can be found there.
bool StartsWithHanzi(std::string_view gbk) {
    if (gbk.size() < 2) return false;
    const unsigned lead = static_cast<unsigned char>(gbk[0]);
    const unsigned trail = static_cast<unsigned char>(gbk[1]);
    return lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

// The word of one line, or a message saying why the line is skipped.
std::string ParseLine(std::string_view line, UserWord* word) {
    // The caller has already dropped blank lines, so fields[0] exists.
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.size() > 3) return "more than three fields (word, count, tag)";

    const kelvane::Conversion gbk =
        kelvane::ConvertCharset(fields[0], kelvane::kUtf8, kelvane::kGbk);
    if (gbk.replaced > 0) return "the word is not valid UTF-8 or has a character GBK cannot hold";
    // The limit applies to the converted text, where a hanzi takes two bytes instead of the three
    // it has in UTF-8.
    if (gbk.text.size() > static_cast<size_t>(kMaxWordBytes)) return "the word is too long";
    if (!StartsWithHanzi(gbk.text)) return "the word must begin with a Chinese character";
    // From here *word is filled even if a later field is rejected; the caller discards it then.
    word->text = gbk.text;
    word->count = 0;
    word->handle = kDefaultUserHandle;

    size_t next = 1;
    // Only digits make a count, so "-3" goes on to the tag check and fails there.
    if (next < fields.size() && IsCount(fields[next])) {
        int64_t count = 0;
        const std::string_view f = fields[next];
        const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), count);
        // A digit string too large for int64_t is reported through ec, so it gets the same message
        // as 0 or 100000001.
        if (ec != std::errc() || end != f.data() + f.size() || count < 1 || count > kMaxUserCount)
            return "the count must be a number from 1 to " + std::to_string(kMaxUserCount);
        word->count = static_cast<int32_t>(count);
        ++next;
    }
    if (next < fields.size()) {
        if (!ParseTag(fields[next], &word->handle)) {
            // next is still 1 when no count was taken, so the field could have been either.
            return next == 1 ? "the second field must be a count or a tag"
                             : "the tag must be one or two lowercase letters";
        }
        ++next;
    }
    if (next < fields.size()) return "after the tag, nothing may follow";
    return {};
}

}  // namespace

UserDictionary ParseUserDictionary(std::string_view text) {
    UserDictionary out;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Skipped lines are counted too, so the reported numbers match the file.
        ++lineNumber;
        // '\r' is not a blank to Fields: left in place, it would stick to the last field.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;

        UserWord word;
        const std::string problem = ParseLine(line, &word);
        if (problem.empty()) {
            out.words.push_back(std::move(word));
        } else {
            out.skipped.push_back({lineNumber, problem});
        }
    }
    return out;
}

bool ReadUserDictionary(const std::string& path, UserDictionary* out, std::string* error) {
    *out = UserDictionary{};
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // A missing file is normal and leaves the empty dictionary set above.
        if (errno == ENOENT) return true;
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) {
        *error = path + ": read error";
        return false;
    }
    *out = ParseUserDictionary(content.str());
    return true;
}
