// CUnknowWord: recognition of one kind of name absent from the core
// dictionary (person names, transliterated names or place names).
//
// A recogniser tags the words of a candidate word list with name roles (CSpan
// in role mode), reads names off the chosen roles, and offers each name to the
// segmenter's path word graph as a word that stands for a class word
// ("未##人" or "未##地") with a negative handle and the name's cost. The
// second segmentation then decides whether the name wins.
//
// Configured once by LoadRoleFiles; not thread-safe.
#pragma once

#include <string>

#include "store/Dictionary.h"
#include "tagging/Roles.h"
#include "tagging/Span.h"
#include "base/WordItem.h"

class CDynamicArray;
class CSegGraph;

class CUnknowWord {
public:
    enum Kind : int { PersonKind = 1, PlaceKind = 2, TranslitKind = 3 };

    // Role numbers of the person dictionary that the ranking reads.
    static constexpr int kSurnameRole = kRoleNamePart1;
    static constexpr int kGivenFirstRole = kRoleNamePart2;
    static constexpr int kGivenSecondRole = kRoleNamePart3;
    static constexpr int kGivenSingleRole = kRoleNamePart4;

    CUnknowWord() = default;
    CUnknowWord(const CUnknowWord&) = delete;
    CUnknowWord& operator=(const CUnknowWord&) = delete;

    // Loads `baseName` + ".dct" as the role dictionary and `baseName` +
    // ".ctx" as the role statistics from the pack at `packPath`, and sets the
    // kind. A resource that fails leaves its store as it was; each outcome is
    // noted in *status.
    void LoadRoleFiles(const std::string& baseName, int kind, const std::string& packPath,
                       CLoadStatus* status);

    // Tags `words` with roles and, for every name found, puts the edge
    // (first atom, end atom) of the name into `pathWordGraph` with the name's
    // cost, this kind's negative handle and class word, unless the graph
    // already has that edge with a value not above the cost. Atoms are those
    // of `segGraph`, the graph `words` was segmented from.
    void RecognizeInCandidate(const CDictionary& coreDictionary, WordList& words,
                              CDynamicArray& pathWordGraph, const CSegGraph& segGraph);

    // For a two-character word: whether it reads better as a two-character
    // given name than as a surname plus a one-character given name. False for
    // any other length. Meaningful for the person recogniser.
    bool LooksLikeGivenName(const char* word) const;

    // The role dictionary; tests and tools may fill it from memory (its
    // tagger follows the dictionary's generation).
    const CDictionary& RoleDictionary() const { return m_roleDictionary; }
    CDictionary& RoleDictionary() { return m_roleDictionary; }
    CSpan& Tagger() { return m_tagger; }
    const CSpan& Tagger() const { return m_tagger; }
    PosHandle WordHandle() const { return m_nWordHandle; }
    const char* ClassWord() const { return m_szClassWord; }

    // Sets the kind (handle, class word, tagger mode) without loading; for
    // recognisers whose stores are filled from memory.
    void SetKind(int kind);

private:
    // A word the dictionary counts this often is not cut by a name, and the
    // longest such word looked at, in atoms.
    static constexpr double kFrequentWord = 100;
    static constexpr int kLongestCrossingWord = 8;
    // Whether a name over atoms first .. end - 1 would begin or end inside a
    // dictionary word counted at least kFrequentWord times.
    static bool CutsThroughFrequentWord(const CSegGraph& segGraph, int first, int end);

    CDictionary m_roleDictionary;
    CSpan m_tagger;
    PosHandle m_nWordHandle = 0;
    char m_szClassWord[12] = "";
};
