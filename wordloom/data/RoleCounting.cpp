// The role data of the three name recognisers: person roles on the pieces of
// the first segmentation (or on the corpus tokens), place and transliteration
// parts on the pieces of an unknown name.
#include <algorithm>
#include <cstring>
#include <map>

#include "BuildText.h"
#include "DataBuilder.h"
#include "DictWriter.h"
#include "store/Dictionary.h"
#include "GbkText.h"
#include "segment/Segment.h"
#include "base/WordItem.h"

namespace segdata {
namespace {

// One position of a role sequence: its text, its role, and the name it
// belongs to (-1 for none).
struct RolePosition {
    std::string text;
    int role;
    int nameId;
};

// Replaces the positions of `piece` (built from its corpus tokens) with the
// words the first segmentation makes of it, labelled against the gold person
// names. False (positions unchanged) when the segmenter finds no path.
bool FirstPassPositions(const Piece& piece, CSegment* segment, const CDictionary& core,
                        const CDictionary& bigrams, std::vector<RolePosition>* positions) {
    struct NameSpan {
        // b equals a when the name has no surname token, and c equals b when it has no given name.
        std::size_t a, b, c;  // surname [a, b), given name [b, c), sentence bytes
    };
    // Any opening marker is part of the string, so all name offsets below count its bytes as well.
    std::string sentence = piece.openedByMarker ? kSentenceBegin : "";
    std::map<int, NameSpan> names;
    for (std::size_t k = 0; k < piece.tokens.size(); ++k) {
        const ViewToken& t = piece.tokens[k];
        const std::size_t start = sentence.size();
        sentence += t.word;
        // Without an opening marker the first token only stands in for the start of the sequence,
        // so it is never labelled as part of a name.
        if ((k == 0 && !piece.openedByMarker) || t.nameKind != 1) continue;
        auto it = names.find(t.nameId);
        // The span starts empty and grows token by token. A 2-byte surname at offset 10 gives a =
        // 10, b = c = 12; a 4-byte given name then moves only c, to 16.
        if (it == names.end()) it = names.emplace(t.nameId, NameSpan{start, start, start}).first;
        if (t.namePart == 1)
            it->second.b = it->second.c = sentence.size();
        else
            it->second.c = sentence.size();
    }
    if (piece.closed) sentence += kSentenceEnd;
    // A sentence this long is not segmented at all; the caller keeps the positions built from the
    // corpus tokens.
    if (sentence.size() > 1500) return false;
    segment->SegmentSentence(sentence.c_str(), core, bigrams, 0.1);
    if (segment->CandidateCount() == 0) return false;
    const WordList& list = segment->Candidate(0);
    std::vector<RolePosition> out;
    // The opening position is carried over unchanged. The segmenter's item 0 covers the same place
    // and contributes only its length to the running offset.
    out.push_back(positions->front());
    std::size_t pos = std::strlen(list[0].text);
    for (int i = 1; i < kMaxWordItems && list[i].text[0] != '\0'; ++i) {
        if (list[i].handle == kEndHandle) break;
        // Adding up word lengths gives offsets into the same string the name spans were measured
        // in, which is what makes the two comparable.
        const std::string w = list[i].text;
        const std::size_t s = pos, e = pos + w.size();
        pos = e;
        int role = 0, id = -1;
        for (const auto& [nameId, n] : names) {
            // Half-open spans that merely touch do not overlap. The first overlapping name, in
            // nameId order, decides the word's role, and the loop stops there.
            if (e <= n.a || s >= n.c) continue;
            const bool surname = n.b > n.a;
            // Lengths are in bytes: 4 is two GBK hanzi, 2 is one.
            const bool twoGiven = n.c - n.b == 4, oneGiven = n.c - n.b == 2;
            // For a name with a = 10, b = 12, c = 16: [10,12) is the surname, [12,16) kGivenWord,
            // [12,14) kGivenFirst, [14,16) kGivenSecond, [10,14) kSurnameFirst, [8,12)
            // kFusedBefore and [14,18) kFusedAfter. Other overlaps, such as [10,16), keep role 0.
            if (surname && s == n.a && e == n.b)
                role = kSurname;
            else if (s == n.b && e == n.c && twoGiven)
                role = kGivenWord;
            else if (s == n.b && e == n.c && oneGiven)
                role = kGivenSingle;
            else if (twoGiven && s == n.b && e == n.b + 2)
                role = kGivenFirst;
            else if (twoGiven && s == n.b + 2 && e == n.c)
                role = kGivenSecond;
            else if (surname && twoGiven && s == n.a && e == n.b + 2)
                role = kSurnameFirst;
            else if (surname && oneGiven && s == n.a && e == n.c)
                role = kSurnameGiven;
            else if (surname && s < n.a && e == n.b)
                role = kFusedBefore;
            else if (n.c > n.b && s == n.c - 2 && e > n.c)
                role = kFusedAfter;
            // An overlapping word that fits no pattern keeps id -1, so the context pass in
            // CountRoles treats it as an ordinary word.
            if (role != 0) id = nameId;
            break;
        }
        out.push_back({w, role, id});
    }
    // The closing position comes from the old sequence, because the loop stops before adding the
    // segmenter's end item.
    if (piece.closed) out.push_back(positions->back());
    *positions = std::move(out);
    return true;
}

}  // namespace

// Also called with short three-role sequences for alternative readings of a name, so the same
// neighbouring role can be counted more than once for one piece.
void CDataBuilder::RoleData::AddSequence(const std::vector<int>& roles) {
    for (int r : roles) ++tagCounts[r];
    for (std::size_t k = 0; k + 1 < roles.size(); ++k) ++transitions[{roles[k], roles[k + 1]}];
}

std::string CDataBuilder::RoleData::Context() const {
    CContextCounter counter;
    // CContextCounter counts sequences; feed it the counts through pairs of
    // one-element and two-element sequences would distort totals, so build
    // the table directly.
    std::vector<int32_t> tags;
    for (const auto& [tag, count] : tagCounts) tags.push_back(tag);
    for (const auto& [pair, count] : transitions) {
        // A role met only in a transition still needs its own row and column, or index() would
        // point at another role's cell. The search is linear because the list may be unsorted
        // until the sort below.
        if (std::find(tags.begin(), tags.end(), pair.first) == tags.end())
            tags.push_back(pair.first);
        if (std::find(tags.begin(), tags.end(), pair.second) == tags.end())
            tags.push_back(pair.second);
    }
    // index() searches by bisection and BuildContextResource refuses unsorted tags, so this must
    // come before both.
    std::sort(tags.begin(), tags.end());
    ContextTableData table;
    const std::size_t n = tags.size();
    table.tagCount.assign(n, 0);
    table.matrix.assign(n * n, 0);
    auto index = [&](int tag) {
        return static_cast<std::size_t>(std::lower_bound(tags.begin(), tags.end(), tag) -
                                        tags.begin());
    };
    auto clamp = [](long v) { return static_cast<int32_t>(std::min<long>(v, INT32_MAX)); };
    long total = 0;
    for (const auto& [tag, count] : tagCounts) {
        table.tagCount[index(tag)] = clamp(count);
        total += count;
    }
    for (const auto& [pair, count] : transitions)
        table.matrix[index(pair.first) * n + index(pair.second)] = clamp(count);
    // Summed from the unclamped counts and set explicitly; left at its default, the total would be
    // derived from counts already cut to 32 bits.
    table.total = clamp(total);
    return BuildContextResource(tags, {table});
}

std::vector<std::string> CDataBuilder::Fragments(
    const std::string& word, const std::unordered_set<std::string>& vocabulary) const {
    // Forward maximum matching over the vocabulary without the word itself:
    // roughly how the first segmentation breaks a name it does not know.
    const std::vector<std::string> chars = CharsOf(word);
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < chars.size();) {
        // Tries up to four characters, longest first. When nothing matches, len ends at 1 and the
        // character stands alone, so the loop always advances. With AB and CDE in the vocabulary,
        // ABCDE gives AB, CDE.
        std::size_t len = std::min<std::size_t>(4, chars.size() - i);
        for (; len > 1; --len) {
            const std::string w = Join(chars, i, i + len);
            // The vocabulary may contain the name itself; without the first test a short name
            // would come back whole.
            if (w != word && vocabulary.count(w)) break;
        }
        pieces.push_back(Join(chars, i, i + len));
        i += len;
    }
    return pieces;
}

