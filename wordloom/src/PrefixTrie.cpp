#include "PrefixTrie.h"

#include <algorithm>
#include <cstring>

#include "Dictionary.h"

namespace {

// True when the entries are strictly ascending by (text, handle): the order
// the lower bounds of the trie rely on.
bool StrictlyAscending(const DictEntry* entries, int count) {
    for (int i = 1; i < count; ++i) {
        const DictEntry& a = entries[i - 1];
        const DictEntry& b = entries[i];
        const size_t n = static_cast<size_t>(std::min(a.length, b.length));
        const int c = std::memcmp(a.text, b.text, n);
        if (c < 0) continue;
        if (c > 0) return false;
        if (a.length < b.length) continue;
        if (a.length > b.length || a.handle >= b.handle) return false;
    }
    return true;
}

// The code of the character at byte `depth` of an entry text (which is
// longer than `depth`), and its bytes.
uint32_t CodeAt(const DictEntry& entry, uint32_t depth, uint32_t* bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(entry.text) + depth;
    // The text is NUL-terminated: p[1] is readable.
    if (p[0] >= 0x80 && p[1] != 0) {
        *bytes = 2;
        return (static_cast<uint32_t>(p[0]) << 8) | p[1];
    }
    *bytes = 1;
    return p[0];
}

}  // namespace

void CPrefixTrie::Build(const CDictionary& dictionary) {
    // The entries of a slot beginning with a node's text are a contiguous
    // run of its entries; a node's work item is that run and the text's
    // length in bytes.
    struct Item {
        uint32_t lo;
        uint32_t hi;
        uint32_t depth;
    };
    struct ChildRun {
        uint32_t code;
        uint32_t lo;
        uint32_t hi;
        uint32_t bytes;
    };
    m_roots.assign(CDictionary::kSlotCount, kNone);
    m_firstChild.clear();
    m_code.clear();
    m_firstEntry.clear();
    m_wordEntries.clear();
    std::vector<Item> queue;
    std::vector<ChildRun> children;
    for (int s = 0; s < CDictionary::kSlotCount; ++s) {
        int count = 0;
        const DictEntry* entries = dictionary.SlotEntries(s, &count);
        if (count <= 0) continue;
        if (!StrictlyAscending(entries, count)) {
            m_roots[static_cast<size_t>(s)] = kUnordered;
            continue;
        }
        // The slot's nodes are numbered from `root` in the order they are
        // queued, so queue position q is node root + q.
        const uint32_t root = static_cast<uint32_t>(m_code.size());
        m_roots[static_cast<size_t>(s)] = static_cast<Node>(root);
        m_code.push_back(0);
        queue.clear();
        queue.push_back(Item{0, static_cast<uint32_t>(count), 0});
        for (size_t q = 0; q < queue.size(); ++q) {
            const Item item = queue[q];
            m_firstChild.push_back(root + static_cast<uint32_t>(queue.size()));
            m_firstEntry.push_back(static_cast<int32_t>(item.lo));
            // Texts equal to the node's sort first among those it begins.
            uint32_t i = item.lo;
            while (i < item.hi && static_cast<uint32_t>(entries[i].length) == item.depth) ++i;
            m_wordEntries.push_back(static_cast<uint16_t>(std::min<uint32_t>(i - item.lo, 0xFFFF)));
            children.clear();
            while (i < item.hi) {
                uint32_t bytes = 0;
                const uint32_t code = CodeAt(entries[i], item.depth, &bytes);
                uint32_t j = i + 1;
                uint32_t next = 0;
                while (j < item.hi && CodeAt(entries[j], item.depth, &next) == code) ++j;
                children.push_back(ChildRun{code, i, j, bytes});
                i = j;
            }
            // Byte order and code order differ only for a lead byte ending a
            // text (a one-byte code) against two-byte codes.
            std::sort(children.begin(), children.end(),
                      [](const ChildRun& a, const ChildRun& b) { return a.code < b.code; });
            for (const ChildRun& c : children) {
                m_code.push_back(static_cast<uint16_t>(c.code));
                queue.push_back(Item{c.lo, c.hi, item.depth + c.bytes});
            }
        }
    }
    m_firstChild.push_back(static_cast<uint32_t>(m_code.size()));
    m_firstChild.shrink_to_fit();
    m_code.shrink_to_fit();
    m_firstEntry.shrink_to_fit();
    m_wordEntries.shrink_to_fit();
}

size_t CPrefixTrie::MemoryBytes() const {
    return m_roots.capacity() * sizeof(Node) + m_firstChild.capacity() * sizeof(uint32_t) +
           m_code.capacity() * sizeof(uint16_t) + m_firstEntry.capacity() * sizeof(int32_t) +
           m_wordEntries.capacity() * sizeof(uint16_t);
}
