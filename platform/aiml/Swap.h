// The word swaps of <person>, <person2> and <gender>.
//
// Each swap is one table of words, applied in one pass so that a word is
// swapped once ("I" becomes "he" and "he" becomes "I" in the same text).
// English words are whole runs of ASCII letters, matched whatever their case;
// the replacement takes the case of the word it replaces (all capitals, a
// capital first letter, or small letters; "I" counts as capitalised only at
// the start of the text). Chinese pronouns are matched longest first at every
// character, so "我们" is swapped as one word; a few common words that contain
// a pronoun without being one ("其他", "吉他", "你好") are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::aiml {

enum class SwapKind {
    kPerson,   // first <-> third person: I -> he, he -> I; 我 -> 他, 他/她 -> 我
    kPerson2,  // first <-> second person: I -> you, you -> me; 我 -> 你, 你/您 -> 我
    kGender,   // male <-> female: he -> she, she -> he; 他 -> 她, 她 -> 他
};

// `text` (UTF-8) with the words of the table swapped.
std::string SwapWords(std::string_view text, SwapKind kind);

}  // namespace kelvane::aiml
