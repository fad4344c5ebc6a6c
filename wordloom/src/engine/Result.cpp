#include "engine/Result.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/CharClass.h"
#include "GbkText.h"
#include "TaggerText.h"
#include "base/Traditional.h"
#include "base/WholeTokens.h"
#include "engine/TextPieces.h"
#include "store/PackReader.h"
#include "store/UserWords.h"

namespace {

// Whether `text` (four GBK bytes) is one of the common two-character
// surnames. The newspaper's role counts hold too few of them to tell them
// from two one-character surnames (欧 and 阳), yet the corpus writes them as
// one word (欧阳/nr 修/nr).
bool IsCompoundSurname(std::string_view text) {
    if (text.size() != 4) return false;
    const std::string_view surnames(kCompoundSurnames);
    for (size_t i = 0; i + 4 <= surnames.size(); i += 4) {
        if (surnames.substr(i, 4) == text) return true;
    }
    return false;
}

constexpr PosHandle kHandleA = 0x6100;   // "a"
constexpr PosHandle kHandleN = 0x6E00;   // "n"
constexpr PosHandle kHandleNt = 0x6E74;  // "nt"
constexpr PosHandle kHandleNz = 0x6E7A;  // "nz"
constexpr PosHandle kHandleU = 0x7500;   // "u"
constexpr PosHandle kHandleV = 0x7600;   // "v"

// The first letter of a handle: "v" for v, vd, vg, vn.
int Family(PosHandle handle) {
    return handle / 256;
}

bool TextIs(const WordItem& item, const char* text) {
    return std::strcmp(item.text, text) == 0;
}

size_t TextLength(const WordItem& item) {
    return std::strlen(item.text);
}

// The item at `index` when it exists and has a text, else null.
const WordItem* ItemAt(const WordList& list, int index) {
    if (index < 0 || index >= kMaxWordItems || list[index].text[0] == '\0') return nullptr;
    return &list[index];
}

// Whether texts joined into one item still fit a word text. Joins that would
// not fit are not made, so the item limit never costs text.
bool FitsOneItem(std::initializer_list<const WordItem*> items) {
    size_t total = 0;
    for (const WordItem* item : items) total += item != nullptr ? TextLength(*item) : 0;
    return total <= static_cast<size_t>(kMaxWordBytes);
}

static_assert(sizeof(kYuan) == 3, "AdjustWords compares it as two bytes");

// Writes items into a result list, never past its last item (which is kept
// for the terminating empty text).
class ListWriter {
public:
    explicit ListWriter(WordList& list) : m_list(list) {}

