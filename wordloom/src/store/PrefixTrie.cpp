#include "store/PrefixTrie.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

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

// The nodes a trie of `slots` needs besides the roots: per slot, one for
// each character of an entry after those it shares with the entry before
// (entries in order), as PutSlot makes them.
size_t CountNodes(const DictSlots& slots) {
    std::vector<uint16_t> previous;
    std::vector<uint16_t> current;
    size_t nodes = 0;
    for (const auto& entries : slots) {
        size_t previousCount = 0;
        for (const DictEntry& entry : entries) {
            const size_t length = static_cast<size_t>(entry.length);
            if (current.size() < length) current.resize(length);
            const size_t n = ParseCodes(entry, current.data());
            size_t k = 0;
            const size_t common = std::min(previousCount, n);
            while (k < common && previous[k] == current[k]) ++k;
            nodes += n - k;
            previous.swap(current);
            previousCount = n;
        }
    }
    return nodes;
}

}  // namespace

bool CPrefixTrie::Build(const DictSlots& slots) {
    m_roots.assign(slots.size(), kNone);
    m_cells.clear();
    m_cold.clear();
    m_largeTotals.clear();
    m_runs.clear();
    m_nodeCount = 0;

    size_t rootCount = 0;
    size_t entryCount = 0;
    for (const auto& entries : slots) {
        if (!entries.empty()) ++rootCount;
        entryCount += entries.size();
    }
    if (rootCount == 0) return true;

    // The table is sized once for the nodes counted, so that a node's cell
    // (its number) never moves. Sizing by a guess per entry doubled the
    // table (10 MB) for a few thousand of the operator's words on top of a
    // real dictionary.
    const size_t needed = CountNodes(slots) + 16;
    size_t size = 16;
    while (size * 3 < std::min(needed, kMaxNodes) * 4) size *= 2;
    while (!BuildNodes(slots, rootCount, size)) {
        if (size / 4 * 3 >= kMaxNodes) {
            m_roots.assign(slots.size(), kNone);
            m_cells.clear();
            m_cold.clear();
            m_largeTotals.clear();
            m_runs.clear();
            return false;
        }
        size *= 2;
    }
    return true;
}

bool CPrefixTrie::BuildNodes(const DictSlots& slots, size_t rootCount, size_t size) {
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
    size_t nextRoot = size;
    for (size_t s = 0; s < slots.size(); ++s) {
        if (slots[s].empty()) continue;
        const Node root = static_cast<Node>(nextRoot++);
        if (!PutSlot(slots[s], root, limit, &nodes)) return false;
        m_roots[s] = root;
    }
    m_nodeCount = nodes + rootCount;
    return true;
}

bool CPrefixTrie::PutSlot(std::span<const DictEntry> entries, Node root, size_t limit,
                          size_t* nodes) {
    // Entries in order: an entry shares with the entry before it exactly the
    // characters of its text that earlier entries made nodes for, so it adds
    // one node for each character after those.
    std::vector<uint16_t> previous;
    std::vector<uint16_t> current;
    std::vector<Node> path(1, root);  // path[k]: the node of the first k characters
    std::vector<Node> words;          // the word nodes of the slot
    size_t previousCount = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t length = static_cast<size_t>(entries[i].length);
        if (current.size() < length) current.resize(length);
        const size_t n = ParseCodes(entries[i], current.data());
        if (path.size() < n + 1) path.resize(n + 1);
        size_t k = 0;
        const size_t common = std::min(previousCount, n);
        while (k < common && previous[k] == current[k]) ++k;
        for (; k < n; ++k) {
            if (*nodes >= limit) return false;
            path[k + 1] = InsertNode(path[k], current[k], static_cast<int32_t>(i));
            ++*nodes;
        }
        // Entries of the same text (one per handle) follow one another,
        // the first where the node was made.
        if (m_cold[static_cast<size_t>(path[n])].wordEntries++ == 0) words.push_back(path[n]);
        previous.swap(current);
        previousCount = n;
    }
    PutWordData(entries, words);
    return true;
}

void CPrefixTrie::PutWordData(std::span<const DictEntry> entries, const std::vector<Node>& words) {
    for (const Node v : words) {
        Cell& cell = m_cells[static_cast<size_t>(v)];
        const Cold& cold = m_cold[static_cast<size_t>(v)];
        const DictEntry* e = entries.data() + cold.firstEntry;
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
    return m_roots.capacity() * sizeof(Node) + m_cells.capacity() * sizeof(Cell) + m_cold.capacity() * sizeof(Cold) +
           m_largeTotals.capacity() * sizeof(double) + m_runs.capacity() * sizeof(int32_t);
}
