// Counting the segmenter's resources from the corpus and the jieba list.
//
// The builder sees the corpus as the segmenter will: numerals, time words and
// letter strings become their class words exactly as the segmenter's own
// predicates decide, paragraphs are cut into pieces where the segmenter cuts
// them (sentence-final marks end a piece with 末##末, clause marks end a piece
// and open the next), and names become role sequences for the recognisers.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Corpus.h"
#include "JiebaList.h"
#include "ThuoclList.h"

class CDictionary;
class CSegment;

namespace segdata {

struct BuildOptions {
    bool useJieba = true;           // widen the core dictionary with jieba's words
    bool jiebaNames = true;         // add jieba's person names to the role data
    bool jiebaPlaces = true;        // add jieba's place names to the place role data
    bool jiebaRaisesCounts = true;  // raise rare corpus words to jieba's count
    bool bigrams = true;            // write the bigram dictionary
    bool roles = true;              // write the six role resources
    bool namesInCore = true;        // corpus person names stay core words (nr)
    bool firstPassRoles = true;     // person roles on the first segmentation's pieces
    long minPairCount = 2;          // rarer word pairs are left out, except at sentence edges
    double jiebaScale = 0.0187;     // jieba frequency -> newspaper frequency
    long maxCoreMass = 4500000;     // frequency budget of the core dictionary (see Build)
    bool thuoclRaisesJieba = true;  // jieba words rated higher by a THUOCL list take its frequency
    bool pronounsApart = true;      // drop list words made of a pronoun and a corpus word
    double listOverSplit = 4;       // keep a list word the corpus writes apart n times when its
                                    // scaled count is at least this times n (0: never)
    double charFloor = 0.1;         // list words count at least this share of their first character
    std::size_t charFloorMaxChars = 2;  // ... up to this length
    long charFloorCap = 100;            // ... and at most this count,
    long charFloorMinFrequency = 20;    // ... when listed at least this often (jieba's scale)
};

// What the segmenter makes of one corpus token: the class word it stands for
// (未##数, 未##时, 未##串) or the empty string when it stays a word of its own.
std::string ClassWordOf(const std::string& word);

// A token as the builder counts it.
struct ViewToken {
    std::string text;  // the word, or its class word
    std::string word;  // the corpus word
    std::string tag;   // its tag (t for time, m for numerals, nx for strings)
    int nameKind = 0;  // 0 none, 1 Chinese person, 2 transliterated person, 3 place
    int nameId = -1;   // tokens of one name share an id (per paragraph)
    int namePart = 0;  // for Chinese persons: 1 surname, 2 given name
};

// One piece as the segmenter analyses it: `opener` is 始##始 or the clause
// mark that opened it (that mark is also the last token of the previous
// piece); `closed` says whether it ends with 末##末.
struct Piece {
    bool openedByMarker = true;
    std::vector<ViewToken> tokens;  // with the opening clause mark first, if any
    bool closed = true;
};

// Annotates a paragraph's tokens (class words, names) and cuts it into pieces.
std::vector<Piece> PiecesOf(const CorpusParagraph& paragraph);

// The resources ready for the pack, with a readable account of the build.
struct BuiltData {
    std::vector<std::pair<std::string, std::string>> resources;  // name -> bytes
    std::vector<std::string> report;
};

class CDataBuilder {
public:
    explicit CDataBuilder(BuildOptions options) : m_options(options) {}

    // Counts the paragraphs (the caller leaves out held-out days when it
    // measures accuracy).
    void AddCorpus(const std::vector<CorpusParagraph>& paragraphs);
    void AddJieba(const std::vector<JiebaEntry>& entries);
    // A THUOCL list of `domain` (see ThuoclTagOf). Its words that jieba's
    // list lacks join the core dictionary like jieba's, at jieba's scale:
    // the list's document frequencies are multiplied by the median ratio of
    // jieba's frequency to the list's over the words both hold. Person-name
    // lists are not used (the name roles come from the corpus and jieba).
    void AddThuocl(const std::string& domain, const std::vector<ThuoclEntry>& entries);

    // Makes the nine resources (fewer when options turn parts off).
    BuiltData Build();

    // Every word form the corpus part has seen (for OOV scoring).
    const std::unordered_set<std::string>& Vocabulary() const { return m_vocabulary; }

private:
    using Counts = std::map<std::pair<std::string, int>, long>;  // (text, handle) -> count
    struct RoleData {
        Counts entries;  // (text, role) -> count
        std::map<int, long> tagCounts;
        std::map<std::pair<int, int>, long> transitions;
        void AddSequence(const std::vector<int>& roles);
        std::string Context() const;
    };

    void CountPiece(const Piece& piece);
    // The share of the corpus's uses of character `ch` that are the name part
    // `role` (per `corpusRoles`, the person role counts of the corpus alone)
    // rather than a word of its own that is not a name: what another source's
    // person names may add to the role, as a weight.
    double NamePartShare(const Counts& corpusRoles, const std::string& ch, int role) const;
    // Counts the role data of the pieces. With `segment` (and its
    // dictionaries), person roles are read off the pieces the first
    // segmentation really makes of each sentence; otherwise off the corpus
    // tokens, one position per name character.
    void CountRoles(const std::vector<Piece>& pieces, CSegment* segment = nullptr,
                    const CDictionary* core = nullptr, const CDictionary* bigrams = nullptr);
    std::vector<std::string> Fragments(const std::string& word,
                                       const std::unordered_set<std::string>& vocabulary) const;

    BuildOptions m_options;
    std::vector<CorpusParagraph> m_paragraphs;  // kept for the role pass
    // The THUOCL lists' words jieba lacks, as jieba entries at jieba's scale.
    // Jieba's words the lists rate higher get the list's scaled frequency in
    // `jiebaRaises`.
    std::vector<JiebaEntry> ThuoclWords(std::unordered_map<std::string, long>* jiebaRaises,
                                        std::vector<std::string>* report) const;

    std::vector<JiebaEntry> m_jieba;
    std::vector<std::pair<std::string, std::vector<ThuoclEntry>>> m_thuocl;  // domain, words
    Counts m_core;
    std::map<std::string, long> m_pairs;
    std::map<int, long> m_tagCounts;
    std::map<std::pair<int, int>, long> m_tagTransitions;
    std::unordered_set<std::string> m_vocabulary;
    std::unordered_set<std::string> m_vocabularyNoPlaces;   // core words without ns
    std::unordered_set<std::string> m_vocabularyNoPersons;  // core words without nr
    RoleData m_nr, m_ns, m_tr;
    long m_personNames = 0, m_placeNames = 0;
};

}  // namespace segdata
