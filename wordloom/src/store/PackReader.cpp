/*
 * Carries one resource from the pack to its consumer, turning the first step that fails into the
 * outcome.
 */
#include "store/PackReader.h"

#include "resource/ResourcePacker.h"

LoadOutcome ReadPackResource(const std::string& packPath, const char* resourceName,
                      const std::function<bool(const unsigned char*, size_t)>& consume) {
    CResourcePacker packer;
    if (!packer.Resource_AttachPack(packPath.c_str(), nullptr)) return LoadOutcome::NoPack;
    unsigned long size = 0;
    void* data = packer.Resource_Load(resourceName, &size);
    // A zero size fails even when a buffer came back, so it is freed here, before the guard below
    // exists.
    if (data == nullptr || size == 0) {
        packer.Resource_Free(data);
        return LoadOutcome::Unreadable;
    }
    // The buffer is released on every path, including an exception from
    // `consume` (allocation failure while building the store).
    struct Release {
        CResourcePacker& packer;
        void* data;
        ~Release() { packer.Resource_Free(data); }
    } release{packer, data};
    // The bytes are freed as this returns, so `consume` must copy whatever it keeps.
    return consume(static_cast<const unsigned char*>(data), size) ? LoadOutcome::Loaded
                                                                   : LoadOutcome::Malformed;
}
