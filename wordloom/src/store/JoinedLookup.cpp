#include "store/JoinedLookup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/CharClass.h"
#include "store/Dictionary.h"

namespace {

// Whether the entry's text (of the joined key's length) is rest + joiner +
// second. A text of up to eight bytes is decided by the entry's short key,
// without reading the text (another cache miss).
bool IsJoinedText(const DictEntry& e, std::string_view rest, char joiner,
                  std::string_view second) {
    const size_t length = rest.size() + 1 + second.size();
    if (length <= 8) {
        // Byte by byte: a call to memcpy costs more than these few bytes.
        char key[8];
        size_t n = 0;
        for (const char c : rest) key[n++] = c;
        key[n++] = joiner;
        for (const char c : second) key[n++] = c;
        return e.shortKey == ShortTextKey(std::string_view(key, length)).a;
    }
    return std::memcmp(e.text, rest.data(), rest.size()) == 0 && e.text[rest.size()] == joiner &&
           std::memcmp(e.text + rest.size() + 1, second.data(), second.size()) == 0;
}

}  // namespace

void PrepareJoinedWord(std::string_view word, char joiner, JoinedWord* prepared) {
    JoinedWord& w = *prepared;
    w = JoinedWord{};
    w.text = word;
    w.plainEnd = word.empty() || word.back() != ' ';

    // As the first half, the key takes CDictionary::SplitKey's quick path
    // when the word begins with a lead byte of a hanzi (the key then ends in
    // no blank when its second half is plainEnd); a word beginning with a
    // ClassPunct character and no blank keys the whole key into PunctSlot.
    // Any other word leaves its keys to their text.
    if (word.size() >= 2) {
        const unsigned lead = static_cast<unsigned char>(word[0]);
        if (lead >= 0xB0 && lead <= 0xF7) {
            const unsigned trail = static_cast<unsigned char>(word[1]);
            const int s = static_cast<int>((lead - 0xB0) * 94 + (trail - 0xA1));
            w.rest = TextHash::Of(word.substr(2));
            w.whole = TextHash::Of(word.substr(0, 2)).Then(w.rest);
            if (trail < 0xA1 || trail > 0xFE || s == CDictionary::PunctSlot) {
                w.slot = JoinedWord::kNowhere;
            } else {
                w.slot = s;
                w.restOffset = 2;
            }
            return;
        }
    }
    w.whole = TextHash::Of(word);
    if (word.empty() || word[0] == ' ') return;
    const char head[3] = {word[0], word.size() >= 2 ? word[1] : joiner, '\0'};
    if (ClassifyChar(head) == ClassPunct) {
        w.slot = CDictionary::PunctSlot;
        w.rest = w.whole;
    }
}

void FrequenciesOfJoinedKeys(const CEntryIndex& index, const JoinedWord* words,
                             const JoinedPair* pairs, size_t count, char joiner, int handle,
                             const std::function<int(std::string_view)>& byText,
                             int32_t* frequencies) {
    // Three passes over a batch: hash each key and start loading its first
    // cell; read the cell and start loading the entry it names; then
    // resolve.
    constexpr size_t kBatch = 64;
    uint64_t hashes[kBatch];
    size_t pending[kBatch];
    std::string key;
    for (size_t start = 0; start < count; start += kBatch) {
        const size_t end = std::min(count, start + kBatch);
        size_t n = 0;
        for (size_t i = start; i < end; ++i) {
            const JoinedWord& first = words[pairs[i].first];
            const JoinedWord& second = words[pairs[i].second];
            frequencies[i] = 0;
            if (first.slot == JoinedWord::kNowhere && second.plainEnd) continue;
            if (first.slot < 0 || !second.plainEnd || handle == -1) {
                key.assign(first.text);
                key.push_back(joiner);
                key.append(second.text);
                frequencies[i] = byText(key);
                continue;
            }
            const size_t length = first.text.size() - first.restOffset + 1 + second.text.size();
            const TextHash text =
                first.rest.Then(static_cast<unsigned char>(joiner)).Then(second.whole);
            hashes[n] = CEntryIndex::HashOf(first.slot, length, handle, text);
            index.PrefetchCell(hashes[n]);
            pending[n++] = i;
        }
        // A key whose first cell is empty is absent (frequency 0 already):
        // only the others go on.
        size_t live = 0;
        for (size_t k = 0; k < n; ++k) {
            if (!index.MayHold(hashes[k])) continue;
            hashes[live] = hashes[k];
            pending[live++] = pending[k];
        }
        for (size_t k = 0; k < live; ++k) {
            const size_t i = pending[k];
            const std::string_view rest = words[pairs[i].first].text.substr(
                words[pairs[i].first].restOffset);
            const std::string_view second = words[pairs[i].second].text;
            const DictEntry* entry = index.FindIf(
                words[pairs[i].first].slot, handle, rest.size() + 1 + second.size(), hashes[k],
                [rest, joiner, second](const DictEntry& e) { return IsJoinedText(e, rest, joiner, second); });
            frequencies[i] = entry != nullptr ? entry->frequency : 0;
        }
    }
}
