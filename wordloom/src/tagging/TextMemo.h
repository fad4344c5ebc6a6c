// CTextMemo: what the taggers computed for each text they have seen, in one
// table that up to kSlots taggers share.
//
// The taggers read the same words one after another: the three role taggers
// the words of the first segmentation, the part-of-speech tagger nearly the
// same words after the second. Kept in a table of its own per tagger, every
// word costs each tagger a cache miss; kept in one table keyed by the text,
// whose cell (one cache line) holds every tagger's answer, a word costs one
// miss and the other taggers find the line in the cache.
//
// Each tagger takes a slot (Join). A slot's answer for a text is a run of
// candidates in the slot's own pool plus a split flag; a run is valid while
// its generation is the slot's, so one slot forgets all its runs (Forget)
// without touching the other slots. The table starts afresh as a whole when
// it holds more than kMaxEntries texts (every slot then drops its runs), a
// slot forgets when its pool passes kMaxCandidates.
//
// Cells and pools move only in Prepare (and Clear): between one Prepare and
// the next, cell indexes and pointers into a pool stay valid (Prepare makes
// room for what one TagWords may add). The cells a tagger found for the words
// of a list (WordCells) serve the next tagger of the same list when the owner
// declared the list unchanged (ShareList) and no cell moved since.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/LargeArrayAllocator.h"
#include "base/MachineHints.h"
#include "base/ShortTextKey.h"
#include "base/WordItem.h"

class CTextMemo {
public:
    static constexpr int kSlots = 4;

    // One candidate of a position: its tag, the tag's column in the
    // tagger's cost table, and the tag's cost at the position.
    struct Candidate {
        int32_t tag;
        int32_t column;
        double cost;
    };

    using Key = ShortTextKey;

    // A slot's answer for a text: `count` candidates from `first` in the
    // slot's pool (and, for a part-of-speech tagger, as many frequencies).
    struct Run {
        uint32_t first;
        uint8_t count;
        bool split;  // role mode: the text's roles include the split role
        uint16_t generation;
    };

    // Bounds past which the table starts afresh (texts) or a slot forgets
    // (its pool's candidates): enough for the distinct words of a megabyte
    // of newspaper text (about 26 K). At the bounds the table has 128 K
    // cells of 64 bytes (8 MB) and a pool at most 2.7 MB; after a fresh
    // start the frequent texts come back at once.
    static constexpr size_t kMaxEntries = size_t{1} << 15;
    static constexpr size_t kMaxCandidates = size_t{1} << 17;
    // Texts one TagWords may add: a word and, when split, its two parts.
    static constexpr size_t kEntriesPerCall = 3 * kMaxWordItems;
    // Candidates one text's run holds at most.
    static constexpr size_t kMaxRun = 20;

    CTextMemo();
    CTextMemo(const CTextMemo&) = delete;
    CTextMemo& operator=(const CTextMemo&) = delete;

    // A free slot, or -1 when all kSlots are taken.
    int Join();

    // Called before each TagWords of the tagger in `slot`: applies the
    // bounds, then makes room for kEntriesPerCall more texts and their runs.
    void Prepare(int slot);

    // Drops every run of `slot`.
    void Forget(int slot);
    // Drops every text and every slot's runs.
    void Clear();

    // The cell of `key`; a text new to the table gets a cell without runs.
    // Prepare must have been called.
    size_t CellOf(const Key& key) { return CellOf(key, key.Hash()); }
    // The same, with the key's Hash() given.
    size_t CellOf(const Key& key, uint64_t hash) {
        const size_t mask = m_cells.size() - 1;
        size_t i = hash & mask;
        for (;;) {
            const Cell& cell = m_cells[i];
            if (!cell.used) return Claim(i, key);
            if (cell.a == key.a && cell.b == key.b && cell.length == key.length &&
                (key.length <= 16 ||
                 std::memcmp(m_texts.data() + cell.textOffset, key.data, key.length) == 0)) {
                return i;
            }
            i = (i + 1) & mask;
        }
    }

