// Writers for the segmenter's data: ".dct" dictionaries, ".ctx" statistics
// and the pack that holds them. Tool code: the run-time library only reads
// (see Dictionary.h and ContextStat.h for the formats).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct DictWord {
    std::string text;  // GBK
    int32_t handle;
    int32_t frequency;
};

// The bytes of a dictionary resource holding `words`, keyed exactly as
// CDictionary keys them and sorted as it expects. Entries with the same text
// and handle are merged by adding their frequencies (saturating at INT32_MAX).
// Words that cannot be keyed (first character neither a GB2312 hanzi nor
// punctuation, empty, all blanks) are left out and, when `skipped` is given,
// appended to it. Leading and trailing blanks are dropped as the reader does.
std::string BuildDictionaryResource(const std::vector<DictWord>& words,
                                    std::vector<std::string>* skipped = nullptr);

// One table of a statistics resource; `total` < 0 means the sum of tagCount.
struct ContextTableData {
    int32_t key = 0;
    int32_t total = -1;
    std::vector<int32_t> tagCount;  // n
    std::vector<int32_t> matrix;    // n * n, row by row
};

// The bytes of a statistics resource. `tags` must be ascending and every
// table sized to it; returns the empty string otherwise.
std::string BuildContextResource(const std::vector<int32_t>& tags,
                                 const std::vector<ContextTableData>& tables);

// Counts tag frequencies and transitions over tag sequences and gives a
// one-table statistics resource.
class CContextCounter {
public:
    // Counts each tag of `sequence` and each adjacent pair.
    void AddSequence(const std::vector<int32_t>& sequence);
    // Every tag seen, ascending, with its counts (saturating at INT32_MAX);
    // the table key is `key`.
    std::string Build(int32_t key = 0) const;

private:
    std::map<int32_t, int64_t> m_tagCounts;
    std::map<std::pair<int32_t, int32_t>, int64_t> m_pairCounts;
};

// Writes a pack (zip archive) at `path` holding each (name, bytes) resource;
// '\' in a name is stored as '/'. Replaces an existing file. On failure
// returns false with a message in *error (when given).
bool WritePack(const std::string& path,
               const std::vector<std::pair<std::string, std::string>>& resources,
               std::string* error = nullptr);
