/*
 * Reader and appenders use one field order, so an appended entry reads back equal; reading borrows
 * the text, appending copies it.
 */
#include "store/DictResource.h"

namespace {

void AppendInt32(std::string* out, int32_t value) {
    // Shifting the unsigned value gives the same bytes on any host: -2 becomes FE FF FF FF.
    const uint32_t v = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    out->append(bytes, 4);
}

}  // namespace

bool ReadDictResourceEntry(CByteReader& reader, DictResourceEntry* entry) {
    int32_t length = 0;
    const unsigned char* text = nullptr;
    // The sign test must precede the cast, which would turn -2 into a huge size.
    if (!reader.ReadInt32(&entry->frequency) || !reader.ReadInt32(&length) ||
        !reader.ReadInt32(&entry->handle) || length < 0 ||
        !reader.ReadBytes(static_cast<size_t>(length), &text)) {
        // Frequency and handle may already be overwritten here; text is not.
        return false;
    }
    entry->text = std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    return true;
}

void AppendDictResourceCount(std::string* out, int32_t count) {
    AppendInt32(out, count);
}

void AppendDictResourceEntry(std::string* out, const DictResourceEntry& entry) {
    AppendInt32(out, entry.frequency);
    AppendInt32(out, static_cast<int32_t>(entry.text.size()));
    AppendInt32(out, entry.handle);
    out->append(entry.text);
}
