#include "DataBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "BuildText.h"
#include "base/CharClass.h"
#include "DictWriter.h"
#include "store/Dictionary.h"
#include "GbkText.h"
#include "segment/Segment.h"
#include "base/WordItem.h"
#include "base/Codec.h"

namespace segdata {
namespace {

bool IsNumeral(const std::string& s) {
    return !s.empty() && (IsNumberText(s.c_str()) || IsChineseNumberText(s.c_str()));
}

// Separators where the segmenter cuts a paragraph into pieces.
bool IsSentenceFinal(const std::string& ch) {
    static const std::string kMarks = Gbk("。！？：；…");
    if (ch.size() == 1) return std::strchr("!?:;", ch[0]) != nullptr;
    return ch.size() == 2 && IsCharInList(ch.c_str(), kMarks.c_str());
}
bool IsClauseMark(const std::string& ch) {
    static const std::string kMarks = Gbk("、，（）“”‘’");
    if (ch.size() == 1) return std::strchr(",()\"'", ch[0]) != nullptr;
    return ch.size() == 2 && IsCharInList(ch.c_str(), kMarks.c_str());
}
bool IsSeparator(const std::string& ch) {
    return IsSentenceFinal(ch) || IsClauseMark(ch);
}

int Handle(const std::string& tag) {
    return TagHandle(tag);
}

// Keyable by the dictionaries: first character a GB2312 hanzi or punctuation.
bool IsKeyable(const std::string& word) {
    if (word.empty()) return false;
    const CharClass c = ClassifyChar(word.c_str());
    if (c == ClassPunct) return true;
    if (c != ClassHanzi || word.size() < 2) return false;
    const auto trail = static_cast<unsigned char>(word[1]);
    return trail >= 0xA1 && trail <= 0xFE;
}

bool EndsWithChar(const std::vector<std::string>& chars, const char* ch) {
    return !chars.empty() && chars.back() == ch;
}

}  // namespace

std::string ClassWordOf(const std::string& word) {
    if (word.empty()) return "";
    // A lone character of this list, and the dashes, stay words of their own.
    if (word.size() == 2 && IsCharInList(word.c_str(), kNumeralPairs)) return "";
    if (word == "+" || word == "-" || word == "." || word == "/") return "";
    if (word == kDoubleDash || word == kEmDash) return "";
    const std::vector<std::string> chars = CharsOf(word);
    if (IsNumeral(word)) return EndsWithChar(chars, kDian) ? kTimeWord : kNumberWord;
    // Numeral + time suffix, as the numeral merge joins them.
    if (chars.size() >= 3 && Join(chars, chars.size() - 2, chars.size()) == kYueFen &&
        IsNumeral(Join(chars, 0, chars.size() - 2)))
        return kTimeWord;
    if (chars.size() >= 2) {
        const std::string last = chars.back();
        const std::string head = Join(chars, 0, chars.size() - 1);
        if (IsNumeral(head) && !(head.size() == 2 && IsCharInList(head.c_str(), kNumeralPairs))) {
            if (last == kYue || last == kRi || last == kShi || last == kFenMinute || last == kMiao)
                return kTimeWord;
            if (last == kNian && CSegment::IsYearText(head.c_str())) return kTimeWord;
        }
    }
    // Letter strings: one run of ASCII or of full-width letters.
    bool allAscii = true;
    for (unsigned char c : word) allAscii = allAscii && c < 0x80;
    if (allAscii) return kStringWord;
    if (IsAllFwLetters(word.c_str())) return kStringWord;
    return "";
}

std::vector<Piece> PiecesOf(const CorpusParagraph& paragraph) {
    // Annotate names first, on the corpus tokens.
    std::vector<ViewToken> view;
    const auto& tokens = paragraph.tokens;
    int nameId = 0;
    static const std::string kDot = Gbk("·");
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const CorpusToken& t = tokens[i];
        ViewToken v;
        v.word = t.word;
        v.tag = t.tag;
        const std::string cls = ClassWordOf(t.word);
        v.text = cls.empty() ? t.word : cls;
        if (cls == kNumberWord) v.tag = "m";
        if (cls == kTimeWord) v.tag = "t";
        if (cls == kStringWord) v.tag = "nx";
        if (t.tag == "nr") {
            const std::size_t chars = CharsOf(t.word).size();
            const bool nextNr = i + 1 < tokens.size() && tokens[i + 1].tag == "nr";
            const bool translit =
                t.word.find(kDot) != std::string::npos ||
                (chars >= 2 && TranslitCharCount(t.word.c_str()) >= static_cast<int>(chars) &&
                 !nextNr);
            if (!translit && chars <= 2 && nextNr && CharsOf(tokens[i + 1].word).size() <= 2) {
                ViewToken g;
                g.word = tokens[i + 1].word;
                g.text = g.word;
                g.tag = "nr";
                v.nameKind = g.nameKind = 1;
                v.nameId = g.nameId = nameId++;
                v.namePart = 1;
                g.namePart = 2;
                view.push_back(v);
                view.push_back(g);
                ++i;
                continue;
            }
            v.nameId = nameId++;
            if (translit || chars >= 3) {
                v.nameKind = 2;
            } else {
                v.nameKind = 1;
                v.namePart = chars == 1 ? 1 : 2;  // a lone surname, or a given name alone
            }
        } else if (t.tag == "ns") {
            v.nameKind = 3;
            v.nameId = nameId++;
        }
        view.push_back(std::move(v));
    }

