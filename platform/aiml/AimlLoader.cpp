/*
 * Turns the bytes of an AIML document into categories: word lists for pattern, that and topic, and
 * a tree of TemplateNode for the template. Parse decodes the bytes to UTF-8, notes where lines
 * start, lets pugixml build the tree in place and hands it to the compiler, which walks it
 * recursively. A fault of the whole document, such as its encoding, XML or root, makes Parse
 * return false and add nothing. A fault inside one category or topic costs only that part: the
 * reason travels up in the compiler's shared error string and ends in the list of skipped items.
 */
#include "aiml/AimlLoader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "aiml/Conversation.h"
#include "aiml/Normalizer.h"
#include "base/Codec.h"
#include "log/Logger.h"

namespace kelvane::aiml {
namespace {

// Writes one log line per (kind, element name) for the life of the process,
// so a large set full of one odd element does not flood the log.
void LogOnce(std::string_view kind, std::string_view element) {
    // Shared by all threads that load documents. The lock covers only the set; the log is written
    // after it is released.
    static std::mutex mutex;
    static std::set<std::string, std::less<>> seen;
    // Bounds the memory of the set: once 1000 keys are held, new ones are no longer logged either.
    // Names that agree in their first 64 bytes share a key.
    constexpr std::size_t kMaxRemembered = 1000;
    const std::string key = std::string(kind) + ":" + std::string(element.substr(0, 64));
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (seen.size() >= kMaxRemembered || !seen.insert(key).second) return;
    }
    const std::string line =
        "AIML: " + std::string(kind) + " <" + std::string(element.substr(0, 64)) + ">";
    CLogger::Instance().writeLog("%s", Utf8ToGbk(line).c_str());
}

// Testing single bytes works on UTF-8, because bytes of a multi-byte character are never below
// 0x80.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBlank(std::string_view text) {
    for (char c : text)
        if (!IsSpace(c)) return false;
    return true;
}

