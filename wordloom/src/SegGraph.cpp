#include "SegGraph.h"

#include <cstring>
#include <string>

#include "Dictionary.h"
#include "GbkText.h"
#include "WordItem.h"

namespace {

constexpr size_t kMarkerBytes = 6;  // "始##始", "末##末"
constexpr int kMaxHandlesPerWord = 64;

bool IsNumeralAtom(const char* text) {
    return IsNumberText(text) || IsChineseNumberText(text);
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
    std::string word;
    std::string found;
    int32_t handles[kMaxHandlesPerWord];  // far more tags than any word has
    int32_t frequencies[kMaxHandlesPerWord];
    for (int i = 0; i < m_nAtomTotal; ++i) {
        const Atom& atom = m_atoms[i];
        switch (atom.charClass) {
            case ClassHanzi:
                m_wordGraph.PutEdge(i, i + 1, 0, 0, atom.text);
                break;
            case ClassAscii:
                if (std::strspn(atom.text, "+-1234567890") == static_cast<size_t>(atom.bytes)) {
                    m_wordGraph.PutEdge(i, i + 1, 0, kNumberHandle, kNumberWord);
                } else {
                    m_wordGraph.PutEdge(i, i + 1, 0, kStringHandle, kStringWord);
                }
                break;
            case ClassPunct:
                m_wordGraph.PutEdge(i, i + 1, SpecialFrequency, kHandleW, atom.text);
                break;
            case ClassFwLetter:
                m_wordGraph.PutEdge(i, i + 1, 0, kStringHandle, kStringWord);
                break;
            case ClassFwDigit:
            case ClassIndex:
                m_wordGraph.PutEdge(i, i + 1, 0, kNumberHandle, kNumberWord);
                break;
            default:  // the markers and ClassOther
                m_wordGraph.PutEdge(i, i + 1, SpecialFrequency, atom.charClass, atom.text);
                break;
        }

        word.assign(m_atoms[i].text);
        int end = i + 1;
        // 月份 is looked up as 月: the edge found first spans both atoms and
        // carries the data of 月.
        if (word == kYue && i + 1 < m_nAtomTotal && std::strcmp(m_atoms[i + 1].text, kFen) == 0) {
            end = i + 2;
        }
        int handle = 0;
        int pos = -1;
        CDictionary::PrefixRange range;
        while (end <= m_nAtomTotal &&
               coreDictionary.ExtendPrefix(word, &range, &found, &handle, &pos)) {
            if (found == word) {
                int slot = 0;
                std::string_view rest;
                coreDictionary.SplitKey(word, &slot, &rest);
                int n =
                    coreDictionary.HandlesAt(slot, pos, handles, frequencies, kMaxHandlesPerWord);
                double total = 0;
                for (int h = 0; h < n; ++h) total += frequencies[h];
                int wordHandle = n == 1 ? handles[0] : 0;
                // A numeral followed by 年底, 月初, ... is a time expression
                // (一九九八年 + 底): the two-character word is left out.
                if (word.size() == 4 && i >= 1 && IsNumeralAtom(m_atoms[i - 1].text) &&
                    (word.compare(0, 2, kNian) == 0 || word.compare(0, 2, kYue) == 0) &&
                    IsCharInList(word.data() + 2, kTimeSuffixSeconds)) {
                    break;
                }
                m_wordGraph.PutEdge(i, end, total, wordHandle, word);
            }
            if (end >= m_nAtomTotal) break;
            // No dictionary word fits a WordItem beyond this length.
            if (word.size() + static_cast<size_t>(m_atoms[end].bytes) > kMaxWordBytes) break;
            word.append(m_atoms[end].text);
            ++end;
        }
    }
    return true;
}
