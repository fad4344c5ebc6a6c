#include "store/PrefixTrie.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "store/Dictionary.h"

namespace {

// True when the entries are strictly ascending by (text, handle): the order
// the lower bounds of the trie rely on. Prefix keys decide most pairs.
bool StrictlyAscending(const DictEntry* entries, int count) {
    for (int i = 1; i < count; ++i) {
        const DictEntry& a = entries[i - 1];
        const DictEntry& b = entries[i];
        if (a.prefixKey != b.prefixKey) {
            if (a.prefixKey < b.prefixKey) continue;
            return false;
        }
        const size_t n = static_cast<size_t>(std::min(a.length, b.length));
        const int c = std::memcmp(a.text, b.text, n);
        if (c < 0) continue;
        if (c > 0) return false;
        if (a.length < b.length) continue;
        if (a.length > b.length || a.handle >= b.handle) return false;
    }
    return true;
}

// The codes of the characters of an entry text, as Walk reads them, into
// `codes` (at least entry.length long); returns how many.
size_t ParseCodes(const DictEntry& entry, uint16_t* codes) {
    const auto* p = reinterpret_cast<const unsigned char*>(entry.text);
    const auto* end = p + entry.length;
    size_t n = 0;
    while (p < end) {
        uint32_t code = *p++;
        if (code >= 0x80 && p < end && *p != 0) code = (code << 8) | *p++;
        codes[n++] = static_cast<uint16_t>(code);
    }
    return n;
}

}  // namespace

void CPrefixTrie::Build(const CDictionary& dictionary) {
    constexpr int kSlots = CDictionary::kSlotCount;
    m_roots.assign(kSlots, kNone);
    m_slotEntries.assign(kSlots, nullptr);
    m_cells.clear();
    m_cold.clear();
    m_largeTotals.clear();
    m_runs.clear();
    m_nodeCount = 0;

    // The slots the trie covers, each a root.
    std::vector<bool> hasRoot(kSlots, false);
    size_t rootCount = 0;
    for (int s = 0; s < kSlots; ++s) {
        int count = 0;
        const DictEntry* entries = dictionary.SlotEntries(s, &count);
        if (count <= 0) continue;
        if (!StrictlyAscending(entries, count)) {
            m_roots[static_cast<size_t>(s)] = kUnordered;  // left to ExtendPrefix
            continue;
        }
        hasRoot[static_cast<size_t>(s)] = true;
        ++rootCount;
    }
    if (rootCount == 0) return;

    // The table is sized once for about 1.4 nodes an entry (a real
    // dictionary), so that a node's cell (its number) never moves; a
    // dictionary with more nodes is built again in a table twice the size.
    const size_t guess = dictionary.EntryCount() + dictionary.EntryCount() / 2 + 16;
    size_t size = 16;
    while (size * 3 < std::min(guess, kMaxNodes) * 4) size *= 2;
    while (!BuildNodes(dictionary, hasRoot, rootCount, size)) size *= 2;
}

