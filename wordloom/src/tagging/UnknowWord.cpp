/*
 * Maps the names a role tagger finds in a word list onto atom positions and writes them as edges
 * into a path word graph; it also scores two-character words as given names. SetKind, which
 * LoadRoleFiles ends with, must come before recognition, because it fixes the handle and class
 * word put on each edge. A name reaches the graph only if it covers an atom, cuts no frequent word
 * and costs less than the value looked up for its edge.
 */
#include "tagging/UnknowWord.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "graph/DynamicArray.h"
#include "GbkText.h"
#include "graph/SegGraph.h"

void CUnknowWord::SetKind(int kind) {
    m_tagger.SetMode(kind);
    const char* classWord = "";
    if (kind == PersonKind || kind == TranslitKind) {
        m_nWordHandle = -kHandleNr;
        classWord = kPersonWord;
    } else if (kind == PlaceKind) {
        m_nWordHandle = -kHandleNs;
        classWord = kPlaceWord;
    } else {
        m_nWordHandle = 0;
    }
    // strncpy writes no terminator when the source fills the count, so the last byte is set by
    // hand.
    std::strncpy(m_szClassWord, classWord, sizeof(m_szClassWord) - 1);
    m_szClassWord[sizeof(m_szClassWord) - 1] = '\0';
}

void CUnknowWord::LoadRoleFiles(const std::string& baseName, int kind,
                                const std::string& packPath, CLoadStatus* status) {
    const std::string dictionaryName = baseName + ".dct";
    const std::string statisticsName = baseName + ".ctx";
    // A failure here does not stop the statistics from loading or the kind from being set.
    status->Note(dictionaryName, m_roleDictionary.LoadFromPack(dictionaryName.c_str(), packPath));
    status->Note(statisticsName, m_tagger.LoadTransitions(statisticsName.c_str(), packPath));
    SetKind(kind);
}

void CUnknowWord::RecognizeInCandidate(const CDictionary& coreDictionary, WordList& words,
                                       CDynamicArray& pathWordGraph, const CSegGraph& segGraph) {
    m_tagger.TagWords(words, coreDictionary, m_roleDictionary);

    // Names come in sentence order; one cursor over the atoms maps their byte
    // spans to atom positions.
    const int atomTotal = segGraph.AtomTotal();
    // The cursor never moves back, so names must not overlap. With atoms of 2 bytes each, a name
    // over bytes 2 to 6 gives first = 1 and x = 3. A boundary inside an atom moves to that atom's
    // end.
    int offset = 0;
    int x = 0;
    for (int n = 0; n < m_tagger.FoundCount(); ++n) {
        const CSpan::FoundName& name = m_tagger.Found(n);
        while (x < atomTotal && offset < name.start) offset += segGraph.AtomBytes(x++);
        const int first = x;
        while (x < atomTotal && offset < name.end) offset += segGraph.AtomBytes(x++);
        if (first >= x) continue;  // the span covers no atom
        if (CutsThroughFrequentWord(segGraph, first, x)) continue;
        double value = 0;
        int handle = 0;
        pathWordGraph.FindEdge(first, x, &value, &handle);
        if (name.cost < value) {
            pathWordGraph.PutEdge(first, x, name.cost, m_nWordHandle, m_szClassWord);
        }
    }
}

bool CUnknowWord::CutsThroughFrequentWord(const CSegGraph& segGraph, int first, int end) {
    // The role statistics come from newspaper names; on short chat text they
    // also find "names" that begin or end inside a common word (海迪 in
    // 上海迪士尼). A name must not split a word the dictionary sees often.
    const CDynamicArray& words = segGraph.WordGraph();
    const std::vector<GraphEdge>& edges = words.Edges();
    const size_t stop = words.FirstAtOrAfter(end);
    // An edge that begins at or after end cannot cross either boundary. For a name over 10 to 12,
    // edge (9, 11) crosses the start and (10, 13) the end, while (10, 12) crosses neither.
    for (size_t i = words.FirstAtOrAfter(std::max(0, first - kLongestCrossingWord)); i < stop; ++i) {
        const GraphEdge& e = edges[i];
        const bool crossesStart = e.row < first && first < e.col;
        const bool crossesEnd = e.row < end && end < e.col;
        if ((crossesStart || crossesEnd) && e.handle > 0 && e.value >= kFrequentWord) return true;
    }
    return false;
}

bool CUnknowWord::LooksLikeGivenName(const char* word) const {
    // Four bytes are taken as two double-byte GBK characters.
    if (std::strlen(word) != 4) return false;
    const std::string_view c1(word, 2);
    const std::string_view c2(word + 2, 2);
    const CDictionary& d = m_roleDictionary;
    const CContextStat& t = m_tagger.Transitions();
    auto ln = [](double x) { return std::log(x); };
    // Adding one keeps every logarithm finite when a count is zero.
    const double tf1 = t.TagFrequency(kSurnameRole) + 1.0;
    const double tf2 = t.TagFrequency(kGivenFirstRole) + 1.0;
    const double tf3 = t.TagFrequency(kGivenSecondRole) + 1.0;
    const double tf4 = t.TagFrequency(kGivenSingleRole) + 1.0;
    // Each count is weighed against its role's total: a count of 9 with a total of 99 gives ln(10)
    // - ln(100), about -2.3.
    const double asGiven = ln(d.FrequencyOf(c1, kGivenFirstRole) + 1.0) - ln(tf2) +
                           ln(d.FrequencyOf(c2, kGivenSecondRole) + 1.0) - ln(tf3) +
                           ln(t.TransitionProb(kGivenFirstRole, kGivenSecondRole) + 1) - ln(tf2);
    const double asSurname = ln(d.FrequencyOf(c1, kSurnameRole) + 1.0) - ln(tf1) +
                             ln(d.FrequencyOf(c2, kGivenSingleRole) + 1.0) - ln(tf4) +
                             ln(t.TransitionProb(kSurnameRole, kGivenSingleRole) + 1) - ln(tf1);
    // A tie returns false.
    return asSurname < asGiven;
}
