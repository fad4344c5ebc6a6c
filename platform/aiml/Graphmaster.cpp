#include "aiml/Graphmaster.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

namespace kelvane::aiml {
namespace {

const std::string kThatMarker = "<THAT>";
const std::string kTopicMarker = "<TOPIC>";
// Stands for an empty that or topic in an input path. Normalised input never
// contains '*', so only a wildcard can take it.
const std::string kEmptySection = "*";

}  // namespace

// Children are kept in a vector sorted by word while there are few: most
// nodes have one or two, and a vector costs one allocation where a hash map
// costs one per child. A node that gets many (a first word shared by
// thousands of categories) moves them into a hash map, so that adding a
// child never shifts a long vector and loading stays near-linear.
struct CGraphmaster::Node {
    static constexpr std::size_t kVectorChildren = 16;
    using Child = std::pair<std::string, std::unique_ptr<Node>>;
    using ChildMap = std::unordered_map<std::string, std::unique_ptr<Node>>;
    std::vector<Child> children;
    std::unique_ptr<ChildMap> many;  // all the children, once there are many
    std::unique_ptr<Node> star;
    std::unique_ptr<Node> underscore;
    std::unique_ptr<TemplateNode> tmpl;
    // Scratch of the search numbered `search`, for a wildcard node: the
    // first position from which it is known to fail (see Matcher). A stamp
    // from an earlier search means nothing is known.
    mutable std::uint64_t search = 0;
    mutable std::size_t failedFrom = 0;

    static bool Before(const Child& child, const std::string& word) { return child.first < word; }

    const Node* Find(const std::string& word) const {
        if (many) {
            const auto it = many->find(word);
            return it != many->end() ? it->second.get() : nullptr;
        }
        const auto it = std::lower_bound(children.begin(), children.end(), word, Before);
        return it != children.end() && it->first == word ? it->second.get() : nullptr;
    }

    std::unique_ptr<Node>& Slot(const std::string& word) {
        if (many) return (*many)[word];
        auto it = std::lower_bound(children.begin(), children.end(), word, Before);
        if (it != children.end() && it->first == word) return it->second;
        if (children.size() < kVectorChildren) return children.emplace(it, word, nullptr)->second;
        many = std::make_unique<ChildMap>();
        many->reserve(2 * kVectorChildren);
        for (Child& child : children) many->emplace(std::move(child.first), std::move(child.second));
        children.clear();
        children.shrink_to_fit();
        return (*many)[word];
    }
};

// One depth-first search over the tree. A wildcard at node `child` entered
// at position pos tries Walk(child, end) for every end up to the section's
// end; all of those failing means that it fails from any later position of
// the section too (its ends are a subset), and a node is only ever entered in
// one section. So each wildcard node remembers, stamped with the search's
// number, the first position from which it failed, and a later entry tries
// only the ends before that: every (node, position) pair is walked at most
// once, and a search costs nodes times words, never exponential or cubic
// time.
class CGraphmaster::Matcher {
public:
    Matcher(const std::vector<const std::string*>& tokens, std::size_t& budget,
            std::uint64_t search)
        : m_tokens(tokens), m_budget(budget), m_nSearch(search) {}

    bool Walk(const Node* node, std::size_t pos) {
        Spend();
        if (pos == m_tokens.size()) {
            if (!node->tmpl) return false;
            leaf = node->tmpl.get();
            return true;
        }
        if (node->underscore && Wildcard(node->underscore.get(), pos)) return true;
        const Node* exact = node->Find(*m_tokens[pos]);
        if (exact != nullptr && Walk(exact, pos + 1)) return true;
        if (node->star && Wildcard(node->star.get(), pos)) return true;
        return false;
    }

    const TemplateNode* leaf = nullptr;
    // Token ranges taken by wildcards, last wildcard first.
    std::vector<WordRange> captures;

private:
    void Spend() {
        if (m_budget == 0) throw std::runtime_error("pattern match too complex");
        --m_budget;
    }

