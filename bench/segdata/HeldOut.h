// The held-out text of the corpus, cut the way the export takes it.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "Corpus.h"

namespace segdata {

// One piece of at most 255 GBK bytes with its gold words.
struct HeldOutChunk {
    std::string text;
    std::vector<std::string> gold;
};

// Cuts each held-out paragraph into chunks below the export's 256-byte limit,
// at token boundaries: after a sentence-final mark when one is in reach, else
// after a clause mark, else before the token that would not fit.
std::vector<HeldOutChunk> HeldOutChunks(const std::vector<CorpusParagraph>& paragraphs);

// Every word of the training days.
std::unordered_set<std::string> TrainingVocabulary(const std::vector<CorpusParagraph>& paragraphs);

}  // namespace segdata