    void Add(std::string_view text, PosHandle handle) {
        if (m_nCount >= kMaxWordItems - 1) return;  // the list is full: the rest is dropped
        WordItem& item = m_list[m_nCount++];
        if (text.size() <= static_cast<size_t>(kMaxWordBytes)) {
            std::memcpy(item.text, text.data(), text.size());  // fits: nothing to cut
            item.text[text.size()] = '\0';
        } else {
            CopyTextCut(item.text, kWordTextBytes, text);
        }
        item.handle = handle;
    }
    void Finish() { m_list[m_nCount].text[0] = '\0'; }

private:
    WordList& m_list;
    int m_nCount = 0;
};

// The tag texts of styles 1 and 2, sorted by handle.
struct TagName {
    PosHandle handle;
    const char* text;
};

constexpr TagName kTagNames[] = {
    {MakePosHandle('a'), "a"},       {MakePosHandle('a', 'd'), "ad"},
    {MakePosHandle('a', 'g'), "ga"}, {MakePosHandle('a', 'n'), "an"},
    {MakePosHandle('b'), "f"},       {MakePosHandle('c'), "c"},
    {MakePosHandle('d'), "d"},       {MakePosHandle('d', 'g'), "d"},
    {MakePosHandle('e'), "e"},       {MakePosHandle('f'), "nd"},
    {MakePosHandle('g'), "g"},       {MakePosHandle('h'), "h"},
    {MakePosHandle('i'), "i"},       {MakePosHandle('j'), "j"},
    {MakePosHandle('k'), "k"},       {MakePosHandle('l'), "l"},
    {MakePosHandle('m'), "m"},       {MakePosHandle('n'), "n"},
    {MakePosHandle('n', 'g'), "gn"}, {MakePosHandle('n', 'r'), "nh"},
    {MakePosHandle('n', 's'), "ns"}, {MakePosHandle('n', 't'), "ni"},
    {MakePosHandle('n', 'x'), "ws"}, {MakePosHandle('n', 'z'), "nz"},
    {MakePosHandle('o'), "o"},       {MakePosHandle('p'), "p"},
    {MakePosHandle('q'), "q"},       {MakePosHandle('r'), "r"},
    {MakePosHandle('s'), "nl"},      {MakePosHandle('t'), "nt"},
    {MakePosHandle('t', 'g'), "gt"}, {MakePosHandle('u'), "u"},
    {MakePosHandle('u', 'd'), "ud"}, {MakePosHandle('u', 'g'), "ug"},
    {MakePosHandle('u', 'j'), "uj"}, {MakePosHandle('u', 'l'), "ul"},
    {MakePosHandle('u', 'v'), "uv"}, {MakePosHandle('u', 'z'), "uz"},
    {MakePosHandle('v'), "v"},       {MakePosHandle('v', 'd'), "vd"},
    {MakePosHandle('v', 'g'), "gv"}, {MakePosHandle('v', 'n'), "vn"},
    {MakePosHandle('w'), "w"},       {MakePosHandle('x'), "x"},
    {MakePosHandle('y'), "u"},       {MakePosHandle('z'), "a"},
};
static_assert(std::size(kTagNames) == 46);

// The item AdjustWords is at (s, at `index` of `source`) and the two after
// it, when they exist.
struct AdjustWindow {
    WordList& source;
    int index;
    WordItem& s;
    const WordItem* s1;
    const WordItem* s2;
};

// What a rule of AdjustOne returns when it does not apply.
constexpr int kNoJoin = -1;

// Whether the item after w.s is the two-byte text `two`.
bool NextIs2(const AdjustWindow& w, const char* two) {
    return w.s1 != nullptr && TextLength(*w.s1) == 2 && w.s1->text[0] == two[0] &&
           w.s1->text[1] == two[1];
}

// A numeral followed by the same two-byte text twice: one numeral.
int JoinRepeatedNumeral(const AdjustWindow& w, ListWriter& out, std::string& joined) {
    const WordItem* s1 = w.s1;
    const WordItem* s2 = w.s2;
    if (w.s.handle != kHandleM || s1 == nullptr || TextLength(*s1) != 2 || s2 == nullptr ||
        !TextIs(*s1, s2->text) || !FitsOneItem({&w.s, s1, s2})) {
        return kNoJoin;
    }
    joined.assign(w.s.text).append(s1->text).append(s2->text);
    out.Add(joined, kHandleM);
    return 2;
}

// A one-character word said twice (AA), and a two-character noun or
// adjective after it (AAB): one word, a verb or noun when either half is.
int JoinReduplication(const AdjustWindow& w, ListWriter& out, std::string& joined) {
    const WordItem& s = w.s;
    if (TextLength(s) != 2 || !NextIs2(w, s.text)) return kNoJoin;
    const WordItem* s1 = w.s1;
    PosHandle handle = kHandleA;
    if (Family(s.handle) == 'v' || Family(s1->handle) == 'v') handle = kHandleV;
    if (Family(s.handle) == 'n' || Family(s1->handle) == 'n') handle = kHandleN;
    joined.assign(s.text).append(s1->text);
    int consumed = 1;
    if (const WordItem* t = w.s2; t != nullptr && TextLength(*t) == 2 &&
                                  ((handle == kHandleV && Family(t->handle) == 'n') ||
                                   (handle == kHandleA && Family(t->handle) == 'a'))) {
        joined.append(t->text);
        consumed = 2;
    }
    out.Add(joined, handle);
    return consumed;
}

// A verb or adjective character followed by a two-character word starting
// with it (A AB): one word.
int JoinSyllableAndWord(const AdjustWindow& w, ListWriter& out, std::string& joined) {
    const WordItem& s = w.s;
    const WordItem* s1 = w.s1;
    if (TextLength(s) != 2 || s1 == nullptr || TextLength(*s1) != 4 ||
        std::strncmp(s1->text, s.text, 2) != 0 ||
        !(Family(s.handle) == 'v' || s.handle == kHandleA)) {
        return kNoJoin;
    }
    const bool verb = Family(s.handle) == 'v' || Family(s1->handle) == 'v';
    joined.assign(s.text).append(s1->text);
    out.Add(joined, verb ? kHandleV : kHandleA);
    return 1;
}

// A, AB, B: one word with the middle item's handle.
int JoinAabPattern(const AdjustWindow& w, ListWriter& out, std::string& joined) {
    const WordItem& s = w.s;
    const WordItem* s1 = w.s1;
    const WordItem* s2 = w.s2;
    if (TextLength(s) != 2 || s1 == nullptr || TextLength(*s1) != 4 ||
        std::strncmp(s1->text, s.text, 2) != 0 || s2 == nullptr ||
        std::strncmp(s2->text, s1->text + 2, 2) != 0 || !FitsOneItem({&s, s1, s2})) {
        return kNoJoin;
    }
    joined.assign(s.text).append(s1->text).append(s2->text);
    out.Add(joined, s1->handle);
    return 2;
}

// A verb or noun followed by 员: one noun.
int JoinMemberSuffix(const AdjustWindow& w, ListWriter& out, std::string& joined) {
    const WordItem& s = w.s;
    if ((s.handle != kHandleV && s.handle != kHandleN) || !NextIs2(w, kYuan) ||
        !FitsOneItem({&s, w.s1})) {
        return kNoJoin;
    }
    joined.assign(s.text).append(w.s1->text);
    out.Add(joined, kHandleN);
    return 1;
}

// A letter string followed by more letter strings, dots and numbers: one
// letter string, as long as it fits an item.
int JoinLetterString(const AdjustWindow& w, ListWriter& out, std::string& joined) {
    if (w.s.handle != kHandleNx) return kNoJoin;
    joined.assign(w.s.text);
    int consumed = 0;
    for (const WordItem* next = w.s1; next != nullptr;
         next = ItemAt(w.source, w.index + consumed + 1)) {
        const bool joins = next->handle == kHandleNx || TextIs(*next, ".") ||
                           TextIs(*next, kFullWidthStop) ||
                           (next->handle == kHandleM && IsNumberText(next->text));
        if (!joins || joined.size() + TextLength(*next) > kMaxWordBytes) break;
        joined.append(next->text);
        ++consumed;
    }
    out.Add(joined, kHandleNx);
    return consumed;
}

class StringSink : public CPieceSink {
public:
    StringSink(const CResult& engine, std::string* out, std::string* scratch)
        : m_engine(engine), m_out(out), m_scratch(scratch) {}
    void OnWords(const WordList& words) override {
        m_engine.FormatWords(words, m_scratch);
        m_out->append(*m_scratch);
    }
    void OnMark(std::string_view mark) override { m_out->append(mark); }

private:
    const CResult& m_engine;
    std::string* m_out;
    std::string* m_scratch;
};

}  // namespace

