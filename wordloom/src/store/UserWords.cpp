#include "store/UserWords.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "base/CharClass.h"

namespace {

struct NewEntry {
    std::string rest;  // the entry text: the word without its first character
    int32_t handle = 0;
    int32_t frequency = 0;
};

// Bytewise unsigned order, a prefix before its extensions, then the handle:
// the order the dictionary's slots are kept in.
bool EntryLess(std::string_view a, int32_t ha, std::string_view b, int32_t hb) {
    const int c = a.compare(b);  // char_traits<char>::compare is memcmp: unsigned bytes
    return c != 0 ? c < 0 : ha < hb;
}

// The largest count of any character of `word` over all its tags.
int32_t LargestCharacterCount(const CDictionary& dictionary, std::string_view word) {
    constexpr int kTags = 32;
    int32_t handles[kTags], frequencies[kTags];
    int64_t best = 1;
    for (const char* p = word.data(); p < word.data() + word.size();) {
        const size_t length = std::min(CharLength(p), static_cast<size_t>(word.data() + word.size() - p));
        if (length == 0) break;
        const int n = dictionary.HandlesOf(std::string_view(p, length), handles, frequencies, kTags);
        int64_t total = 0;
        for (int i = 0; i < n; ++i) total += frequencies[i];
        best = std::max(best, total);
        p += length;
    }
    return static_cast<int32_t>(std::min<int64_t>(best, kMaxUserCount));
}

void PutInt32(std::string& out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    out.append(bytes, 4);
}

// An upper bound of the bytes of the merged resource, so that it is
// allocated once.
template <class Added>
size_t ResourceBytes(const CDictionary& dictionary, const Added& added) {
    size_t bytes = 4 * static_cast<size_t>(CDictionary::kSlotCount);
    for (int slot = 0; slot < CDictionary::kSlotCount; ++slot) {
        int count = 0;
        const DictEntry* entries = dictionary.SlotEntries(slot, &count);
        for (int i = 0; i < count; ++i) bytes += 12 + static_cast<size_t>(entries[i].length);
    }
    for (const auto& [slot, words] : added) {
        for (const auto& [key, count] : words) bytes += 12 + key.first.size();
    }
    return bytes;
}

}  // namespace

bool AddUserWords(CDictionary& dictionary, const std::vector<UserWord>& words) {
    if (words.empty()) return true;

    // The user's entries by slot; a later line for the same word and tag wins.
    std::map<int, std::map<std::pair<std::string, int32_t>, int32_t>> added;
    for (const UserWord& word : words) {
        int slot = 0;
        std::string_view rest;
        if (!dictionary.SplitKey(word.text, &slot, &rest)) continue;
        const int32_t count = word.count > 0 ? word.count : -LargestCharacterCount(dictionary, word.text);
        added[slot][{std::string(rest), word.handle}] = count;  // negative: no count given
    }

    std::string resource;
    resource.reserve(ResourceBytes(dictionary, added));
    for (int slot = 0; slot < CDictionary::kSlotCount; ++slot) {
        int count = 0;
        const DictEntry* entries = dictionary.SlotEntries(slot, &count);
        std::vector<NewEntry> merged;
        merged.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const DictEntry& e = entries[i];
            merged.push_back({std::string(e.text, static_cast<size_t>(e.length)), e.handle, e.frequency});
        }
        const auto slotAdded = added.find(slot);
        if (slotAdded != added.end()) {
            // The slot's entries are in order (the store sorts them at load):
            // an existing word is found by bisection, new ones are merged in.
            const auto less = [](const NewEntry& a, const NewEntry& b) {
                return EntryLess(a.rest, a.handle, b.rest, b.handle);
            };
            const size_t existing = merged.size();
            for (const auto& [key, userCount] : slotAdded->second) {
                const NewEntry wanted{key.first, key.second, userCount < 0 ? -userCount : userCount};
                const auto end = merged.begin() + static_cast<std::ptrdiff_t>(existing);
                const auto it = std::lower_bound(merged.begin(), end, wanted, less);
                if (it == end || less(wanted, *it)) {
                    merged.push_back(wanted);
                } else if (userCount > 0) {
                    it->frequency = userCount;
                } else {
                    it->frequency = std::max(it->frequency, -userCount);
                }
            }
            // The added words come from a map ordered by (text, handle): the
            // same order, so one merge puts the slot in order.
            std::inplace_merge(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(existing),
                               merged.end(), less);
        }
        PutInt32(resource, static_cast<int32_t>(merged.size()));
        for (const NewEntry& e : merged) {
            PutInt32(resource, e.frequency);
            PutInt32(resource, static_cast<int32_t>(e.rest.size()));
            PutInt32(resource, e.handle);
            resource += e.rest;
        }
    }
    // The old entries are in `resource` now; giving them back first keeps
    // the old and the new store from being in memory at once.
    dictionary.Clear();
    return dictionary.LoadFromBuffer(resource.data(), resource.size());
}
