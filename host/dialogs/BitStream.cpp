/*
 * Appends values at the end of the buffer and reads them back from a separate position, which
 * moves only after a read has succeeded.
 */
#include "BitStream.h"

BitStream& BitStream::operator<<(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    // 0x01020304 is stored as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) m_strData.push_back(static_cast<char>(v >> shift));
    return *this;
}

BitStream& BitStream::operator<<(const std::string& text) {
    *this << static_cast<std::int32_t>(text.size());
    m_strData += text;
    return *this;
}

std::uint32_t BitStream::ReadLength() {
    // The position never passes the end, so this unsigned subtraction cannot wrap.
    if (m_strData.size() - m_nPos < 4) throw BitStreamError("integer past the end");
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(m_strData[m_nPos + i]);
    return v;
}

BitStream& BitStream::operator>>(std::int32_t& value) {
    value = static_cast<std::int32_t>(ReadLength());
    m_nPos += 4;
    return *this;
}

BitStream& BitStream::operator>>(std::string& text) {
    const std::uint32_t length = ReadLength();
    // Comparing with the remainder avoids adding a huge length to the position, which could
    // overflow.
    if (m_strData.size() - m_nPos - 4 < length) throw BitStreamError("string past the end");
    text.assign(m_strData, m_nPos + 4, length);
    m_nPos += 4 + length;
    return *this;
}
