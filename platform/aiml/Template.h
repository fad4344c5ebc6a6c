// The compiled form of an AIML template.
//
// The loader turns each <template> into a tree of TemplateNode once, when the
// file is read; answering then walks the tree and never looks at XML again.
// Unknown elements become plain sequences of their content; refused elements
// (system, javascript, learn, gossip) are not in the tree at all.
#pragma once

#include <string>
#include <vector>

namespace kelvane::aiml {

enum class TemplateOp : unsigned char {
    kSequence,        // the children, one after the other (template, unknown elements)
    kText,            // `text`
    kStar,            // input wildcard number `index`
    kThatStar,        // wildcard number `index` of the that pattern
    kTopicStar,       // wildcard number `index` of the topic pattern
    kThat,            // sentence `sentence` (1 = last) of the reply `index` back
    kInput,           // the input `index` back (1 = the sentence being answered, 2 = the
                      // message before); with `sentence` > 0, that sentence of the
                      // message (1 = last), as for kThat
    kGet,             // predicate `name`
    kSet,             // sets predicate `name` to the children's text, and gives that text
    kBot,             // bot property `name`
    kSrai,            // answer to the children's text
    kSr,              // answer to the first input wildcard
    kRandom,          // one kItem child at random
    kThink,           // the children, output dropped
    kConditionBlock,  // the children when predicate `name` matches `value`
    kConditionList,   // the first kItem child whose test holds
    kItem,            // <li>: test on `name` (or the list's name) and `value`, if `hasValue`
    kUppercase,
    kLowercase,
    kFormal,
    kSentence,
    kPerson,   // first and third person swapped (Swap.h)
    kPerson2,  // first and second person swapped
    kGender,   // male and female swapped
    kDate,    // local time; `text` is the strftime format
    kId,
    kSize,
    kVersion,
};

struct TemplateNode {
    TemplateOp op = TemplateOp::kSequence;
    std::string text;                // kText: the text; kDate: the format
    std::string name;                // predicate or property name (ASCII lower-cased)
    std::vector<std::string> value;  // kConditionBlock, kItem: the value pattern, normalised
    bool hasValue = false;
    int index = 1;
    int sentence = 1;
    std::vector<TemplateNode> children;
};

}  // namespace kelvane::aiml
