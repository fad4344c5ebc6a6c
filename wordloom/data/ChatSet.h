// The hand-segmented chat set (wordloom/data/chat/chat-gold.txt) and its
// scoring.
//
// The file is UTF-8, one sentence a line, words separated by blanks (two by
// convention; any run of blanks or tabs separates, since the sentences hold
// no blanks of their own). A line whose first character is '#' is a comment
// (section headings), a blank line is skipped. The segmenter and the corpus
// speak GBK, so each sentence is kept in GBK, words and text alike.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Scorer.h"

namespace segdata {

struct ChatSentence {
    int line = 0;                   // 1-based line of the file
    std::string section;            // UTF-8: the last '#' heading above it, without '#'
    std::string text;               // GBK: the gold words joined
    std::vector<std::string> gold;  // GBK
};

struct ChatSet {
    std::vector<ChatSentence> sentences;
    // One message per rejected line, "line N: reason": a character GBK
    // cannot hold, or a sentence longer than the engine's 255-byte paragraph.
    // Rejected lines are left out of `sentences`.
    std::vector<std::string> errors;
};

// The engine's paragraph limit in GBK bytes: a longer gold sentence would be
// cut by the callers before the segmenter sees it.
inline constexpr std::size_t kMaxChatSentenceBytes = 255;

// Parses the chat set's text (UTF-8).
ChatSet ParseChatSet(std::string_view utf8);

// Reads and parses the file at `path`. Returns false with a message when the
// file cannot be read; line errors go to set->errors.
bool ReadChatSet(const std::string& path, ChatSet* set, std::string* error);

// Segments each sentence's text with `segment` (GBK in, GBK words out) and
// scores it against the gold words; `known` tells the vocabulary for OOV
// recall (null: no OOV counts). A sentence whose output does not spell its
// text is counted in mismatchedTexts and not scored.
ScoreCounts ScoreChatSet(const std::vector<ChatSentence>& sentences,
                         const std::function<std::vector<std::string>(const std::string&)>& segment,
                         const std::function<bool(const std::string&)>& known);

}  // namespace segdata