// Runs of XML white space become one blank: indentation in a file must not
// reach the reply.
std::string CollapseSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The blank is held back until the next character or the end. A run at either end also
    // survives as one blank, since the text may border on an element: "\n  Hi   you " becomes " Hi
    // you ".
    bool space = false;
    for (char c : text) {
        if (IsSpace(c)) {
            space = true;
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    if (space) out.push_back(' ');
    return out;
}

bool IsText(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Element names are compared in lower case, so <Category> and <category> are the same.
std::string ElementName(const pugi::xml_node& node) {
    return LowerAscii(node.name());
}

// Converts the document to UTF-8 as its declaration asks.
bool DecodeDocument(std::string_view bytes, std::string& utf8, std::string& error) {
    if (bytes.size() > CAimlLoader::kMaxDocumentBytes) {
        error = "document too large";
        return false;
    }
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                              (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        error = "UTF-16 documents are not supported";
        return false;
    }
    bool bom = false;
    // The UTF-8 byte order mark outranks the declaration: a file that has the mark but declares
    // GBK is still checked as UTF-8. The mark is removed, so later offsets count from the byte
    // after it.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        bom = true;
    }
    const std::string declared = bom ? std::string() : CAimlLoader::DeclaredEncoding(bytes);
    const char* from = nullptr;
    // With no usable declaration the document is taken as UTF-8, the default of XML.
    if (declared.empty() || declared == "UTF-8" || declared == "UTF8") {
        if (!IsValidUtf8(bytes)) {
            error = "not valid UTF-8 (a GBK file must declare encoding=\"GBK\")";
            return false;
        }
        utf8.assign(bytes);
    } else {
        // GBK extends GB2312, so one converter serves all these labels.
        if (declared == "GBK" || declared == "GB2312" || declared == "CP936" ||
            declared == "MS936" || declared == "WINDOWS-936" || declared == "EUC-CN" ||
            declared == "X-GBK")
            from = kGbk;
        else if (declared == "GB18030")
            from = kGb18030;
        else if (declared == "ISO-8859-1" || declared == "LATIN1" || declared == "US-ASCII")
            from = "ISO-8859-1";  // older English sets; ASCII is a subset
        if (from == nullptr) {
            error = "unsupported encoding " + declared.substr(0, 32);
            return false;
        }
        Conversion conv = ConvertCharset(bytes, from, kUtf8);
        // A single replaced character refuses the document, because a garbled pattern would load
        // without a sign and match nothing useful.
        if (!conv.ok || conv.replaced != 0) {
            error = "not valid " + declared;
            return false;
        }
        utf8 = std::move(conv.text);
    }
    // pugixml hands out names and values as C strings, which a NUL would end early.
    if (utf8.find('\0') != std::string::npos) {
        error = "NUL byte in document";
        return false;
    }
    return true;
}

// Compiles one document. The methods return false with the reason in `error`, and the false
// travels up unchanged to Document, which calls Skip and goes on with the next element. The line
// table is held by reference and must outlive the object.
class CCompiler {
public:
    // `lineStarts`: the byte offset at which each line of the parsed text
    // starts, for the line numbers of skipped categories.
    explicit CCompiler(const std::vector<std::size_t>& lineStarts) : m_lineStarts(lineStarts) {}

    // Holds one reason at a time: Fail writes it, and Skip copies it into `skipped` and clears it.
    // When Document returns false, it holds the reason for the whole document.
    std::string error;
    std::vector<std::string> skipped;

    bool Document(const pugi::xml_document& doc, std::vector<LoadedCategory>& out) {
        // These checks come before any category is compiled, so a false return leaves `out` as it
        // was. Comments and the XML declaration are passed over.
        pugi::xml_node root;
        for (pugi::xml_node child : doc.children()) {
            if (child.type() == pugi::node_doctype)
                return Fail("DOCTYPE declarations are not supported (no DTD, no entities)");
            if (child.type() != pugi::node_element) continue;
            if (root) return Fail("more than one root element");
            root = child;
        }
        if (!root || ElementName(root) != "aiml") return Fail("root element is not <aiml>");
        // A category the compiler refuses is skipped alone, with its reason;
        // the rest of the document loads.
        for (pugi::xml_node child : root.children()) {
            if (child.type() != pugi::node_element) continue;
            const std::string name = ElementName(child);
            if (name == "category") {
                if (!Category(child, {}, out)) Skip(child);
            } else if (name == "topic") {
                std::vector<std::string> topic;
                // A missing name attribute reads as empty text and is treated like an empty one.
                // Fail returns false, so `!Fail(...)` both sets the reason and makes the condition
                // true. The topic is then skipped with all the categories in it.
                if (!PatternWords(child.attribute("name").value(), topic) ||
                    (topic.empty() && !Fail("<topic> without a name"))) {
                    Skip(child);
                    continue;
                }
                for (pugi::xml_node inner : child.children()) {
                    if (inner.type() != pugi::node_element) continue;
                    if (ElementName(inner) != "category") {
                        Fail("<" + ElementName(inner).substr(0, 32) + "> inside <topic>");
                        Skip(inner);
                    } else if (!Category(inner, topic, out)) {
                        Skip(inner);
                    }
                }
            } else {
                // Called only to set the reason that Skip reads next; its result is not needed.
                Fail("<" + name.substr(0, 32) + "> inside <aiml>");
                Skip(child);
            }
        }
        error.clear();
        return true;
    }

private:
    const std::vector<std::size_t>& m_lineStarts;

    // Counts the line starts at or before the node's offset, which is the line number from 1. With
    // starts 0, 10 and 25, offset 12 gives 2, and so does offset 10. An unknown offset gives 0.
    std::size_t LineOf(const pugi::xml_node& node) const {
        const std::ptrdiff_t offset = node.offset_debug();
        if (offset < 0) return 0;
        return static_cast<std::size_t>(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(),
                                                         static_cast<std::size_t>(offset)) -
                                        m_lineStarts.begin());
    }

    // Records that `node` was left out for the reason in `error`, naming its
    // pattern (or its element) and its line.
    void Skip(const pugi::xml_node& node) {
        std::string what;
        const pugi::xml_node pattern = node.child("pattern");
        if (ElementName(node) == "category" && pattern) {
            // Takes the first piece of text in the pattern, so words after a <bot/> do not appear
            // in the entry.
            what = CollapseSpace(pattern.child_value());
            if (what.size() > 64) {
                // Moves the cut back while it points at a UTF-8 continuation byte. In a text of
                // three-byte characters, byte 64 is the second byte of the 22nd, so the cut falls
                // to 63 and 21 whole characters remain.
                std::size_t cut = 64;
                while (cut > 0 && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80) --cut;
                what = what.substr(0, cut) + "...";
            }
            what = "category \"" + what + "\"";
        } else {
            what = "<" + ElementName(node).substr(0, 32) + ">";
        }
        skipped.push_back("line " + std::to_string(LineOf(node)) + ": " + what +
                          " skipped: " + error);
        error.clear();
    }

    // The constant false lets callers write `return Fail(...)` or put it after `||` in a
    // condition.
    bool Fail(std::string message) {
        error = std::move(message);
        return false;
    }

    // Replaces the contents of `words`. Topic names, patterns and <that> all pass through here, so
    // the same word limit holds for each.
    bool PatternWords(std::string_view text, std::vector<std::string>& words) {
        words = NormalizeWords(text, NormalizeMode::kPattern);
        if (words.size() > CAimlLoader::kMaxPatternWords) return Fail("pattern too long");
        return true;
    }

    // The words of a <pattern> or <that>: text and <bot name="..."/>.
    bool PatternElement(const pugi::xml_node& node, std::vector<std::string>& words) {
        // All pieces are joined first and normalized once, so a word interrupted by a comment
        // stays whole. The bot's property is set between blanks to keep it apart from neighbouring
        // text. It is looked up while loading, so the pattern holds the value of that moment.
        std::string text;
        for (pugi::xml_node child : node.children()) {
            if (IsText(child)) {
                text += child.value();
            } else if (child.type() == pugi::node_element && ElementName(child) == "bot") {
                text += ' ';
                text += BotProperty(LowerAscii(child.attribute("name").value()));
                text += ' ';
            } else if (child.type() == pugi::node_element) {
                return Fail("<" + ElementName(child).substr(0, 32) + "> inside a pattern");
            }
        }
        return PatternWords(text, words);
    }

    bool Category(const pugi::xml_node& node, const std::vector<std::string>& topic,
                  std::vector<LoadedCategory>& out) {
        // Built aside and added to `out` only when complete, so a refused category leaves nothing
        // behind.
        LoadedCategory category;
        category.topic = topic;
        bool havePattern = false, haveThat = false, haveTemplate = false;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            const std::string name = ElementName(child);
            if (name == "pattern") {
                if (havePattern) return Fail("two <pattern> in one category");
                havePattern = true;
                if (!PatternElement(child, category.pattern)) return false;
                // An empty <that> is not refused: it leaves the same empty word list as a category
                // that has none.
                if (category.pattern.empty()) return Fail("empty <pattern>");
            } else if (name == "that") {
                if (haveThat) return Fail("two <that> in one category");
                haveThat = true;
                if (!PatternElement(child, category.that)) return false;
            } else if (name == "template") {
                if (haveTemplate) return Fail("two <template> in one category");
                haveTemplate = true;
                // Depth starts at 1 here and grows by one for each nested element, <li> included.
                if (!Children(child, 1, category.tmpl)) return false;
            } else {
                return Fail("<" + name.substr(0, 32) + "> inside <category>");
            }
        }
        if (!havePattern) return Fail("category without <pattern>");
        if (!haveTemplate) return Fail("category without <template>");
        out.push_back(std::move(category));
        return true;
    }

    // Reads "n" or, where `sentence` is given, "n,m": "2,1" sets index 2 and sentence 1. Without
    // the attribute the caller's values stay as they are. Callers that pass null for `sentence`
    // accept no comma, so "2,1" fails there at the check for the end of the text.
    bool Index(const pugi::xml_node& node, int& index, int* sentence) {
        const pugi::xml_attribute attr = node.attribute("index");
        if (!attr) return true;
        const char* p = attr.value();
        // Reads digits from p and leaves p after them. The limit is tested after every digit, so a
        // long number stops early. Zero and a missing digit are refused.
        auto number = [&](int& n) {
            n = 0;
            if (*p < '0' || *p > '9') return false;
            while (*p >= '0' && *p <= '9') {
                n = n * 10 + (*p++ - '0');
                if (n > CAimlLoader::kMaxIndex) return false;
            }
            return n >= 1;
        };
        if (!number(index)) return Fail("bad index attribute");
        if (sentence != nullptr && *p == ',') {
            ++p;
            if (!number(*sentence)) return Fail("bad index attribute");
        }
        if (*p != '\0') return Fail("bad index attribute");
        return true;
    }

    // An empty name is refused like a missing one. Names are lowered, so <set name="Mood"> and
    // <get name="mood"> mean the same predicate.
    bool RequiredName(const pugi::xml_node& node, TemplateNode& out) {
        const pugi::xml_attribute attr = node.attribute("name");
        if (!attr || attr.value()[0] == '\0')
            return Fail("<" + ElementName(node) + "> without a name");
        out.name = LowerAscii(attr.value());
        return true;
    }

    // Compiles the children of `node` into `out.children`.
    bool Children(const pugi::xml_node& node, int depth, TemplateNode& out) {
        // Children, Element and Items call each other, so this limit bounds the recursion and the
        // stack a document can use.
        if (depth > CAimlLoader::kMaxTemplateDepth) return Fail("template nested too deeply");
        for (pugi::xml_node child : node.children()) {
            if (IsText(child)) {
                std::string text = CollapseSpace(child.value());
                if (!out.children.empty() && out.children.back().op == TemplateOp::kText) {
                    // Adjacent text (around a comment, or text then CDATA): join
                    // without a double blank at the seam.
                    std::string& joined = out.children.back().text;
                    // "Hi " followed by " you" gives "Hi you". A piece that is only one blank
                    // becomes empty here and adds nothing.
                    if (!joined.empty() && joined.back() == ' ' && !text.empty() &&
                        text.front() == ' ')
                        text.erase(0, 1);
                    joined += text;
                } else {
                    TemplateNode node;
                    node.op = TemplateOp::kText;
                    node.text = std::move(text);
                    out.children.push_back(std::move(node));
                }
            } else if (child.type() == pugi::node_element) {
                if (!Element(child, depth + 1, out.children)) return false;
            }
        }
        return true;
    }

    // The <li> children of <random> or a condition list, as kItem nodes.
    bool Items(const pugi::xml_node& node, int depth, TemplateNode& out) {
        for (pugi::xml_node child : node.children()) {
            if (IsText(child)) {
                // The parser keeps white space as text nodes, so the indentation between <li>
                // elements arrives here and is dropped.
                if (!IsBlank(child.value())) return Fail("text between <li> elements");
                continue;
            }
            if (child.type() != pugi::node_element) continue;
            if (ElementName(child) != "li")
                return Fail("<" + ElementName(child).substr(0, 32) + "> where <li> belongs");
            TemplateNode item;
            item.op = TemplateOp::kItem;
            if (!Children(child, depth + 1, item)) return false;
            // Only a condition list reads these attributes; on an <li> of <random> they have no
            // effect.
            if (out.op == TemplateOp::kConditionList) {
                const pugi::xml_attribute name = child.attribute("name");
                const pugi::xml_attribute value = child.attribute("value");
                // The name on the <li> wins over the one on the <condition>, which Condition has
                // already stored in `out`.
                item.name = name ? LowerAscii(name.value()) : out.name;
                if (value) {
                    if (item.name.empty()) return Fail("<li value> without a predicate name");
                    // Kept apart from the word list, so that value="" stays different from an <li>
                    // without a value, which is the default.
                    item.hasValue = true;
                    item.value = NormalizeWords(value.value(), NormalizeMode::kPattern);
                } else if (name) {
                    return Fail("<li name> without a value");
                }
            }
            out.children.push_back(std::move(item));
        }
        return true;
    }

    // Compiles one template element and adds its node to `siblings` only on success. Each branch
    // sets the operation first, then reads attributes and children, and the first failure ends the
    // chain with its reason in `error`.
    bool Element(const pugi::xml_node& el, int depth, std::vector<TemplateNode>& siblings) {
        if (depth > CAimlLoader::kMaxTemplateDepth) return Fail("template nested too deeply");
        const std::string name = ElementName(el);
        TemplateNode node;
        // Returns true so that it can stand at the head of an `&&` chain. The operation is thus
        // set before the children are compiled, which Items relies on to tell <random> from a
        // condition list.
        auto simple = [&](TemplateOp op) {
            node.op = op;
            return true;
        };
        bool ok;
        if (name == "star") {
            ok = simple(TemplateOp::kStar) && Index(el, node.index, nullptr);
        } else if (name == "thatstar") {
            ok = simple(TemplateOp::kThatStar) && Index(el, node.index, nullptr);
        } else if (name == "topicstar") {
            ok = simple(TemplateOp::kTopicStar) && Index(el, node.index, nullptr);
        } else if (name == "that") {
            ok = simple(TemplateOp::kThat) && Index(el, node.index, &node.sentence);
        } else if (name == "input") {
            // A given sentence number is at least 1, so 0 cannot be confused with one.
            node.sentence = 0;  // none given: the whole input
            ok = simple(TemplateOp::kInput) && Index(el, node.index, &node.sentence);
        } else if (name == "get") {
            ok = simple(TemplateOp::kGet) && RequiredName(el, node);
        } else if (name == "set") {
            ok = simple(TemplateOp::kSet) && RequiredName(el, node) && Children(el, depth, node);
        } else if (name == "bot") {
            ok = simple(TemplateOp::kBot) && RequiredName(el, node);
        } else if (name == "srai") {
            ok = simple(TemplateOp::kSrai) && Children(el, depth, node);
        } else if (name == "sr") {
            ok = simple(TemplateOp::kSr);
        } else if (name == "random") {
            ok = simple(TemplateOp::kRandom) && Items(el, depth, node);
        } else if (name == "think") {
            ok = simple(TemplateOp::kThink) && Children(el, depth, node);
        } else if (name == "condition") {
            ok = Condition(el, depth, node);
        } else if (name == "uppercase") {
            ok = simple(TemplateOp::kUppercase) && Children(el, depth, node);
        } else if (name == "lowercase") {
            ok = simple(TemplateOp::kLowercase) && Children(el, depth, node);
        } else if (name == "formal") {
            ok = simple(TemplateOp::kFormal) && Children(el, depth, node);
        } else if (name == "sentence") {
            ok = simple(TemplateOp::kSentence) && Children(el, depth, node);
        } else if (name == "person" || name == "person2" || name == "gender") {
            ok = simple(name == "person"    ? TemplateOp::kPerson
                        : name == "person2" ? TemplateOp::kPerson2
                                            : TemplateOp::kGender) &&
                 Children(el, depth, node);
            if (ok && node.children.empty()) {  // atomic form: <person/> = <person><star/></person>
                TemplateNode star;
                star.op = TemplateOp::kStar;
                node.children.push_back(std::move(star));
            }
        } else if (name == "date") {
            node.op = TemplateOp::kDate;
            const pugi::xml_attribute format = el.attribute("format");
            node.text = format ? format.value() : "%Y-%m-%d %H:%M:%S";
            // When the format is too long, Fail supplies both the reason and the false for `ok`.
            ok = node.text.size() <= CAimlLoader::kMaxDateFormat || Fail("date format too long");
        } else if (name == "id") {
            ok = simple(TemplateOp::kId);
        } else if (name == "size") {
            ok = simple(TemplateOp::kSize);
        } else if (name == "version") {
            ok = simple(TemplateOp::kVersion);
        } else if (name == "system" || name == "javascript" || name == "learn" ||
                   name == "gossip") {
            // They would run, fetch or write whatever a downloaded file says.
            LogOnce("refused element", name);
            // Success without a node: the element and its content drop out and the category still
            // loads. The text on both sides then becomes adjacent, so "Hi <system>x</system> you"
            // is joined by Children to "Hi you".
            return true;
        } else {
            // A tag such as <b>text</b> becomes a plain sequence of its children, so the words and
            // any known elements inside it still work.
            LogOnce("unknown element, content kept:", name);
            ok = simple(TemplateOp::kSequence) && Children(el, depth, node);
        }
        if (!ok) return false;
        siblings.push_back(std::move(node));
        return true;
    }

    // The three forms: name and value (block), name with <li value> items,
    // <li name value> items. An <li> without value is the default.
    bool Condition(const pugi::xml_node& el, int depth, TemplateNode& node) {
        // The value attribute decides the form: with it the element is a block around its own
        // children, without it only <li> items are accepted.
        const pugi::xml_attribute name = el.attribute("name");
        const pugi::xml_attribute value = el.attribute("value");
        if (name) node.name = LowerAscii(name.value());
        if (value) {
            if (!name) return Fail("<condition value> without a name");
            node.op = TemplateOp::kConditionBlock;
            node.hasValue = true;
            node.value = NormalizeWords(value.value(), NormalizeMode::kPattern);
            return Children(el, depth, node);
        }
        // Must come before Items, which reads the <li> attributes only when it finds this
        // operation.
        node.op = TemplateOp::kConditionList;
        return Items(el, depth, node);
    }
};

}  // namespace

