// CResult: the segmenter engine. It owns every store (dictionaries,
// statistics, recognisers) and the per-sentence tables, splits a paragraph
// into sentences, runs the pipeline on each (segmentation, name recognition,
// second segmentation, part-of-speech tagging, ranking) and formats the best
// result.
//
// Build one with the constructor, fill its stores with LoadStores, then call
// AnalyzeParagraph as often as needed. Everything per sentence is kept in
// tables allocated at construction and overwritten by each call. Not
// thread-safe and not re-entrant: one call at a time.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "store/Dictionary.h"
#include "store/LoadStatus.h"
#include "segment/Segment.h"
#include "tagging/Span.h"
#include "tagging/TextMemo.h"
#include "tagging/UnknowWord.h"
#include "base/WordItem.h"

// Receives the pieces of a paragraph in order: the best word list of each
// piece (item 0 is the piece's opening word, the begin marker or the clause
// mark that opened it) and each line or blank mark between them.
class CPieceSink {
public:
    virtual ~CPieceSink() = default;
    virtual void OnWords(const WordList& words) = 0;
    virtual void OnMark(std::string_view mark) = 0;
};

// Orders candidates by score, best first: an exchange sort over `score` and
// `order` (both `count` long) that swaps only on a strictly higher score, so
// candidates with equal scores keep their order.
void OrderByScore(double* score, int* order, int count);

class CResult {
public:
    // Print styles of FormatWords.
    enum PrintStyle : int { PlainStyle = 0, BracketStyle = 1, MarkupStyle = 2 };

    // Names of the resources in a pack.
    static constexpr const char* kCoreDictionaryName = "data\\coreDict.dct";
    static constexpr const char* kBigramDictionaryName = "data\\BigramDict.dct";
    static constexpr const char* kLexicalContextName = "data\\lexical.ctx";
    static constexpr const char* kPersonBaseName = "data\\nr";
    static constexpr const char* kPlaceBaseName = "data\\ns";
    static constexpr const char* kTranslitBaseName = "data\\tr";

    // An engine with empty stores: every word is unknown, every statistic
    // zero. Allocates the per-sentence tables; throws std::bad_alloc.
    CResult();
    ~CResult();
    CResult(const CResult&) = delete;
    CResult& operator=(const CResult&) = delete;

    // Loads every store from the pack at `packPath`, in a fixed order, and
    // returns each resource's outcome. A store whose resource is missing or
    // malformed stays as it was (empty at first) and the engine still runs;
    // the caller decides whether that is an error.
    // The operator's words (see UserDictionary.h) are then added to the core
    // dictionary from `userWordsPath`, or, when it is empty, from
    // "wordloom.user.txt" beside the pack; an absent file adds nothing.
    [[nodiscard]] CLoadStatus LoadStores(const std::string& packPath,
                                         const std::string& userWordsPath = {});

    // Splits `paragraph` (NUL-terminated GBK) into sentences and clauses,
    // analyses each and appends the formatted best result to *out (cleared
    // first); line feeds, carriage returns and blanks are copied to *out where
    // they stood. Returns true. Any length is accepted; the export limits it.
    bool AnalyzeParagraph(const char* paragraph, std::string* out);
    // As above, handing each analysed piece and mark to `sink` instead.
    bool AnalyzeParagraph(const char* paragraph, CPieceSink& sink);

    // Runs the pipeline on one sentence (with its markers): segmentation,
    // name recognition, second segmentation with the names, part-of-speech
    // tagging, ranking and adjustment. Leaves the ranked results in
    // Result(0 .. ResultCount() - 1) and returns ResultCount().
    int AnalyzeSentence(const char* sentence);

