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
// Nodes are numbered level by level, so the children of a node have
// consecutive numbers, in ascending code order: a node needs no child list,
// only where its children start. Only slots whose entries are strictly
// ascending by (text, handle) get nodes; for them the first entry beginning
// with a node's text (its lower bound) is the one where the node was made.
//
// Read-only after Build; Build is not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDictionary;

class CPrefixTrie {
public:
    using Node = int32_t;
    // No entry text of the slot begins with the text walked.
    static constexpr Node kNone = -1;
    // The slot's entries are out of order: the trie does not cover it.
    static constexpr Node kUnordered = -2;

    // Replaces the trie with one over every slot of `dictionary`.
    void Build(const CDictionary& dictionary);

    // The node of the empty text of `slot`: kNone when the slot is empty or
    // invalid, kUnordered when the trie does not cover it.
    Node Root(int slot) const {
        if (slot < 0 || static_cast<size_t>(slot) >= m_roots.size()) return kNone;
        return m_roots[static_cast<size_t>(slot)];
    }

    // The node of `node`'s text followed by the characters of
    // text[0, length) (read as if the NUL followed them), or kNone. `node`
    // must be a node (not kNone or kUnordered).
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
        uint32_t lo = m_firstChild[static_cast<size_t>(node)];
        uint32_t hi = m_firstChild[static_cast<size_t>(node) + 1];
        // Slot roots may have hundreds of children; deeper nodes mostly one.
        while (hi - lo > 8) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (m_code[mid] <= code) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        for (; lo < hi; ++lo) {
            if (m_code[lo] == code) return static_cast<Node>(lo);
        }
        return kNone;
    }

    // The entry number (within the slot) of the first entry whose text
    // begins with the node's text.
    int32_t FirstEntry(Node node) const { return m_firstEntry[static_cast<size_t>(node)]; }
    // How many entries (one per handle) have exactly the node's text; 0 when
    // the text is no word. Those entries start at FirstEntry.
    uint32_t WordEntries(Node node) const { return m_wordEntries[static_cast<size_t>(node)]; }

    size_t NodeCount() const { return m_code.size(); }
    // Bytes held by the trie.
    size_t MemoryBytes() const;

private:
    std::vector<Node> m_roots;            // per slot
    std::vector<uint32_t> m_firstChild;   // per node, plus one past the last
    std::vector<uint16_t> m_code;         // per node: the code of its edge
    std::vector<int32_t> m_firstEntry;    // per node
    std::vector<uint16_t> m_wordEntries;  // per node, capped at 65535
};
