/*
 * Rewrites GBK text in place, one character at a time: each two-byte code outside GB2312 is looked
 * up in a sorted table, and a match is overwritten by its two-byte simplified form, so no offset
 * moves.
 */
#include "base/Traditional.h"

#include <algorithm>
#include <iterator>
#include <cstdint>

#include "TraditionalTable.h"

namespace {

// GB2312 characters are looked up as they are; only GBK's additions (lead or
// trail byte outside 0xA1..0xFE) can be traditional forms the table maps.
bool InGb2312(unsigned lead, unsigned trail) {
    return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

// Binary search, so kTraditionalPairs must be in ascending order of its traditional codes; 0 means
// the code has no entry.
uint16_t SimplifiedOf(uint16_t code) {
    const auto* end = std::end(kTraditionalPairs);
    const auto* it = std::lower_bound(std::begin(kTraditionalPairs), end, code,
                                      [](const TraditionalPair& p, uint16_t c) { return p.traditional < c; });
    return it != end && it->traditional == code ? it->simplified : 0;
}

}  // namespace

size_t SimplifyForLookup(char* text, size_t length) {
    size_t replaced = 0;
    for (size_t i = 0; i < length;) {
        const unsigned lead = static_cast<unsigned char>(text[i]);
        // A lead byte at the end or before a NUL counts as one byte, so the NUL is never taken for
        // a trail byte.
        if (lead < 0x80 || i + 1 >= length || text[i + 1] == '\0') {
            ++i;
            continue;
        }
        const unsigned trail = static_cast<unsigned char>(text[i + 1]);
        if (!InGb2312(lead, trail)) {
            if (const uint16_t s = SimplifiedOf(static_cast<uint16_t>(lead << 8 | trail))) {
                text[i] = static_cast<char>(s >> 8);
                text[i + 1] = static_cast<char>(s & 0xFF);
                ++replaced;
            }
        }
        i += 2;
    }
    return replaced;
}