void OrderByScore(double* score, int* order, int count) {
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (score[j] > score[i]) {
                std::swap(score[i], score[j]);
                std::swap(order[i], order[j]);
            }
        }
    }
}

CResult::CResult() : m_results(std::make_unique<std::array<WordList, kMaxCandidates>>()) {
    m_posTagger.SetMode(CSpan::PartOfSpeechMode);
    m_personRecognizer.SetKind(CUnknowWord::PersonKind);
    m_placeRecognizer.SetKind(CUnknowWord::PlaceKind);
    m_transRecognizer.SetKind(CUnknowWord::TranslitKind);
    for (CSpan* tagger : {&m_posTagger, &m_personRecognizer.Tagger(), &m_transRecognizer.Tagger(),
                          &m_placeRecognizer.Tagger()}) {
        tagger->ShareMemo(&m_textMemo);
    }
}

CResult::~CResult() = default;

CLoadStatus CResult::LoadStores(const std::string& packPath, const std::string& userWordsPath) {
    CLoadStatus status;
    LoadCoreWithUserWords(packPath, userWordsPath.empty() ? BesidePack(packPath) : userWordsPath,
                          &status);
    status.Note(kLexicalContextName, m_posTagger.LoadTransitions(kLexicalContextName, packPath));
    m_posTagger.SetMode(CSpan::PartOfSpeechMode);
    m_personRecognizer.LoadRoleFiles(kPersonBaseName, CUnknowWord::PersonKind, packPath, &status);
    m_placeRecognizer.LoadRoleFiles(kPlaceBaseName, CUnknowWord::PlaceKind, packPath, &status);
    m_transRecognizer.LoadRoleFiles(kTranslitBaseName, CUnknowWord::TranslitKind, packPath,
                                    &status);
    m_dBigramLambda = 0.1;
    m_nTagWidth = 2;
    m_nPrintStyle = PlainStyle;
    status.Note(kBigramDictionaryName,
                m_bigramDictionary.LoadFromPack(kBigramDictionaryName, packPath));
    return status;
}

