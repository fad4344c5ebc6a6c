/*
 * Serialises words and tag statistics into byte strings in memory, then packs named byte strings
 * into one zip archive, the only step that touches the disk. Dictionary words go through an empty
 * CDictionary's keying rule into sorted slots before they are written. Statistics reach
 * BuildContextResource either as ready-made tables or from CContextCounter, which collects sparse
 * counts and expands them into a dense matrix. Counts are summed in 64 bits and narrowed to 32
 * only on output.
 */
#include "DictWriter.h"

#include <zip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>

#include "store/DictResource.h"
#include "store/Dictionary.h"

namespace {

// Least significant byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01. The unsigned cast keeps the shifts well defined for negative values.
void PutInt32(std::string* out, int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(static_cast<char>((u >> shift) & 0xFF));
}

int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Bytewise unsigned order, a prefix before its extensions: the order the
// reader's bisection expects.
bool TextLess(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0;
    return a.size() < b.size();
}

}  // namespace

std::string BuildDictionaryResource(const std::vector<DictWord>& words,
                                    std::vector<std::string>* skipped) {
    CDictionary keyer;  // empty: used only for its keying rule
    struct Key {
        std::string rest;
        int32_t handle;
        bool operator<(const Key& o) const {
            // The handle breaks ties, so one text with two handles stays two entries, side by
            // side.
            if (rest != o.rest) return TextLess(rest, o.rest);
            return handle < o.handle;
        }
    };
    std::vector<std::map<Key, int64_t>> slots(CDictionary::kSlotCount);
    for (const DictWord& word : words) {
        int slot = 0;
        std::string_view rest;
        if (!keyer.SplitKey(word.text, &slot, &rest)) {
            if (skipped != nullptr) skipped->push_back(word.text);
            continue;
        }
        // Summing in 64 bits delays saturation until output: frequencies 3 and 4 for the same text
        // and handle become one entry of 7.
        slots[static_cast<size_t>(slot)][Key{std::string(rest), word.handle}] += word.frequency;
    }
    std::string out;
    // Empty slots are written too, with a count of 0: no slot number is passed along, so a slot is
    // known only by its position.
    for (const auto& slot : slots) {
        AppendDictResourceCount(&out, static_cast<int32_t>(slot.size()));
        for (const auto& [key, frequency] : slot) {
            AppendDictResourceEntry(&out, {Saturate(frequency), key.handle, key.rest});
        }
    }
    return out;
}

std::string BuildContextResource(const std::vector<int32_t>& tags,
                                 const std::vector<ContextTableData>& tables) {
    const size_t n = tags.size();
    // Sorted with no equal neighbours means strictly ascending, so {1, 3, 3} is refused.
    if (!std::is_sorted(tags.begin(), tags.end()) ||
        std::adjacent_find(tags.begin(), tags.end()) != tags.end()) {
        return std::string();
    }
    for (const ContextTableData& table : tables) {
        if (table.tagCount.size() != n || table.matrix.size() != n * n) return std::string();
    }
    std::string out;
    PutInt32(&out, static_cast<int32_t>(n));
    for (int32_t tag : tags) PutInt32(&out, tag);
    for (const ContextTableData& table : tables) {
        int64_t sum = 0;
        for (int32_t count : table.tagCount) sum += count;
        PutInt32(&out, table.key);
        // A total of 0 is kept as given; only a negative one is replaced. Counts {3, 4} with total
        // -1 write 7.
        PutInt32(&out, table.total >= 0 ? table.total : Saturate(sum));
        for (int32_t count : table.tagCount) PutInt32(&out, count);
        for (int32_t count : table.matrix) PutInt32(&out, count);
    }
    return out;
}

void CContextCounter::AddSequence(const std::vector<int32_t>& sequence) {
    for (size_t i = 0; i < sequence.size(); ++i) {
        ++m_tagCounts[sequence[i]];
        // Testing i + 1 against the size, rather than i against size - 1, avoids unsigned
        // wrap-around on an empty sequence.
        if (i + 1 < sequence.size()) ++m_pairCounts[{sequence[i], sequence[i + 1]}];
    }
}

std::string CContextCounter::Build(int32_t key) const {
    std::vector<int32_t> tags;
    // Map order yields the tags ascending and without duplicates, which both the binary searches
    // below and BuildContextResource need.
    for (const auto& [tag, count] : m_tagCounts) tags.push_back(tag);
    const size_t n = tags.size();
    ContextTableData table;
    table.key = key;
    for (const auto& [tag, count] : m_tagCounts) table.tagCount.push_back(Saturate(count));
    table.matrix.assign(n * n, 0);
    for (const auto& [pair, count] : m_pairCounts) {
        // AddSequence counts both members of a pair as tags as well, so each search finds an exact
        // match.
        size_t i = static_cast<size_t>(std::lower_bound(tags.begin(), tags.end(), pair.first) -
                                       tags.begin());
        size_t j = static_cast<size_t>(std::lower_bound(tags.begin(), tags.end(), pair.second) -
                                       tags.begin());
        // The row is the earlier tag, the column the one that follows. With tags {1, 4, 9}, the
        // pair (4, 9) lands in cell 1 * 3 + 2 = 5.
        table.matrix[i * n + j] = Saturate(count);
    }
    return BuildContextResource(tags, {table});
}

bool WritePack(const std::string& path,
               const std::vector<std::pair<std::string, std::string>>& resources,
               std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error != nullptr) *error = message;
        return false;
    };
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        zip_error_t zerror;
        zip_error_init_with_code(&zerror, code);
        // The text belongs to zerror, so it is copied into the message before zip_error_fini
        // releases it.
        std::string message = "cannot create " + path + ": " + zip_error_strerror(&zerror);
        zip_error_fini(&zerror);
        return fail(message);
    }
    for (const auto& [name, bytes] : resources) {
        std::string entry = name;
        std::replace(entry.begin(), entry.end(), '\\', '/');
        // libzip reads the data when the archive is closed, so the source
        // points at `bytes`, which outlives zip_close below.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr ||
            zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // libzip takes over the source only when zip_file_add succeeds; after a failure it
            // must be freed here.
            if (source != nullptr) zip_source_free(source);
            std::string message = "cannot add " + entry + ": " + zip_strerror(archive);
            zip_discard(archive);
            return fail(message);
        }
    }
    // A failed zip_close leaves the archive open. The message is taken from it first, and then it
    // is discarded.
    if (zip_close(archive) < 0) {
        std::string message = "cannot write " + path + ": " + zip_strerror(archive);
        zip_discard(archive);
        return fail(message);
    }
    return true;
}
