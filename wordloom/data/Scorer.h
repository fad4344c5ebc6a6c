// Word-level segmentation scoring.
//
// A segmentation is compared with the gold one as sets of word spans over the
// same text: a word of the output is correct when the gold segmentation has a
// word with exactly the same start and end. Precision = correct / output
// words, recall = correct / gold words, F1 their harmonic mean. OOV recall is
// the recall over the gold words that the training vocabulary lacks.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace segdata {

struct ScoreCounts {
    long goldWords = 0;
    long outputWords = 0;
    long correctWords = 0;
    long goldOov = 0;
    long correctOov = 0;
    long mismatchedTexts = 0;  // pairs whose texts differ: not scored

    double Precision() const;
    double Recall() const;
    double F1() const;
    double OovRecall() const;
    void Add(const ScoreCounts& other);
};

// Splits `text` at runs of blanks (ASCII blank, tab, CR, LF) into words.
std::vector<std::string> SplitWords(std::string_view text);

// Scores `output` against `gold`; both must spell the same text once joined
// (byte for byte). `known` says whether a gold word is in the training
// vocabulary (null: every word is known). Returns false, counting only the
// mismatch, when the texts differ.
bool ScoreSegmentation(const std::vector<std::string>& gold, const std::vector<std::string>& output,
                       const std::function<bool(const std::string&)>& known, ScoreCounts* counts);

}  // namespace segdata