std::string CResult::BesidePack(const std::string& packPath) {
    const size_t slash = packPath.find_last_of('/');
    return (slash == std::string::npos ? std::string() : packPath.substr(0, slash + 1)) +
           kUserDictionaryName;
}

void CResult::LoadCoreWithUserWords(const std::string& packPath, const std::string& userWordsPath,
                                    CLoadStatus* status) {
    CLoadStatus::UserWordsReport report;
    report.path = userWordsPath;
    UserDictionary words;
    const bool haveWords = ReadUserDictionary(userWordsPath, &words, &report.error);
    report.skipped = std::move(words.skipped);
    const std::vector<UserWord>& userWords = words.words;

    // The operator's words are merged into the resource's bytes, so the
    // store is built once: the core store is neither built twice nor held
    // twice (measured with 10,000 words: 80 ms and 17 MB of peak less).
    bool added = userWords.empty();
    bool tooMany = false;
    const LoadOutcome core = ReadPackResource(
        packPath, kCoreDictionaryName, [&](const unsigned char* data, size_t size) {
            const std::string_view resource(reinterpret_cast<const char*>(data), size);
            std::string withWords;
            if (!added && MergeUserWords(resource, userWords, &withWords)) {
                added = m_coreDictionary.LoadFromBuffer(withWords.data(), withWords.size());
                tooMany = !added;  // the resource is sound: the words overflow the store
                if (added) return true;
            }
            return m_coreDictionary.LoadFromBuffer(data, size);
        });
    status->Note(kCoreDictionaryName, core);
    // Without a sound core resource the words still go into the store.
    if (!added && !tooMany) added = AddUserWords(m_coreDictionary, userWords);
    if (!added) {
        report.error = userWordsPath + ": the words could not be added to the dictionary";
    } else if (haveWords) {
        report.added = userWords.size();
    }
    status->NoteUserWords(std::move(report));
}

bool CResult::AnalyzeParagraph(const char* paragraph, std::string* out) {
    out->clear();
    StringSink sink(*this, out, &m_formatted);
    return AnalyzeParagraph(paragraph, sink);
}

bool CResult::AnalyzeParagraph(const char* paragraph, CPieceSink& sink) {
    auto analyse = [&] {
        if (AnalyzeSentence(SimplifiedSentence()) > 0) sink.OnWords(OriginalText(Result(0)));
        // A sentence without any segmentation prints nothing.
    };
    auto pending = [&] { return !m_sentence.empty() && m_sentence != kSentenceBegin; };

    const size_t paragraphBytes = std::strlen(paragraph);
    m_sentence.assign(kSentenceBegin);
    const char* p = paragraph;
    while (*p != '\0') {
        // An address, a clock time or a code stays whole: its ':' '?' or ','
        // ends no sentence.
        const WholeToken token = WholeTokenAt(paragraph, paragraphBytes, p - paragraph);
        if (token.length > 0) {
            m_sentence.append(p, token.length);
            p += token.length;
            continue;
        }
        size_t length = CharLength(p);
        // A lead byte that ends the paragraph is no character; kept, it would
        // pair with the first byte of the end marker.
        if (length == 1 && static_cast<unsigned char>(*p) >= 0x80) break;
        if (length == 2 && !IsGbkTrailByte(p[1])) {
            // A lead byte without a trail byte: it becomes '?' and the next
            // byte starts a character of its own, so one bad byte does not
            // pair up the rest of the line (nor swallow a line break).
            m_sentence.push_back('?');
            ++p;
            continue;
        }
        const std::string_view ch(p, length);
        p += length;
        const Separator kind = ClassifySeparator(ch);
        if (kind == Separator::None) {
            m_sentence.append(ch);
            continue;
        }
        if (kind != Separator::LineOrBlank) m_sentence.append(ch);
        if (pending()) {
            if (kind != Separator::Clause) m_sentence.append(kSentenceEnd);
            analyse();
        }
        switch (kind) {
            case Separator::LineOrBlank:
                sink.OnMark(ch);
                m_sentence.assign(kSentenceBegin);
                break;
            case Separator::SentenceFinal:
                m_sentence.assign(kSentenceBegin);
                break;
            default:
                // The clause mark opens the next piece (and is not printed again).
                m_sentence.assign(ch);
                break;
        }
    }
    if (pending()) {
        m_sentence.append(kSentenceEnd);
        analyse();
    }
    return true;
}

