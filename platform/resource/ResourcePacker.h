// Resource packs.
//
// A pack is a zip archive; its entries are the named resources. Names are
// written with '\' ("data\coreDict.dct") and looked up under '/' inside the
// archive ("data/coreDict.dct"); a name stored verbatim with '\' is found
// too. Entries may be encrypted (traditional PKWARE or AES): the password
// given to Resource_AttachPack opens them, and a wrong or missing password
// makes loading such an entry fail. Any zip tool can make a pack, for
// example `zip -r -P secret pack.zip data`.
//
// Use: construct, attach, load, use the bytes, free them, destroy. The
// object is not thread-safe; separate objects are independent.
#pragma once

#include <cstddef>

struct zip;

class CResourcePacker {
public:
    // Entries larger than this are refused rather than allocated.
    static constexpr unsigned long kMaxResourceBytes = 256ul * 1024 * 1024;

    CResourcePacker();
    virtual ~CResourcePacker();
    CResourcePacker(const CResourcePacker&) = delete;
    CResourcePacker& operator=(const CResourcePacker&) = delete;

    // Opens the pack at `path` (a file system path, UTF-8). `password` may be
    // null for none. Returns true when the pack can be read. Attaching again
    // replaces the pack attached before.
    bool Resource_AttachPack(const char* path, const char* password);

    // Returns the bytes of the resource `name` in a new buffer, with its byte
    // count in *size; the buffer has one extra zero byte after the data. On
    // any failure (no pack, no such entry, wrong password, damaged data, an
    // absurd size) returns null and sets *size to 0. Free with Resource_Free.
    void* Resource_Load(const char* name, unsigned long* size);

    // Releases a buffer from Resource_Load. Null is accepted.
    void Resource_Free(void* data);

private:
    void Detach();

    struct zip* m_pArchive = nullptr;
};
