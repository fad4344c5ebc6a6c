// LargeArrayAllocator: an allocator for the large, randomly read arrays of
// the engine: the dictionaries' entries, lookup indexes and trie cells, and
// the taggers' memo cells.
//
// Every array starts on a cache-line boundary, so that an element of 16 or
// 32 bytes never straddles two lines (one miss instead of two). An array of
// at least kHugeBytes starts on a 2 MiB boundary and is marked for
// transparent huge pages before it is first touched: a lookup then rarely
// waits for a page walk as well as for the line itself. Where the kernel
// gives no huge pages the advice is ignored and nothing else changes.
#pragma once

#include <cstddef>
#include <new>

#include "base/MachineHints.h"

template <typename T>
struct LargeArrayAllocator {
    using value_type = T;
    static constexpr size_t kLineBytes = 64;
    static constexpr size_t kHugeBytes = size_t{2} << 20;

    LargeArrayAllocator() = default;
    template <typename U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) {}

    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < kHugeBytes) {
            return static_cast<T*>(::operator new (bytes, std::align_val_t{kLineBytes}));
        }
        void* p = ::operator new (bytes, std::align_val_t{kHugeBytes});
        // Advice only: a failure leaves ordinary pages.
        AdviseHugePages(p, bytes);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        const size_t bytes = n * sizeof(T);
        ::operator delete (p, std::align_val_t{bytes < kHugeBytes ? kLineBytes : kHugeBytes});
    }
    template <typename U>
    bool operator==(const LargeArrayAllocator<U>&) const {
        return true;
    }
};