    bool IsMarker(std::size_t pos) const {
        return m_tokens[pos] == &kThatMarker || m_tokens[pos] == &kTopicMarker;
    }

    // Lets the wildcard at `child` take one or more tokens from `pos`, the
    // fewest first, without crossing a marker.
    bool Wildcard(const Node* child, std::size_t pos) {
        if (IsMarker(pos)) return false;
        if (child->search != m_nSearch) {
            child->search = m_nSearch;
            child->failedFrom = m_tokens.size();
        }
        for (std::size_t end = pos + 1; end <= child->failedFrom; ++end) {
            // Every word tried is work, so the budget bounds the loop too.
            Spend();
            if (Walk(child, end)) {
                captures.push_back(WordRange{pos, end});
                return true;
            }
            if (end == m_tokens.size() || IsMarker(end)) break;
        }
        if (pos < child->failedFrom) child->failedFrom = pos;
        return false;
    }

    const std::vector<const std::string*>& m_tokens;
    std::size_t& m_budget;
    const std::uint64_t m_nSearch;
};

CGraphmaster::CGraphmaster() : m_pRoot(std::make_unique<Node>()) {}
CGraphmaster::~CGraphmaster() = default;

void CGraphmaster::Clear() {
    m_pRoot = std::make_unique<Node>();
    m_nSize = 0;
}

bool CGraphmaster::Add(const std::vector<std::string>& pattern,
                       const std::vector<std::string>& that, const std::vector<std::string>& topic,
                       TemplateNode tmpl) {
    static const std::vector<std::string> kAny{"*"};
    Node* node = m_pRoot.get();
    auto step = [&node](const std::string& word) {
        std::unique_ptr<Node>* slot;
        if (word == "*")
            slot = &node->star;
        else if (word == "_")
            slot = &node->underscore;
        else
            slot = &node->Slot(word);
        if (!*slot) *slot = std::make_unique<Node>();
        node = slot->get();
    };
    for (const std::string& w : pattern) step(w);
    step(kThatMarker);
    for (const std::string& w : that.empty() ? kAny : that) step(w);
    step(kTopicMarker);
    for (const std::string& w : topic.empty() ? kAny : topic) step(w);

    const bool replaced = node->tmpl != nullptr;
    node->tmpl = std::make_unique<TemplateNode>(std::move(tmpl));
    if (!replaced) ++m_nSize;
    return replaced;
}

bool CGraphmaster::Match(const std::vector<Word>& input, const std::vector<Word>& that,
                         const std::vector<Word>& topic, MatchResult& result,
                         std::size_t& budget) const {
    result = MatchResult();
    if (input.empty()) return false;

    std::vector<const std::string*> tokens;
    tokens.reserve(input.size() + that.size() + topic.size() + 4);
    for (const Word& w : input) tokens.push_back(&w.text);
    const std::size_t thatStart = tokens.size() + 1;
    tokens.push_back(&kThatMarker);
    if (that.empty()) tokens.push_back(&kEmptySection);
    for (const Word& w : that) tokens.push_back(&w.text);
    const std::size_t topicStart = tokens.size() + 1;
    tokens.push_back(&kTopicMarker);
    if (topic.empty()) tokens.push_back(&kEmptySection);
    for (const Word& w : topic) tokens.push_back(&w.text);

    Matcher matcher(tokens, budget, ++m_nSearch);
    if (!matcher.Walk(m_pRoot.get(), 0)) return false;

    result.tmpl = matcher.leaf;
    for (auto it = matcher.captures.rbegin(); it != matcher.captures.rend(); ++it) {
        if (it->begin >= topicStart) {
            result.topicStars.push_back(
                topic.empty() ? WordRange{}
                              : WordRange{it->begin - topicStart, it->end - topicStart});
        } else if (it->begin >= thatStart) {
            result.thatStars.push_back(
                that.empty() ? WordRange{} : WordRange{it->begin - thatStart, it->end - thatStart});
        } else {
            result.stars.push_back(*it);
        }
    }
    return true;
}

}  // namespace kelvane::aiml
