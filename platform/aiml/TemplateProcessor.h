// Answering one input: match it, then evaluate the template found.
//
// A processor lives for one getResponse call. It reads the graphmaster and
// the conversation's history, and changes nothing of the conversation but
// its predicates; the caller decides whether to keep those and to record the
// exchange (see MyQuillet). All text is UTF-8.
#pragma once

#include <cstddef>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "aiml/Conversation.h"
#include "aiml/Graphmaster.h"
#include "aiml/Normalizer.h"
#include "aiml/Template.h"

namespace kelvane::aiml {

// An answer that could not be completed: too deep a chain of <srai>, too
// much work, too long a reply. The reply is then "InternalError!".
class CAimlFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CTemplateProcessor {
public:
    static constexpr int kMaxSraiDepth = 32;           // nested <srai>/<sr>
    static constexpr std::size_t kMaxSteps = 100'000;  // template nodes per answer
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024;
    // Work per message, over all its sentences and the matches and texts of
    // their <srai> chains: visited tree nodes and words tried by wildcards.
    // Spent in a few milliseconds; ordinary messages need a few hundred.
    static constexpr std::size_t kMatchBudget = 200'000;
    // Of a longer message (bytes of UTF-8) only the start is answered.
    static constexpr std::size_t kMaxInputBytes = 8 * 1024;
    static constexpr std::size_t kMaxTextWork = 16u << 20;  // bytes of text produced

    CTemplateProcessor(const CGraphmaster& graph, CConversation& conversation, std::mt19937& random)
        : m_graph(graph), m_conversation(conversation), m_random(random) {}

    // Answers `input`: each of its sentences (SplitSentences) in turn, the
    // replies joined, with a blank between them where both sides are ASCII.
    // Returns false when no sentence matches a category (reply left empty);
    // sentences that match none add nothing. An input over kMaxInputBytes is
    // cut there, at a character boundary. Throws CAimlFailure (or
    // std::exception) on an internal failure; the predicates may then be
    // half-changed.
    bool Respond(std::string_view input, std::string& reply);

private:
    // The wildcard texts of one match, cut from the texts matched.
    struct Frame {
        std::vector<std::string> stars, thatStars, topicStars;
    };

    bool Answer(std::string_view input, int depth, std::string& reply);
    const std::vector<Word>& TopicWords();
    void Eval(const TemplateNode& node, const Frame& frame, int depth, std::string& out);
    void EvalChildren(const TemplateNode& node, const Frame& frame, int depth, std::string& out);
    bool ConditionHolds(const std::string& name, const std::vector<std::string>& value) const;
    std::string That(int index, int sentence) const;
    std::string Input(int index, int sentence) const;
    void Append(std::string& out, std::string_view text);

    const CGraphmaster& m_graph;
    CConversation& m_conversation;
    std::mt19937& m_random;
    std::string_view m_message;  // the user's whole input of this call
    std::string_view m_input;    // the sentence being answered
    std::size_t m_nSteps = 0;
    std::size_t m_nMatchBudget = kMatchBudget;
    std::size_t m_nTextWork = 0;
    // The that (last sentence of the last reply) and the topic, normalised
    // once per answer: a <srai> chain matches against them again and again.
    // The that cannot change during an answer; the topic can.
    std::string_view m_thatText;
    std::vector<Word> m_thatWords;
    std::string m_topicText;
    std::vector<Word> m_topicWords;
    bool m_bTopicKnown = false;
};

// True when the words `value` (from Normalize in input mode) fit `pattern`
// (pattern mode; "*" and "_" take one or more words).
bool WordsMatch(const std::vector<std::string>& pattern, const std::vector<Word>& value);

}  // namespace kelvane::aiml
