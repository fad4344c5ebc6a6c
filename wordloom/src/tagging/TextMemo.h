// CTextMemo: the candidates the taggers of one engine computed for each text,
// in one table they share.
//
// The taggers read the same words one after another: the three role taggers
// the words of the first segmentation, the part-of-speech tagger nearly the
// same words after the second. One cell (one cache line) per text holds every
// tagger's answer, a run of candidates in the tagger's own pool, so a word
// costs one cache miss and the other taggers find the line in the cache.
//
// Why not a direct-mapped cache: measured on the speed corpus (run-wordloom,
// alternating builds), a direct-mapped table of the same answers, one per
// tagger or shared with per-tagger runs, made the whole engine 25-50 %
// slower: texts that evict each other are computed again, and a cell of key,
// generation and four runs no longer fits one line. This table keeps every
// text until a bound (open addressing, at most half full) instead. It is
// the engine's only memo table; every other one cost more than it saved.
//
// Each tagger takes a slot (Join). A run is valid while its generation is
// its slot's, so Forget drops one slot's answers without touching the other
// slots; a tagger forgets when a store it computed from changes (a new
// generation of its dictionaries or statistics). Prepare, called before each
// tagging call, applies the bounds and makes room for what one call may add:
// between one Prepare and the next, no pool and no cell moves, so answers
// found meanwhile stay valid and a tagger points at them instead of copying.
// Only texts of up to ShortTextKey::kExactBytes bytes are kept. Not
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/LargeArrayAllocator.h"
#include "base/MachineHints.h"
#include "base/ShortTextKey.h"
#include "base/WordItem.h"

class CTextMemo {
public:
    static constexpr int kSlots = 4;

    // One candidate of a position: its tag, the tag's column in the tagger's
    // cost table, and the tag's cost at the position.
    struct Candidate {
        int32_t tag;
        int32_t column;
        double cost;
    };
    // An answer: candidates with their frequencies (part of speech; as many
    // as candidates) and whether the text's roles include the split role.
    struct Answer {
        const Candidate* candidates;
        const int32_t* frequencies;
        int count;
        bool split;
    };

    // Bounds past which the table starts afresh (texts) or a slot forgets
    // (its pool's candidates): enough for the distinct words of a megabyte
    // of newspaper text (about 26 K). The table starts afresh before a call
    // could take it past kMaxEntries texts, so it never grows beyond 64 K
    // cells of 64 bytes (4 MB): a robot that reads ever new texts (order
    // numbers, times) keeps a flat footprint. After a fresh start the
    // frequent texts come back at once.
    static constexpr size_t kMaxEntries = size_t{1} << 15;
    static constexpr size_t kMaxCandidates = size_t{1} << 17;
    // Texts one tagging call may add (a word and, when split, its two parts)
    // and the candidates each may bring.
    static constexpr size_t kEntriesPerCall = 3 * kMaxWordItems;
    static constexpr size_t kMaxRun = 20;

    CTextMemo() = default;
    CTextMemo(const CTextMemo&) = delete;
    CTextMemo& operator=(const CTextMemo&) = delete;

    // A free slot, or -1 when all kSlots are taken.
    int Join() { return m_nJoined < kSlots ? m_nJoined++ : -1; }

    // Called before each tagging call of the tagger in `slot`: applies the
    // bounds, then makes room for kEntriesPerCall more texts and their runs.
    void Prepare(int slot);
    // The answer of `slot` for the text of `key` (at most kExactBytes
    // bytes), if kept. Valid until the next Prepare.
    bool Find(const ShortTextKey& key, int slot, Answer* answer) const;
    // Keeps `answer` (at most kMaxRun candidates) as the answer of `slot`
    // for the text of `key` and returns the kept copy, valid until the next
    // Prepare.
    Answer Store(const ShortTextKey& key, int slot, const Answer& answer);
    // Copies `answer` into the slot's pool without keeping it for a text
    // (texts too long for a key); valid until the next Prepare.
    Answer Keep(int slot, const Answer& answer);
    // Drops every answer of `slot`.
    void Forget(int slot);
    // Drops every text and every slot's answers.
    void Clear();

    size_t EntryCount() const { return m_nUsed; }

    // Starts loading the cell where the probe for `key` begins, so that a
    // tagger that knows the texts it will look up has their cache misses
    // overlap. Prepare must have been called.
    void PrefetchCell(const ShortTextKey& key) const {
        PrefetchRead(&m_cells[key.Hash() & (m_cells.size() - 1)]);
    }

private:
    // A slot's answer in a cell; valid while its generation is the slot's
    // (generation 0 is never a slot's).
    struct Run {
        uint32_t first;
        uint8_t count;
        bool split;
        uint16_t generation;
    };
    // One cache line: the key and every slot's run.
    struct alignas(64) Cell {
        uint64_t a = 0;
        uint64_t b = 0;
        uint32_t length = 0;
        bool used = false;
        Run runs[kSlots] = {};
    };
    static_assert(sizeof(Cell) == 64);
    struct Pool {
        std::vector<Candidate> candidates;
        std::vector<int32_t> frequencies;
        uint16_t generation = 1;
    };

    // The cell holding `key`, or the empty cell where it would go.
    size_t Probe(const ShortTextKey& key) const;
    // Doubles the table until it has room for kEntriesPerCall more texts.
    void Grow();

    // The cells; a power of two in size, at most half of them used, so that
    // a probe always ends on an empty cell. Probed at random, one cell a
    // word: on huge pages once it is large (see LargeArrayAllocator).
    std::vector<Cell, LargeArrayAllocator<Cell>> m_cells;
    size_t m_nUsed = 0;
    Pool m_pools[kSlots];
    int m_nJoined = 0;
};
