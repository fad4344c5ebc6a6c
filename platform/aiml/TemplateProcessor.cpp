/*
 * Turns one user message into a reply: it is cut into sentences, each is matched together with the
 * last sentence of the previous reply and the current topic, and the template tree found is walked
 * to produce text. Respond prepares the state of the call and runs Answer per sentence; Answer
 * copies out the wildcard texts and hands the tree to Eval, which calls Answer again for srai
 * nodes. The step, match and text counters are reset only in Respond, so all sentences and nested
 * answers draw on the same limits. Passing a limit throws CAimlFailure, which is not caught here,
 * and predicates set before that stay set.
 */
#include "aiml/TemplateProcessor.h"

#include <ctime>

#include "aiml/Swap.h"

namespace kelvane::aiml {
namespace {

// Work allowed for one condition test, in pattern words times value words.
constexpr std::size_t kMaxConditionWork = 4'000'000;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The result is a view into the caller's storage, so that storage must outlive it. Text made only
// of blanks gives an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
char ToUpper(char c) {
    return IsLower(c) ? static_cast<char>(c - 32) : c;
}
char ToLower(char c) {
    return IsUpper(c) ? static_cast<char>(c + 32) : c;
}

// The source text of words [range.begin, range.end) of `words`, which were
// normalised from `text`.
std::string Cut(std::string_view text, const std::vector<Word>& words, const WordRange& range) {
    // An empty or out-of-range capture gives an empty string. Otherwise the cut runs from the
    // first word's start to the last word's end, keeping what lies between: if words 3 and 4 span
    // bytes 11-14 and 15-18, the range [3, 5) gives bytes 11-18, blank included.
    if (range.begin >= range.end || range.end > words.size()) return {};
    const std::size_t begin = words[range.begin].begin;
    return std::string(text.substr(begin, words[range.end - 1].end - begin));
}

// Numbers start at 1, as in the template; 0, negative or too large numbers give an empty string.
// That string is static because the function returns a reference.
const std::string& Nth(const std::vector<std::string>& items, int index) {
    static const std::string kNone;
    return index >= 1 && static_cast<std::size_t>(index) <= items.size() ? items[index - 1] : kNone;
}

// The end of the sentence of `text` that starts at `start`: just after the
// next '!' or '?', '.' before a blank, a line break or the end, or full-width
// or CJK full stop, question or exclamation mark; else the end of the text.
// The cuts of SplitSentences, found in one byte scan: a piece without words
// is left to the matcher, which finds nothing for it.
std::size_t SentenceEnd(std::string_view text, std::size_t start) {
    for (std::size_t i = start; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '!' || c == '?') return i + 1;
        // A dot inside a token does not cut: in "3.5 km." the first dot is followed by '5' and
        // skipped, the second ends the text.
        if (c == '.' && (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n'))
            return i + 1;
        // The lead byte is a cheap filter before the three-byte comparison. Returning i + 3 keeps
        // the whole mark with its sentence, so the next one starts on a character boundary.
        if ((c == 0xE3 || c == 0xEF) && i + 2 < text.size()) {
            const std::string_view mark = text.substr(i, 3);
            if (mark == "\xE3\x80\x82" || mark == "\xEF\xBC\x81" || mark == "\xEF\xBC\x9F" ||
                mark == "\xEF\xBC\x8E" || mark == "\xEF\xBD\xA1")
                return i + 3;
        }
    }
    return text.size();
}

}  // namespace

bool WordsMatch(const std::vector<std::string>& pattern, const std::vector<Word>& value) {
    // The loops below cost about this product, so an oversized test is refused before the two rows
    // are allocated.
    if (pattern.size() * (value.size() + 1) > kMaxConditionWork)
        throw CAimlFailure("condition value too long");
    // fit[j]: the pattern words so far fit the first j value words.
    std::vector<char> fit(value.size() + 1, 0), next(value.size() + 1, 0);
    // Before any pattern word is read, only zero value words are covered, so an empty pattern fits
    // only an empty value.
    fit[0] = 1;
    for (const std::string& p : pattern) {
        const bool wildcard = p == "*" || p == "_";
        next[0] = 0;
        for (std::size_t j = 1; j <= value.size(); ++j) {
            // A wildcard either takes its first word (fit[j - 1]) or one more (next[j - 1]). For
            // the pattern "* B" and the value "A B", the row goes from 1,0,0 to 0,1,1 after "*"
            // and to 0,0,1 after "B", a match. The value "B" alone fails, since "*" must take a
            // word.
            if (wildcard)
                next[j] = fit[j - 1] || next[j - 1];
            else
                next[j] = fit[j - 1] && value[j - 1].text == p;
        }
        // The old row becomes scratch space. Its stale entries do no harm because next[0] and then
        // each next[j] are written before they are read.
        fit.swap(next);
    }
    return fit[value.size()] != 0;
}

bool CTemplateProcessor::Respond(std::string_view input, std::string& reply) {
    if (input.size() > kMaxInputBytes) {
        // Only the start of a huge message is read: the work stays bounded
        // and the user still gets an answer.
        std::size_t cut = kMaxInputBytes;
        while (cut > 0 && (static_cast<unsigned char>(input[cut]) & 0xC0) == 0x80) --cut;
        input = input.substr(0, cut);
    }
    // Set after the cut, so template references to the message see only the part being answered.
    // This is a view: the caller's buffer must stay alive and unchanged until Respond returns.
    m_message = input;
    m_nSteps = 0;
    m_nMatchBudget = kMatchBudget;
    m_nTextWork = 0;
    m_thatText = {};
    // The front of `replies` is the most recent one, as That also assumes. m_thatText points into
    // that string, so the history must not change while an answer is being built.
    if (!m_conversation.replies.empty()) {
        const std::vector<std::string_view> sentences =
            SplitSentences(m_conversation.replies.front());
        if (!sentences.empty()) m_thatText = sentences.back();
    }
    m_thatWords = Normalize(m_thatText, NormalizeMode::kInput);
    m_bTopicKnown = false;

    reply.clear();
    bool matched = false;
    std::string raw;
    // SentenceEnd returns a position beyond `start` whenever text is left, so the loop advances
    // even when the body leaves through `continue`.
    for (std::size_t start = 0, end = 0; start < input.size(); start = end) {
        end = SentenceEnd(input, start);
        m_input = Trim(input.substr(start, end - start));
        raw.clear();
        if (!Answer(m_input, 0, raw)) continue;
        // Set before the test for empty text: a category whose template yields nothing still
        // counts as a match, and Respond then returns true with an empty reply.
        matched = true;
        const std::string_view part = Trim(raw);
        if (part.empty()) continue;
        // English replies are joined by a blank; Chinese text runs on.
        if (!reply.empty() && static_cast<unsigned char>(reply.back()) < 0x80 &&
            static_cast<unsigned char>(part.front()) < 0x80)
            reply.push_back(' ');
        Append(reply, part);
    }
    return matched;
}

const std::vector<Word>& CTemplateProcessor::TopicWords() {
    const std::string& topic = m_conversation.Get("topic");
    // Comparing the text catches a topic changed by a template in mid-answer. The flag forces the
    // first normalisation of a call, when m_topicText may happen to equal the topic already. A
    // later refresh overwrites the vector that earlier callers hold by reference.
    if (!m_bTopicKnown || topic != m_topicText) {
        m_topicText = topic;
        m_topicWords = Normalize(m_topicText, NormalizeMode::kInput);
        m_bTopicKnown = true;
    }
    return m_topicWords;
}

// Depth 0 is a sentence of the message and each srai adds one, so depth 32 still runs and 33
// throws. Without a match it returns false and leaves `reply` untouched.
bool CTemplateProcessor::Answer(std::string_view input, int depth, std::string& reply) {
    if (depth > kMaxSraiDepth) throw CAimlFailure("srai nested too deeply");
    const std::vector<Word> words = Normalize(input, NormalizeMode::kInput);
    const std::vector<Word>& topicWords = TopicWords();

    MatchResult match;
    if (!m_graph.Match(words, m_thatWords, topicWords, match, m_nMatchBudget)) return false;

    // The captures are copied out before the template runs: it may change the
    // topic, and with it m_topicText.
    Frame frame;
    // Captures come from the source text rather than the normalised words, so a star gives back
    // the user's own spelling.
    for (const WordRange& r : match.stars) frame.stars.push_back(Cut(input, words, r));
    for (const WordRange& r : match.thatStars)
        frame.thatStars.push_back(Cut(m_thatText, m_thatWords, r));
    for (const WordRange& r : match.topicStars)
        frame.topicStars.push_back(Cut(m_topicText, topicWords, r));
    Eval(*match.tmpl, frame, depth, reply);
    return true;
}

void CTemplateProcessor::Append(std::string& out, std::string_view text) {
    // Checked before appending, so `out` never grows past the limit. Buffers of nested nodes pass
    // through here too and are held to the same size.
    if (out.size() + text.size() > kMaxReplyBytes) throw CAimlFailure("reply too long");
    // Text is counted each time it is copied: 10 bytes inside an uppercase node count 10 in its
    // buffer and 10 more when appended to the parent's output. Discarded text counts as well.
    m_nTextWork += text.size();
    if (m_nTextWork > kMaxTextWork) throw CAimlFailure("template needs too much work");
    out.append(text);
}

// `depth` is passed on unchanged because it counts srai nesting, not the depth of the tree.
void CTemplateProcessor::EvalChildren(const TemplateNode& node, const Frame& frame, int depth,
                                      std::string& out) {
    for (const TemplateNode& child : node.children) Eval(child, frame, depth, out);
}

bool CTemplateProcessor::ConditionHolds(const std::string& name,
                                        const std::vector<std::string>& value) const {
    return WordsMatch(value, Normalize(m_conversation.Get(name), NormalizeMode::kInput));
}

std::string CTemplateProcessor::Input(int index, int sentence) const {
    std::string_view text;
    // For index 1, sentence 0 means the sentence being answered, while a positive number counts
    // within the whole message. Index 2 reads inputs[0]. Index 0 wraps to a huge unsigned value,
    // fails the bounds test and leaves the text empty.
    if (index == 1)
        text = sentence == 0 ? m_input : m_message;
    else if (static_cast<std::size_t>(index) - 2 < m_conversation.inputs.size())
        text = m_conversation.inputs[index - 2];
    if (sentence == 0) return std::string(text);
    const std::vector<std::string_view> sentences = SplitSentences(text);
    if (static_cast<std::size_t>(sentence) > sentences.size()) return {};
    // Counts from the end: with three sentences, number 1 is sentences[2] and number 3 is
    // sentences[0].
    return std::string(Trim(sentences[sentences.size() - sentence]));
}

std::string CTemplateProcessor::That(int index, int sentence) const {
    // Index 1 becomes 0, the latest reply; index 0 wraps to a huge value and is caught by the
    // bounds test.
    const std::size_t back = static_cast<std::size_t>(index) - 1;
    if (back >= m_conversation.replies.size()) return {};
    const std::vector<std::string_view> sentences = SplitSentences(m_conversation.replies[back]);
    if (static_cast<std::size_t>(sentence) > sentences.size()) return {};
    return std::string(Trim(sentences[sentences.size() - sentence]));
}

// Appends the node's text to `out`. Nodes that transform, store or drop their content evaluate it
// into a string of their own first, so text already in `out` is not affected.
void CTemplateProcessor::Eval(const TemplateNode& node, const Frame& frame, int depth,
                              std::string& out) {
    if (++m_nSteps > kMaxSteps) throw CAimlFailure("template needs too much work");
    switch (node.op) {
        case TemplateOp::kSequence:
        case TemplateOp::kItem:
            EvalChildren(node, frame, depth, out);
            break;
        case TemplateOp::kPerson:
        case TemplateOp::kPerson2:
        // The children's text is collected before swapping, so words are swapped once over the
        // joined text and not separately per child.
        case TemplateOp::kGender: {
            std::string text;
            EvalChildren(node, frame, depth, text);
            Append(out, SwapWords(text, node.op == TemplateOp::kPerson    ? SwapKind::kPerson
                                        : node.op == TemplateOp::kPerson2 ? SwapKind::kPerson2
                                                                          : SwapKind::kGender));
            break;
        }
        case TemplateOp::kText:
            Append(out, node.text);
            break;
        case TemplateOp::kStar:
            Append(out, Nth(frame.stars, node.index));
            break;
        case TemplateOp::kThatStar:
            Append(out, Nth(frame.thatStars, node.index));
            break;
        case TemplateOp::kTopicStar:
            Append(out, Nth(frame.topicStars, node.index));
            break;
        case TemplateOp::kThat:
            Append(out, That(node.index, node.sentence));
            break;
        case TemplateOp::kInput:
            Append(out, Input(node.index, node.sentence));
            break;
        case TemplateOp::kGet:
            Append(out, m_conversation.Get(node.name));
            break;
        case TemplateOp::kSet: {
            std::string value;
            // The children run before the predicate is stored, so a get of the same name inside
            // them still reads the old value. Setting "topic" affects matching from the next
            // Answer on, through TopicWords.
            EvalChildren(node, frame, depth, value);
            const std::string_view trimmed = Trim(value);
            Append(out, trimmed);
            m_conversation.Set(node.name, std::string(trimmed));
            break;
        }
        case TemplateOp::kBot:
            Append(out, BotProperty(node.name));
            break;
        case TemplateOp::kSrai:
        case TemplateOp::kSr: {
            std::string request;
            if (node.op == TemplateOp::kSrai)
                EvalChildren(node, frame, depth, request);
            else
                request = Nth(frame.stars, 1);
            std::string answer;
            // The result is ignored: a request that matches nothing leaves `answer` empty and adds
            // nothing. m_input stays the user's sentence during the nested answer.
            Answer(request, depth + 1, answer);
            Append(out, Trim(answer));
            break;
        }
        case TemplateOp::kRandom:
            if (!node.children.empty()) {
                // Both bounds are inclusive, hence size - 1, which would wrap for an empty list
                // without the check above.
                std::uniform_int_distribution<std::size_t> pick(0, node.children.size() - 1);
                Eval(node.children[pick(m_random)], frame, depth, out);
            }
            break;
        case TemplateOp::kThink: {
            std::string discarded;
            // Evaluated for its side effects, such as predicates being set; only the text is
            // thrown away.
            EvalChildren(node, frame, depth, discarded);
            break;
        }
        case TemplateOp::kConditionBlock:
            if (ConditionHolds(node.name, node.value)) EvalChildren(node, frame, depth, out);
            break;
        case TemplateOp::kConditionList:
            for (const TemplateNode& item : node.children) {
                // Order decides: the first item that holds wins, and an item without a value acts
                // as the default, hiding those after it. Only item.name is consulted, so a name
                // given on the list must already have been copied into its items.
                if (!item.hasValue || ConditionHolds(item.name, item.value)) {
                    EvalChildren(item, frame, depth, out);
                    break;
                }
            }
            break;
        case TemplateOp::kUppercase:
        case TemplateOp::kLowercase:
        case TemplateOp::kFormal:
        case TemplateOp::kSentence: {
            // Case exists only for ASCII letters here; Chinese text passes unchanged.
            std::string text;
            EvalChildren(node, frame, depth, text);
            if (node.op == TemplateOp::kUppercase) {
                for (char& c : text) c = ToUpper(c);
            } else if (node.op == TemplateOp::kLowercase) {
                for (char& c : text) c = ToLower(c);
            } else if (node.op == TemplateOp::kFormal) {
                // A letter is raised at the start and after a blank, and the others are lowered:
                // "hello WORLD" becomes "Hello World".
                bool start = true;
                for (char& c : text) {
                    c = start ? ToUpper(c) : ToLower(c);
                    start = IsSpace(c);
                }
            } else {
                // Only the first non-blank byte is touched and the rest keeps its case: " hello
                // WORLD" becomes " Hello WORLD".
                for (char& c : text) {
                    if (IsSpace(c)) continue;
                    c = ToUpper(c);
                    break;
                }
            }
            Append(out, text);
            break;
        }
        case TemplateOp::kDate: {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            char buffer[256];
            std::size_t n = 0;
            // strftime returns 0 when the result does not fit, leaving the buffer's contents
            // unspecified; taking exactly n bytes then appends nothing, as it does when the local
            // time is unavailable.
            if (localtime_r(&now, &local) != nullptr)
                n = std::strftime(buffer, sizeof buffer, node.text.c_str(), &local);
            Append(out, std::string_view(buffer, n));
            break;
        }
        case TemplateOp::kId:
            Append(out, "default");
            break;
        case TemplateOp::kSize:
            Append(out, std::to_string(m_graph.Size()));
            break;
        case TemplateOp::kVersion:
            Append(out, kInterpreterVersion);
            break;
    }
}

}  // namespace kelvane::aiml
