#include "store/UserWords.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "base/CharClass.h"
#include "store/DictResource.h"

namespace {

// An entry of a slot: its text points into the resource or into the user's
// words, both alive while the slot is written.
using SlotEntry = DictResourceEntry;

// Bytewise unsigned order, a prefix before its extensions, then the handle:
// the order the dictionary's slots are kept in.
bool EntryLess(const SlotEntry& a, const SlotEntry& b) {
    const int c = a.text.compare(b.text);  // char_traits<char>::compare: unsigned bytes
    return c != 0 ? c < 0 : a.handle < b.handle;
}

// Where each slot's bytes lie in a resource (count included), and its
// entries read on demand.
class CSlotTable {
public:
    // False when the resource is malformed.
    bool Read(std::string_view resource) {
        m_resource = resource;
        CByteReader reader(reinterpret_cast<const unsigned char*>(resource.data()), resource.size());
        m_bounds.assign(CDictionary::kSlotCount + 1, 0);
        for (int slot = 0; slot < CDictionary::kSlotCount; ++slot) {
            m_bounds[static_cast<size_t>(slot)] = reader.Position();
            int32_t count = 0;
            if (!reader.ReadInt32(&count)) return false;
            DictResourceEntry entry;
            for (int32_t i = 0; i < count; ++i) {
                if (!ReadDictResourceEntry(reader, &entry)) return false;
            }
        }
        m_bounds.back() = reader.Position();
        return true;
    }

    std::string_view SlotBytes(int slot) const {
        const size_t from = m_bounds[static_cast<size_t>(slot)];
        return m_resource.substr(from, m_bounds[static_cast<size_t>(slot) + 1] - from);
    }

    // The entries of `slot`, in resource order.
    std::vector<SlotEntry> Entries(int slot) const {
        const std::string_view bytes = SlotBytes(slot);
        CByteReader reader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        int32_t count = 0;
        reader.ReadInt32(&count);
        std::vector<SlotEntry> entries;
        entries.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            SlotEntry e;
            ReadDictResourceEntry(reader, &e);  // checked by Read
            entries.push_back(e);
        }
        return entries;
    }

    // The count of the one-character word heading `slot`, over all its tags.
    int64_t CharacterCount(int slot) const {
        int64_t total = 0;
        for (const SlotEntry& e : Entries(slot)) {
            if (e.text.empty()) total += e.frequency;
        }
        return total;
    }

private:
    std::string_view m_resource;
    std::vector<size_t> m_bounds;  // kSlotCount + 1 offsets
};

// The largest count of any character of `word` over all its tags.
int32_t LargestCharacterCount(const CSlotTable& table, std::string_view word) {
    int64_t best = 1;
    for (const char* p = word.data(); p < word.data() + word.size();) {
        const size_t length =
            std::min(CharLength(p), static_cast<size_t>(word.data() + word.size() - p));
        if (length == 0) break;
        int slot = 0;
        std::string_view rest;
        if (CDictionary::SplitKey(std::string_view(p, length), &slot, &rest) && rest.empty()) {
            best = std::max(best, table.CharacterCount(slot));
        }
        p += length;
    }
    return static_cast<int32_t>(std::min<int64_t>(best, kMaxUserCount));
}

// `entries` of one slot (in order) with `added` merged in; a negative added
// count stands for "no count given".
void MergeSlot(std::vector<SlotEntry>* entries,
               const std::map<std::pair<std::string, int32_t>, int32_t>& added) {
    const size_t existing = entries->size();
    for (const auto& [key, userCount] : added) {
        const SlotEntry wanted{userCount < 0 ? -userCount : userCount, key.second, key.first};
        const auto end = entries->begin() + static_cast<std::ptrdiff_t>(existing);
        const auto it = std::lower_bound(entries->begin(), end, wanted, EntryLess);
        if (it == end || EntryLess(wanted, *it)) {
            entries->push_back(wanted);
        } else if (userCount > 0) {
            it->frequency = userCount;
        } else {
            it->frequency = std::max(it->frequency, -userCount);
        }
    }
    // The added words come from a map ordered by (text, handle): the same
    // order, so one merge puts the slot in order.
    std::inplace_merge(entries->begin(), entries->begin() + static_cast<std::ptrdiff_t>(existing),
                       entries->end(), EntryLess);
}

void PutSlot(std::string& out, const std::vector<SlotEntry>& entries) {
    AppendDictResourceCount(&out, static_cast<int32_t>(entries.size()));
    for (const SlotEntry& e : entries) AppendDictResourceEntry(&out, e);
}

}  // namespace

bool MergeUserWords(std::string_view resource, const std::vector<UserWord>& words,
                    std::string* merged) {
    CSlotTable table;
    if (!table.Read(resource)) return false;

    // The user's entries by slot; a later line for the same word and tag wins.
    std::map<int, std::map<std::pair<std::string, int32_t>, int32_t>> added;
    size_t addedBytes = 0;
    for (const UserWord& word : words) {
        int slot = 0;
        std::string_view rest;
        if (!CDictionary::SplitKey(word.text, &slot, &rest)) continue;
        const int32_t count = word.count > 0 ? word.count : -LargestCharacterCount(table, word.text);
        added[slot][{std::string(rest), word.handle}] = count;  // negative: no count given
        addedBytes += 12 + rest.size();
    }

    merged->clear();
    merged->reserve(resource.size() + addedBytes);
    for (int slot = 0; slot < CDictionary::kSlotCount; ++slot) {
        const auto slotAdded = added.find(slot);
        if (slotAdded == added.end()) {
            merged->append(table.SlotBytes(slot));
            continue;
        }
        std::vector<SlotEntry> entries = table.Entries(slot);
        // The store sorts a slot out of order at load; the merge needs it
        // sorted now.
        if (!std::is_sorted(entries.begin(), entries.end(), EntryLess)) {
            std::stable_sort(entries.begin(), entries.end(), EntryLess);
        }
        MergeSlot(&entries, slotAdded->second);
        PutSlot(*merged, entries);
    }
    return true;
}

bool AddUserWords(CDictionary& dictionary, const std::vector<UserWord>& words) {
    if (words.empty()) return true;
    // The store's entries as a resource, then merged like one read from a pack.
    std::string resource;
    for (int slot = 0; slot < CDictionary::kSlotCount; ++slot) {
        int count = 0;
        const DictEntry* entries = dictionary.SlotEntries(slot, &count);
        std::vector<SlotEntry> slotEntries;
        slotEntries.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const DictEntry& e = entries[i];
            slotEntries.push_back(
                {e.frequency, e.handle, std::string_view(e.text, static_cast<size_t>(e.length))});
        }
        PutSlot(resource, slotEntries);
    }
    std::string merged;
    if (!MergeUserWords(resource, words, &merged)) return false;
    // Giving the old store back first keeps it from living beside the new one.
    resource.clear();
    resource.shrink_to_fit();
    dictionary.Clear();
    return dictionary.LoadFromBuffer(merged.data(), merged.size());
}
