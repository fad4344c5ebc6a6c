#include "graph/SegGraph.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "store/Dictionary.h"
#include "GbkText.h"
#include "store/PrefixTrie.h"
#include "base/WordItem.h"

namespace {

constexpr size_t kMarkerBytes = 6;      // "始##始", "末##末"
constexpr int kMaxHandlesPerWord = 64;  // far more tags than any word has
static_assert(CPrefixTrie::kSummedEntries == kMaxHandlesPerWord);

bool IsNumeralAtom(const char* text) {
    return IsNumberText(text) || IsChineseNumberText(text);
}

// True when the trie walk reads the atom as ExtendPrefix would: it does not
// end in a blank (ExtendPrefix trims those) and is not a lead byte without
// its trail (a byte prefix of two-byte characters).
bool WalkableAtom(const char* text, int bytes) {
    if (bytes <= 0) return true;
    const auto last = static_cast<unsigned char>(text[bytes - 1]);
    return last != ' ' && !(bytes == 1 && last >= 0x80);
}

}  // namespace

CSegGraph::CSegGraph()
    : m_atomStore(std::make_unique<std::array<Atom, kMaxAtoms>>()), m_atoms(*m_atomStore) {}

CSegGraph::~CSegGraph() = default;

void CSegGraph::Atomize(const char* sentence) {
    const size_t length = std::strlen(sentence);
    // The word-index map stores (row, col) as row * kMaxAtoms + col, so col
    // (at most the atom count) must stay below kMaxAtoms.
    constexpr int kAtomLimit = kMaxAtoms - 1;
    int k = 0;
    size_t i = 0;
    size_t used = 0;  // bytes in the current atom
    m_atoms[0].text[0] = '\0';
    m_atoms[0].bytes = 0;

    auto closeAtom = [&]() {
        m_atoms[k].text[used] = '\0';
        m_atoms[k].bytes = static_cast<int>(used);
        ++k;
        used = 0;
    };
    auto setMarker = [&](const char* marker, int charClass) {
        std::memcpy(m_atoms[k].text, marker, kMarkerBytes);
        used = kMarkerBytes;
        m_atoms[k].charClass = charClass;
        closeAtom();
    };

    if (length >= kMarkerBytes && std::memcmp(sentence, kSentenceBegin, kMarkerBytes) == 0) {
        setMarker(kSentenceBegin, ClassBegin);
        i = kMarkerBytes;
    }
    while (i < length && k < kAtomLimit) {
        // Most characters are hanzi or double-byte punctuation, each an atom
        // of its own. Neither continues a run, so `used` is 0 before them;
        // 0xC4 may open "末##末". Same atoms as the general path below.
        if (used == 0 && sentence[i + 1] != '\0') {
            const auto lead = static_cast<unsigned char>(sentence[i]);
            const auto trail = static_cast<unsigned char>(sentence[i + 1]);
            int c = 0;
            if (lead >= 0xB0 && lead <= 0xF7 && lead != 0xC4) {
                c = ClassHanzi;
            } else if (lead == 0xA1 ||
                       (lead == 0xA3 && !(trail >= 0xB0 && trail <= 0xB9) &&
                        !(trail >= 0xC1 && trail <= 0xDA) && !(trail >= 0xE1 && trail <= 0xFA))) {
                c = ClassPunct;
            }
            if (c != 0) {
                Atom& atom = m_atoms[k];
                atom.text[0] = static_cast<char>(lead);
                atom.text[1] = static_cast<char>(trail);
                atom.text[2] = '\0';
                atom.bytes = 2;
                atom.charClass = c;
                i += 2;
                ++k;
                continue;
            }
        }
        if (length - i >= kMarkerBytes &&
            std::memcmp(sentence + i, kSentenceEnd, kMarkerBytes) == 0) {
            if (used > 0) closeAtom();  // not reached: a run always ends before a hanzi
            if (k >= kAtomLimit) break;
            setMarker(kSentenceEnd, ClassEnd);
            i += kMarkerBytes;
            continue;
        }
        const char* p = sentence + i;
        const size_t charBytes = CharLength(p);
        int c = ClassifyChar(p);
        if (*p == '.' && (ClassifyChar(p + 1) == ClassFwDigit || (p[1] >= '0' && p[1] <= '9'))) {
            c = ClassFwDigit;
        }
        // An over-long run is cut at kAtomBytes - 1 bytes, on a character
        // boundary, and goes on in the next atom.
        if (used + charBytes > static_cast<size_t>(kAtomBytes - 1)) {
            closeAtom();
            if (k >= kAtomLimit) break;
        }
        m_atoms[k].text[used] = p[0];
        if (charBytes == 2) m_atoms[k].text[used + 1] = p[1];
        used += charBytes;
        m_atoms[k].charClass = c;
        i += charBytes;

        if (c == ClassHanzi || c == ClassIndex || c == ClassPunct || c == ClassOther) {
            closeAtom();
        } else if (i >= length || ClassifyChar(sentence + i) != c) {
            // The next character's class comes from ClassifyChar alone, so a
            // digit before "." closes its run.
            closeAtom();
        }
    }
    if (used > 0) closeAtom();  // a run cut off by the atom limit
    // The atom after the last one reads as empty (k < kMaxAtoms here).
    m_atoms[k].text[0] = '\0';
    m_atoms[k].bytes = 0;
    m_nAtomTotal = k;
}

