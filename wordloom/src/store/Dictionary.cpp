#include "store/Dictionary.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/CharClass.h"
#include "base/LargeArrayAllocator.h"
#include "base/ShortTextKey.h"
#include "store/DictResource.h"
#include "store/EntryIndex.h"
#include "store/PackReader.h"
#include "store/PrefixTrie.h"

namespace {

// Bytewise unsigned order; a prefix sorts before its extensions.
int CompareText(const DictEntry& entry, std::string_view text) {
    const size_t n = std::min(static_cast<size_t>(entry.length), text.size());
    const int c = std::memcmp(entry.text, text.data(), n);
    if (c != 0) return c;
    if (static_cast<size_t>(entry.length) == text.size()) return 0;
    return static_cast<size_t>(entry.length) < text.size() ? -1 : 1;
}

std::string_view TextOf(const DictEntry& entry) {
    return {entry.text, static_cast<size_t>(entry.length)};
}

// The order of a slot's entries: by text, then by handle.
bool Before(const DictEntry& a, const DictEntry& b) {
    const int c = CompareText(a, TextOf(b));
    return c < 0 || (c == 0 && a.handle < b.handle);
}

}  // namespace

// All entries of the store in slot order, their texts in one pool, and per
// slot its part of the entries. One allocation per array instead of one per
// entry keeps the load fast and the store compact.
struct CDictionary::Content {
    std::vector<DictEntry, LargeArrayAllocator<DictEntry>> entries;
    std::vector<char, LargeArrayAllocator<char>> textPool;
    DictSlots slots = DictSlots(kSlotCount);
    CEntryIndex index;
    CPrefixTrie trie;
    bool hasTrie = false;
    uint64_t id = 0;  // CDictionary::Generation()

    // Puts the entries of every slot in order; a resource the data writer
    // made is in order already, and is only checked.
    void PutInOrder();
};

void CDictionary::Content::PutInOrder() {
    for (std::span<const DictEntry>& slot : slots) {
        if (std::is_sorted(slot.begin(), slot.end(), Before)) continue;
        const auto first = entries.begin() + (slot.data() - entries.data());
        std::stable_sort(first, first + static_cast<ptrdiff_t>(slot.size()), Before);
    }
}

CDictionary::CDictionary(Lookups lookups)
    : m_content(std::make_unique<Content>()), m_lookups(lookups) {}
CDictionary::~CDictionary() = default;

LoadOutcome CDictionary::LoadFromPack(const char* resourceName, const std::string& packPath) {
    return ReadPackResource(packPath, resourceName, [this](const unsigned char* data, size_t size) {
        return LoadFromBuffer(data, size);
    });
}

void CDictionary::Clear() {
    static std::atomic<uint64_t> clears{0};
    m_content = std::make_unique<Content>();
    // Generations of cleared stores count down from the top, so they never
    // meet those of loaded stores.
    m_content->id = ~uint64_t{0} - clears++;
    m_nEntryTotal = 0;
}

bool CDictionary::LoadFromBuffer(const void* data, size_t size) {
    if (data == nullptr || size == 0) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);

    // First pass: check that every count and length stays inside the
    // resource and size the store. Nothing is replaced before it passes.
    size_t entryTotal = 0;
    size_t textTotal = 0;
    {
        CByteReader reader(bytes, size);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            int32_t count = 0;
            if (!reader.ReadInt32(&count)) return false;
            for (int32_t i = 0; i < count; ++i) {
                DictResourceEntry read;
                if (!ReadDictResourceEntry(reader, &read)) return false;
                ++entryTotal;
                textTotal += read.text.size() + 1;
            }
        }
    }

    auto content = std::make_unique<Content>();
    content->entries.reserve(entryTotal);
    content->textPool.resize(textTotal);
    CByteReader reader(bytes, size);
    size_t textPos = 0;
    std::vector<size_t> firsts(kSlotCount);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        int32_t count = 0;
        reader.ReadInt32(&count);
        // A negative count is an empty slot.
        firsts[static_cast<size_t>(slot)] = content->entries.size();
        for (int32_t i = 0; i < count; ++i) {
            DictResourceEntry read;
            ReadDictResourceEntry(reader, &read);  // checked by the first pass
            DictEntry entry{};
            entry.frequency = read.frequency;
            entry.length = static_cast<int32_t>(read.text.size());
            entry.handle = read.handle;
            char* copy = content->textPool.data() + textPos;
            std::memcpy(copy, read.text.data(), read.text.size());
            copy[entry.length] = '\0';
            textPos += static_cast<size_t>(entry.length) + 1;
            entry.text = copy;
            entry.shortKey = ShortTextKey(TextOf(entry)).a;
            content->entries.push_back(entry);
        }
    }
    // The entries are all in place (reserved: they never move): the slots
    // can point at them.
    for (size_t slot = 0; slot < kSlotCount; ++slot) {
        const size_t end = slot + 1 < kSlotCount ? firsts[slot + 1] : content->entries.size();
        content->slots[slot] = std::span<const DictEntry>(content->entries.data() + firsts[slot],
                                                          end - firsts[slot]);
    }
    content->PutInOrder();
    content->index.Build(content->entries, content->slots);
    if (m_lookups == kWithPrefixTrie) {
        if (!content->trie.Build(content->slots)) return false;
        content->hasTrie = true;
    }
    static std::atomic<uint64_t> loads{0};
    content->id = ++loads;
    m_content = std::move(content);
    m_nEntryTotal = entryTotal;
    return true;
}

const DictEntry* CDictionary::SlotEntries(int slot, int* count) const {
    if (slot < 0 || slot >= kSlotCount || m_content->slots[static_cast<size_t>(slot)].empty()) {
        *count = 0;
        return nullptr;
    }
    const std::span<const DictEntry> entries = m_content->slots[static_cast<size_t>(slot)];
    *count = static_cast<int>(entries.size());
    return entries.data();
}

