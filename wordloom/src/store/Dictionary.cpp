#include "store/Dictionary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "base/CharClass.h"
#include "base/LargeArrayAllocator.h"
#include "base/MachineHints.h"
#include "store/PackReader.h"
#include "store/PrefixTrie.h"

namespace {

// The first eight bytes of a text as a big-endian number, zero-padded. Two
// texts whose keys differ are ordered as their keys; only equal keys need a
// byte comparison. Most entries of a slot differ within eight bytes, so the
// bisection mostly compares integers.
uint64_t PrefixKey(const char* text, size_t length) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
        key <<= 8;
        if (i < length) key |= static_cast<unsigned char>(text[i]);
    }
    return key;
}

// Text hash of the exact-lookup index: a polynomial in the bytes,
// h = h * kHashBase + byte, so that the hash of a concatenation follows from
// the hashes of its parts: TextHash(x + y) = TextHash(x) * kHashBase^|y| +
// TextHash(y). Joined keys ("A@B") are hashed that way without building them.
constexpr uint64_t kHashBase = 0x100000001B3ull;
constexpr uint64_t kHashBase2 = kHashBase * kHashBase;
constexpr uint64_t kHashBase3 = kHashBase2 * kHashBase;
constexpr uint64_t kHashBase4 = kHashBase2 * kHashBase2;

inline uint64_t ByteOf(const char* p) {
    return static_cast<unsigned char>(*p);
}

uint64_t TextHash(const char* p, size_t n) {
    uint64_t h = 0;
    size_t i = 0;
    // Four bytes a step: the same polynomial, with a shorter chain of
    // dependent multiplications.
    for (; i + 4 <= n; i += 4) {
        h = h * kHashBase4 + ByteOf(p + i) * kHashBase3 + ByteOf(p + i + 1) * kHashBase2 +
            ByteOf(p + i + 2) * kHashBase + ByteOf(p + i + 3);
    }
    for (; i < n; ++i) h = h * kHashBase + ByteOf(p + i);
    return h;
}