// The edges of one row of the word graph. The atom's own edge waits for the
// first word edge: a one-atom word edge replaces its value and handle (its
// text stays), as PutEdge does for an edge that exists.
struct CSegGraph::RowEdges {
    CDynamicArray* graph;
    int row;
    double atomValue;
    int atomHandle;
    std::string_view atomText;
    bool atomPending;

    void PutWord(int end, double value, int handle, std::string_view text) {
        if (atomPending) {
            atomPending = false;
            if (end == row + 1) {
                graph->PutEdge(row, end, value, handle, atomText);
                return;
            }
            graph->PutEdge(row, row + 1, atomValue, atomHandle, atomText);
        }
        graph->PutEdge(row, end, value, handle, text);
    }
    void Finish() {
        if (atomPending) graph->PutEdge(row, row + 1, atomValue, atomHandle, atomText);
    }
};

bool CSegGraph::IsTimeException(int row, const char* word, size_t length) const {
    // A numeral followed by 年底, 月初, ... is a time expression
    // (一九九八年 + 底): the two-character word is left out.
    return length == 4 && row >= 1 &&
           (std::memcmp(word, kNian, 2) == 0 || std::memcmp(word, kYue, 2) == 0) &&
           IsCharInList(word + 2, kTimeSuffixSeconds) && IsNumeralAtom(m_atoms[row - 1].text);
}

void CSegGraph::PutWordsByPrefixSearch(RowEdges& edges, const CDictionary& coreDictionary, int slot,
                                       char* word, size_t length, int end) const {
    std::string found;
    int32_t handles[kMaxHandlesPerWord];  // far more tags than any word has
    int32_t frequencies[kMaxHandlesPerWord];
    CDictionary::PrefixRange range;
    int handle = 0;
    int pos = -1;
    while (end <= m_nAtomTotal && coreDictionary.ExtendPrefix(std::string_view(word, length),
                                                              &range, &found, &handle, &pos)) {
        if (found == std::string_view(word, length)) {
            const int n =
                coreDictionary.HandlesAt(slot, pos, handles, frequencies, kMaxHandlesPerWord);
            double total = 0;
            for (int h = 0; h < n; ++h) total += frequencies[h];
            const int wordHandle = n == 1 ? handles[0] : 0;
            if (IsTimeException(edges.row, word, length)) break;
            edges.PutWord(end, total, wordHandle, std::string_view(word, length));
        }
        if (end >= m_nAtomTotal) break;
        const Atom& next = m_atoms[end];
        // No dictionary word fits a WordItem beyond this length.
        if (length + static_cast<size_t>(next.bytes) > kMaxWordBytes) break;
        std::memcpy(word + length, next.text, static_cast<size_t>(next.bytes));
        length += static_cast<size_t>(next.bytes);
        ++end;
    }
}