// Works on the raw bytes, before the encoding is known, which is possible because the declaration
// is plain ASCII in the encodings accepted here. <?xml version="1.0" encoding='gbk'?> gives "GBK".
// An empty result means that no encoding could be read.
std::string CAimlLoader::DeclaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml") return {};
    const std::size_t end = bytes.find("?>");
    if (end == std::string_view::npos) return {};
    // The search is confined to the declaration, so the word "encoding" further down in the
    // document is not taken for it.
    const std::string_view decl = bytes.substr(0, end);
    std::size_t pos = decl.find("encoding");
    if (pos == std::string_view::npos) return {};
    // Steps over the 8 letters of "encoding"; blanks are allowed on both sides of the equals sign.
    pos += 8;
    while (pos < decl.size() && IsSpace(decl[pos])) ++pos;
    if (pos >= decl.size() || decl[pos] != '=') return {};
    ++pos;
    while (pos < decl.size() && IsSpace(decl[pos])) ++pos;
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return {};
    // The value ends at the same kind of quote that opened it.
    const char quote = decl[pos++];
    const std::size_t close = decl.find(quote, pos);
    if (close == std::string_view::npos) return {};
    std::string name(decl.substr(pos, close - pos));
    // Upper case is the form DecodeDocument compares with. Only a to z are changed, where the two
    // cases are 32 apart.
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return name;
}

