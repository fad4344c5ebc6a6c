// Reading AIML documents.
//
// A document is UTF-8 unless its XML declaration names GBK, GB2312 or
// GB18030 (GB2312 is read as GBK, its superset, because files labelled
// GB2312 routinely hold GBK characters), or ISO-8859-1 / US-ASCII, which
// older English sets declare. The bytes must be valid in that encoding; a
// UTF-8 byte order mark wins over the declaration. Other encodings are
// refused.
//
// Structure: one <aiml> root holding <category> and <topic name="..."> (which
// holds categories); a category has one <pattern>, at most one <that> and one
// <template>. A pattern or that holds words, "*", "_" and <bot name="..."/>.
// Template elements: see Template.h. A document with a DOCTYPE is refused
// (no DTD is read and no entity is expanded), as is one that is not
// well-formed, has another root or breaks the encoding rules or the size
// limit. Inside a good document, a category (or topic, or stray element) that
// breaks the structure or one of the limits below is skipped alone, with its
// reason, and the rest loads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "aiml/Template.h"

namespace kelvane::aiml {

struct LoadedCategory {
    std::vector<std::string> pattern;  // normalised, pattern mode; never empty
    std::vector<std::string> that;     // empty: none given
    std::vector<std::string> topic;    // empty: none given
    TemplateNode tmpl;
};

class CAimlLoader {
public:
    static constexpr std::size_t kMaxDocumentBytes = 64u * 1024 * 1024;
    static constexpr std::size_t kMaxPatternWords = 256;  // each of pattern, that, topic
    static constexpr int kMaxTemplateDepth = 48;          // nested elements in a template
    static constexpr int kMaxIndex = 1000;                // index attributes
    static constexpr std::size_t kMaxDateFormat = 64;

    // Reads one document. On success appends its categories, in document
    // order, to `categories`, stores in `*skipped` (when given) one line per
    // element left out, "line N: category \"PATTERN\" skipped: reason"
    // (UTF-8), and returns true. On failure returns false, leaves
    // `categories` unchanged and sets `error` (UTF-8) to the reason.
    // Unknown template elements and refused ones (system, javascript, learn,
    // gossip) are logged once per process and name.
    static bool Parse(std::string_view bytes, std::vector<LoadedCategory>& categories,
                      std::string& error, std::vector<std::string>* skipped = nullptr);

    // The encoding named by the XML declaration at the start of `bytes`,
    // upper-cased; empty when there is none.
    static std::string DeclaredEncoding(std::string_view bytes);
};

}  // namespace kelvane::aiml
