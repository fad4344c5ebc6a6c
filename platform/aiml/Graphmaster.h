// The graphmaster: every category's path in one word tree.
//
// A path is the pattern's words, a <THAT> marker, the that pattern's words,
// a <TOPIC> marker and the topic's words; an absent that or topic is "*".
// Matching walks the tree word by word and at each node tries, in this
// order, the "_" wildcard, the exact word, then the "*" wildcard; a wildcard
// takes one or more words and never crosses a marker. The first full path
// found wins, so "_" beats an exact word and an exact word beats "*".
//
// Not thread-safe: matching writes scratch marks into the nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aiml/Normalizer.h"
#include "aiml/Template.h"

namespace kelvane::aiml {

// Words [begin, end) of one section (input, that or topic) taken by one
// wildcard. An empty range means the wildcard took the empty that or topic.
struct WordRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct MatchResult {
    const TemplateNode* tmpl = nullptr;
    std::vector<WordRange> stars;       // input wildcards, left to right
    std::vector<WordRange> thatStars;   // that wildcards
    std::vector<WordRange> topicStars;  // topic wildcards
};

class CGraphmaster {
public:
    CGraphmaster();
    ~CGraphmaster();
    CGraphmaster(const CGraphmaster&) = delete;
    CGraphmaster& operator=(const CGraphmaster&) = delete;

    // Adds a category. The word lists come from Normalize in pattern mode;
    // `pattern` must not be empty, an empty `that` or `topic` stands for "*".
    // A category with the same path replaces the earlier one's template;
    // returns true when it did.
    bool Add(const std::vector<std::string>& pattern, const std::vector<std::string>& that,
             const std::vector<std::string>& topic, TemplateNode tmpl);

    // Finds the template for the normalised input, that and topic (input
    // mode; the that and topic may be empty). Returns false when no path
    // matches. Each visited node and each word a wildcard tries to take
    // costs one unit of `budget`; when it runs out, throws std::runtime_error
    // (only pathological inputs and pattern sets get there).
    bool Match(const std::vector<Word>& input, const std::vector<Word>& that,
               const std::vector<Word>& topic, MatchResult& result, std::size_t& budget) const;

    // Number of distinct paths.
    std::size_t Size() const { return m_nSize; }

    void Clear();

private:
    struct Node;
    class Matcher;

    std::unique_ptr<Node> m_pRoot;
    std::size_t m_nSize = 0;
    mutable std::uint64_t m_nSearch = 0;  // number of the latest search
};

}  // namespace kelvane::aiml