// Each piece is counted three times: for persons, places and transliterated names. With a null
// segment the person roles come from the corpus tokens, and core and bigrams are not used;
// otherwise both must be valid.
void CDataBuilder::CountRoles(const std::vector<Piece>& pieces, CSegment* segment,
                              const CDictionary* core, const CDictionary* bigrams) {
    static const std::string kPrefixes = Gbk("老小阿大");
    static const std::string kSuffixes = Gbk("总老氏某");
    for (const Piece& piece : pieces) {
        // ---- persons: one position per surname, per given-name character.
        std::vector<RolePosition> nr;
        // Position 0 is the opening marker, or role 0 when there is none. Later loops start at 1
        // or test k - 1 > 0, so it shapes the transitions but never becomes an entry or a context
        // word.
        nr.push_back({"", piece.openedByMarker ? kBeginRole : 0, -1});
        std::vector<std::size_t> tokenPos(piece.tokens.size());
        for (std::size_t k = 0; k < piece.tokens.size(); ++k) {
            const ViewToken& t = piece.tokens[k];
            tokenPos[k] = nr.size();
            // With no opening marker the first token fills position 0 instead of getting one of
            // its own, even if it belongs to a name.
            if (k == 0 && !piece.openedByMarker) {
                nr[0].text = t.text;
                tokenPos[k] = 0;
                continue;
            }
            if (t.nameKind != 1) {
                nr.push_back({t.text, 0, -1});
                continue;
            }
            if (t.namePart == 1) {
                nr.push_back({t.text, kSurname, t.nameId});
                continue;
            }
            const std::vector<std::string> chars = CharsOf(t.text);
            // A one-character given name has its own role. With more characters, the first is
            // kGivenFirst and the rest are kGivenSecond.
            if (chars.size() == 1) {
                nr.push_back({chars[0], kGivenSingle, t.nameId});
            } else {
                nr.push_back({chars[0], kGivenFirst, t.nameId});
                for (std::size_t c = 1; c < chars.size(); ++c)
                    nr.push_back({chars[c], kGivenSecond, t.nameId});
            }
        }
        if (piece.closed) nr.push_back({"", kEndRole, -1});
        bool fromFirstPass = false;
        // On success nr is replaced by the segmenter's words; on failure the token positions stay.
        // fromFirstPass records which, because the extra counting below differs.
        if (segment) fromFirstPass = FirstPassPositions(piece, segment, *core, *bigrams, &nr);
        // Context roles around each name.
        for (std::size_t k = 1; k < nr.size(); ++k) {
            if (nr[k].nameId < 0) continue;
            // A name begins and ends where nameId changes, so two names in direct succession are
            // kept apart without a word between them.
            const bool starts = nr[k - 1].nameId != nr[k].nameId;
            const bool ends = k + 1 >= nr.size() || nr[k + 1].nameId != nr[k].nameId;
            const bool loneSurname = starts && ends && nr[k].role == kSurname;
            // Only an unlabelled word outside a name can become context, and position 0 is left
            // alone.
            if (starts && nr[k - 1].nameId < 0 && nr[k - 1].role == 0 && k - 1 > 0) {
                // Two bytes are one hanzi. The prefix role needs both a listed character and a
                // name that is just a surname; before a full name the same character is kBefore.
                if (loneSurname && nr[k - 1].text.size() == 2 &&
                    IsCharInList(nr[k - 1].text.c_str(), kPrefixes.c_str()))
                    nr[k - 1].role = kPrefix;
                else
                    nr[k - 1].role = kBefore;
            } else if (starts && nr[k - 1].role == kAfter) {
                // Relies on the left-to-right walk. In name, word, name, the first name marks the
                // word kAfter, and the second finds that mark and changes it to kBetween.
                nr[k - 1].role = kBetween;
            }
            if (ends && k + 1 < nr.size() && nr[k + 1].nameId < 0 && nr[k + 1].role == 0) {
                // Mirrors the prefix test: a listed character right after a lone surname is a
                // suffix, and other words are kAfter.
                if (loneSurname && nr[k + 1].text.size() == 2 &&
                    IsCharInList(nr[k + 1].text.c_str(), kSuffixes.c_str()))
                    nr[k + 1].role = kSuffix;
                else
                    nr[k + 1].role = kAfter;
            }
        }
        std::vector<int> roles;
        for (std::size_t k = 0; k < nr.size(); ++k) {
            roles.push_back(nr[k].role);
            // Position 0, empty texts and roles from kBeginRole up contribute to the sequence
            // statistics only; they are not words to look up.
            if (k > 0 && nr[k].role != 0 && nr[k].role < kBeginRole && !nr[k].text.empty())
                ++m_nr.entries[{nr[k].text, nr[k].role}];
        }
        m_nr.AddSequence(roles);
        // The main loop has already entered these words under their fused role. This adds the
        // kSplitWord entry, without a transition.
        if (fromFirstPass) {
            for (const RolePosition& p : nr)
                if (p.role == kFusedBefore || p.role == kFusedAfter)
                    ++m_nr.entries[{p.text, kSplitWord}];
        }
        // The fused forms the first segmentation produces when the name's
        // pieces join a dictionary word: counted as extra entries with the
        // transitions around them.
        for (std::size_t k = 1; k + 1 < nr.size(); ++k) {
            if (nr[k].role != kSurname) continue;
            const int prevRole = nr[k - 1].role;
            if (nr[k + 1].role == kGivenFirst && k + 2 < nr.size()) {
                const std::string x = nr[k].text + nr[k + 1].text;
                // Skipped after a first pass, because there the segmenter has already produced
                // such joined words itself and they were counted as kSurnameFirst.
                if (!fromFirstPass && m_vocabularyNoPersons.count(x)) {
                    ++m_nr.entries[{x, kSurnameFirst}];
                    // Replaces surname and first character by one role: with kBefore in front and
                    // kGivenSecond behind, this adds the transitions kBefore to kSurnameFirst and
                    // kSurnameFirst to kGivenSecond.
                    m_nr.AddSequence({prevRole, kSurnameFirst, nr[k + 2].role});
                }
                const std::string z = nr[k + 1].text + nr[k + 2].text;
                // Unlike the surname joins, the two given characters are counted as one word
                // whether or not the vocabulary has them.
                ++m_nr.entries[{z, kGivenWord}];
                // When nothing follows the name, the end role stands in, so the sequence still has
                // a right-hand neighbour.
                const int after = k + 3 < nr.size() ? nr[k + 3].role : kEndRole;
                m_nr.AddSequence({kSurname, kGivenWord, after});
            } else if (nr[k + 1].role == kGivenSingle) {
                const std::string y = nr[k].text + nr[k + 1].text;
                // The one-character counterpart of the join above: surname plus given name counts
                // as a single word only if the vocabulary without persons has it.
                if (!fromFirstPass && m_vocabularyNoPersons.count(y)) {
                    ++m_nr.entries[{y, kSurnameGiven}];
                    const int after = k + 2 < nr.size() ? nr[k + 2].role : kEndRole;
                    m_nr.AddSequence({prevRole, kSurnameGiven, after});
                }
            }
        }
        // V: a name's last character with the following word; U: a
        // one-character word before the surname with the surname. Both are
        // split again by role 44.
        for (std::size_t k = 1; k + 1 < nr.size(); ++k) {
            // True on the final position of a name, unless that position is the surname.
            const bool last =
                nr[k].nameId >= 0 && nr[k + 1].nameId != nr[k].nameId && nr[k].role != kSurname;
            // The empty text of the closing marker is excluded, since joining it would only repeat
            // the name's own character.
            if (last && nr[k + 1].nameId < 0 && !nr[k + 1].text.empty()) {
                const std::string v = nr[k].text + nr[k + 1].text;
                if (m_vocabularyNoPersons.count(v)) {
                    // Entries only: no sequence is added for these fusions, so the transition
                    // counts stay as they are.
                    ++m_nr.entries[{v, kFusedAfter}];
                    ++m_nr.entries[{v, kSplitWord}];
                }
            }
            // k > 1 keeps position 0 from being joined to the surname.
            const bool first = nr[k].role == kSurname && nr[k - 1].nameId < 0 && k > 1;
            if (first && nr[k - 1].text.size() == 2) {
                const std::string u = nr[k - 1].text + nr[k].text;
                if (m_vocabularyNoPersons.count(u)) {
                    ++m_nr.entries[{u, kFusedBefore}];
                    ++m_nr.entries[{u, kSplitWord}];
                }
            }
        }

        // ---- places and transliterated names: fragments 1 2.. 3.
        auto runs = [&](RoleData* data, int kind, const std::unordered_set<std::string>& vocab) {
            struct RunPos {
                std::string text;
                int role;
                bool inName;
            };
            std::vector<RunPos> pos;
            pos.push_back({"", piece.openedByMarker ? kBeginRole : 0, false});
            for (std::size_t k = 0; k < piece.tokens.size(); ++k) {
                const ViewToken& t = piece.tokens[k];
                // Position 0 already stands for the start, so the first token of an unmarked piece
                // is dropped here, even when it is a name of this kind.
                if (k == 0 && !piece.openedByMarker) continue;
                if (t.nameKind != kind) {
                    pos.push_back({t.text, 0, false});
                    continue;
                }
                const std::vector<std::string> f = Fragments(t.text, vocab);
                for (std::size_t j = 0; j < f.size(); ++j) {
                    // The first test wins, so a name of one fragment is kFirstPart alone. Three
                    // fragments give kFirstPart, kMiddlePart, kLastPart.
                    const int role = j == 0              ? kFirstPart
                                     : j + 1 == f.size() ? kLastPart
                                                         : kMiddlePart;
                    pos.push_back({f[j], role, true});
                }
                // A name followed by its own name: keep them apart by context.
            }
            if (piece.closed) pos.push_back({"", kEndRole, false});
            for (std::size_t k = 1; k < pos.size(); ++k) {
                if (!pos[k].inName) continue;
                // The word before a name gets 10 and the word after gets 11. When the next name
                // finds an 11 in front of it, the word lies between two names and becomes 12,
                // which again depends on walking left to right.
                if (pos[k].role == kFirstPart && !pos[k - 1].inName && pos[k - 1].role == 0 &&
                    k - 1 > 0)
                    pos[k - 1].role = 10;
                else if (pos[k].role == kFirstPart && pos[k - 1].role == 11)
                    pos[k - 1].role = 12;
                if (k + 1 < pos.size() && !pos[k + 1].inName && pos[k + 1].role == 0)
                    pos[k + 1].role = 11;
            }
            std::vector<int> roles;
            for (std::size_t k = 0; k < pos.size(); ++k) {
                roles.push_back(pos[k].role);
                // The same filter as for persons: position 0 and the markers appear in the role
                // sequence but not among the entries.
                if (k > 0 && pos[k].role != 0 && pos[k].role < kBeginRole && !pos[k].text.empty())
                    ++data->entries[{pos[k].text, pos[k].role}];
            }
            data->AddSequence(roles);
        };
        // Each run sees only its own kind as names; tokens of other kinds, persons included, are
        // plain role 0 words. The vocabulary passed decides how Fragments breaks the names.
        runs(&m_ns, 3, m_vocabularyNoPlaces);
        runs(&m_tr, 2, m_vocabularyNoPersons);
    }
}

}  // namespace segdata