    // Then cut into pieces; a token made only of separators is one token per
    // separator, as the segmenter meets them one character at a time.
    std::vector<Piece> pieces;
    Piece current;
    auto flush = [&](bool closed) {
        current.closed = closed;
        pieces.push_back(std::move(current));
        current = Piece();
    };
    for (const ViewToken& v : view) {
        const std::vector<std::string> chars = CharsOf(v.word);
        const bool allSeparators = !chars.empty() && v.nameKind == 0 &&
                                   std::all_of(chars.begin(), chars.end(),
                                               [](const std::string& c) { return IsSeparator(c); });
        if (!allSeparators) {
            current.tokens.push_back(v);
            continue;
        }
        for (const std::string& c : chars) {
            ViewToken s = v;
            s.word = s.text = c;
            current.tokens.push_back(s);
            if (IsSentenceFinal(c)) {
                flush(true);
            } else {
                flush(false);
                current.openedByMarker = false;
                current.tokens.push_back(s);
            }
        }
    }
    if (!current.tokens.empty()) flush(true);
    return pieces;
}

void CDataBuilder::AddCorpus(const std::vector<CorpusParagraph>& paragraphs) {
    for (const auto& p : paragraphs) {
        for (const auto& t : p.tokens) m_vocabulary.insert(t.word);
        const std::vector<Piece> pieces = PiecesOf(p);
        for (const Piece& piece : pieces) CountPiece(piece);
        m_paragraphs.push_back(p);
    }
}

void CDataBuilder::AddJieba(const std::vector<JiebaEntry>& entries) {
    m_jieba.insert(m_jieba.end(), entries.begin(), entries.end());
}

void CDataBuilder::AddThuocl(const std::string& domain, const std::vector<ThuoclEntry>& entries) {
    m_thuocl.emplace_back(domain, entries);
}

std::vector<JiebaEntry> CDataBuilder::ThuoclWords(std::unordered_map<std::string, long>* jiebaRaises,
                                                  std::vector<std::string>* report) const {
    std::unordered_map<std::string, long> jiebaFrequency;
    std::unordered_set<std::string> jiebaNames;
    for (const JiebaEntry& e : m_jieba) {
        if (e.isName) jiebaNames.insert(e.word);
        else jiebaFrequency[e.word] += e.frequency;
    }
    std::vector<JiebaEntry> out;
    std::unordered_set<std::string> taken;
    for (const auto& [domain, entries] : m_thuocl) {
        const std::string tag = ThuoclTagOf(domain);
        if (tag == "nr") {
            report->push_back("thuocl " + domain + ": person names, not used");
            continue;
        }
        // Document frequencies of one collection: scaled by the words this
        // list shares with jieba's (the median is robust to the few entries
        // that mean something else in the domain).
        std::vector<double> ratios;
        for (const ThuoclEntry& t : entries) {
            const auto it = jiebaFrequency.find(t.word);
            if (it != jiebaFrequency.end() && t.frequency > 0)
                ratios.push_back(static_cast<double>(it->second) / t.frequency);
        }
        double scale = 1;
        if (!ratios.empty()) {
            std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
            scale = ratios[ratios.size() / 2];
        }
        long added = 0;
        for (const ThuoclEntry& t : entries) {
            const long scaled = std::max<long>(1, std::lround(t.frequency * scale));
            if (jiebaNames.count(t.word)) continue;
            if (jiebaFrequency.count(t.word)) {
                // Jieba's own frequency of a modern word can be tiny (客服 3);
                // the domain's is the better evidence of today's use.
                long& best = (*jiebaRaises)[t.word];
                best = std::max(best, scaled);
                continue;
            }
            if (!taken.insert(t.word).second) continue;
            JiebaEntry e;
            e.word = t.word;
            e.frequency = scaled;
            e.tag = tag;
            e.rawTag = "thuocl-" + domain;
            out.push_back(std::move(e));
            ++added;
        }
        char line[160];
        std::snprintf(line, sizeof line,
                      "thuocl %s: %zu words, %zu shared with jieba (scale %.4g), %ld new", domain.c_str(),
                      entries.size(), ratios.size(), scale, added);
        report->push_back(line);
    }
    return out;
}

