// The machine-level hints of the segmenter's hot paths, in one place. None
// of them changes a result; each only makes memory waits shorter.
//
// - Prefetching (PrefetchRead/PrefetchWrite, ForEachPrefetchingAhead): the
//   look-ups of a sentence (word pairs in the bigram index, the trie's
//   first step of each row of a word graph, the taggers' memo, the cost
//   cells of a word graph) are cache misses into tables of several
//   megabytes. Hashing a batch of keys and starting each key's load before
//   resolving the first lets the misses overlap instead of waiting one after
//   another. The word graph's prefetch of each row's first trie step,
//   kRowsAhead rows ahead, takes about a third off the graph's build
//   (profile samples per pass over the corpus, wordloom_bench).
// - Huge pages (AdviseHugePages, used by LargeArrayAllocator for arrays of
//   2 MiB or more): random look-ups into the dictionary's index, its entries
//   and the trie's cells otherwise wait on page-table walks as well.
// - Fibonacci hashing (kHashMultiplier): one multiplication spreads a key's
//   bits into the high bits that index a power-of-two table; every memo and
//   hash index of the engine uses it.
//
// The gain of all of them together is the difference the speed bench
// (segdata-bench speed) shows against a build without them.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

// 2^64 divided by the golden ratio: multiply a key by it and take the high
// bits as a table index.
inline constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
// A second odd multiplier for mixing a second word of a key into the first.
inline constexpr uint64_t kHashMultiplier2 = 0xC2B2AE3D27D4EB4Full;
// The same golden-ratio multiplier for 32-bit keys.
inline constexpr uint32_t kHashMultiplier32 = static_cast<uint32_t>(kHashMultiplier >> 32);

// Spreads every bit of `h` over all 64 (MurmurHash3's final mix), for hashes
// whose low bits index a table but are poorly mixed themselves.
inline uint64_t MixHashBits(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Starts loading the cache line at `address` for a read soon after.
inline void PrefetchRead(const void* address) { __builtin_prefetch(address, 0, 3); }
// Starts loading the cache line at `address` for a write soon after.
inline void PrefetchWrite(const void* address) { __builtin_prefetch(address, 1, 3); }

// Inlines every call in the function it marks, recursively ([[gnu::flatten]]).
// On CSpan::TagWords: chunks are two or three positions on newspaper text,
// so the calls per chunk cost as much as the work in them; flattened, the
// whole engine ran about 15-20 % faster (run-wordloom over the speed corpus,
// alternating builds). An attribute cannot be a function, hence the macro.
#define WORDLOOM_FLATTEN [[gnu::flatten]]

// Calls body(i) for i = 0 .. count - 1, and before it prefetch(i +
// kDistance): the loads prefetch starts for an item overlap with the work on
// the kDistance items before it, instead of each item waiting for its own.
template <int kDistance, class Prefetch, class Body>
inline void ForEachPrefetchingAhead(int count, Prefetch prefetch, Body body) {
    for (int i = 0; i < kDistance && i < count; ++i) prefetch(i);
    for (int i = 0; i < count; ++i) {
        if (i + kDistance < count) prefetch(i + kDistance);
        body(i);
    }
}

// Advises the kernel to back [address, address + bytes) with huge pages.
// Advice only: a refusal leaves ordinary pages.
inline void AdviseHugePages(void* address, size_t bytes) {
    (void)madvise(address, bytes, MADV_HUGEPAGE);
}
