// Reading one input of the wordloom command a paragraph at a time, so that
// memory stays bounded whatever the size of the input.
#pragma once

#include <cstddef>
#include <string>

class CParagraphReader {
public:
    enum class Encoding { Utf8, Gbk };

    // Reads from `fd`, which stays the caller's. A UTF-8 input loses its
    // byte-order mark. A paragraph is one line with its line feed; a line
    // longer than `maxBytes` comes in parts of at most `maxBytes` bytes, each
    // ending at a character boundary of `encoding`.
    CParagraphReader(int fd, Encoding encoding, std::size_t maxBytes = kDefaultMaxBytes);

    // Puts the next paragraph (never empty) into *paragraph. Returns false at
    // the end of the input or on a read error (then Error() is not empty).
    bool Next(std::string* paragraph);

    // strerror of the read error; empty when there was none.
    const std::string& Error() const { return m_error; }
    // Bytes of the input consumed so far, the byte-order mark included.
    std::size_t Consumed() const { return m_consumed; }

    static constexpr std::size_t kDefaultMaxBytes = 1u << 20;

private:
    // Reads more bytes into the buffer; false at the end or on an error.
    bool Fill();
    // Length of the longest prefix of the buffered text, at most m_maxBytes,
    // that ends at a character boundary.
    std::size_t BoundaryCut() const;

    int m_fd;
    Encoding m_encoding;
    std::size_t m_maxBytes;
    std::string m_buffer;
    std::size_t m_start = 0;    // first byte not yet handed out
    std::size_t m_scanned = 0;  // bytes after m_start known to hold no line feed
    std::size_t m_consumed = 0;
    bool m_bomChecked = false;
    bool m_end = false;
    std::string m_error;
};
