#include "graph/SegGraph.h"

#include <cstring>
#include <string_view>

#include "store/Dictionary.h"
#include "GbkText.h"
#include "store/PrefixTrie.h"
#include "base/MachineHints.h"
#include "base/WholeTokens.h"
#include "base/WordItem.h"

namespace {

constexpr size_t kMarkerBytes = 6;  // "始##始", "末##末"

bool IsNumeralAtom(const char* text) {
    return IsNumberText(text) || IsChineseNumberText(text);
}

// True when the word word[0, length) ends in a blank and is nevertheless
// the word a look-up of it finds. A look-up trims a key's trailing blanks:
// such a word is found only when it is the first entry that begins with its
// trimmed entry text (word[restOffset, length) trimmed), not when an entry
// between the two is.
bool BlankEndedWordIsFound(const CDictionary& dictionary, int slot, const char* word,
                           size_t length, size_t restOffset, int32_t wordEntry) {
    std::string_view rest(word + restOffset, length - restOffset);
    const size_t kept = rest.find_last_not_of(' ');
    rest = rest.substr(0, kept == std::string_view::npos ? 0 : kept + 1);
    return dictionary.LowerBound(slot, rest) == wordEntry;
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
        if (used == 0 && AppendWholeToken(sentence, length, &i, k)) {
            ++k;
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
    // The walk waits on cache misses above all, the first step of a row
    // most: it is loaded a few rows ahead.
    char word[kMaxWordBytes + 1];
    constexpr int kRowsAhead = 8;
    ForEachPrefetchingAhead<kRowsAhead>(
        m_nAtomTotal, [&](int row) { PrefetchFirstStep(row, coreDictionary); },
        [&](int row) {
            const Atom& atom = m_atoms[row];
            RowEdges edges = AtomEdges(row);
            const std::string_view text(atom.text, static_cast<size_t>(atom.bytes));
            int slot = 0;
            std::string_view rest;
            if (coreDictionary.SplitKey(text, &slot, &rest)) {
                size_t length = 0;
                AppendAtom(word, &length, atom);
                PutDictionaryWords(edges, coreDictionary, slot, word, length, FirstWordEnd(row));
            }
            edges.Finish();
        });
    return true;
}

void CSegGraph::PrefetchFirstStep(int row, const CDictionary& coreDictionary) const {
    // A hanzi followed by a two-byte character: the usual row.
    const Atom& atom = m_atoms[row];
    if (atom.bytes != 2 || row + 1 >= m_nAtomTotal || m_atoms[row + 1].bytes != 2) return;
    int slot = 0;
    std::string_view rest;
    if (!coreDictionary.SplitKey(std::string_view(atom.text, 2), &slot, &rest)) return;
    const CPrefixTrie& trie = coreDictionary.Prefixes();
    const CPrefixTrie::Node root = trie.Root(slot);
    if (root < 0) return;
    const Atom& next = m_atoms[row + 1];
    trie.PrefetchChild(root, (static_cast<uint32_t>(static_cast<unsigned char>(next.text[0])) << 8) |
                                 static_cast<unsigned char>(next.text[1]));
}

void CSegGraph::AppendAtom(char* word, size_t* length, const Atom& atom) {
    // Most atoms are one two-byte character: two stores, not a call.
    if (atom.bytes == 2) {
        word[*length] = atom.text[0];
        word[*length + 1] = atom.text[1];
    } else {
        std::memcpy(word + *length, atom.text, static_cast<size_t>(atom.bytes));
    }
    *length += static_cast<size_t>(atom.bytes);
}

bool CSegGraph::AppendWholeToken(const char* sentence, size_t length, size_t* i, int k) {
    const WholeToken token = WholeTokenAt(sentence, length, *i);
    if (token.length == 0 || token.length >= static_cast<size_t>(kAtomBytes)) return false;
    Atom& atom = m_atoms[k];
    std::memcpy(atom.text, sentence + *i, token.length);
    atom.text[token.length] = '\0';
    atom.bytes = static_cast<int>(token.length);
    atom.charClass = ClassAscii;
    *i += token.length;
    return true;
}

CSegGraph::RowEdges CSegGraph::AtomEdges(int row) {
    const Atom& atom = m_atoms[row];
    RowEdges edges{&m_wordGraph, row, 0, 0,
                   std::string_view(atom.text, static_cast<size_t>(atom.bytes)), true};
    switch (atom.charClass) {
        case ClassHanzi:
            break;
        case ClassAscii:
            edges.atomHandle = kStringHandle;
            edges.atomText = kStringWord;
            if (std::strspn(atom.text, "+-1234567890") == static_cast<size_t>(atom.bytes)) {
                edges.atomHandle = kNumberHandle;
                edges.atomText = kNumberWord;
            } else if (std::memchr(atom.text, ':', static_cast<size_t>(atom.bytes)) != nullptr &&
                       WholeTokenAt(atom.text, static_cast<size_t>(atom.bytes), 0).kind ==
                           WholeTokenKind::Time) {
                edges.atomHandle = kTimeHandle;
                edges.atomText = kTimeWord;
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
    return edges;
}

int CSegGraph::FirstWordEnd(int row) const {
    // 月份 is looked up as 月: the edge found first spans both atoms and
    // carries the data of 月.
    const Atom& atom = m_atoms[row];
    if (atom.bytes == 2 && std::memcmp(atom.text, kYue, 2) == 0 && row + 1 < m_nAtomTotal &&
        std::strcmp(m_atoms[row + 1].text, kFen) == 0) {
        return row + 2;
    }
    return row + 1;
}

void CSegGraph::PutDictionaryWords(RowEdges& edges, const CDictionary& dictionary, int slot,
                                   char* word, size_t length, int end) const {
    // The trie reads characters, a look-up bytes: the two agree because no
    // atom ends inside a character (only the sentence's last byte may be a
    // lead byte alone, which both read as one character).
    const CPrefixTrie& trie = dictionary.Prefixes();
    const size_t restOffset = slot == CDictionary::PunctSlot ? 0 : 2;
    CPrefixTrie::Node node = trie.Root(slot);
    if (node >= 0) node = trie.Walk(node, word + restOffset, length - restOffset);
    while (node >= 0) {
        if (trie.IsWord(node) &&
            (word[length - 1] != ' ' || BlankEndedWordIsFound(dictionary, slot, word, length,
                                                              restOffset, trie.FirstEntry(node)))) {
            if (IsTimeException(edges.row, word, length)) break;
            edges.PutWord(end, trie.WordTotal(node), trie.WordHandle(node),
                          std::string_view(word, length));
        }
        if (end >= m_nAtomTotal) break;
        const Atom& next = m_atoms[end];
        // No dictionary word fits a WordItem beyond this length.
        if (length + static_cast<size_t>(next.bytes) > kMaxWordBytes) break;
        AppendAtom(word, &length, next);
        ++end;
        node = trie.Walk(node, next.text, static_cast<size_t>(next.bytes));
    }
}

bool CSegGraph::IsTimeException(int row, const char* word, size_t length) const {
    // A numeral followed by 年底, 月初, ... is a time expression
    // (一九九八年 + 底): the two-character word is left out.
    return length == 4 && row >= 1 &&
           (std::memcmp(word, kNian, 2) == 0 || std::memcmp(word, kYue, 2) == 0) &&
           IsCharInList(word + 2, kTimeSuffixSeconds) && IsNumeralAtom(m_atoms[row - 1].text);
}
