#include "Dictionary.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "CharClass.h"
#include "PackPath.h"
#include "PackReader.h"

namespace {

// Bytewise unsigned order; a prefix sorts before its extensions.
int CompareText(const DictEntry& entry, std::string_view text) {
    size_t n = std::min(static_cast<size_t>(entry.length), text.size());
    int c = std::memcmp(entry.text, text.data(), n);
    if (c != 0) return c;
    if (static_cast<size_t>(entry.length) == text.size()) return 0;
    return static_cast<size_t>(entry.length) < text.size() ? -1 : 1;
}

bool BeginsWith(const DictEntry& entry, std::string_view prefix) {
    return static_cast<size_t>(entry.length) >= prefix.size() &&
           std::memcmp(entry.text, prefix.data(), prefix.size()) == 0;
}

}  // namespace

// All entries of the store in slot order, their texts in one pool, and per
// slot the range of its entries. One allocation per array instead of one per
// entry keeps the load fast and the store compact.
struct CDictionary::Content {
    struct Slot {
        uint32_t first = 0;
        int32_t count = 0;
    };
    std::array<Slot, kSlotCount> slots{};
    std::vector<DictEntry> entries;
    std::vector<char> textPool;
};

CDictionary::CDictionary() : m_content(std::make_unique<Content>()) {}
CDictionary::~CDictionary() = default;

bool CDictionary::LoadFromPack(const char* resourceName) {
    return LoadFromPack(resourceName, DefaultPackPath());
}

bool CDictionary::LoadFromPack(const char* resourceName, const std::string& packPath) {
    return ReadPackResource(packPath, resourceName, [this](const unsigned char* data, size_t size) {
        return LoadFromBuffer(data, size);
    });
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
                int32_t frequency = 0, length = 0, handle = 0;
                const unsigned char* text = nullptr;
                if (!reader.ReadInt32(&frequency) || !reader.ReadInt32(&length) ||
                    !reader.ReadInt32(&handle) || length < 0 ||
                    !reader.ReadBytes(static_cast<size_t>(length), &text)) {
                    return false;
                }
                ++entryTotal;
                textTotal += static_cast<size_t>(length) + 1;
            }
        }
    }

    auto content = std::make_unique<Content>();
    content->entries.reserve(entryTotal);
    content->textPool.resize(textTotal);
    CByteReader reader(bytes, size);
    size_t textPos = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        int32_t count = 0;
        reader.ReadInt32(&count);
        // A negative count is stored as an empty slot: a negative count
        // would otherwise turn bisection positions negative.
        content->slots[slot].first = static_cast<uint32_t>(content->entries.size());
        content->slots[slot].count = std::max(count, 0);
        for (int32_t i = 0; i < count; ++i) {
            DictEntry entry{};
            const unsigned char* text = nullptr;
            reader.ReadInt32(&entry.frequency);
            reader.ReadInt32(&entry.length);
            reader.ReadInt32(&entry.handle);
            reader.ReadBytes(static_cast<size_t>(entry.length), &text);
            char* copy = content->textPool.data() + textPos;
            std::memcpy(copy, text, static_cast<size_t>(entry.length));
            copy[entry.length] = '\0';
            textPos += static_cast<size_t>(entry.length) + 1;
            entry.text = copy;
            content->entries.push_back(entry);
        }
    }
    m_content = std::move(content);
    m_nEntryTotal = entryTotal;
    return true;
}

const DictEntry* CDictionary::SlotEntries(int slot, int* count) const {
    if (slot < 0 || slot >= kSlotCount || m_content->slots[slot].count == 0) {
        *count = 0;
        return nullptr;
    }
    *count = m_content->slots[slot].count;
    return m_content->entries.data() + m_content->slots[slot].first;
}

bool CDictionary::SplitKey(std::string_view word, int* slot, std::string_view* rest) const {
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

bool CDictionary::FindEntry(int slot, std::string_view rest, int handle, int* pos) const {
    int count = 0;
    const DictEntry* entries = SlotEntries(slot, &count);
    int lo = 0;
    int hi = count - 1;
    int mid = (lo + hi) / 2;
    bool found = false;
    while (lo <= hi) {
        const DictEntry& entry = entries[mid];
        int c = CompareText(entry, rest);
        if (c == 0) {
            if (entry.handle == handle || handle == -1) {
                found = true;
                break;
            }
            if (entry.handle < handle) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        } else if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
        mid = (lo + hi) / 2;
    }
    if (!found) {
        *pos = mid - 1;
        return false;
    }
    if (handle == -1) {
        while (mid > 0 && CompareText(entries[mid - 1], rest) == 0) --mid;
    }
    *pos = mid;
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
    int pos = 0;
    if (!SplitKey(word, &slot, &rest) || !FindEntry(slot, rest, -1, &pos)) return 0;
    int count = 0;
    const DictEntry* entries = SlotEntries(slot, &count);
    int n = 0;
    for (int i = pos; i < count && n < capacity && CompareText(entries[i], rest) == 0; ++i, ++n) {
        handles[n] = entries[i].handle;
        frequencies[n] = entries[i].frequency;
    }
    return n;
}

int CDictionary::FrequencyOf(std::string_view word, int handle) const {
    int slot = 0;
    std::string_view rest;
    int pos = 0;
    if (!SplitKey(word, &slot, &rest) || !FindEntry(slot, rest, handle, &pos)) return 0;
    int count = 0;
    return SlotEntries(slot, &count)[pos].frequency;
}

bool CDictionary::FirstWordWithPrefix(std::string_view word, std::string* fullWord,
                                      int* handle) const {
    *handle = -1;
    fullWord->clear();
    int slot = 0;
    std::string_view rest;
    if (!SplitKey(word, &slot, &rest)) return false;
    std::string_view prefix;
    if (slot != PunctSlot) prefix = std::string_view(rest.data() - 2, 2);

    int pos = 0;
    FindEntry(slot, rest, -1, &pos);
    if (pos < 0) pos = 0;
    int count = 0;
    const DictEntry* entries = SlotEntries(slot, &count);
    for (int i = pos; i < count; ++i) {
        if (BeginsWith(entries[i], rest)) {
            fullWord->reserve(prefix.size() + static_cast<size_t>(entries[i].length));
            fullWord->assign(prefix);
            fullWord->append(entries[i].text, static_cast<size_t>(entries[i].length));
            *handle = entries[i].handle;
            return true;
        }
        // Entries are sorted, so the words beginning with `rest` follow one
        // another right after the bisection point: once an entry sorts after
        // `rest` without beginning with it, no later one can.
        if (CompareText(entries[i], rest) > 0) break;
    }
    return false;
}
