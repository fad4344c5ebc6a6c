// ShortTextKey: a text packed into two words that identify it together with
// its length, for hash tables keyed by word texts.
//
// a and b hold every byte of a text of up to 16 bytes (the two words overlap
// for texts of 9 to 15 bytes, the two halves of a for 5 to 7; a text of 1 to
// 3 bytes keeps its first, middle and last byte, which is all of it), so for
// such texts equal (a, b, length) means equal texts. Longer texts must be
// compared in full as well. The key points at the text: it must outlive the
// key.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/MachineHints.h"

struct ShortTextKey {
    uint64_t a = 0;
    uint64_t b = 0;
    uint32_t length = 0;
    const char* data = nullptr;

    ShortTextKey() = default;
    explicit ShortTextKey(std::string_view text)
        : length(static_cast<uint32_t>(text.size())), data(text.data()) {
        const char* p = text.data();
        const size_t n = text.size();
        if (n >= 8) {
            a = Load64(p);
            b = Load64(p + n - 8);
        } else if (n >= 4) {
            a = Load32(p) | uint64_t{Load32(p + n - 4)} << 32;
        } else if (n > 0) {
            a = uint64_t{static_cast<unsigned char>(p[0])} |
                uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
        }
    }
    std::string_view Text() const { return {data, length}; }
    // The longest text whose packing alone identifies it.
    static constexpr uint32_t kExactBytes = 16;
    // Equal packings: equal texts when the length is at most kExactBytes
    // (longer texts must be compared in full).
    bool operator==(const ShortTextKey& other) const {
        return a == other.a && b == other.b && length == other.length;
    }
    uint64_t Hash() const { return Hash(a, b, length); }
    static uint64_t Hash(uint64_t a, uint64_t b, uint32_t length) {
        uint64_t h = (a ^ (b * kHashMultiplier2) ^ length) * kHashMultiplier;
        return h ^ (h >> 31);
    }

private:
    static uint64_t Load64(const char* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }
    static uint32_t Load32(const char* p) {
        uint32_t v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }
};
