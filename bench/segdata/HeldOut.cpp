/*
 * Splits the corpus in two: HeldOutChunks joins the tokens of held-out paragraphs into GBK pieces
 * with their gold words, and TrainingVocabulary collects the words of the remaining paragraphs.
 * IsHeldOut decides the side for both, so no paragraph feeds both. Chunks keep corpus order and
 * never span two paragraphs.
 */
#include "HeldOut.h"

#include "base/Codec.h"

namespace segdata {
namespace {

constexpr std::size_t kMaxChunkBytes = 255;

// Steps two bytes at a time, so a match cannot start on the second byte of a GBK character.
bool IsMarkIn(const std::string& word, const std::string& marks) {
    if (word.size() != 2) return false;
    for (std::size_t i = 0; i + 1 < marks.size(); i += 2)
        if (marks.compare(i, 2, word) == 0) return true;
    return false;
}

}  // namespace

std::vector<HeldOutChunk> HeldOutChunks(const std::vector<CorpusParagraph>& paragraphs) {
    static const std::string kFinal = kelvane::Utf8ToGbk("。！？：；…");
    static const std::string kClause = kelvane::Utf8ToGbk("、，（）“”‘’");
    std::vector<HeldOutChunk> chunks;
    for (const auto& p : paragraphs) {
        if (!IsHeldOut(p)) continue;
        std::vector<std::string> words;
        for (const auto& t : p.tokens) words.push_back(t.word);
        std::size_t begin = 0;
        while (begin < words.size()) {
            std::size_t bytes = 0, end = begin, finalCut = 0, clauseCut = 0;
            while (end < words.size() && bytes + words[end].size() <= kMaxChunkBytes) {
                bytes += words[end].size();
                ++end;
                if (IsMarkIn(words[end - 1], kFinal)) finalCut = end;
                if (IsMarkIn(words[end - 1], kClause)) clauseCut = end;
            }
            // Only a piece stopped by the limit is cut back to a mark; the rest of a paragraph is
            // taken whole.
            if (end < words.size()) {
                if (finalCut > begin)
                    end = finalCut;
                else if (clauseCut > begin)
                    end = clauseCut;
            }
            if (end == begin) ++end;  // one token over the limit: take it alone
            HeldOutChunk c;
            for (std::size_t i = begin; i < end; ++i) {
                c.text += words[i];
                c.gold.push_back(words[i]);
            }
            // Only a lone token above 255 bytes fails this test; it is left out of the chunks.
            if (c.text.size() <= kMaxChunkBytes) chunks.push_back(std::move(c));
            begin = end;
        }
    }
    return chunks;
}

std::unordered_set<std::string> TrainingVocabulary(const std::vector<CorpusParagraph>& paragraphs) {
    std::unordered_set<std::string> vocabulary;
    for (const auto& p : paragraphs)
        if (!IsHeldOut(p))
            for (const auto& t : p.tokens) vocabulary.insert(t.word);
    return vocabulary;
}

}  // namespace segdata
