/*
 * Compares a segmentation with a gold one by walking both word lists over the same text and
 * counting the spans they share. ScoreSegmentation adds to a ScoreCounts, so one object can
 * collect many texts, and the ratios are worked out only when asked for. SplitWords turns
 * blank-separated text into such word lists.
 */
#include "Scorer.h"

#include <cstddef>

namespace segdata {
namespace {

// A zero denominator gives 0, so scores with nothing counted yet stay finite.
double Ratio(long a, long b) {
    return b == 0 ? 0.0 : static_cast<double>(a) / b;
}

}  // namespace

double ScoreCounts::Precision() const {
    return Ratio(correctWords, outputWords);
}
double ScoreCounts::Recall() const {
    return Ratio(correctWords, goldWords);
}
double ScoreCounts::OovRecall() const {
    return Ratio(correctOov, goldOov);
}
double ScoreCounts::F1() const {
    const double p = Precision();
    const double r = Recall();
    // With 8 correct words out of 10 output and 16 gold, p = 0.8, r = 0.5 and F1 = 0.8 / 1.3,
    // about 0.615.
    return p + r == 0 ? 0.0 : 2 * p * r / (p + r);
}

// Adds raw counts rather than ratios, so the merged scores weight each text by its number of
// words.
void ScoreCounts::Add(const ScoreCounts& o) {
    goldWords += o.goldWords;
    outputWords += o.outputWords;
    correctWords += o.correctWords;
    goldOov += o.goldOov;
    correctOov += o.correctOov;
    mismatchedTexts += o.mismatchedTexts;
}

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) ++i;
        std::size_t end = i;
        while (end < text.size() && !blank(text[end])) ++end;
        // Trailing blanks leave end equal to i, and no empty word is added.
        if (end > i) words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

bool ScoreSegmentation(const std::vector<std::string>& gold, const std::vector<std::string>& output,
                       const std::function<bool(const std::string&)>& known, ScoreCounts* counts) {
    std::string goldText, outputText;
    for (const auto& w : gold) goldText += w;
    for (const auto& w : output) outputText += w;
    if (goldText != outputText) {
        ++counts->mismatchedTexts;
        return false;
    }
    // Both lists cover the same bytes, and within each list the words start
    // at strictly increasing offsets: one merge walk finds the spans that
    // start and end at the same offsets on both sides.
    auto isOov = [&](const std::string& w) { return known && !known(w); };
    counts->goldWords += static_cast<long>(gold.size());
    counts->outputWords += static_cast<long>(output.size());
    for (const auto& w : gold)
        if (isOov(w)) ++counts->goldOov;
    std::size_t g = 0, o = 0, goldStart = 0, outputStart = 0;
    while (g < gold.size() && o < output.size()) {
        // The side that lags catches up word by word. Gold lengths 2, 4, 2 against output 2, 2, 2,
        // 2 match at [0,2) and [6,8): 2 correct words, precision 2/4, recall 2/3.
        if (goldStart < outputStart) {
            goldStart += gold[g++].size();
        } else if (outputStart < goldStart) {
            outputStart += output[o++].size();
        } else {
            // Both words start at the same offset here, so equal lengths mean equal spans.
            if (gold[g].size() == output[o].size()) {
                ++counts->correctWords;
                if (isOov(gold[g])) ++counts->correctOov;
            }
            goldStart += gold[g++].size();
            outputStart += output[o++].size();
        }
    }
    return true;
}

}  // namespace segdata
