/*
 * Answers questions about a load from its recorded outcomes, without changing the record; the text
 * for a caller is built from the failures alone.
 */
#include "store/LoadStatus.h"

#include <algorithm>

const char* DescribeOutcome(LoadOutcome outcome) {
    switch (outcome) {
        case LoadOutcome::Loaded:
            return "loaded";
        case LoadOutcome::NoPack:
            return "no pack";
        case LoadOutcome::Unreadable:
            return "missing or unreadable";
        case LoadOutcome::Malformed:
            return "malformed";
    }
    return "unknown";
}

bool CLoadStatus::Ok() const {
    // With nothing noted yet this is true, since all_of holds for an empty range.
    return std::all_of(m_resources.begin(), m_resources.end(),
                       [](const Resource& r) { return r.outcome == LoadOutcome::Loaded; });
}

bool CLoadStatus::NoPack() const {
    // Without the emptiness test, a load that noted nothing would count as a pack that could not
    // be opened.
    return !m_resources.empty() &&
           std::all_of(m_resources.begin(), m_resources.end(),
                       [](const Resource& r) { return r.outcome == LoadOutcome::NoPack; });
}

std::vector<CLoadStatus::Resource> CLoadStatus::Failures() const {
    std::vector<Resource> failed;
    for (const Resource& r : m_resources)
        if (r.outcome != LoadOutcome::Loaded) failed.push_back(r);
    return failed;
}

std::string CLoadStatus::Describe() const {
    std::string text;
    for (const Resource& r : Failures()) {
        // Text is empty only before the first failure, so separators fall between items.
        if (!text.empty()) text += "; ";
        text += r.name + " " + DescribeOutcome(r.outcome);
    }
    return text;
}