const char* CResult::SimplifiedSentence() {
    m_simplified = m_sentence;
    m_nTraditional = SimplifyForLookup(m_simplified.data(), m_simplified.size());
    return m_simplified.c_str();
}

const WordList& CResult::OriginalText(const WordList& words) {
    if (m_nTraditional == 0) return words;
    // Both forms of a character are two bytes, so each word is the original
    // text at the same offset. Should the words ever not spell the sentence
    // (a text cut to the item size), they are printed as looked up.
    *m_restored = words;
    size_t offset = 0;
    for (WordItem& item : *m_restored) {
        if (item.text[0] == '\0') break;
        const size_t length = std::strlen(item.text);
        if (m_simplified.compare(offset, length, item.text) != 0) return words;
        std::memcpy(item.text, m_sentence.data() + offset, length);
        offset += length;
    }
    return *m_restored;
}

int CResult::AnalyzeSentence(const char* sentence) {
    m_nResultCount = 0;
    m_segmenter.SegmentSentence(sentence, m_coreDictionary, m_bigramDictionary, m_dBigramLambda);
    RecognizeNames();
    m_segmenter.ResegmentWithNewWords(m_bigramDictionary, m_coreDictionary, m_dBigramLambda);
    TagPartsOfSpeech();
    RankCandidates();
    return m_nResultCount;
}

void CResult::RecognizeNames() {
    // Each recogniser offers the names it finds in each candidate to the
    // path word graph, for the second segmentation to weigh.
    CDynamicArray& pathWords = m_segmenter.PathWordGraph();
    const CSegGraph& graph = m_segmenter.Graph();
    for (int i = 0; i < m_segmenter.CandidateCount(); ++i) {
        WordList& candidate = m_segmenter.Candidate(i);
        for (CUnknowWord* recognizer : {&m_personRecognizer, &m_transRecognizer, &m_placeRecognizer}) {
            recognizer->RecognizeInCandidate(m_coreDictionary, candidate, pathWords, graph);
        }
    }
}

void CResult::TagPartsOfSpeech() {
    for (int i = 0; i < m_segmenter.CandidateCount(); ++i) {
        m_posTagger.TagWords(m_segmenter.Candidate(i), m_coreDictionary, m_coreDictionary);
    }
}

void CResult::RankCandidates() {
    const int count = std::min(m_segmenter.CandidateCount(), kMaxCandidates);
    double score[kMaxCandidates];
    int order[kMaxCandidates];
    for (int i = 0; i < count; ++i) {
        score[i] = ScoreCandidate(m_segmenter.Candidate(i));
        order[i] = i;
    }
    OrderByScore(score, order, count);
    for (int i = 0; i < count; ++i) {
        AdjustWords(m_segmenter.Candidate(order[i]), (*m_results)[i]);
        m_resultScores[i] = score[i];
    }
    m_nResultCount = count;
}

double CResult::ScoreCandidate(const WordList& list) const {
    double score = 0;
    for (int k = 0; k < kMaxWordItems && list[k].text[0] != '\0'; ++k) {
        score += list[k].value;
        if (const WordItem* next = ItemAt(list, k + 1)) {
            score += m_posTagger.ScoreTerm(list[k].handle, next->handle);
        }
    }
    return score;
}