// The index hash of a text of `length` bytes with hash `textHash`, in `slot`
// with `handle`.
uint64_t FinishHash(int slot, size_t length, int handle, uint64_t textHash) {
    uint64_t h = textHash ^ (static_cast<uint64_t>(static_cast<uint32_t>(slot)) << 32) ^
                 static_cast<uint32_t>(handle) ^ (static_cast<uint64_t>(length) << 56);
    // Final mix (MurmurHash3's fmix64): the index uses the low bits, which
    // the polynomial leaves poorly mixed.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// kHashBase^n for the texts a word graph holds; longer ones multiply on.
constexpr size_t kPowerCount = 64;
constexpr std::array<uint64_t, kPowerCount> kHashPowers = [] {
    std::array<uint64_t, kPowerCount> powers{};
    powers[0] = 1;
    for (size_t i = 1; i < kPowerCount; ++i) powers[i] = powers[i - 1] * kHashBase;
    return powers;
}();

uint64_t HashPower(size_t n) {
    if (n < kPowerCount) return kHashPowers[n];
    uint64_t power = kHashPowers[kPowerCount - 1];
    for (size_t i = kPowerCount - 1; i < n; ++i) power *= kHashBase;
    return power;
}

// PrefixKey, reading whole words where it can.
uint64_t QuickPrefixKey(const char* text, size_t length) {
    if (length >= 8) {
        uint64_t key = 0;
        std::memcpy(&key, text, 8);
        return __builtin_bswap64(key);
    }
    if (length >= 4) {
        // Two overlapping four-byte reads cover the text.
        uint32_t head = 0;
        uint32_t tail = 0;
        std::memcpy(&head, text, 4);
        std::memcpy(&tail, text + length - 4, 4);
        return (static_cast<uint64_t>(__builtin_bswap32(head)) << 32) |
               (static_cast<uint64_t>(__builtin_bswap32(tail)) << (8 * (8 - length)));
    }
    uint64_t key = 0;
    for (size_t i = 0; i < length; ++i) key = (key << 8) | static_cast<unsigned char>(text[i]);
    return length == 0 ? 0 : key << (8 * (8 - length));
}

// Hash of a keyed word with one handle, for the exact-lookup index.
uint64_t HashKey(int slot, std::string_view rest, int handle) {
    return FinishHash(slot, rest.size(), handle, TextHash(rest.data(), rest.size()));
}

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
//
// Exact lookups (a word with one handle) are the bulk of the work, mostly in
// the large slots of the bigram store, where a bisection costs a cache miss a
// step. An open-addressing index answers them directly. It covers only slots
// whose entries are strictly ascending by (text, handle): there every
// (text, handle) is unique, so the index finds exactly the entry the
// bisection would. Other slots (damaged data) keep the bisection.
struct CDictionary::Content {
    struct Slot {
        uint32_t first = 0;
        int32_t count = 0;
        bool indexed = false;
    };
    static constexpr uint64_t kEmpty = ~0ull;
    std::array<Slot, kSlotCount> slots{};
    // Per cell: the high 32 bits of the key's hash, then the entry number.
    // Most lookups (word pairs of a sentence's lattice) miss; the stored hash
    // bits reject them without touching the entries. Size a power of two.
    std::vector<uint64_t, LargeArrayAllocator<uint64_t>> index;
    uint64_t indexMask = 0;

    // Built on demand (Prefixes()); trieReady tells exact lookups whether
    // they may use it. They never build it: the engine asks only the core
    // dictionary for one, and the bigram store would pay memory for nothing.
    CPrefixTrie trie;
    std::once_flag trieBuilt;
    std::atomic<bool> trieReady{false};

    void BuildIndex();
    const DictEntry* Lookup(int slot, std::string_view rest, int handle) const;
    const DictEntry* Lookup(int slot, std::string_view rest, int handle, uint64_t hash) const;
    // The probe both lookups share: the entry of `slot` with `handle`, the
    // given length and prefix key, and a text `sameText` accepts, found
    // through the index from `hash`; null when the index has none.
    template <typename SameText>
    [[gnu::always_inline]] inline const DictEntry* Probe(int slot, int handle, size_t length,
                                                         uint64_t prefixKey, uint64_t hash,
                                                         SameText sameText) const {
        const Slot& range = slots[static_cast<size_t>(slot)];
        for (uint64_t cell = hash;; ++cell) {
            const uint64_t value = index[cell & indexMask];
            if (value == kEmpty) return nullptr;
            if ((value ^ hash) >> 32 != 0) continue;
            const uint32_t number = static_cast<uint32_t>(value);
            const DictEntry& e = entries[number];
            if (number < range.first ||
                number >= range.first + static_cast<uint32_t>(range.count) || e.handle != handle ||
                static_cast<size_t>(e.length) != length || e.prefixKey != prefixKey) {
                continue;
            }
            // Equal lengths and prefix keys decide texts of up to eight bytes
            // without reading the text itself (another cache miss).
            if (length <= 8 || sameText(e)) return &e;
        }
    }
    // Lookup of the entry text first + joiner + second, given its hash and
    // prefix key.
    [[gnu::always_inline]] inline const DictEntry* LookupJoined(int slot, std::string_view first,
                                                                char joiner,
                                                                std::string_view second, int handle,
                                                                uint64_t hash,
                                                                uint64_t prefixKey) const;
    std::vector<DictEntry, LargeArrayAllocator<DictEntry>> entries;
    std::vector<char, LargeArrayAllocator<char>> textPool;
    uint64_t id = 0;  // CDictionary::Generation()
};

void CDictionary::Content::BuildIndex() {
    static std::atomic<uint64_t> loads{0};
    id = ++loads;
    size_t size = 16;
    while (size < entries.size() * 2) size *= 2;
    index.assign(size, kEmpty);
    indexMask = size - 1;
    std::vector<uint64_t> hashes;
    for (int s = 0; s < kSlotCount; ++s) {
        Slot& slot = slots[s];
        slot.indexed = true;
        for (int32_t i = 1; i < slot.count && slot.indexed; ++i) {
            const DictEntry& a = entries[slot.first + i - 1];
            const DictEntry& b = entries[slot.first + i];
            // Prefix keys order texts as their bytes do; only equal keys
            // need the texts.
            const int c =
                a.prefixKey != b.prefixKey
                    ? (a.prefixKey < b.prefixKey ? -1 : 1)
                    : CompareText(a, std::string_view(b.text, static_cast<size_t>(b.length)));
            slot.indexed = c < 0 || (c == 0 && a.handle < b.handle);
        }
        if (!slot.indexed) continue;
        // The slot's hashes first, so that each insert's cell is loaded a
        // few inserts ahead.
        constexpr int32_t kAhead = 16;
        hashes.resize(static_cast<size_t>(slot.count));
        for (int32_t i = 0; i < slot.count; ++i) {
            const DictEntry& e = entries[slot.first + static_cast<uint32_t>(i)];
            hashes[static_cast<size_t>(i)] =
                HashKey(s, std::string_view(e.text, static_cast<size_t>(e.length)), e.handle);
        }
        for (int32_t i = 0; i < slot.count; ++i) {
            if (i + kAhead < slot.count) {
                PrefetchWrite(&index[hashes[static_cast<size_t>(i + kAhead)] & indexMask]);
            }
            const uint32_t number = slot.first + static_cast<uint32_t>(i);
            const uint64_t hash = hashes[static_cast<size_t>(i)];
            uint64_t cell = hash;
            while (index[cell & indexMask] != kEmpty) ++cell;
            index[cell & indexMask] = (hash & 0xFFFFFFFF00000000ull) | number;
        }
    }
}

const DictEntry* CDictionary::Content::Lookup(int slot, std::string_view rest, int handle) const {
    return Lookup(slot, rest, handle, HashKey(slot, rest, handle));
}

const DictEntry* CDictionary::Content::Lookup(int slot, std::string_view rest, int handle,
                                              uint64_t hash) const {
    return Probe(slot, handle, rest.size(), QuickPrefixKey(rest.data(), rest.size()), hash,
                 [rest](const DictEntry& e) { return CompareText(e, rest) == 0; });
}

CDictionary::CDictionary() : m_content(std::make_unique<Content>()) {}
CDictionary::~CDictionary() = default;

LoadOutcome CDictionary::LoadFromPack(const char* resourceName, const std::string& packPath) {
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
            entry.prefixKey = QuickPrefixKey(copy, static_cast<size_t>(entry.length));
            content->entries.push_back(entry);
        }
    }
    content->BuildIndex();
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

