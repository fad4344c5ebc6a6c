// CSegGraph: a sentence cut into atoms, and the word graph over them.
//
// Atoms are the units never split: one hanzi, one punctuation mark, one run
// of ASCII characters, of full-width letters or of full-width digits, or a
// sentence marker. Node k of the word graph is the position before atom k; an
// edge (row, col) is a word covering atoms row .. col - 1.
#pragma once

#include <array>
#include <memory>

#include "CharClass.h"
#include "DynamicArray.h"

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

    std::unique_ptr<std::array<Atom, kMaxAtoms>> m_atomStore;
    std::array<Atom, kMaxAtoms>& m_atoms;
    int m_nAtomTotal = 0;
    CDynamicArray m_wordGraph{true};
};