namespace {

// A person name (but 叶利钦) split into surname(s) and given name.
bool SplitPersonNameInto(const CResult& engine, const WordItem& s, ListWriter& out) {
    if (s.handle != kHandleNr || TextIs(s, kYeLiqin)) return false;
    std::string surname, surname2, given;
    if (!engine.SplitPersonName(s.text, &surname, &surname2, &given)) return false;
    for (const std::string* part : {&surname, &surname2, &given}) {
        if (!part->empty()) out.Add(*part, kHandleNr);
    }
    return true;
}

int JoinPlaceSuffix(const CDictionary& placeRoles, const AdjustWindow& w, ListWriter& out,
                    std::string& joined) {
    // A place name and a suffix the place role dictionary knows, 队, a
    // one-character suffix of a proper name, or 裔.
    const WordItem& s = w.s;
    const WordItem* s1 = w.s1;
    if (s.handle != kHandleNs || s1 == nullptr || !FitsOneItem({&s, s1})) return kNoJoin;
    const bool placeSuffix =
        placeRoles.Contains(s1->text, kRolePlaceSuffix);
    const bool team = TextIs(*s1, kDui);
    const bool nameSuffix = TextLength(*s1) == 2 && IsCharInList(s1->text, kPlaceNzSuffixes);
    if (!placeSuffix && !team && !nameSuffix && !TextIs(*s1, kYi)) return kNoJoin;
    PosHandle handle = kHandleN;
    if (placeSuffix) {
        handle = kHandleNs;
    } else if (team) {
        handle = kHandleNt;
    } else if (nameSuffix) {
        handle = kHandleNz;
    }
    joined.assign(s.text).append(s1->text);
    out.Add(joined, handle);
    return 1;
}

// Writes what the item at w.index becomes into `out`; returns how many of
// the items after it were taken in.
int AdjustOne(const CResult& engine, const CDictionary& placeRoles, const AdjustWindow& w,
              ListWriter& out, std::string& joined) {
    WordItem& s = w.s;
    if (w.index == 0) {
        // The piece's opening word (begin marker or clause mark) is never
        // printed: joining the next word to it would lose that word.
        out.Add(s.text, s.handle);
        return 0;
    }
    if (SplitPersonNameInto(engine, s, out)) return 0;
    // The rules in order; the first that applies says how many of the items
    // after s it took in.
    for (int (*rule)(const AdjustWindow&, ListWriter&, std::string&) :
         {JoinRepeatedNumeral, JoinReduplication, JoinSyllableAndWord}) {
        if (const int consumed = rule(w, out, joined); consumed != kNoJoin) return consumed;
    }
    if (Family(s.handle) == 'u' && s.handle % 256 != 0) {
        s.handle = kHandleU;  // auxiliaries print as plain "u"
        out.Add(s.text, s.handle);
        return 0;
    }
    for (int (*rule)(const AdjustWindow&, ListWriter&, std::string&) : {JoinAabPattern}) {
        if (const int consumed = rule(w, out, joined); consumed != kNoJoin) return consumed;
    }
    if (const int consumed = JoinPlaceSuffix(placeRoles, w, out, joined); consumed != kNoJoin) {
        return consumed;
    }
    for (int (*rule)(const AdjustWindow&, ListWriter&, std::string&) :
         {JoinMemberSuffix, JoinLetterString}) {
        if (const int consumed = rule(w, out, joined); consumed != kNoJoin) return consumed;
    }
    out.Add(std::string_view(s.text, TextLength(s)), s.handle);
    return 0;
}

}  // namespace

void CResult::AdjustWords(WordList& source, WordList& target) const {
    ListWriter out(target);
    std::string joined;
    int i = 0;
    while (i < kMaxWordItems && source[i].text[0] != '\0') {
        const WordItem* s1 = ItemAt(source, i + 1);
        const AdjustWindow window{source, i, source[i], s1,
                                  s1 != nullptr ? ItemAt(source, i + 2) : nullptr};
        i += AdjustOne(*this, m_placeRecognizer.RoleDictionary(), window, out, joined) + 1;
    }
    out.Finish();
}