    // Scores the tagged candidates, orders them best first (equal scores keep
    // their order) and writes each, adjusted, into the results.
    void RankCandidates();
    // Sum of the words' values and of the tag-transition terms of the list.
    double ScoreCandidate(const WordList& list) const;
    // Rule-based joins and splits of a tagged list (person names split into
    // surname and given name, reduplications joined, place and letter-string
    // runs joined). Writes only text and handle of `target` items; a joined
    // text is cut to 99 bytes on a character boundary.
    void AdjustWords(WordList& source, WordList& target) const;
    // Splits a person name into surname, second surname and given name using
    // the person role dictionary. False when the word should stay whole.
    bool SplitPersonName(const char* word, std::string* surname, std::string* surname2,
                         std::string* given) const;

    // Formats items 1 .. (up to the first empty text or end marker) of `list`
    // in the current print style and tag width into *out (cleared first).
    void FormatWords(const WordList& list, std::string* out) const;
    // Printed text of a tag in styles 1 and 2: one of 46 known tags (most print
    // as their letters), or "@" for any other handle.
    static const char* TagText(PosHandle handle);
    // The tag of a handle as the plain style prints it: its letters ("n",
    // "nr"), or "x" (not analysed) for a handle without letters.
    static std::string PlainTag(PosHandle handle);

    int TagWidth() const { return m_nTagWidth; }
    void SetTagWidth(int width) { m_nTagWidth = width; }
    int PrintStyle() const { return m_nPrintStyle; }
    void SetPrintStyle(int style) { m_nPrintStyle = style; }

    int ResultCount() const { return m_nResultCount; }
    const WordList& Result(int i) const { return (*m_results)[i]; }
    double ResultScore(int i) const { return m_resultScores[i]; }

    // The stores, for tests and tools that fill them from memory (the
    // taggers follow the stores' generations).
    CDictionary& CoreDictionary() { return m_coreDictionary; }
    CDictionary& BigramDictionary() { return m_bigramDictionary; }
    CSpan& PosTagger() { return m_posTagger; }
    CUnknowWord& PersonRecognizer() { return m_personRecognizer; }
    CUnknowWord& TranslitRecognizer() { return m_transRecognizer; }
    CUnknowWord& PlaceRecognizer() { return m_placeRecognizer; }
    CSegment& Segmenter() { return m_segmenter; }

private:
    // "wordloom.user.txt" in the pack's folder.
    static std::string BesidePack(const std::string& packPath);
    // Loads the core dictionary of the pack with the operator's words at
    // `userWordsPath` added, and notes both outcomes in *status.
    void LoadCoreWithUserWords(const std::string& packPath, const std::string& userWordsPath,
                               CLoadStatus* status);
    // The sentence as the stores are asked about it (see Traditional.h).
    const char* SimplifiedSentence();
    // `words` with the sentence's own text when it held traditional
    // characters; else `words` itself.
    const WordList& OriginalText(const WordList& words);
    // The recognisers' names enter the path word graph of every candidate.
    void RecognizeNames();
    // Every candidate of the second segmentation gets its tags.
    void TagPartsOfSpeech();

    double m_dBigramLambda = 0.1;
    std::unique_ptr<std::array<WordList, kMaxCandidates>> m_results;
    double m_resultScores[kMaxCandidates] = {};
    int m_nResultCount = 0;
    int m_nTagWidth = 2;
    int m_nPrintStyle = PlainStyle;
    CSegment m_segmenter;
    CDictionary m_coreDictionary;
    // Asked only for word pairs with a handle: no prefix trie.
    CDictionary m_bigramDictionary{CDictionary::kExactOnly};
    CSpan m_posTagger;
    CUnknowWord m_personRecognizer;
    CUnknowWord m_transRecognizer;
    CUnknowWord m_placeRecognizer;
    // Working buffers of AnalyzeParagraph, kept to reuse their capacity.
    std::string m_sentence;
    // m_sentence with traditional characters in their simplified forms (the
    // text the stores are asked about), how many there were, and the best
    // result with the sentence's own text restored.
    std::string m_simplified;
    size_t m_nTraditional = 0;
    std::unique_ptr<WordList> m_restored = std::make_unique<WordList>();
    // The candidates the four taggers computed for each text, shared: they
    // ask about the same words one after another.
    CTextMemo m_textMemo;
    std::string m_formatted;
};
