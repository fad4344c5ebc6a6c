// Reading one resource of a pack into memory, and little-endian integers out
// of it. Shared by the dictionary and statistics loaders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "store/LoadStatus.h"

// Attaches the pack at `packPath`, loads `resourceName` and hands its bytes
// to `consume`, then frees them. Returns NoPack when the pack cannot be
// opened, Unreadable when the resource is missing, empty or cannot be read,
// Malformed when `consume` refuses the bytes, else Loaded.
LoadOutcome ReadPackResource(const std::string& packPath, const char* resourceName,
                      const std::function<bool(const unsigned char*, size_t)>& consume);

// A bounds-checked little-endian reader over a byte range.
class CByteReader {
public:
    CByteReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    size_t Remaining() const { return m_size - m_pos; }
    size_t Position() const { return m_pos; }

    // Reads an int32; false (and nothing consumed) when fewer than 4 bytes remain.
    bool ReadInt32(int32_t* value) {
        if (Remaining() < 4) return false;
        const unsigned char* p = m_data + m_pos;
        uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        *value = static_cast<int32_t>(u);
        m_pos += 4;
        return true;
    }

    // Points *bytes at the next `n` bytes and skips them; false when fewer remain.
    bool ReadBytes(size_t n, const unsigned char** bytes) {
        if (Remaining() < n) return false;
        *bytes = m_data + m_pos;
        m_pos += n;
        return true;
    }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