bool CSegGraph::BuildWordGraph(const char* sentence, const CDictionary& coreDictionary) {
    m_wordGraph.Clear();
    m_nAtomTotal = 0;
    Atomize(sentence);

    // Row by row: the atom's own edge, then the dictionary words starting
    // at it. Each row's edges are put in the order a pass over all atom
    // edges followed by a pass over all dictionary words would put them, and
    // rows do not share edges, so the graph is the same; every edge then
    // lands at the end of the list instead of shifting the rows after it.
    //
    // The words are found by walking the core dictionary's trie atom by
    // atom. The walk reads characters where the dictionary's own prefix
    // search (ExtendPrefix) reads bytes and trims trailing blanks; the two
    // agree unless an atom ends in a blank or is a lead byte without its
    // trail, and from such an atom on the row goes on with ExtendPrefix.
    const CPrefixTrie& trie = coreDictionary.Prefixes();
    char word[kMaxWordBytes + 1];
    // The walk waits on cache misses above all. The first step of each row
    // (out of the root of a hanzi's slot) is taken ahead, kBlock rows at a
    // time: the cells of a block's first steps are loaded while the block
    // before it is walked, then the block's steps are taken together and the
    // cells of their second steps loaded.
    auto code = [](const Atom& a) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(a.text[0])) << 8) |
               static_cast<unsigned char>(a.text[1]);
    };
    // The slot of a two-byte hanzi atom, or -1 (the row then finds it).
    auto hanziSlot = [&](int k) {
        int s = -1;
        std::string_view r;
        if (k < m_nAtomTotal && m_atoms[k].charClass == ClassHanzi && m_atoms[k].bytes == 2 &&
            !coreDictionary.SplitKey(std::string_view(m_atoms[k].text, 2), &s, &r)) {
            s = -1;
        }
        return s;
    };
    // A first step taken ahead: Child(node, code) is child.
    struct Step {
        int slot = -1;  // hanziSlot of the row
        CPrefixTrie::Node node = CPrefixTrie::kNone;
        uint32_t code = 0;
        CPrefixTrie::Node child = CPrefixTrie::kNone;
    };
    constexpr int kBlock = 16;
    Step steps[kBlock];
    auto prefetchRow = [&](int k) {
        const int s = hanziSlot(k);
        if (s >= 0 && k + 1 < m_nAtomTotal && m_atoms[k + 1].bytes == 2) {
            const CPrefixTrie::Node root = trie.Root(s);
            if (root >= 0) trie.PrefetchChild(root, code(m_atoms[k + 1]));
        }
    };
    auto takeStep = [&](int k, Step* step) {
        *step = Step{};
        step->slot = hanziSlot(k);
        if (step->slot < 0 || k + 1 >= m_nAtomTotal || m_atoms[k + 1].bytes != 2) return;
        const CPrefixTrie::Node root = trie.Root(step->slot);
        if (root < 0) return;
        step->node = root;
        step->code = code(m_atoms[k + 1]);
        step->child = trie.Child(root, step->code);
        if (step->child >= 0 && k + 2 < m_nAtomTotal && m_atoms[k + 2].bytes == 2) {
            const uint32_t next = code(m_atoms[k + 2]);
            if (trie.MayHaveChild(step->child, next)) trie.PrefetchChild(step->child, next);
        }
    };
    for (int k = 0; k < kBlock && k < m_nAtomTotal; ++k) prefetchRow(k);
    for (int i = 0; i < m_nAtomTotal; ++i) {
        const Atom& atom = m_atoms[i];
        if (i % kBlock == 0) {
            for (int k = i + kBlock; k < i + 2 * kBlock && k < m_nAtomTotal; ++k) prefetchRow(k);
            for (int k = i; k < i + kBlock && k < m_nAtomTotal; ++k) takeStep(k, &steps[k - i]);
        }
        const Step& step = steps[i % kBlock];
        const int knownSlot = step.slot;
        RowEdges edges{
            &m_wordGraph, i, 0, 0, std::string_view(atom.text, static_cast<size_t>(atom.bytes)),
            true};
        switch (atom.charClass) {
            case ClassHanzi:
                break;
            case ClassAscii:
                edges.atomHandle = kStringHandle;
                edges.atomText = kStringWord;
                if (std::strspn(atom.text, "+-1234567890") == static_cast<size_t>(atom.bytes)) {
                    edges.atomHandle = kNumberHandle;
                    edges.atomText = kNumberWord;
                }
                break;
            case ClassPunct:
                edges.atomValue = SpecialFrequency;
                edges.atomHandle = kHandleW;
                break;
            case ClassFwLetter:
                edges.atomHandle = kStringHandle;
                edges.atomText = kStringWord;
                break;
            case ClassFwDigit:
            case ClassIndex:
                edges.atomHandle = kNumberHandle;
                edges.atomText = kNumberWord;
                break;
            default:  // the markers and ClassOther
                edges.atomValue = SpecialFrequency;
                edges.atomHandle = atom.charClass;
                break;
        }

        // A hanzi's rest is empty.
        int slot = knownSlot;
        std::string_view rest(atom.text + atom.bytes, 0);
        if (knownSlot < 0 &&
            !coreDictionary.SplitKey(std::string_view(atom.text, static_cast<size_t>(atom.bytes)),
                                     &slot, &rest)) {
            edges.Finish();
            continue;
        }
        size_t length = static_cast<size_t>(atom.bytes);
        if (length == 2) {
            word[0] = atom.text[0];
            word[1] = atom.text[1];
        } else {
            std::memcpy(word, atom.text, length);
        }
        int end = i + 1;
        // 月份 is looked up as 月: the edge found first spans both atoms and
        // carries the data of 月.
        if (length == 2 && std::memcmp(word, kYue, 2) == 0 && i + 1 < m_nAtomTotal &&
            std::strcmp(m_atoms[i + 1].text, kFen) == 0) {
            end = i + 2;
        }
        CPrefixTrie::Node node = trie.Root(slot);
        if (node == CPrefixTrie::kUnordered || !WalkableAtom(atom.text, atom.bytes)) {
            PutWordsByPrefixSearch(edges, coreDictionary, slot, word, length, end);
            edges.Finish();
            continue;
        }
        if (node >= 0 && !rest.empty()) node = trie.Walk(node, rest.data(), rest.size());
        while (node >= 0) {
            if (trie.IsWord(node)) {
                const double total = trie.WordTotal(node);
                const int wordHandle = trie.WordHandle(node);
                // 年 and 月 differ in their first byte: most words are out
                // at the first test.
                if (length == 4 && (word[0] == kNian[0] || word[0] == kYue[0]) &&
                    IsTimeException(i, word, length)) {
                    break;
                }
                edges.PutWord(end, total, wordHandle, std::string_view(word, length));
            }
            if (end >= m_nAtomTotal) break;
            const Atom& next = m_atoms[end];
            // No dictionary word fits a WordItem beyond this length.
            if (length + static_cast<size_t>(next.bytes) > kMaxWordBytes) break;
            const auto lead = static_cast<unsigned char>(next.text[0]);
            if (next.bytes == 2 && lead >= 0x80 && next.text[1] != ' ') {
                // One two-byte character: the usual step.
                word[length] = next.text[0];
                word[length + 1] = next.text[1];
                length += 2;
                ++end;
                const uint32_t c = (lead << 8) | static_cast<unsigned char>(next.text[1]);
                node = node == step.node && c == step.code ? step.child : trie.Child(node, c);
                continue;
            }
            std::memcpy(word + length, next.text, static_cast<size_t>(next.bytes));
            length += static_cast<size_t>(next.bytes);
            ++end;
            if (!WalkableAtom(next.text, next.bytes)) {
                // ExtendPrefix goes on from here, with a new range.
                PutWordsByPrefixSearch(edges, coreDictionary, slot, word, length, end);
                break;
            }
            node = trie.Walk(node, next.text, static_cast<size_t>(next.bytes));
        }
        edges.Finish();
    }
    return true;
}
