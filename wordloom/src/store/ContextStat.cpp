/*
 * Parses int32 data into a tag list and count tables, then answers frequency and smoothed
 * transition queries from the first table. The pack loader hands its bytes to the in-memory
 * loader, which builds everything in locals and replaces the members only once the whole buffer
 * has parsed. Queries turn tag values into table positions through TagIndex, whose bisection needs
 * the tags in ascending order.
 */
#include "store/ContextStat.h"

#include <algorithm>
#include <atomic>

#include "store/PackReader.h"

LoadOutcome CContextStat::LoadFromPack(const char* resourceName, const std::string& packPath) {
    return ReadPackResource(packPath, resourceName, [this](const unsigned char* data, size_t size) {
        return LoadFromBuffer(data, size);
    });
}

bool CContextStat::LoadFromBuffer(const void* data, size_t size) {
    if (data == nullptr || size == 0) return false;
    CByteReader reader(static_cast<const unsigned char*>(data), size);
    int32_t n = 0;
    if (!reader.ReadInt32(&n) || n < 0) return false;
    const size_t tagCount = static_cast<size_t>(n);
    // Checked before any allocation so that an absurd n cannot ask for
    // gigabytes: the tags and every table must fit in what is left.
    if (reader.Remaining() / 4 < tagCount) return false;
    std::vector<int32_t> tags(tagCount);
    for (int32_t& tag : tags) reader.ReadInt32(&tag);

    // Size of one table in int32s: with 2 tags, 2 + 2 + 4 = 8, or 32 bytes. The product is taken
    // in 64 bits, where the square of any int32 count fits.
    const uint64_t tableInts = 2 + tagCount + static_cast<uint64_t>(tagCount) * tagCount;
    std::vector<ContextTable> tables;
    while (reader.Remaining() > 0) {
        if (reader.Remaining() / 4 < tableInts) return false;
        ContextTable table;
        reader.ReadInt32(&table.key);
        reader.ReadInt32(&table.total);
        table.tagCount.resize(tagCount);
        for (int32_t& count : table.tagCount) reader.ReadInt32(&count);
        table.matrix.resize(tagCount * tagCount);
        for (int32_t& count : table.matrix) reader.ReadInt32(&count);
        tables.push_back(std::move(table));
    }
    m_tags = std::move(tags);
    m_tables = std::move(tables);
    // Shared by all instances, so two stores never get the same number. A failed load returns
    // earlier and keeps its old generation.
    static std::atomic<uint64_t> loads{0};
    m_generation = ++loads;
    return true;
}

int CContextStat::TagIndex(int tag) const {
    auto it = std::lower_bound(m_tags.begin(), m_tags.end(), tag);
    if (it == m_tags.end() || *it != tag) return -1;
    return static_cast<int>(it - m_tags.begin());
}

int CContextStat::TagFrequency(int tag) const {
    int i = TagIndex(tag);
    if (m_tables.empty() || i < 0) return 0;
    return m_tables.front().tagCount[static_cast<size_t>(i)];
}

double CContextStat::TransitionProb(int prev, int next) const {
    constexpr double kUnseen = 0.000001;
    int i = TagIndex(prev);
    int j = TagIndex(next);
    if (m_tables.empty() || i < 0 || j < 0) return kUnseen;
    const ContextTable& table = m_tables.front();
    double f = table.tagCount[static_cast<size_t>(i)];
    double m = table.Transition(static_cast<size_t>(i), static_cast<size_t>(j), m_tags.size());
    // Negative counts and a non-positive total only come from damaged data;
    // they would divide by zero or make the probability negative.
    if (f <= 0 || m <= 0 || table.total <= 0) return kUnseen;
    // With f = 50, total = 1000 and m = 10 this gives 0.005 + 0.18 = 0.185.
    return 0.1 * f / table.total + 0.9 * m / f;
}
