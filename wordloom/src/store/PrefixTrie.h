// CPrefixTrie: the entry texts of a dictionary as a character trie, for
// walking a sentence one atom at a time.
//
// A node stands for a text that some entry of its slot begins with; the
// root of a slot stands for the empty text. Texts are read as CharLength
// reads them: a byte below 0x80 is a character, a byte of 0x80 or more
// starts a two-byte character unless the NUL (or the end of the text)
// follows it. An edge is labelled with the character's code: the byte for
// a one-byte character, lead * 256 + trail for a two-byte one.
//
// A node is a 16-byte cell of one open-addressing table keyed by (parent,
// code): the cell holds the edge into the node and everything a walk reads
// of the node, so each step of a walk reads one cell. Roots have no edge;
// their cells follow the table. What only a lookup of the entries needs is
// kept apart, by cell.
//
// A slot's entries are in order (see DictSlots), so the entries beginning
// with a node's text are consecutive, and the first of them (the text's lower
// bound) is the one that made the node.
//
// Read-only after Build; Build is not thread-safe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/DictEntry.h"
#include "base/LargeArrayAllocator.h"
#include "base/MachineHints.h"

class CPrefixTrie {
public:
    using Node = int32_t;
    // No entry text of the slot begins with the text walked.
    static constexpr Node kNone = -1;

    // Replaces the trie with one over the entries of every slot of `slots`.
    // False (the trie then empty) when they need more nodes than the trie
    // can number, kMaxNodes.
    bool Build(const DictSlots& slots);

    // The node of the empty text of `slot`: kNone when the slot is empty or
    // invalid.
    Node Root(int slot) const {
        if (slot < 0 || static_cast<size_t>(slot) >= m_roots.size()) return kNone;
        return m_roots[static_cast<size_t>(slot)];
    }

    // The node of `node`'s text followed by the characters of
    // text[0, length) (read as if the NUL followed them), or kNone. `node`
    // must be a node (not kNone).
    Node Walk(Node node, const char* text, size_t length) const {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        const auto* end = p + length;
        while (p < end && node >= 0) {
            uint32_t code = *p++;
            if (code >= 0x80 && p < end && *p != 0) code = (code << 8) | *p++;
            node = Child(node, code);
        }
        return node;
    }

    // The child of `node` by the character `code`, or kNone.
    Node Child(Node node, uint32_t code) const {
        // Most steps of a walk find no child: the node's filter settles
        // those without touching another cell.
        if ((m_cells[static_cast<size_t>(node)].keyBits & FilterBit(code)) == 0) return kNone;
        const uint64_t key = EdgeKey(node, code);
        for (uint64_t cell = Hash(key);; cell = (cell + 1) & m_mask) {
            const uint64_t value = m_cells[cell].keyBits >> kKeyShift;
            if (value == key) return static_cast<Node>(cell);
            if (value == 0) return kNone;
        }
    }

    // Starts loading the cell where Child(node, code) begins to look.
    void PrefetchChild(Node node, uint32_t code) const {
        PrefetchRead(&m_cells[Hash(EdgeKey(node, code))]);
    }

    // The entry number (within the slot) of the first entry whose text
    // begins with the node's text.
    int32_t FirstEntry(Node node) const { return m_cold[static_cast<size_t>(node)].firstEntry; }
    // How many entries (one per handle) have exactly the node's text; 0 when
    // the text is no word. Those entries start at FirstEntry.
    uint32_t WordEntries(Node node) const { return m_cold[static_cast<size_t>(node)].wordEntries; }
    // Whether the node's text is a word (WordEntries > 0).
    bool IsWord(Node node) const {
        return (m_cells[static_cast<size_t>(node)].keyBits & kWordBit) != 0;
    }
    // Whether the node's text is a word of one entry (WordEntries == 1).
    bool IsSingleEntryWord(Node node) const {
        return (m_cells[static_cast<size_t>(node)].keyBits & kSingleBit) != 0;
    }
    // For a word's node: the frequencies of its first kSummedEntries entries
    // summed as doubles in entry order, and its handle when it has one entry
    // (else 0). Kept with the node so that a walk does not read the entries;
    // for a word of one entry they are that entry's frequency and handle.
    static constexpr uint32_t kSummedEntries = 64;
    double WordTotal(Node node) const {
        const Cell& cell = m_cells[static_cast<size_t>(node)];
        if ((cell.keyBits & kLargeBit) != 0)
            return m_largeTotals[static_cast<uint32_t>(cell.total)];
        return cell.total;
    }
    int32_t WordHandle(Node node) const {
        const Cell& cell = m_cells[static_cast<size_t>(node)];
        return (cell.keyBits & kSingleBit) != 0 ? cell.wordHandle : 0;
    }
    // Fills up to `capacity` (handle, frequency) pairs of the entries of the
    // node's text, in entry order; returns how many (0 for no word). Reads
    // neither the entries nor the entry positions.
    int WordEntryPairs(Node node, int32_t* handles, int32_t* frequencies, int capacity) const {
        const Cell& cell = m_cells[static_cast<size_t>(node)];
        if ((cell.keyBits & kWordBit) == 0 || capacity <= 0) return 0;
        if ((cell.keyBits & kSingleBit) != 0) {
            // The total of one entry is its frequency.
            handles[0] = cell.wordHandle;
            frequencies[0] = cell.total;
            return 1;
        }
        const int32_t* run = m_runs.data() + static_cast<uint32_t>(cell.wordHandle);
        const int n = std::min(run[0], capacity);
        for (int i = 0; i < n; ++i) {
            handles[i] = run[1 + 2 * i];
            frequencies[i] = run[2 + 2 * i];
        }
        return n;
    }
    // Whether the node's text is a word with an entry of `handle`.
    bool WordHasHandle(Node node, int32_t handle) const {
        const Cell& cell = m_cells[static_cast<size_t>(node)];
        if ((cell.keyBits & kWordBit) == 0) return false;
        if ((cell.keyBits & kSingleBit) != 0) return cell.wordHandle == handle;
        const int32_t* run = m_runs.data() + static_cast<uint32_t>(cell.wordHandle);
        for (int32_t i = 0; i < run[0]; ++i) {
            if (run[1 + 2 * i] == handle) return true;
        }
        return false;
    }