bool CDictionary::SplitKeyGeneral(std::string_view word, int* slot, std::string_view* rest) const {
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
    // Where the prefix trie is built, it finds a text's run of entries
    // directly; a miss still bisects, for the position it reports.
    if (m_content->trieReady.load(std::memory_order_acquire)) {
        const CPrefixTrie& trie = m_content->trie;
        CPrefixTrie::Node node = trie.Root(slot);
        if (node >= 0) node = trie.Walk(node, rest.data(), rest.size());
        if (node >= 0 && trie.WordEntries(node) > 0) {
            const int first = trie.FirstEntry(node);
            const int n = static_cast<int>(trie.WordEntries(node));
            for (int i = first; i < first + n; ++i) {
                if (handle == -1 || entries[i].handle == handle) {
                    *pos = i;
                    return true;
                }
            }
        }
    }
    const uint64_t restKey = QuickPrefixKey(rest.data(), rest.size());
    int lo = 0;
    int hi = count - 1;
    int mid = (lo + hi) / 2;
    bool found = false;
    while (lo <= hi) {
        const DictEntry& entry = entries[mid];
        int c = entry.prefixKey < restKey   ? -1
                : entry.prefixKey > restKey ? 1
                                            : CompareText(entry, rest);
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
    if (!SplitKey(word, &slot, &rest)) return false;
    // As in HandlesOf: in a slot the trie covers, a text it lacks is in no
    // entry, and the text's run holds every handle it has.
    if (m_content->trieReady.load(std::memory_order_acquire)) {
        const CPrefixTrie& trie = m_content->trie;
        CPrefixTrie::Node node = trie.Root(slot);
        if (node != CPrefixTrie::kUnordered) {
            if (node >= 0) node = trie.Walk(node, rest.data(), rest.size());
            if (node < 0) return false;
            return handle == -1 ? trie.IsWord(node) : trie.WordHasHandle(node, handle);
        }
    }
    return FindEntry(slot, rest, handle, &pos);
}

int CDictionary::HandlesOf(std::string_view word, int32_t* handles, int32_t* frequencies,
                           int capacity) const {
    int slot = 0;
    std::string_view rest;
    int pos = 0;
    if (!SplitKey(word, &slot, &rest)) return 0;
    // A slot the prefix trie covers is strictly ascending: the trie's run of
    // entries for the text is the one the bisection would find, and a text
    // it lacks is in no entry. Most texts the taggers ask about are not
    // words, and the walk settles them without the bisection.
    if (m_content->trieReady.load(std::memory_order_acquire)) {
        const CPrefixTrie& trie = m_content->trie;
        CPrefixTrie::Node node = trie.Root(slot);
        if (node != CPrefixTrie::kUnordered) {
            if (node >= 0) node = trie.Walk(node, rest.data(), rest.size());
            if (node < 0) return 0;
            return trie.WordEntryPairs(node, handles, frequencies, capacity);
        }
    }
    if (!FindEntry(slot, rest, -1, &pos)) return 0;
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
    if (!SplitKey(word, &slot, &rest)) return 0;
    if (handle != -1 && m_content->slots[static_cast<size_t>(slot)].indexed) {
        const DictEntry* entry = m_content->Lookup(slot, rest, handle);
        return entry != nullptr ? entry->frequency : 0;
    }
    if (!FindEntry(slot, rest, handle, &pos)) return 0;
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

bool CDictionary::ExtendPrefix(std::string_view word, PrefixRange* range, std::string* fullWord,
                               int* handle, int* pos) const {
    *pos = -1;
    int slot = 0;
    std::string_view rest;
    if (!SplitKey(word, &slot, &rest)) {
        *handle = -1;
        fullWord->clear();
        range->slot = -1;
        return false;
    }
    const Content::Slot& slotRange = m_content->slots[static_cast<size_t>(slot)];
    if (!slotRange.indexed) {
        // Entries out of order (damaged data): no range to narrow.
        range->slot = -1;
        if (!FirstWordWithPrefix(word, fullWord, handle)) return false;
        if (*fullWord == word) FindEntry(slot, rest, -1, pos);
        return true;
    }
    if (range->slot != slot) {
        range->slot = slot;
        range->lo = 0;
        range->hi = slotRange.count;
    }
    const DictEntry* entries = m_content->entries.data() + slotRange.first;
    const uint64_t restKey = PrefixKey(rest.data(), rest.size());
    // Lower bound of `rest` among the entries that began with the previous
    // word: the words beginning with `rest` are a block inside them.
    int lo = range->lo;
    // The empty text sorts first: nothing to search for a one-character word.
    int hi = rest.empty() ? lo : range->hi;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const DictEntry& entry = entries[mid];
        const bool before =
            entry.prefixKey != restKey ? entry.prefixKey < restKey : CompareText(entry, rest) < 0;
        if (before) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    range->lo = lo;
    if (lo >= range->hi || !BeginsWith(entries[lo], rest)) {
        range->hi = lo;
        *handle = -1;
        fullWord->clear();
        return false;
    }
    const std::string_view prefix =
        slot != PunctSlot ? std::string_view(rest.data() - 2, 2) : std::string_view();
    fullWord->assign(prefix);
    fullWord->append(entries[lo].text, static_cast<size_t>(entries[lo].length));
    *handle = entries[lo].handle;
    *pos = lo;
    return true;
}

int CDictionary::HandlesAt(int slot, int pos, int32_t* handles, int32_t* frequencies,
                           int capacity) const {
    int count = 0;
    const DictEntry* entries = SlotEntries(slot, &count);
    if (pos < 0 || pos >= count) return 0;
    const std::string_view text(entries[pos].text, static_cast<size_t>(entries[pos].length));
    int n = 0;
    for (int i = pos; i < count && n < capacity && CompareText(entries[i], text) == 0; ++i, ++n) {
        handles[n] = entries[i].handle;
        frequencies[n] = entries[i].frequency;
    }
    return n;
}

const CPrefixTrie& CDictionary::Prefixes() const {
    Content& content = *m_content;
    std::call_once(content.trieBuilt, [this, &content] {
        content.trie.Build(*this);
        content.trieReady.store(true, std::memory_order_release);
    });
    return content.trie;
}

inline const DictEntry* CDictionary::Content::LookupJoined(int slot, std::string_view first,
                                                           char joiner, std::string_view second,
                                                           int handle, uint64_t hash,
                                                           uint64_t prefixKey) const {
    return Probe(slot, handle, first.size() + 1 + second.size(), prefixKey, hash,
                 [first, joiner, second](const DictEntry& e) {
                     return std::memcmp(e.text, first.data(), first.size()) == 0 &&
                            e.text[first.size()] == joiner &&
                            std::memcmp(e.text + first.size() + 1, second.data(), second.size()) ==
                                0;
                 });
}

void CDictionary::PrepareJoined(std::string_view word, char joiner, JoinedWord* prepared) const {
    JoinedWord& w = *prepared;
    w.text = word;
    w.power = HashPower(word.size());
    w.prefixKey = QuickPrefixKey(word.data(), word.size());
    w.plainEnd = word.empty() || word.back() != ' ';

    // As the first half, the key takes SplitKey's quick path when the word
    // begins with a lead byte of a hanzi (the key then ends in no blank: its
    // second half is plainEnd); a word beginning with a ClassPunct character
    // and no blank keys the whole key into PunctSlot. Any other word leaves
    // its keys to SplitKey.
    w.slot = kByText;
    w.restOffset = 0;
    w.restHash = 0;
    w.restPrefixKey = 0;
    const Content& content = *m_content;
    if (word.size() >= 2) {
        const unsigned lead = static_cast<unsigned char>(word[0]);
        if (lead >= 0xB0 && lead <= 0xF7) {
            const unsigned trail = static_cast<unsigned char>(word[1]);
            const int s = static_cast<int>((lead - 0xB0) * 94 + (trail - 0xA1));
            if (trail < 0xA1 || trail > 0xFE || s == PunctSlot) {
                w.slot = kNowhere;
            } else if (content.slots[static_cast<size_t>(s)].indexed) {
                w.slot = s;
                w.restOffset = 2;
                w.restHash = TextHash(word.data() + 2, word.size() - 2);
                // The word's prefix key shifted by its first character, plus
                // bytes 8 and 9.
                w.restPrefixKey = w.prefixKey << 16;
                if (word.size() > 8) {
                    w.restPrefixKey |= static_cast<uint64_t>(static_cast<unsigned char>(word[8]))
                                       << 8;
                }
                if (word.size() > 9) w.restPrefixKey |= static_cast<unsigned char>(word[9]);
                w.hash =
                    (static_cast<uint64_t>(lead) * kHashBase + trail) * HashPower(word.size() - 2) +
                    w.restHash;
                return;
            }
            w.hash = TextHash(word.data(), word.size());
            return;
        }
    }
    w.hash = TextHash(word.data(), word.size());
    if (word.empty() || word[0] == ' ') return;
    const char head[3] = {word[0], word.size() >= 2 ? word[1] : joiner, '\0'};
    if (ClassifyChar(head) == ClassPunct && content.slots[PunctSlot].indexed) {
        w.slot = PunctSlot;
        w.restHash = w.hash;
        w.restPrefixKey = w.prefixKey;
    }
}

void CDictionary::FrequenciesOfJoined(const JoinedWord* words, const JoinedPair* pairs,
                                      size_t count, char joiner, int handle,
                                      int32_t* frequencies) const {
    // Three passes over a batch: hash each key and prefetch its first index
    // cell; read the cell and prefetch the entry it names; then resolve.
    struct Pending {
        uint64_t hash;
        uint64_t prefixKey;
    };
    constexpr size_t kBatch = 64;
    const Content& content = *m_content;
    Pending pending[kBatch];
    size_t pendingIndex[kBatch];
    std::string key;
    for (size_t start = 0; start < count; start += kBatch) {
        const size_t end = std::min(count, start + kBatch);
        size_t n = 0;
        for (size_t i = start; i < end; ++i) {
            const JoinedWord& first = words[pairs[i].first];
            const JoinedWord& second = words[pairs[i].second];
            frequencies[i] = 0;
            if (first.slot == kNowhere && second.plainEnd) continue;
            if (first.slot < 0 || !second.plainEnd || handle == -1) {
                key.assign(first.text);
                key.push_back(joiner);
                key.append(second.text);
                frequencies[i] = FrequencyOf(key, handle);
                continue;
            }
            const size_t restLength = first.text.size() - first.restOffset;
            const uint64_t textHash =
                (first.restHash * kHashBase + static_cast<unsigned char>(joiner)) * second.power +
                second.hash;
            const uint64_t hash =
                FinishHash(first.slot, restLength + 1 + second.text.size(), handle, textHash);
            uint64_t prefixKey = first.restPrefixKey;
            if (restLength < 8) {
                prefixKey |= static_cast<uint64_t>(static_cast<unsigned char>(joiner))
                             << (8 * (7 - restLength));
                if (restLength + 1 < 8) prefixKey |= second.prefixKey >> (8 * (restLength + 1));
            }
            PrefetchRead(&content.index[hash & content.indexMask]);
            pending[n] = Pending{hash, prefixKey};
            pendingIndex[n++] = i;
        }
        // A key whose first cell is empty is absent (frequency 0 already):
        // only the others go on.
        size_t live = 0;
        for (size_t k = 0; k < n; ++k) {
            const uint64_t value = content.index[pending[k].hash & content.indexMask];
            if (value == Content::kEmpty) continue;
            if (((value ^ pending[k].hash) >> 32) == 0) {
                PrefetchRead(&content.entries[static_cast<uint32_t>(value)]);
            }
            pending[live] = pending[k];
            pendingIndex[live++] = pendingIndex[k];
        }
        for (size_t k = 0; k < live; ++k) {
            const size_t i = pendingIndex[k];
            const JoinedWord& first = words[pairs[i].first];
            const JoinedWord& second = words[pairs[i].second];
            const DictEntry* entry =
                content.LookupJoined(first.slot, first.text.substr(first.restOffset), joiner,
                                     second.text, handle, pending[k].hash, pending[k].prefixKey);
            frequencies[i] = entry != nullptr ? entry->frequency : 0;
        }
    }
}

uint64_t CDictionary::Generation() const {
    return m_content->id;
}
