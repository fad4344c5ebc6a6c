// CSegGraph: a sentence cut into atoms, and the word graph over them.
//
// Atoms are the units never split: one hanzi, one punctuation mark, one run
// of ASCII characters, of full-width letters or of full-width digits, or a
// sentence marker. Node k of the word graph is the position before atom k; an
// edge (row, col) is a word covering atoms row .. col - 1.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "base/CharClass.h"
#include "graph/DynamicArray.h"

class CDictionary;

class CSegGraph {
public:
    // Atoms of one sentence. The word-index map of the bigram graph encodes
    // (row, col) as row * kMaxAtoms + col, so a sentence keeps at most
    // kMaxAtoms - 1 atoms; text beyond them is dropped.
    static constexpr int kMaxAtoms = 2000;
    static constexpr int kAtomBytes = 100;

    CSegGraph();
    ~CSegGraph();
    CSegGraph(const CSegGraph&) = delete;
    CSegGraph& operator=(const CSegGraph&) = delete;

    // Cuts `sentence` (NUL-terminated GBK) into atoms. A leading "始##始" and
    // any "末##末" become marker atoms. An atom longer than 99 bytes is closed
    // at 99 bytes on a character boundary and the run goes on in a new atom.
    void Atomize(const char* sentence);

    // Atomizes `sentence` and builds the word graph: one edge per atom, then
    // one edge per dictionary word that matches the atoms. Always true.
    bool BuildWordGraph(const char* sentence, const CDictionary& coreDictionary);

    int AtomTotal() const { return m_nAtomTotal; }
    const char* AtomText(int k) const { return m_atoms[k].text; }
    int AtomBytes(int k) const { return m_atoms[k].bytes; }
    int AtomClass(int k) const { return m_atoms[k].charClass; }

    CDynamicArray& WordGraph() { return m_wordGraph; }
    const CDynamicArray& WordGraph() const { return m_wordGraph; }

private:
    struct Atom {
        char text[kAtomBytes];
        int bytes;
        int charClass;
    };

    struct RowEdges;

    // The edges of row `row` with the atom's own edge pending (see
    // RowEdges): its class gives its value, handle and text.
    RowEdges AtomEdges(int row);
    // When a whole token (WholeTokens.h) starts at sentence[*i], makes it
    // atom k, moves *i past it and returns true.
    bool AppendWholeToken(const char* sentence, size_t length, size_t* i, int k);
    // Appends the atom's text to word[0, *length).
    static void AppendAtom(char* word, size_t* length, const Atom& atom);
    // Starts loading what the first step of row `row`'s walk reads.
    void PrefetchFirstStep(int row, const CDictionary& coreDictionary) const;
    // The atom after which the dictionary words of row `row` end: the next
    // one, or the one after it for 月 before 份 (月份 is looked up as 月).
    int FirstWordEnd(int row) const;
    // Puts the edges of the dictionary words that start at atom `edges.row`
    // and extend word[0, length) (the atoms row .. end - 1, in `slot`), one
    // atom at a time, walking the dictionary's trie.
    void PutDictionaryWords(RowEdges& edges, const CDictionary& dictionary, int slot, char* word,
                            size_t length, int end) const;
    // True when the word word[0, length) starting at atom `row` is a
    // 年/月 word that follows a numeral (年底 in 一九九八年底): no edge.
    bool IsTimeException(int row, const char* word, size_t length) const;

    std::unique_ptr<std::array<Atom, kMaxAtoms>> m_atomStore;
    std::array<Atom, kMaxAtoms>& m_atoms;
    int m_nAtomTotal = 0;
    CDynamicArray m_wordGraph{true};
};
