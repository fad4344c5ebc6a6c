// The word record shared by every stage of the segmenter, the part-of-speech
// handle, and the fixed sizes of the engine's tables.
#pragma once

#include <array>
#include <cstdint>

// A part-of-speech tag of one or two lowercase ASCII letters, packed as
// first letter * 256 + second letter (0 for a one-letter tag): "n" is 0x6E00,
// "nr" 0x6E72. Small positive values mark the sentence markers and atom
// classes; negative values, used only inside the pipeline, mark an edge or a
// word that stands for a class word (a numeral, a name, ...).
using PosHandle = int32_t;

constexpr PosHandle MakePosHandle(char first, char second = 0) {
    return static_cast<PosHandle>(static_cast<unsigned char>(first)) * 256 +
           static_cast<unsigned char>(second);
}

inline constexpr PosHandle kBeginHandle = 1;            // "始##始"
inline constexpr PosHandle kEndHandle = 4;              // "末##末"
inline constexpr PosHandle kOtherHandle = 17;           // an atom of unknown characters
inline constexpr PosHandle kHandleM = 0x6D00;           // "m", numeral
inline constexpr PosHandle kHandleNr = 0x6E72;          // "nr", person name
inline constexpr PosHandle kHandleNs = 0x6E73;          // "ns", place name
inline constexpr PosHandle kHandleNx = 0x6E78;          // "nx", letter string
inline constexpr PosHandle kHandleT = 0x7400;           // "t", time
inline constexpr PosHandle kHandleW = 0x7700;           // "w", punctuation
inline constexpr PosHandle kNumberHandle = -kHandleM;   // edge standing for "未##数"
inline constexpr PosHandle kStringHandle = -kHandleNx;  // edge standing for "未##串"
inline constexpr PosHandle kTimeHandle = -kHandleT;     // edge standing for "未##时"

// Graph value of the sentence markers, punctuation and unknown characters.
inline constexpr int32_t SpecialFrequency = 2079997;

// Bytes of a word text including its terminating NUL; texts are cut to
// kMaxWordBytes on a character boundary (see CopyTextCut in CharClass.h).
inline constexpr int kWordTextBytes = 100;
inline constexpr int kMaxWordBytes = kWordTextBytes - 1;
// Items of a word list; the list ends at the first item with an empty text.
inline constexpr int kMaxWordItems = 650;
// Candidate segmentations (and ranked results) kept per sentence.
inline constexpr int kMaxCandidates = 10;

// One word of a word list; a plain record copied by value.
struct WordItem {
    char text[kWordTextBytes];  // GBK, NUL-terminated; empty ends a list
    PosHandle handle;           // the word's handle; after tagging, its tag
    double value;               // graph value; after tagging, tagged frequency
};

using WordList = std::array<WordItem, kMaxWordItems>;
