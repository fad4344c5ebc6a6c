#include "ParagraphReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kReadSize = 64u << 10;
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

bool IsUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

CParagraphReader::CParagraphReader(int fd, Encoding encoding, std::size_t maxBytes)
    : m_fd(fd), m_encoding(encoding), m_maxBytes(maxBytes < 4 ? 4 : maxBytes) {}

bool CParagraphReader::Fill() {
    if (m_end) return false;
    // Drop what was handed out before growing the buffer: it then never holds
    // much more than one paragraph and one read.
    m_buffer.erase(0, m_start);
    m_start = 0;
    const std::size_t old = m_buffer.size();
    m_buffer.resize(old + kReadSize);
    ssize_t n;
    do {
        n = ::read(m_fd, m_buffer.data() + old, kReadSize);
    } while (n < 0 && errno == EINTR);
    m_buffer.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0) m_error = std::strerror(errno);
    if (n <= 0) m_end = true;
    return n > 0;
}

std::size_t CParagraphReader::BoundaryCut() const {
    const std::size_t available = m_buffer.size() - m_start;
    if (available <= m_maxBytes) return available;
    const char* text = m_buffer.data() + m_start;
    if (m_encoding == Encoding::Utf8) {
        // Step back over at most three continuation bytes; text that is not
        // UTF-8 at all is cut where it stands (the conversion replaces it).
        std::size_t cut = m_maxBytes;
        for (int i = 0; i < 3 && cut > 0 && IsUtf8Continuation(text[cut]); ++i) --cut;
        return cut > 0 && !IsUtf8Continuation(text[cut]) ? cut : m_maxBytes;
    }
    // GBK trail bytes look like lead or single bytes, so only a walk from a
    // known boundary (the start) finds the characters.
    std::size_t cut = 0;
    for (;;) {
        const auto c = static_cast<unsigned char>(text[cut]);
        const std::size_t length = c >= 0x81 && c != 0xFF ? 2 : 1;
        if (cut + length > m_maxBytes) return cut > 0 ? cut : m_maxBytes;
        cut += length;
    }
}

bool CParagraphReader::Next(std::string* paragraph) {
    for (;;) {
        if (!m_bomChecked && (m_buffer.size() - m_start >= 3 || m_end)) {
            m_bomChecked = true;
            if (m_encoding == Encoding::Utf8 && m_buffer.compare(m_start, 3, kUtf8Bom) == 0) {
                m_start += 3;
                m_consumed += 3;
            }
        }
        if (m_bomChecked) {
            std::size_t cut = 0;
            const std::size_t feed = m_buffer.find('\n', m_start + m_scanned);
            if (feed != std::string::npos && feed - m_start < m_maxBytes) {
                cut = feed + 1 - m_start;
            } else if (m_buffer.size() - m_start >= m_maxBytes || m_end) {
                cut = BoundaryCut();
            }
            if (cut > 0) {
                paragraph->assign(m_buffer, m_start, cut);
                m_start += cut;
                m_consumed += cut;
                m_scanned = 0;
                return true;
            }
            m_scanned = m_buffer.size() - m_start;
            if (m_end) return false;
        }
        Fill();
    }
}
