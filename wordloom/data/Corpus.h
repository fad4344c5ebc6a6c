// The People's Daily corpus (January 1998) as the data builder reads it.
//
// The corpus file is GBK text, one paragraph a line:
//   19980101-01-001-002/m  中共中央/nt  总书记/n  、/w  国家/n  主席/n  江/nr  泽民/nr
// The first token is the paragraph id (its first eight digits are the day).
// Tokens are `word/tag`, separated by runs of white space. A bracketed
// compound `[中央/n  人民/n  广播/vn  电台/n]nt` holds ordinary tokens and
// carries its own tag after the closing bracket; compounds never nest and
// close on the line that opened them. Tags are written in the corpus's own
// spellings; MapCorpusTag turns them into the segmenter's 46 tags.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace segdata {

struct CorpusToken {
    std::string word;  // GBK
    std::string tag;   // already mapped to the segmenter's tag set
};

// A bracketed compound: tokens [first, last] (inclusive) of its paragraph.
struct CorpusCompound {
    int first = 0;
    int last = 0;
    std::string tag;
};

struct CorpusParagraph {
    std::string id;  // "19980101-01-001-002"
    int day = 0;     // 19980101
    std::vector<CorpusToken> tokens;
    std::vector<CorpusCompound> compounds;
};

// Maps a corpus tag to the segmenter's tag for `word` (GBK): the corpus's
// capitalised and odd spellings (Ng, Vg, Rg, vvn, na ...) to their tags, and
// the auxiliary `u` to uj/ul/uv/uz/ud/ug by word. Returns the empty string for
// a tag outside the tag set.
std::string MapCorpusTag(std::string_view word, std::string_view tag);

// True when `tag` is one of the segmenter's 46 tags.
bool IsKnownTag(std::string_view tag);

// The handle of a tag of one or two lowercase letters: first letter * 256 +
// second letter ("n" is 0x6E00, "nr" 0x6E72). Returns 0 for anything else.
int TagHandle(std::string_view tag);

// The letters of a handle made by TagHandle ("" when it has none).
std::string HandleTag(int handle);

// Parses one corpus line. Returns false with a message in *error for a line
// that breaks the format (no id, a token without a tag, an unknown tag, a
// bracket that does not close, a nested bracket). A blank line parses to a
// paragraph without id or tokens.
bool ParseCorpusLine(std::string_view line, CorpusParagraph* paragraph, std::string* error);

// The corpus text from `path`: a zip that holds one .txt entry (the corpus
// as distributed) or the plain text file itself. Returns false with a message
// when it cannot be read.
bool ReadCorpusText(const std::string& path, std::string* text, std::string* error);

struct CorpusStats {
    int lines = 0;
    int paragraphs = 0;
    int badLines = 0;
    long tokens = 0;
    int compounds = 0;
    std::vector<std::string> errors;  // the first few bad lines' messages
};

// Parses the whole corpus text. Bad lines are skipped and counted.
std::vector<CorpusParagraph> ParseCorpus(std::string_view text, CorpusStats* stats);

// The held-out days: every accuracy figure is measured on them, and an
// evaluation build leaves them out of all counts.
inline constexpr int kFirstHeldOutDay = 19980127;
inline bool IsHeldOut(const CorpusParagraph& p) {
    return p.day >= kFirstHeldOutDay;
}

}  // namespace segdata
