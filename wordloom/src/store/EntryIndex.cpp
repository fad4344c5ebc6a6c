#include "store/EntryIndex.h"

void CEntryIndex::Build(std::span<const DictEntry> entries, const DictSlots& slots) {
    m_entries = entries.data();
    // At most two cells in three used: probes stay short, and a table that
    // fits a real dictionary need not double for the operator's words.
    size_t size = 16;
    while (size * 2 < entries.size() * 3) size *= 2;
    m_cells.assign(size, kEmpty);
    m_mask = size - 1;
    m_slots.assign(slots.size(), Range{});
    std::vector<uint64_t> hashes;
    for (size_t s = 0; s < slots.size(); ++s) {
        const std::span<const DictEntry> slot = slots[s];
        if (slot.empty()) continue;
        const auto first = static_cast<uint32_t>(slot.data() - entries.data());
        m_slots[s] = Range{first, first + static_cast<uint32_t>(slot.size())};
        // The slot's hashes first, so that each insert's cell is loaded a
        // few inserts ahead: the load waits on these misses above all.
        constexpr size_t kAhead = 16;
        hashes.resize(slot.size());
        for (size_t i = 0; i < slot.size(); ++i) {
            const DictEntry& e = slot[i];
            const std::string_view text(e.text, static_cast<size_t>(e.length));
            hashes[i] = HashOf(static_cast<int>(s), text.size(), e.handle, TextHash::Of(text));
        }
        for (size_t i = 0; i < slot.size(); ++i) {
            if (i + kAhead < slot.size()) PrefetchWrite(&m_cells[hashes[i + kAhead] & m_mask]);
            uint64_t cell = hashes[i];
            while (m_cells[cell & m_mask] != kEmpty) ++cell;
            m_cells[cell & m_mask] =
                (hashes[i] & 0xFFFFFFFF00000000ull) | (first + static_cast<uint32_t>(i));
        }
    }
}