    // Starts loading the cell where the probe for a key with Hash() `hash`
    // begins, and the first candidates of a run: a tagger that knows the
    // texts it will look up fetches them together instead of one after
    // another. Prepare must have been called.
    void PrefetchCell(uint64_t hash) const {
        PrefetchRead(&m_cells[hash & (m_cells.size() - 1)]);
    }
    void PrefetchRun(int slot, const Run& run) const {
        PrefetchRead(m_pools[slot].candidates.data() + run.first);
    }

    // The run of `slot` in cell `cell`, or null when the slot has none.
    const Run* RunOf(size_t cell, int slot) const {
        const Run& run = m_cells[cell].runs[slot];
        return run.generation == m_pools[slot].generation ? &run : nullptr;
    }
    // Sets the run of `slot` in `cell` to the candidates (and frequencies)
    // appended to the slot's pool since `first`.
    const Run& SetRun(size_t cell, int slot, size_t first, bool split) {
        Pool& pool = m_pools[slot];
        Run& run = m_cells[cell].runs[slot];
        run.first = static_cast<uint32_t>(first);
        run.count = static_cast<uint8_t>(pool.candidates.size() - first);
        run.split = split;
        run.generation = pool.generation;
        return run;
    }

    // The pool of `slot`: candidates, and frequencies by candidate index
    // (filled by part-of-speech taggers only).
    using CandidatePool = std::vector<Candidate>;
    using FrequencyPool = std::vector<int32_t>;
    CandidatePool& Candidates(int slot) { return m_pools[slot].candidates; }
    const CandidatePool& Candidates(int slot) const { return m_pools[slot].candidates; }
    FrequencyPool& Frequencies(int slot) { return m_pools[slot].frequencies; }
    const FrequencyPool& Frequencies(int slot) const { return m_pools[slot].frequencies; }

    size_t EntryCount() const { return m_nUsed; }

    // The keys, their Hash() and the cells of the texts of a word list
    // (words[0 ..] up to the first empty text), as a tagger found them before
    // tagging the list.
    struct ListCells {
        int count = 0;
        Key keys[kMaxWordItems];
        uint64_t hashes[kMaxWordItems];
        uint32_t cells[kMaxWordItems];
    };
    ListCells& WordCells() { return *m_pListCells; }
    // Declares that `words` does not change until the next ShareList call,
    // so that the taggers that read it one after another may take the cells
    // the first of them found; null ends the declaration.
    void ShareList(const WordList* words) {
        m_pSharedList = words;
        m_pCellsList = nullptr;
    }
    // Whether WordCells() holds the cells of `words`: found for it while it
    // was declared shared, and no cell has moved since.
    bool HasCellsOf(const WordList& words) const {
        return m_pSharedList == &words && m_pCellsList == &words && m_nCellsLayout == m_nLayout;
    }
    // Records that WordCells() now holds the cells of `words`.
    void SetCellsOf(const WordList& words) {
        m_pCellsList = &words;
        m_nCellsLayout = m_nLayout;
    }

private:
    // One cache line: the key and every slot's run. A run whose generation
    // is not its slot's is no run; generation 0 is never a slot's.
    struct alignas(64) Cell {
        uint64_t a = 0;
        uint64_t b = 0;
        uint32_t length = 0;
        uint32_t textOffset = 0;  // in m_texts, for texts longer than 16 bytes
        Run runs[kSlots] = {};
        bool used = false;
    };
    static_assert(sizeof(Cell) == 64);

    struct Pool {
        CandidatePool candidates;
        FrequencyPool frequencies;
        uint16_t generation = 1;
    };

    size_t Claim(size_t i, const Key& key);

    // The cells; a power of two in size, at most half of them used, so that
    // a probe always ends on an empty cell. Probed at random, one cell a
    // word: on huge pages once it is large, so that a probe seldom waits for
    // a page walk too.
    std::vector<Cell, LargeArrayAllocator<Cell>> m_cells;
    size_t m_nUsed = 0;
    std::vector<char> m_texts;
    Pool m_pools[kSlots];
    int m_nJoined = 0;
    // Moves on whenever cells move (the table grows or starts afresh).
    uint64_t m_nLayout = 0;
    std::unique_ptr<ListCells> m_pListCells;
    const WordList* m_pSharedList = nullptr;
    const WordList* m_pCellsList = nullptr;
    uint64_t m_nCellsLayout = 0;
};
