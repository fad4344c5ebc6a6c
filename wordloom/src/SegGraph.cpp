#include "SegGraph.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "Dictionary.h"
#include "GbkText.h"
#include "PrefixTrie.h"
#include "WordItem.h"

namespace {

constexpr size_t kMarkerBytes = 6;  // "始##始", "末##末"
constexpr int kMaxHandlesPerWord = 64;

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
        if (k < kMaxAtoms) {
            m_atoms[k].text[0] = '\0';
            m_atoms[k].bytes = 0;
        }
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
        std::memcpy(m_atoms[k].text + used, p, charBytes);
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
    m_nAtomTotal = k;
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
    std::string found;
    int32_t handles[kMaxHandlesPerWord];  // far more tags than any word has
    int32_t frequencies[kMaxHandlesPerWord];
    for (int i = 0; i < m_nAtomTotal; ++i) {
        const Atom& atom = m_atoms[i];
        double atomValue = 0;
        int atomHandle = 0;
        std::string_view atomText(atom.text, static_cast<size_t>(atom.bytes));
        switch (atom.charClass) {
            case ClassHanzi:
                break;
            case ClassAscii:
                atomHandle = kStringHandle;
                atomText = kStringWord;
                if (std::strspn(atom.text, "+-1234567890") == static_cast<size_t>(atom.bytes)) {
                    atomHandle = kNumberHandle;
                    atomText = kNumberWord;
                }
                break;
            case ClassPunct:
                atomValue = SpecialFrequency;
                atomHandle = kHandleW;
                break;
            case ClassFwLetter:
                atomHandle = kStringHandle;
                atomText = kStringWord;
                break;
            case ClassFwDigit:
            case ClassIndex:
                atomHandle = kNumberHandle;
                atomText = kNumberWord;
                break;
            default:  // the markers and ClassOther
                atomValue = SpecialFrequency;
                atomHandle = atom.charClass;
                break;
        }
        // The atom's edge waits for the first word edge: a one-atom word
        // edge replaces its value and handle (its text stays), as PutEdge
        // does for an edge that exists.
        bool atomEdgePending = true;
        auto putWordEdge = [&](int end, double value, int handle, std::string_view text) {
            if (atomEdgePending) {
                atomEdgePending = false;
                if (end == i + 1) {
                    m_wordGraph.PutEdge(i, end, value, handle, atomText);
                    return;
                }
                m_wordGraph.PutEdge(i, i + 1, atomValue, atomHandle, atomText);
            }
            m_wordGraph.PutEdge(i, end, value, handle, text);
        };

        int slot = 0;
        std::string_view rest;
        if (coreDictionary.SplitKey(std::string_view(atom.text, static_cast<size_t>(atom.bytes)),
                                    &slot, &rest)) {
            size_t length = static_cast<size_t>(atom.bytes);
            std::memcpy(word, atom.text, length);
            int end = i + 1;
            // 月份 is looked up as 月: the edge found first spans both atoms
            // and carries the data of 月.
            if (length == 2 && std::memcmp(word, kYue, 2) == 0 && i + 1 < m_nAtomTotal &&
                std::strcmp(m_atoms[i + 1].text, kFen) == 0) {
                end = i + 2;
            }
            CPrefixTrie::Node node = trie.Root(slot);
            bool walking = node != CPrefixTrie::kUnordered && WalkableAtom(atom.text, atom.bytes);
            if (walking && node >= 0) node = trie.Walk(node, rest.data(), rest.size());
            CDictionary::PrefixRange range;
            const DictEntry* slotEntries = nullptr;
            while (end <= m_nAtomTotal) {
                const std::string_view text(word, length);
                bool isWord = false;
                double total = 0;
                int wordHandle = 0;
                if (walking) {
                    if (node < 0) break;
                    const int n = static_cast<int>(
                        std::min<uint32_t>(trie.WordEntries(node), kMaxHandlesPerWord));
                    if (n > 0) {
                        isWord = true;
                        if (slotEntries == nullptr) {
                            int count = 0;
                            slotEntries = coreDictionary.SlotEntries(slot, &count);
                        }
                        const DictEntry* e = slotEntries + trie.FirstEntry(node);
                        for (int h = 0; h < n; ++h) total += e[h].frequency;
                        wordHandle = n == 1 ? e[0].handle : 0;
                    }
                } else {
                    int handle = 0;
                    int pos = -1;
                    if (!coreDictionary.ExtendPrefix(text, &range, &found, &handle, &pos)) break;
                    if (found == text) {
                        isWord = true;
                        const int n = coreDictionary.HandlesAt(slot, pos, handles, frequencies,
                                                               kMaxHandlesPerWord);
                        for (int h = 0; h < n; ++h) total += frequencies[h];
                        wordHandle = n == 1 ? handles[0] : 0;
                    }
                }
                if (isWord) {
                    // A numeral followed by 年底, 月初, ... is a time expression
                    // (一九九八年 + 底): the two-character word is left out.
                    if (length == 4 && i >= 1 &&
                        (std::memcmp(word, kNian, 2) == 0 || std::memcmp(word, kYue, 2) == 0) &&
                        IsCharInList(word + 2, kTimeSuffixSeconds) &&
                        IsNumeralAtom(m_atoms[i - 1].text)) {
                        break;
                    }
                    putWordEdge(end, total, wordHandle, text);
                }
                if (end >= m_nAtomTotal) break;
                const Atom& next = m_atoms[end];
                // No dictionary word fits a WordItem beyond this length.
                if (length + static_cast<size_t>(next.bytes) > kMaxWordBytes) break;
                std::memcpy(word + length, next.text, static_cast<size_t>(next.bytes));
                length += static_cast<size_t>(next.bytes);
                if (walking) {
                    if (WalkableAtom(next.text, next.bytes)) {
                        node = trie.Walk(node, next.text, static_cast<size_t>(next.bytes));
                    } else {
                        walking = false;  // ExtendPrefix goes on with a new range
                    }
                }
                ++end;
            }
        }
        if (atomEdgePending) m_wordGraph.PutEdge(i, i + 1, atomValue, atomHandle, atomText);
    }
    return true;
}
