/*
 * Reads named entries out of one zip archive through libzip. Attaching opens the archive read-only
 * and keeps its handle until the next attach or destruction. Each load locates the entry, checks
 * its declared size, and copies it into a malloc buffer that belongs to the caller and does not
 * depend on the handle.
 */
#include "resource/ResourcePacker.h"

#include <zip.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Closes a zip entry on every way out of Resource_Load.
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

CResourcePacker::CResourcePacker() = default;

CResourcePacker::~CResourcePacker() {
    Detach();
}

void CResourcePacker::Detach() {
    if (m_pArchive != nullptr) {
        zip_discard(m_pArchive);  // read-only: nothing to write back
        m_pArchive = nullptr;
    }
}

bool CResourcePacker::Resource_AttachPack(const char* path, const char* password) {
    Detach();
    if (path == nullptr || *path == '\0') return false;
    int error = 0;
    m_pArchive = zip_open(path, ZIP_RDONLY, &error);
    if (m_pArchive == nullptr) return false;
    // The password is only stored here, not tested against an entry, so a wrong one still attaches
    // and shows up later in Resource_Load.
    if (password != nullptr && zip_set_default_password(m_pArchive, password) != 0) {
        Detach();
        return false;
    }
    return true;
}

void* CResourcePacker::Resource_Load(const char* name, unsigned long* size) {
    unsigned long dummy = 0;
    if (size == nullptr) size = &dummy;
    *size = 0;
    if (m_pArchive == nullptr || name == nullptr || *name == '\0') return nullptr;

    std::string slashed(name);
    for (char& c : slashed)
        if (c == '\\') c = '/';
    zip_int64_t index = zip_name_locate(m_pArchive, slashed.c_str(), 0);
    if (index < 0) index = zip_name_locate(m_pArchive, name, 0);
    if (index < 0) return nullptr;

    zip_stat_t st;
    zip_stat_init(&st);
    // The size is used for the limit and the allocation, so an entry whose size libzip cannot tell
    // is refused.
    if (zip_stat_index(m_pArchive, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0 || st.size > kMaxResourceBytes)
        return nullptr;

    std::unique_ptr<zip_file_t, EntryCloser> file(
        zip_fopen_index(m_pArchive, static_cast<zip_uint64_t>(index), 0));
    if (!file) return nullptr;

    // The extra byte holds the terminator and also keeps the request above zero for an empty
    // entry, which loads as a non-null buffer of size 0.
    auto* buffer = static_cast<char*>(std::malloc(st.size + 1));
    if (buffer == nullptr) return nullptr;
    zip_uint64_t done = 0;
    // One read may deliver less than asked, so reading goes on until the declared size is reached.
    while (done < st.size) {
        const zip_int64_t n = zip_fread(file.get(), buffer + done, st.size - done);
        if (n <= 0) break;
        done += static_cast<zip_uint64_t>(n);
    }
    // A short read or a checksum failure (a wrong password shows up here for
    // traditional encryption) means the data cannot be trusted.
    char probe;
    // Asking for one more byte makes libzip reach the end of the entry, where it compares the
    // checksum: 0 means a proper end, -1 an error, and 1 more data than declared.
    if (done != st.size || zip_fread(file.get(), &probe, 1) != 0) {
        std::free(buffer);
        return nullptr;
    }
    buffer[st.size] = '\0';
    *size = static_cast<unsigned long>(st.size);
    return buffer;
}

void CResourcePacker::Resource_Free(void* data) {
    std::free(data);
}