bool CResult::SplitPersonName(const char* word, std::string* surname, std::string* surname2,
                              std::string* given) const {
    surname->clear();
    surname2->clear();
    given->clear();
    const size_t length = std::strlen(word);
    // Every character must be a double-byte hanzi or other character, so an
    // odd length (a lone lead byte) is refused as well.
    if (length < 3 || length > 8 || length % 2 != 0) return false;
    for (size_t i = 0; i < length; i += 2) {
        const int charClass = ClassifyChar(word + i);
        if (charClass != ClassHanzi && charClass != ClassOther) return false;
    }
    const CDictionary& d = m_personRecognizer.RoleDictionary();
    const std::string_view text(word, length);
    const int surnameRole = CUnknowWord::kSurnameRole;
    if (IsCompoundSurname(text.substr(0, 4)) || d.Contains(text.substr(0, 4), surnameRole)) {
        surname->assign(text.substr(0, 4));
    } else if (d.Contains(text.substr(0, 2), surnameRole)) {
        surname->assign(text.substr(0, 2));
    }
    const size_t surnameLength = surname->size();
    std::string_view rest = text.substr(surnameLength);
    if (length > 6 && rest.size() >= 2 && d.Contains(rest.substr(0, 2), surnameRole)) {
        surname2->assign(rest.substr(0, 2));
        rest.remove_prefix(2);
    }
    given->assign(rest);

    const int fs = d.FrequencyOf(*surname, surnameRole);
    const int fg = d.FrequencyOf(rest.substr(0, std::min<size_t>(2, rest.size())),
                                 CUnknowWord::kGivenFirstRole);
    if (surnameLength != 4) {
        if (surnameLength == 0 && length > 4) return false;
        if (given->size() > 4) return false;
        // Three transliteration characters need three characters (six
        // bytes); the count is the dearest test, so it comes last.
        if (length >= 6 && fs < d.FrequencyOf(kZhang, surnameRole) / 40 &&
            fg < d.FrequencyOf(kHua, CUnknowWord::kGivenFirstRole) / 20 &&
            TranslitCharCount(word) >= 3) {
            return false;
        }
        if (fs < 10 &&
            TranslitCharCount(given->c_str()) == static_cast<int>((length - surnameLength) / 2)) {
            return false;
        }
    }
    if (length == 4 && m_personRecognizer.LooksLikeGivenName(word)) return false;
    return true;
}

void CResult::FormatWords(const WordList& list, std::string* out) const {
    out->clear();
    for (int k = 1; k < kMaxWordItems; ++k) {
        const WordItem& item = list[k];
        if (item.text[0] == '\0' || item.handle == kEndHandle) break;
        const std::string letters = PlainTag(item.handle);
        std::string_view tag = letters;
        if (m_nPrintStyle == BracketStyle || m_nPrintStyle == MarkupStyle) {
            tag = TagText(item.handle);
        }
        tag = tag.substr(0, static_cast<size_t>(std::max(m_nTagWidth, 0)));

        switch (m_nPrintStyle) {
            case BracketStyle:
                out->append(item.text).append("\\");
                if (!tag.empty()) out->append("[").append(tag).append("]");
                break;
            case MarkupStyle:
                if (!tag.empty()) out->append("<any type=\"").append(tag).append("\">");
                out->append("<src>").append(item.text).append("</src>");
                if (!tag.empty()) out->append("</any>");
                break;
            default:
                out->append(item.text);
                if (!tag.empty()) out->append("/").append(tag);
                out->append("  ");
                break;
        }
    }
}

std::string CResult::PlainTag(PosHandle handle) {
    const char letters[3] = {static_cast<char>((handle >> 8) & 0xFF),
                             static_cast<char>(handle & 0xFF), '\0'};
    // An atom of characters no store knows (é, α) keeps the handle of its
    // character class, which has no letters: such a word is not analysed.
    if (!std::islower(static_cast<unsigned char>(letters[0]))) return "x";
    return letters;  // up to the first zero byte, as a C string
}

const char* CResult::TagText(PosHandle handle) {
    const auto* end = std::end(kTagNames);
    const auto* found =
        std::lower_bound(std::begin(kTagNames), end, handle,
                         [](const TagName& name, PosHandle value) { return name.handle < value; });
    return found != end && found->handle == handle ? found->text : "@";
}