    size_t NodeCount() const { return m_nodeCount; }
    // Cell numbers, plus one, fit the 24 bits EdgeKey gives them: the table
    // holds at most 2^23 cells and the roots follow.
    static constexpr size_t kMaxNodes = (size_t{1} << 23) / 4 * 3;
    // Bytes held by the trie.
    size_t MemoryBytes() const;

private:
    // A node, 16 bytes.
    struct alignas(16) Cell {
        // EdgeKey(parent, code) << kKeyShift (0: an empty cell, or a root),
        // then kWordBit, kLargeBit, kSingleBit, and one bit (FilterBit) for
        // the code of each child: a clear bit means no child has that code.
        uint64_t keyBits;
        // A word of one entry: its handle. A word of more: where its pairs
        // are in m_runs.
        int32_t wordHandle;
        // The word total: a sum of at most kSummedEntries int32 numbers is
        // exact in a double, so it is kept as an integer; one outside the
        // int32 range is in m_largeTotals at this index (kLargeBit).
        int32_t total;
    };
    static constexpr int kKeyShift = 24;
    static constexpr uint64_t kWordBit = uint64_t{1} << 23;
    static constexpr uint64_t kLargeBit = uint64_t{1} << 22;
    static constexpr uint64_t kSingleBit = uint64_t{1} << 21;
    // One of bits 0..20, from a multiplicative hash of the code.
    static uint64_t FilterBit(uint32_t code) {
        const uint64_t h = static_cast<uint32_t>(code * kHashMultiplier32);
        return uint64_t{1} << ((h * 21) >> 32);
    }
    // What only a lookup of the entries reads of a node.
    struct Cold {
        int32_t firstEntry;
        uint32_t wordEntries;
    };
    static uint64_t EdgeKey(Node node, uint32_t code) {
        return ((static_cast<uint64_t>(node) + 1) << 16) | code;
    }
    uint64_t Hash(uint64_t key) const { return (key * kHashMultiplier) >> m_shift; }
    // Build with a table of `size` cells (a power of two) and the roots of
    // the slots `hasRoot` marks; false when the nodes need a larger table.
    bool BuildNodes(const DictSlots& slots, size_t rootCount, size_t size);
    // Puts the entries of one slot under `root`; false when the table is
    // full. Counts the nodes made in *nodes.
    bool PutSlot(std::span<const DictEntry> entries, Node root, size_t limit, size_t* nodes);
    // Gives every word node of a slot its word data (see WordTotal).
    void PutWordData(std::span<const DictEntry> entries, const std::vector<Node>& words);
    // Puts the node reached from `parent` by `code`; returns its cell.
    Node InsertNode(Node parent, uint32_t code, int32_t firstEntry);

    std::vector<Node> m_roots;  // per slot
    // The table (a power of two in size) of non-root nodes, then the roots.
    std::vector<Cell, LargeArrayAllocator<Cell>> m_cells;
    std::vector<Cold, LargeArrayAllocator<Cold>> m_cold;  // per cell
    std::vector<double> m_largeTotals;
    // For each word of more than one entry: the entry count, then a
    // (handle, frequency) pair per entry.
    std::vector<int32_t> m_runs;
    size_t m_nodeCount = 0;
    uint64_t m_mask = 0;
    int m_shift = 63;
};