double CDataBuilder::NamePartShare(const Counts& corpusRoles, const std::string& ch,
                                   int role) const {
    // How often the corpus writes the character in this part of a name, against
    // how often it writes it as a word of its own that is no name: 李 is
    // nearly always a surname, 和 nearly never (3 surnames, 10,000
    // conjunctions).
    const auto found = corpusRoles.find({ch, role});
    const double asPart = found == corpusRoles.end() ? 0.0 : static_cast<double>(found->second);
    double asWord = 0;
    const int personHandle = Handle("nr");
    for (auto it = m_core.lower_bound({ch, INT_MIN}); it != m_core.end() && it->first.first == ch;
         ++it) {
        if (it->first.second != personHandle) asWord += static_cast<double>(it->second);
    }
    return asPart + asWord > 0 ? asPart / (asPart + asWord) : 0.0;
}

void CDataBuilder::CountPiece(const Piece& piece) {
    std::vector<std::string> texts;
    std::vector<int> tags;
    if (piece.openedByMarker) {
        texts.push_back(kSentenceBegin);
        tags.push_back(kBeginHandle);
        ++m_core[{kSentenceBegin, kBeginHandle}];
        ++m_tagCounts[kBeginHandle];
    }
    for (std::size_t k = 0; k < piece.tokens.size(); ++k) {
        const ViewToken& t = piece.tokens[k];
        const int handle = Handle(t.tag);
        texts.push_back(t.text);
        tags.push_back(handle);
        // The clause mark that opens a piece was counted as the last token of
        // the previous one.
        if (k == 0 && !piece.openedByMarker) continue;
        ++m_tagCounts[handle];
        const bool isClass = t.text != t.word;
        if (isClass) {
            ++m_core[{t.text, 2}];
        } else if (t.nameKind == 1 || t.nameKind == 2) {
            if (m_options.namesInCore) ++m_core[{t.text, handle}];
        } else {
            ++m_core[{t.text, handle}];
        }
        if (t.nameKind == 1 || t.nameKind == 2) {
            if (t.namePart != 2 || k == 0 || piece.tokens[k - 1].nameId != t.nameId)
                ++m_personNames;
        }
        if (t.nameKind == 3) ++m_placeNames;
    }
    if (piece.closed) {
        texts.push_back(kSentenceEnd);
        tags.push_back(kEndHandle);
        ++m_core[{kSentenceEnd, kEndHandle}];
        ++m_tagCounts[kEndHandle];
    }
    for (std::size_t k = 0; k + 1 < tags.size(); ++k) ++m_tagTransitions[{tags[k], tags[k + 1]}];
    for (std::size_t k = 0; k + 1 < texts.size(); ++k) ++m_pairs[texts[k] + "@" + texts[k + 1]];

    // The second segmentation sees recognised names as class words: count
    // their neighbours under 未##人 and 未##地 too.
    std::vector<std::string> named;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::size_t tokenIndex = k - (piece.openedByMarker ? 1 : 0);
        if (k == 0 && piece.openedByMarker) {
            named.push_back(texts[k]);
            continue;
        }
        if (tokenIndex >= piece.tokens.size()) {
            named.push_back(texts[k]);
            continue;
        }
        const ViewToken& t = piece.tokens[tokenIndex];
        if (t.nameKind == 1 || t.nameKind == 2) {
            if (tokenIndex > 0 && piece.tokens[tokenIndex - 1].nameId == t.nameId) continue;
            named.push_back(kPersonWord);
        } else if (t.nameKind == 3) {
            named.push_back(kPlaceWord);
        } else {
            named.push_back(texts[k]);
        }
    }
    for (std::size_t k = 0; k + 1 < named.size(); ++k) {
        if (named[k] != kPersonWord && named[k] != kPlaceWord && named[k + 1] != kPersonWord &&
            named[k + 1] != kPlaceWord)
            continue;
        ++m_pairs[named[k] + "@" + named[k + 1]];
    }
}

