// A byte buffer with a read position, for the configuration file: 32-bit
// integers are four bytes, least significant first; a string is its length
// as such an integer followed by its bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Raised by a read that does not fit in the remaining bytes.
class BitStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BitStream {
public:
    BitStream() = default;
    explicit BitStream(std::string bytes) : m_strData(std::move(bytes)) {}

    BitStream& operator<<(std::int32_t value);
    BitStream& operator<<(const std::string& text);

    // Both throw BitStreamError, leaving the target and the position as they
    // were, when the value does not fit in the remaining bytes.
    BitStream& operator>>(std::int32_t& value);
    BitStream& operator>>(std::string& text);

    const std::string& Data() const { return m_strData; }
    std::size_t Position() const { return m_nPos; }

private:
    std::uint32_t ReadLength();

    std::string m_strData;
    std::size_t m_nPos = 0;
};
