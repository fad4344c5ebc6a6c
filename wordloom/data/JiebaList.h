// Debian's python3-jieba word list (jieba/dict.txt): one `word freq tag` a
// line, UTF-8. Its frequencies come from a corpus about 54 times larger than
// the newspaper corpus, and its tags are a superset of the segmenter's.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace segdata {

struct JiebaEntry {
    std::string word;  // GBK
    long frequency = 0;
    std::string tag;      // mapped to the segmenter's tag set; "nr" for every name
    bool isName = false;  // nr, nrt, nrfg: role data only, never a core word
    std::string rawTag;   // the tag as jieba writes it
};

struct JiebaStats {
    long lines = 0;
    long kept = 0;
    long names = 0;
    std::map<std::string, long> dropped;  // reason -> count
};

// Maps a jieba tag to the segmenter's. Returns "" for a tag to drop. The
// name tags map to "nr"; single-character zg/x/g words are left to the caller
// (they are mostly mis-decoded text).
std::string MapJiebaTag(std::string_view tag);

// Reads the list at `path` (or a list of the same format; a line starting
// with '#' is a comment). Words that GBK cannot spell, lines that break the
// format and tags outside the set are dropped and counted by reason.
bool ReadJiebaList(const std::string& path, std::vector<JiebaEntry>* entries, JiebaStats* stats,
                   std::string* error);

}  // namespace segdata
