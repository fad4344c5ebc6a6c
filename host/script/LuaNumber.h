// How Lua numbers become the host's 32-bit integers.
#pragma once

#include <cstdint>

namespace kelvane {

// The number truncated toward zero to a 64-bit integer, of which the low 32
// bits are kept: -1 and 4294967295 both give the pattern of 32 one-bits. A
// value with no 64-bit integer part (NaN, infinities, |x| >= 2^63) gives 0,
// as the hardware conversion's "integer indefinite" would.
inline std::uint32_t LuaNumberToLow32(double value) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!(value > -kTwoTo63 && value < kTwoTo63)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

inline std::int32_t LuaNumberToInt32(double value) {
    return static_cast<std::int32_t>(LuaNumberToLow32(value));
}

}  // namespace kelvane
