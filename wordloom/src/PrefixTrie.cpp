#include "PrefixTrie.h"

#include <algorithm>
#include <cstring>

#include "Dictionary.h"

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
    m_nodes.clear();
    m_walk.clear();
    // About 1.4 nodes an entry in a real dictionary; the edge table grows
    // when that guess is short.
    const size_t guess = dictionary.EntryCount() + dictionary.EntryCount() / 2 + 16;
    m_nodes.reserve(std::min(guess, kMaxNodes));
    m_walk.reserve(std::min(guess, kMaxNodes));
    size_t cells = 16;
    while (cells * 3 < guess * 4) cells *= 2;
    ResizeEdges(cells);

    // Entries in order: an entry shares with the entry before it exactly the
    // characters of its text that earlier entries made nodes for, so it adds
    // one node for each character after those.
    std::vector<uint16_t> previous;
    std::vector<uint16_t> current;
    std::vector<Node> path;  // path[k]: the node of the first k characters
    for (int s = 0; s < kSlots; ++s) {
        int count = 0;
        const DictEntry* entries = dictionary.SlotEntries(s, &count);
        if (count <= 0) continue;
        if (!StrictlyAscending(entries, count) || m_nodes.size() >= kMaxNodes) {
            m_roots[static_cast<size_t>(s)] = kUnordered;  // left to ExtendPrefix
            continue;
        }
        const size_t slotStart = m_nodes.size();
        const Node root = static_cast<Node>(slotStart);
        m_nodes.push_back(NodeData{0, 0});
        m_walk.push_back(WalkData{0, 0, 0});
        path.assign(1, root);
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
                if (m_nodes.size() >= kMaxNodes) {
                    full = true;
                    break;
                }
                const Node node = static_cast<Node>(m_nodes.size());
                m_nodes.push_back(NodeData{i, 0});
                if ((m_nodes.size() - 1) * 4 >= m_edges.size() * 3) ResizeEdges(m_edges.size() * 2);
                InsertEdge(EdgeKey(path[k], current[k]), node);
                m_walk.push_back(WalkData{0, 0, 0});
                m_walk[static_cast<size_t>(path[k])].bits |= FilterBit(current[k]);
                path[k + 1] = node;
            }
            if (full) break;
            // Entries of the same text (one per handle) follow one another,
            // the first where the node was made.
            ++m_nodes[static_cast<size_t>(path[n])].wordEntries;
            previous.swap(current);
            previousCount = n;
        }
        if (full) {
            // The slot's edges stay in the table but lead nowhere reachable.
            m_roots[static_cast<size_t>(s)] = kUnordered;
            continue;
        }
        for (size_t v = slotStart; v < m_nodes.size(); ++v) {
            const NodeData& data = m_nodes[v];
            if (data.wordEntries == 0) continue;
            const DictEntry* e = entries + data.firstEntry;
            const uint32_t n = std::min(data.wordEntries, kSummedEntries);
            double total = e[0].frequency;
            for (uint32_t h = 1; h < n; ++h) total += e[h].frequency;
            WalkData& walk = m_walk[v];
            walk.wordTotal = total;
            walk.wordHandle = data.wordEntries == 1 ? e[0].handle : 0;
            walk.bits |= kWordBit;
        }
        m_roots[static_cast<size_t>(s)] = root;
        m_slotEntries[static_cast<size_t>(s)] = entries;
    }
}

void CPrefixTrie::InsertEdge(uint64_t key, Node child) {
    uint64_t cell = Hash(key);
    while (m_edges[cell] != 0) cell = (cell + 1) & m_mask;
    m_edges[cell] = (key << kChildBits) | static_cast<uint64_t>(child);
}

void CPrefixTrie::ResizeEdges(size_t cells) {
    std::vector<uint64_t> old;
    old.swap(m_edges);
    m_edges.assign(cells, 0);
    m_mask = cells - 1;
    m_shift = 64;
    for (size_t c = cells; c > 1; c >>= 1) --m_shift;
    for (const uint64_t value : old) {
        if (value != 0) InsertEdge(value >> kChildBits, static_cast<Node>(value & kChildMask));
    }
}

size_t CPrefixTrie::MemoryBytes() const {
    return m_roots.capacity() * sizeof(Node) + m_slotEntries.capacity() * sizeof(DictEntry*) +
           m_nodes.capacity() * sizeof(NodeData) + m_walk.capacity() * sizeof(WalkData) +
           m_edges.capacity() * sizeof(uint64_t);
}