BuiltData CDataBuilder::Build() {
    BuiltData out;
    auto say = [&](std::string line) { out.report.push_back(std::move(line)); };
    auto mass = [](const Counts& c) {
        long m = 0;
        for (const auto& [key, count] : c) m += count;
        return m;
    };
    say("corpus: " + std::to_string(m_paragraphs.size()) + " paragraphs, " +
        std::to_string(m_vocabulary.size()) + " distinct words");

    Counts core = m_core;
    if (m_personNames > 0) core[{kPersonWord, 2}] += m_personNames;
    if (m_placeNames > 0) core[{kPlaceWord, 2}] += m_placeNames;

    // ASCII twins of full-width punctuation: chat text is full of them.
    {
        struct Twin {
            const char* ascii;
            const char* utf8;
        };
        static const Twin kTwins[] = {{",", "，"}, {".", "。"}, {"!", "！"}, {"?", "？"},
                                      {"(", "（"}, {")", "）"}, {"\"", "“"}, {"\"", "”"},
                                      {"[", "［"}, {"]", "］"}, {"{", "｛"}, {"}", "｝"},
                                      {"+", "＋"}, {"=", "＝"}};
        std::map<std::string, std::string> twinOf;  // GBK full-width -> ASCII
        for (const auto& t : kTwins) twinOf[Gbk(t.utf8)] = t.ascii;
        long added = 0;
        for (const auto& [fw, ascii] : twinOf) {
            for (const auto& [key, count] : m_core)
                if (key.first == fw) core[{ascii, key.second}] += count, added += count;
        }
        std::map<std::string, long> extraPairs;
        for (const auto& [key, count] : m_pairs) {
            const std::size_t at = key.find('@', 0);
            // Keys are split at the '@' that separates two known texts: the
            // full-width marks we twin are two bytes without 0x40.
            for (const auto& [fw, ascii] : twinOf) {
                if (key.compare(0, fw.size() + 1, fw + "@") == 0)
                    extraPairs[ascii + key.substr(fw.size())] += count;
                if (key.size() > fw.size() + 1 &&
                    key.compare(key.size() - fw.size() - 1, fw.size() + 1, "@" + fw) == 0)
                    extraPairs[key.substr(0, key.size() - fw.size()) + ascii] += count;
            }
            (void)at;
        }
        for (const auto& [key, count] : extraPairs) m_pairs[key] += count;
        say("ascii twins: " + std::to_string(added) + " counts, " +
            std::to_string(extraPairs.size()) + " pairs");
    }

    // Vocabularies the role pass fragments names with.
    for (const auto& [key, count] : core) {
        if (key.second != Handle("ns") && key.second != 2) m_vocabularyNoPlaces.insert(key.first);
        if (key.second != Handle("nr") && key.second != 2) m_vocabularyNoPersons.insert(key.first);
    }

    // Jieba's words widen the vocabulary, at newspaper scale.
    // The THUOCL lists' new words go through the same rules.
    long jiebaWords = 0, jiebaMass = 0;
    std::vector<JiebaEntry> listWords;
    if (m_options.useJieba) listWords = m_jieba;
    {
        std::vector<std::string> thuoclReport;
        std::unordered_map<std::string, long> jiebaRaises;
        std::vector<JiebaEntry> thuocl = ThuoclWords(&jiebaRaises, &thuoclReport);
        long raisedJieba = 0;
        if (m_options.thuoclRaisesJieba) {
            for (JiebaEntry& e : listWords) {
                const auto it = jiebaRaises.find(e.word);
                if (it == jiebaRaises.end() || e.isName || it->second <= e.frequency) continue;
                e.frequency = it->second;
                ++raisedJieba;
            }
        }
        thuoclReport.push_back("thuocl: " + std::to_string(raisedJieba) +
                               " jieba words raised to the lists' frequency");
        for (auto& line : thuoclReport) say(std::move(line));
        listWords.insert(listWords.end(), std::make_move_iterator(thuocl.begin()),
                         std::make_move_iterator(thuocl.end()));
    }
    if (!listWords.empty()) {
        std::map<std::string, long> dropped;
        std::unordered_map<std::string, std::vector<const JiebaEntry*>> candidates;
        long raised = 0, raisedWords = 0;
        for (const JiebaEntry& e : listWords) {
            if (e.isName) continue;
            if (m_vocabulary.count(e.word)) {
                // The corpus's tags win; a word that the newspaper rarely
                // uses but general text often does (你好) is raised to
                // jieba's scaled count.
                long corpusCount = 0;
                int topHandle = 0;
                long topCount = -1;
                for (auto it = core.lower_bound({e.word, INT32_MIN});
                     it != core.end() && it->first.first == e.word; ++it) {
                    corpusCount += it->second;
                    if (it->second > topCount) topCount = it->second, topHandle = it->first.second;
                }
                const long scaled =
                    std::max<long>(1, std::lround(e.frequency * m_options.jiebaScale));
                if (m_options.jiebaRaisesCounts && topHandle > 2 && scaled > corpusCount &&
                    IsKeyable(e.word)) {
                    core[{e.word, topHandle}] += scaled - corpusCount;
                    raised += scaled - corpusCount;
                    ++raisedWords;
                }
                ++dropped["already in the corpus"];
            } else if (e.tag[0] == '?') {
                ++dropped["single-character zg/x/g"];
            } else if (!IsKeyable(e.word)) {
                ++dropped["cannot be keyed"];
            } else if (!ClassWordOf(e.word).empty()) {
                ++dropped["numeral or time (a class word)"];
            } else if (e.tag == "m") {
                ++dropped["numeral compound (the corpus splits them)"];
            } else {
                candidates[e.word].push_back(&e);
            }
        }
        // A word the corpus writes as several words contradicts its standard.
        // (Dropping also the words the training text holds across a word
        // boundary was measured: it cost OOV recall and gained no F1.)
        // A word it writes apart only rarely (短信, 下单: once each) is a word
        // the newspaper had little use for, not a conflict with its standard.
        std::unordered_map<std::string, long> splitCounts;
        for (const auto& p : m_paragraphs) {
            for (std::size_t i = 0; i < p.tokens.size(); ++i) {
                std::string w = p.tokens[i].word;
                for (std::size_t j = i + 1; j < p.tokens.size(); ++j) {
                    w += p.tokens[j].word;
                    if (w.size() > 16) break;
                    if (candidates.count(w)) ++splitCounts[w];
                }
            }
        }
        std::unordered_set<std::string> splitInCorpus;
        for (const auto& [word, n] : splitCounts) {
            long scaled = 0;
            for (const JiebaEntry* e : candidates[word])
                scaled = std::max<long>(scaled, std::lround(e->frequency * m_options.jiebaScale));
            const bool keep = m_options.listOverSplit > 0 && scaled >= m_options.listOverSplit * n;
            if (!keep) splitInCorpus.insert(word);
        }
        // A compound of newspaper words (each of two characters or more) is
        // written apart by the corpus standard; idioms and fixed phrases stay.
        // Four characters and up: below that the rule also drops good words
        // (measured on the held-out days: 4 gives the best F1).
        constexpr std::size_t kMinCompoundChars = 4;
        auto isCompoundOfCorpusWords = [&](const std::string& word) {
            const std::vector<std::string> chars = CharsOf(word);
            const std::size_t n = chars.size();
            if (n < kMinCompoundChars) return false;
            std::vector<char> reach(n + 1, 0);
            std::vector<int> parts(n + 1, 0);
            reach[0] = 1;
            for (std::size_t a = 0; a < n; ++a) {
                if (!reach[a]) continue;
                for (std::size_t b = a + 2; b <= n && b <= a + 6; ++b) {
                    if (a == 0 && b == n) continue;
                    if (m_vocabulary.count(Join(chars, a, b))) {
                        reach[b] = 1;
                        parts[b] = parts[a] + 1;
                    }
                }
            }
            return reach[n] != 0;
        };
        // The corpus writes a pronoun or demonstrative apart from the word
        // beside it (发给 你, 感谢 您, 这 款, 本 店); jieba lists many such
        // pairs as phrases (发给你/l). A pronoun here is a one-character
        // corpus word whose commonest tag is r.
        std::unordered_set<std::string> pronouns;
        std::unordered_set<std::string> joiners;  // common conjunctions
        constexpr long kCommonJoiner = 500;     // corpus count of the conjunction
        if (m_options.pronounsApart) {
            std::map<std::string, std::pair<long, int>> top;  // char -> (count, handle)
            for (const auto& [key, count] : m_core) {
                if (CharsOf(key.first).size() != 1) continue;
                auto& t = top[key.first];
                if (count > t.first) t = {count, key.second};
            }
            for (const auto& [ch, t] : top) {
                if (t.second == Handle("r")) pronouns.insert(ch);
                if (t.second == Handle("c") && t.first >= kCommonJoiner) joiners.insert(ch);
            }
        }
        // Jieba also lists a common conjunction glued to a word of two
        // characters or more (和普京/nz, 和澳洲): the corpus writes them apart.
        // A one-character rest stays (和弦), and so does a word whose first
        // two characters are a word (和平路, 并行度).
        std::unordered_set<std::string> listed;
        for (const JiebaEntry& e : listWords) listed.insert(e.word);
        auto known = [&](const std::string& w) {
            return m_vocabulary.count(w) > 0 || listed.count(w) > 0;
        };
        auto isJoinerCompound = [&](const std::string& word) {
            const std::vector<std::string> chars = CharsOf(word);
            if (chars.size() < 3 || !joiners.count(chars.front())) return false;
            return known(Join(chars, 1, chars.size())) && !known(Join(chars, 0, 2));
        };
        auto isPronounCompound = [&](const std::string& word) {
            const std::vector<std::string> chars = CharsOf(word);
            if (chars.size() < 2 || pronouns.empty()) return false;
            const std::string head = Join(chars, 0, chars.size() - 1);
            const std::string tail = Join(chars, 1, chars.size());
            return (pronouns.count(chars.back()) && m_vocabulary.count(head)) ||
                   (pronouns.count(chars.front()) && m_vocabulary.count(tail));
        };
        for (auto& [word, entries] : candidates) {
            if (splitInCorpus.count(word)) continue;
            bool phrase = false, idiom = false;
            for (const JiebaEntry* e : entries) {
                phrase = phrase || e->tag == "i" || e->tag == "l";
                idiom = idiom || e->tag == "i";
            }
            if (!phrase && isCompoundOfCorpusWords(word)) {
                dropped["a compound of newspaper words"] += entries.size();
                entries.clear();
            } else if (!idiom && isPronounCompound(word)) {
                dropped["a pronoun and a newspaper word"] += entries.size();
                entries.clear();
            } else if (!idiom && isJoinerCompound(word)) {
                dropped["a conjunction and a word"] += entries.size();
                entries.clear();
            }
        }
        std::vector<std::pair<long, const JiebaEntry*>> kept;
        for (const auto& [word, entries] : candidates) {
            if (entries.empty()) continue;
            if (splitInCorpus.count(word)) {
                dropped["written as several words in the corpus"] += entries.size();
                continue;
            }
            for (const JiebaEntry* e : entries) {
                const long scaled =
                    std::max<long>(1, std::lround(e->frequency * m_options.jiebaScale));
                kept.emplace_back(scaled, e);
            }
        }
        // The budget bounds the dictionary's growth. The pair costs do not
        // need the total below the smoothing total (2.16 M): a cost stays
        // positive while each single count does, and the largest (的) is far
        // below it. The floor below needs about 0.7 M of it.
        const long budget = m_options.maxCoreMass - mass(core);
        std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second->word < b.second->word;
        });
        for (const auto& [scaled, e] : kept) {
            if (jiebaMass + scaled > budget) {
                ++dropped["over the frequency budget"];
                continue;
            }
            jiebaMass += scaled;
            ++jiebaWords;
            core[{e->word, Handle(e->tag)}] += scaled;
            if (e->tag != "ns") m_vocabularyNoPlaces.insert(e->word);
            if (e->tag != "nr") m_vocabularyNoPersons.insert(e->word);
        }
        say("jieba: " + std::to_string(jiebaWords) + " words added, mass " +
            std::to_string(jiebaMass) + "; " + std::to_string(raisedWords) +
            " corpus words raised to jieba's count, mass " + std::to_string(raised));
        for (const auto& [why, n] : dropped)
            say("  jieba dropped " + std::to_string(n) + ": " + why);

        // A list word whose first character is a frequent word of its own
        // loses to the two characters even when nothing else speaks for the
        // split: the pair costs fall back on the first word's count when the
        // pair is unseen, and that count is the character's for the split and
        // the word's own for the word (您好: 3 against 您's 277). A floor of a
        // share of the first character's count lets the word win where the
        // corpus has no evidence for either reading.
        if (m_options.charFloor > 0) {
            std::unordered_map<std::string, long> listed;  // word -> list frequency
            for (const JiebaEntry& e : listWords)
                if (!e.isName && e.tag[0] != '?' && IsKeyable(e.word))
                    listed[e.word] = std::max(listed[e.word], e.frequency);
            auto countOf = [&](const std::string& w, int* topHandle) {
                long total = 0, top = -1;
                for (auto it = core.lower_bound({w, INT32_MIN}); it != core.end() && it->first.first == w;
                     ++it) {
                    total += it->second;
                    if (it->second > top && it->first.second > 2)
                        top = it->second, *topHandle = it->first.second;
                }
                return total;
            };
            struct Raise {
                long listFrequency;
                std::pair<std::string, int> key;
                long by;
            };
            std::vector<Raise> raises;
            long wanted = 0;
            for (const auto& [w, listFrequency] : listed) {
                const std::vector<std::string> chars = CharsOf(w);
                if (chars.size() < 2 || chars.size() > m_options.charFloorMaxChars) continue;
                // A word the list hardly knows (请拨 3, against 拨打 338) is
                // no evidence against its characters.
                if (listFrequency < m_options.charFloorMinFrequency) continue;
                int handle = 0, charHandle = 0;
                const long current = countOf(w, &handle);
                if (current == 0 || handle == 0) continue;  // dropped above
                const long floor = std::min<long>(
                    m_options.charFloorCap,
                    std::lround(m_options.charFloor * countOf(chars[0], &charHandle)));
                if (floor <= current) continue;
                raises.push_back({listFrequency, {w, handle}, floor - current});
                wanted += floor - current;
            }
            // The most common words first while the frequency budget lasts.
            std::sort(raises.begin(), raises.end(), [](const Raise& a, const Raise& b) {
                return a.listFrequency != b.listFrequency ? a.listFrequency > b.listFrequency
                                                          : a.key < b.key;
            });
            long room = std::max<long>(0, m_options.maxCoreMass - mass(core));
            long given = 0, raisedWords = 0;
            for (const Raise& r : raises) {
                if (r.by > room) break;
                core[r.key] += r.by;
                room -= r.by;
                given += r.by;
                ++raisedWords;
            }
            char line[200];
            std::snprintf(line, sizeof line,
                          "floor %.3g of the first character's count (at most %ld): %ld of %zu list "
                          "words raised, mass %ld of %ld wanted",
                          m_options.charFloor, m_options.charFloorCap, raisedWords, raises.size(),
                          given, wanted);
            say(line);
        }
    }

    // The core dictionary.
    {
        std::vector<DictWord> words;
        for (const auto& [key, count] : core)
            words.push_back(
                {key.first, key.second, static_cast<int32_t>(std::min<long>(count, INT32_MAX))});
        std::vector<std::string> skipped;
        out.resources.emplace_back("data\\coreDict.dct", BuildDictionaryResource(words, &skipped));
        say("coreDict.dct: " + std::to_string(words.size() - skipped.size()) + " entries, mass " +
            std::to_string(mass(core)) + ", " + std::to_string(skipped.size()) +
            " not stored (cannot be keyed)");
    }

    // Tag transitions.
    {
        RoleData tags;
        tags.tagCounts = m_tagCounts;
        tags.transitions = m_tagTransitions;
        out.resources.emplace_back("data\\lexical.ctx", tags.Context());
        say("lexical.ctx: " + std::to_string(m_tagCounts.size()) + " tags, " +
            std::to_string(m_tagTransitions.size()) + " transitions");
    }

    if (m_options.bigrams) {
        std::vector<DictWord> pairs;
        long rare = 0;
        // A pair at a sentence edge (a marker or a punctuation mark on either
        // side) is kept however rare: it is the only evidence many everyday
        // words (你好) have in the newspaper.
        auto atSentenceEdge = [](const std::string& key) {
            std::size_t at = 0;
            while (at < key.size() && key[at] != '@')
                at += std::max<std::size_t>(1, CharLength(key.c_str() + at));
            if (at >= key.size()) return false;
            const std::string first = key.substr(0, at), second = key.substr(at + 1);
            return first == kSentenceBegin || second == kSentenceEnd ||
                   (!first.empty() && ClassifyChar(first.c_str()) == ClassPunct) ||
                   (!second.empty() && ClassifyChar(second.c_str()) == ClassPunct);
        };
        for (const auto& [key, count] : m_pairs) {
            if (count < m_options.minPairCount && !atSentenceEdge(key)) {
                ++rare;
                continue;
            }
            pairs.push_back({key, 3, static_cast<int32_t>(std::min<long>(count, INT32_MAX))});
        }
        if (rare > 0)
            say("bigrams: " + std::to_string(rare) + " pairs seen fewer than " +
                std::to_string(m_options.minPairCount) + " times left out");
        std::vector<std::string> skipped;
        out.resources.emplace_back("data\\BigramDict.dct",
                                   BuildDictionaryResource(pairs, &skipped));
        say("BigramDict.dct: " + std::to_string(pairs.size() - skipped.size()) + " pairs, " +
            std::to_string(skipped.size()) + " not stored (first word cannot be keyed)");
    }

    if (m_options.roles) {
        if (m_options.firstPassRoles) {
            // The first segmentation as it meets a name it does not know: the
            // core dictionary without person names.
            std::vector<DictWord> words;
            for (const auto& [key, count] : core)
                if (key.second != Handle("nr"))
                    words.push_back({key.first, key.second,
                                     static_cast<int32_t>(std::min<long>(count, INT32_MAX))});
            const std::string coreBytes = BuildDictionaryResource(words);
            CDictionary coreWithoutNames, bigramDictionary;
            coreWithoutNames.LoadFromBuffer(coreBytes.data(), coreBytes.size());
            for (const auto& [name, bytes] : out.resources)
                if (name == "data\\BigramDict.dct")
                    bigramDictionary.LoadFromBuffer(bytes.data(), bytes.size());
            auto segment = std::make_unique<CSegment>();
            for (const auto& p : m_paragraphs)
                CountRoles(PiecesOf(p), segment.get(), &coreWithoutNames, &bigramDictionary);
        } else {
            for (const auto& p : m_paragraphs) CountRoles(PiecesOf(p));
        }
        long jiebaPersons = 0, jiebaTranslit = 0, jiebaPlaces = 0;
        if (m_options.jiebaPlaces) {
            // Jieba's place names, broken as the first segmentation would break
            // them, add first, middle and last parts (entries only).
            for (const JiebaEntry& e : m_jieba) {
                if (e.rawTag != "ns" || m_vocabulary.count(e.word)) continue;
                const std::vector<std::string> f = Fragments(e.word, m_vocabularyNoPlaces);
                if (f.size() < 2) continue;
                const long count =
                    std::max<long>(1, std::lround(e.frequency * m_options.jiebaScale));
                for (std::size_t j = 0; j < f.size(); ++j)
                    m_ns.entries[{f[j], j == 0              ? kFirstPart
                                        : j + 1 == f.size() ? kLastPart
                                                            : kMiddlePart}] += count;
                ++jiebaPlaces;
            }
        }
        if (m_options.jiebaNames) {
            // Jieba's Chinese names add surnames and given-name characters;
            // its transliterations add syllables. Entries only: the role
            // transitions come from the corpus.
            const Counts corpusPersonRoles = m_nr.entries;
            for (const JiebaEntry& e : m_jieba) {
                if (!e.isName) continue;
                const long f = std::max<long>(1, std::lround(e.frequency * m_options.jiebaScale));
                const std::vector<std::string> chars = CharsOf(e.word);
                if (e.rawTag == "nrt") {
                    if (chars.size() < 2) continue;
                    for (std::size_t j = 0; j < chars.size(); ++j)
                        m_tr.entries[{chars[j], j == 0                  ? kFirstPart
                                                : j + 1 == chars.size() ? kLastPart
                                                                        : kMiddlePart}] += f;
                    ++jiebaTranslit;
                    continue;
                }
                if (chars.size() < 2 || chars.size() > 3) continue;
                if (m_nr.entries.find({chars[0], kSurname}) == m_nr.entries.end()) continue;
                // Jieba tags ordinary words as names too (和睦, 亚太, 和尚)
                // and cuts of a conjunction with a given name (和少安, 和慈禧):
                // a word the sources write as another word is no name, and a
                // surname adds only its corpus share (NamePartShare). Given-name
                // characters keep jieba's counts: weighing them too lost names
                // in the held-out news.
                if (m_vocabularyNoPersons.count(e.word)) continue;
                const long surname =
                    std::lround(f * NamePartShare(corpusPersonRoles, chars[0], kSurname));
                if (surname > 0) m_nr.entries[{chars[0], kSurname}] += surname;
                if (chars.size() == 2) {
                    m_nr.entries[{chars[1], kGivenSingle}] += f;
                } else {
                    m_nr.entries[{chars[1], kGivenFirst}] += f;
                    m_nr.entries[{chars[2], kGivenSecond}] += f;
                }
                ++jiebaPersons;
            }
        }
        // The transliteration tables seed every syllable the recogniser may meet.
        for (const char* table : {kTranslitTableA, kTranslitTableB, kTranslitTableC}) {
            for (const std::string& c : CharsOf(table))
                for (int role : {kFirstPart, kMiddlePart, kLastPart})
                    if (!m_tr.entries.count({c, role})) m_tr.entries[{c, role}] = 1;
        }
        // Place suffixes that the post-adjustment glues to a place name.
        long suffixes = 0;
        {
            std::map<std::string, long> suffixCounts;
            for (const auto& [key, count] : m_core) {
                if (key.second != Handle("ns")) continue;
                const std::vector<std::string> chars = CharsOf(key.first);
                if (chars.size() < 3) continue;
                const std::string head = Join(chars, 0, chars.size() - 1);
                if (m_core.count({head, Handle("ns")})) suffixCounts[chars.back()] += count;
            }
            for (const auto& [suffix, count] : suffixCounts) {
                if (count < 20) continue;
                m_ns.entries[{suffix, kPlaceSuffix}] += count;
                ++suffixes;
            }
        }
        // Role 44 only where the fusion is seen more than once.
        for (auto it = m_nr.entries.begin(); it != m_nr.entries.end();) {
            if (it->first.second == kSplitWord && it->second < 2)
                it = m_nr.entries.erase(it);
            else
                ++it;
        }
        const std::pair<const char*, RoleData*> kinds[] = {
            {"nr", &m_nr}, {"ns", &m_ns}, {"tr", &m_tr}};
        for (const auto& [name, data] : kinds) {
            std::vector<DictWord> words;
            for (const auto& [key, count] : data->entries)
                words.push_back({key.first, key.second,
                                 static_cast<int32_t>(std::min<long>(count, INT32_MAX))});
            std::vector<std::string> skipped;
            out.resources.emplace_back(std::string("data\\") + name + ".dct",
                                       BuildDictionaryResource(words, &skipped));
            out.resources.emplace_back(std::string("data\\") + name + ".ctx", data->Context());
            std::map<int, long> perRole;
            for (const auto& [key, count] : data->entries) ++perRole[key.second];
            std::string roles;
            for (const auto& [role, n] : perRole)
                roles += " " + std::to_string(role) + ":" + std::to_string(n);
            say(std::string(name) + ".dct: " + std::to_string(words.size() - skipped.size()) +
                " entries (role:entries" + roles + "), " + std::to_string(skipped.size()) +
                " not stored; " + name + ".ctx: " + std::to_string(data->tagCounts.size()) +
                " roles");
        }
        say("role data from jieba: " + std::to_string(jiebaPlaces) + " place names, " +
            std::to_string(jiebaPersons) + " person names, " + std::to_string(jiebaTranslit) +
            " transliterations; place suffixes: " + std::to_string(suffixes));
    }
    return out;
}

}  // namespace segdata