bool CDictionary::SplitKeyGeneral(std::string_view word, int* slot, std::string_view* rest) {
    // The class is taken from the untrimmed word; the word may not be
    // NUL-terminated, so its first two bytes are copied first.
    char head[3] = {0, 0, 0};
    std::memcpy(head, word.data(), std::min<size_t>(word.size(), 2));
    CharClass charClass = ClassifyChar(head);

    size_t first = word.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    size_t last = word.find_last_not_of(' ');
    word = word.substr(first, last - first + 1);

    if (charClass == ClassHanzi) {
        if (word.size() < 2) return false;
        unsigned lead = static_cast<unsigned char>(word[0]);
        unsigned trail = static_cast<unsigned char>(word[1]);
        // GBK-only characters share the lead bytes of GB2312 hanzi but have
        // trail bytes outside 0xA1..0xFE: they would land in another
        // character's slot. 0xD7FA.. is no GB2312 character and would land in
        // PunctSlot.
        if (trail < 0xA1 || trail > 0xFE) return false;
        int s = static_cast<int>((lead - 0xB0) * 94 + (trail - 0xA1));
        if (s == PunctSlot) return false;
        *slot = s;
        *rest = word.substr(2);
        return true;
    }
    if (charClass == ClassPunct) {
        *slot = PunctSlot;
        *rest = word;
        return true;
    }
    return false;
}

const DictEntry* CDictionary::FirstEntryOfText(int slot, std::string_view rest) const {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    const std::span<const DictEntry> entries = m_content->slots[static_cast<size_t>(slot)];
    if (m_content->hasTrie) {
        // The trie settles most texts (those that are no words) without
        // touching the entries.
        const CPrefixTrie& trie = m_content->trie;
        CPrefixTrie::Node node = trie.Root(slot);
        if (node >= 0) node = trie.Walk(node, rest.data(), rest.size());
        if (node < 0 || !trie.IsWord(node)) return nullptr;
        return &entries[static_cast<size_t>(trie.FirstEntry(node))];
    }
    const size_t first = static_cast<size_t>(LowerBound(slot, rest));
    if (first == entries.size() || CompareText(entries[first], rest) != 0) return nullptr;
    return &entries[first];
}

int CDictionary::LowerBound(int slot, std::string_view rest) const {
    if (slot < 0 || slot >= kSlotCount) return 0;
    const std::span<const DictEntry> entries = m_content->slots[static_cast<size_t>(slot)];
    const auto first =
        std::partition_point(entries.begin(), entries.end(),
                             [rest](const DictEntry& e) { return CompareText(e, rest) < 0; });
    return static_cast<int>(first - entries.begin());
}

bool CDictionary::FindEntry(int slot, std::string_view rest, int handle, int* pos) const {
    *pos = -1;
    const DictEntry* entry = handle == -1 ? FirstEntryOfText(slot, rest)
                                          : m_content->index.Find(slot, rest, handle);
    if (entry == nullptr) return false;
    *pos = static_cast<int>(entry - m_content->slots[static_cast<size_t>(slot)].data());
    return true;
}

bool CDictionary::Contains(std::string_view word, int handle) const {
    int slot = 0;
    std::string_view rest;
    int pos = 0;
    return SplitKey(word, &slot, &rest) && FindEntry(slot, rest, handle, &pos);
}

int CDictionary::HandlesOf(std::string_view word, int32_t* handles, int32_t* frequencies,
                           int capacity) const {
    int slot = 0;
    std::string_view rest;
    if (!SplitKey(word, &slot, &rest)) return 0;
    if (m_content->hasTrie) {
        // The trie keeps a word's pairs with its node: no entry is read.
        const CPrefixTrie& trie = m_content->trie;
        CPrefixTrie::Node node = trie.Root(slot);
        if (node >= 0) node = trie.Walk(node, rest.data(), rest.size());
        return node >= 0 ? trie.WordEntryPairs(node, handles, frequencies, capacity) : 0;
    }
    const DictEntry* entry = FirstEntryOfText(slot, rest);
    if (entry == nullptr) return 0;
    const std::span<const DictEntry> entries = m_content->slots[static_cast<size_t>(slot)];
    const DictEntry* end = entries.data() + entries.size();
    int n = 0;
    for (; entry < end && n < capacity && CompareText(*entry, rest) == 0; ++entry, ++n) {
        handles[n] = entry->handle;
        frequencies[n] = entry->frequency;
    }
    return n;
}

int CDictionary::FrequencyOf(std::string_view word, int handle) const {
    int slot = 0;
    std::string_view rest;
    int pos = 0;
    if (!SplitKey(word, &slot, &rest) || !FindEntry(slot, rest, handle, &pos)) return 0;
    return m_content->slots[static_cast<size_t>(slot)][static_cast<size_t>(pos)].frequency;
}

const CPrefixTrie& CDictionary::Prefixes() const {
    return m_content->trie;
}

void CDictionary::PrepareJoined(std::string_view word, char joiner, JoinedWord* prepared) const {
    PrepareJoinedWord(word, joiner, prepared);
}

void CDictionary::FrequenciesOfJoined(const JoinedWord* words, const JoinedPair* pairs,
                                      size_t count, char joiner, int handle,
                                      int32_t* frequencies) const {
    FrequenciesOfJoinedKeys(
        m_content->index, words, pairs, count, joiner, handle,
        [this, handle](std::string_view key) { return FrequencyOf(key, handle); }, frequencies);
}

uint64_t CDictionary::Generation() const {
    return m_content->id;
}