// Adds to `categories` and keeps what is already there. `error` is written only on failure, while
// `skipped` is emptied at the start, so after a failure it holds nothing from an earlier document.
bool CAimlLoader::Parse(std::string_view bytes, std::vector<LoadedCategory>& categories,
                        std::string& error, std::vector<std::string>* skipped) {
    if (skipped != nullptr) skipped->clear();
    std::string utf8;
    if (!DecodeDocument(bytes, utf8, error)) return false;

    // Taken before parsing, because pugixml rewrites the buffer in place and line breaks may move
    // or vanish. The text "a\nb\n" gives 0, 2 and 4.
    std::vector<std::size_t> lineStarts{0};
    for (std::size_t at = utf8.find('\n'); at != std::string::npos; at = utf8.find('\n', at + 1))
        lineStarts.push_back(at + 1);

    // Parsed in place: `utf8` outlives `doc`, which points into it. The
    // DOCTYPE is parsed only to be refused.
    pugi::xml_document doc;
    // parse_ws_pcdata keeps text that is only white space. Without it the blank between two
    // elements, as in <star/> <get name="x"/>, would be lost from the reply.
    const pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(utf8.data(), utf8.size(),
                                pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype,
                                pugi::encoding_utf8);
    if (!parsed) {
        error = std::string("XML error at byte ") + std::to_string(parsed.offset) + ": " +
                parsed.description();
        return false;
    }
    // Collected apart from the caller's list, which is touched only after the whole document has
    // been accepted.
    std::vector<LoadedCategory> loaded;
    CCompiler compiler(lineStarts);
    if (!compiler.Document(doc, loaded)) {
        error = compiler.error;
        return false;
    }
    if (skipped != nullptr) *skipped = std::move(compiler.skipped);
    // Room for both lists is made first, so the moves below cause no further reallocation.
    categories.reserve(categories.size() + loaded.size());
    for (LoadedCategory& c : loaded) categories.push_back(std::move(c));
    return true;
}

}  // namespace kelvane::aiml