bool CPrefixTrie::BuildNodes(const CDictionary& dictionary, const std::vector<bool>& hasRoot,
                             size_t rootCount, size_t size) {
    constexpr int kSlots = CDictionary::kSlotCount;
    m_cells.assign(size + rootCount, Cell{0, 0, 0});
    m_cold.assign(size + rootCount, Cold{0, 0});
    m_largeTotals.clear();
    m_runs.clear();
    m_mask = size - 1;
    m_shift = 64;
    for (size_t c = size; c > 1; c >>= 1) --m_shift;
    // At most three cells in four used: probes stay short.
    const size_t limit = std::min(size / 4 * 3, kMaxNodes);
    size_t nodes = 0;

    // Entries in order: an entry shares with the entry before it exactly the
    // characters of its text that earlier entries made nodes for, so it adds
    // one node for each character after those.
    std::vector<uint16_t> previous;
    std::vector<uint16_t> current;
    std::vector<Node> path;       // path[k]: the node of the first k characters
    std::vector<Node> slotWords;  // the word nodes of the slot
    size_t nextRoot = size;
    for (int s = 0; s < kSlots; ++s) {
        if (!hasRoot[static_cast<size_t>(s)]) continue;
        int count = 0;
        const DictEntry* entries = dictionary.SlotEntries(s, &count);
        const Node root = static_cast<Node>(nextRoot++);
        path.assign(1, root);
        slotWords.clear();
        size_t previousCount = 0;
        bool full = false;
        for (int i = 0; i < count && !full; ++i) {
            const size_t length = static_cast<size_t>(entries[i].length);
            if (current.size() < length) current.resize(length);
            const size_t n = ParseCodes(entries[i], current.data());
            if (path.size() < n + 1) path.resize(n + 1);
            size_t k = 0;
            const size_t common = std::min(previousCount, n);
            while (k < common && previous[k] == current[k]) ++k;
            for (; k < n; ++k) {
                if (nodes >= limit) {
                    if (limit < kMaxNodes) return false;  // a larger table
                    full = true;
                    break;
                }
                path[k + 1] = InsertNode(path[k], current[k], i);
                ++nodes;
            }
            if (full) break;
            // Entries of the same text (one per handle) follow one another,
            // the first where the node was made.
            if (m_cold[static_cast<size_t>(path[n])].wordEntries++ == 0) {
                slotWords.push_back(path[n]);
            }
            previous.swap(current);
            previousCount = n;
        }
        if (full) {
            // Too large for the trie: the slot's nodes stay in the table but
            // lead nowhere reachable.
            m_roots[static_cast<size_t>(s)] = kUnordered;
            continue;
        }
        for (const Node v : slotWords) {
            Cell& cell = m_cells[static_cast<size_t>(v)];
            const Cold& cold = m_cold[static_cast<size_t>(v)];
            const DictEntry* e = entries + cold.firstEntry;
            const uint32_t n = std::min(cold.wordEntries, kSummedEntries);
            // A sum of so few int32 numbers is exact in a double, in any
            // order: the integer sum is the double sum.
            int64_t total = 0;
            for (uint32_t h = 0; h < n; ++h) total += e[h].frequency;
            if (total >= INT32_MIN && total <= INT32_MAX) {
                cell.total = static_cast<int32_t>(total);
            } else {
                cell.total = static_cast<int32_t>(m_largeTotals.size());
                m_largeTotals.push_back(static_cast<double>(total));
                cell.keyBits |= kLargeBit;
            }
            cell.keyBits |= kWordBit;
            if (cold.wordEntries == 1) {
                cell.wordHandle = e[0].handle;
                cell.keyBits |= kSingleBit;
            } else {
                cell.wordHandle = static_cast<int32_t>(m_runs.size());
                m_runs.push_back(static_cast<int32_t>(cold.wordEntries));
                for (uint32_t h = 0; h < cold.wordEntries; ++h) {
                    m_runs.push_back(e[h].handle);
                    m_runs.push_back(e[h].frequency);
                }
            }
        }
        m_roots[static_cast<size_t>(s)] = root;
        m_slotEntries[static_cast<size_t>(s)] = entries;
    }
    m_nodeCount = nodes + rootCount;
    return true;
}

CPrefixTrie::Node CPrefixTrie::InsertNode(Node parent, uint32_t code, int32_t firstEntry) {
    const uint64_t key = EdgeKey(parent, code);
    uint64_t cell = Hash(key);
    while (m_cells[cell].keyBits >> kKeyShift != 0) cell = (cell + 1) & m_mask;
    m_cells[cell] = Cell{key << kKeyShift, 0, 0};
    m_cold[cell] = Cold{firstEntry, 0};
    m_cells[static_cast<size_t>(parent)].keyBits |= FilterBit(code);
    return static_cast<Node>(cell);
}

size_t CPrefixTrie::MemoryBytes() const {
    return m_roots.capacity() * sizeof(Node) + m_slotEntries.capacity() * sizeof(DictEntry*) +
           m_cells.capacity() * sizeof(Cell) + m_cold.capacity() * sizeof(Cold) +
           m_largeTotals.capacity() * sizeof(double) + m_runs.capacity() * sizeof(int32_t);
}
