/*
 * Swaps pronouns in mixed English and Chinese text in one left-to-right pass. The kind selects two
 * tables: a run of ASCII letters is looked up whole, ignoring case, in the English one, and a
 * non-ASCII position is matched against the Chinese one. Whatever finds no entry is copied
 * unchanged. Replacements go straight to the output and are not scanned again, so "I" can become
 * "you" without being turned on into "me".
 */
#include "aiml/Swap.h"

#include <cstddef>
#include <span>

namespace kelvane::aiml {
namespace {

struct Pair {
    std::string_view from;
    std::string_view to;
};

// English keys are small letters. Where a word has two readings ("her" is
// "him" or "his") the object form is taken, as AIML sets usually do.
constexpr Pair kPersonEnglish[] = {
    {"i", "he"},          {"me", "him"},         {"my", "his"},
    {"mine", "his"},      {"myself", "himself"}, {"we", "they"},
    {"us", "them"},       {"our", "their"},      {"ours", "theirs"},
    {"ourselves", "themselves"},                 {"he", "I"},
    {"him", "me"},        {"his", "my"},         {"himself", "myself"},
    {"she", "I"},         {"her", "me"},         {"hers", "mine"},
    {"herself", "myself"}, {"they", "we"},       {"them", "us"},
    {"their", "our"},     {"theirs", "ours"},    {"themselves", "ourselves"},
};
// Several keys share a target, so swapping twice need not restore the text: "we" gives "you",
// which gives "me".
constexpr Pair kPerson2English[] = {
    {"i", "you"},          {"me", "you"},     {"my", "your"},
    {"mine", "yours"},     {"myself", "yourself"}, {"we", "you"},
    {"us", "you"},         {"our", "your"},   {"ours", "yours"},
    {"ourselves", "yourselves"},              {"you", "me"},
    {"your", "my"},        {"yours", "mine"}, {"yourself", "myself"},
    {"yourselves", "ourselves"},
};
constexpr Pair kGenderEnglish[] = {
    {"he", "she"},   {"him", "her"},    {"his", "her"},          {"himself", "herself"},
    {"she", "he"},   {"her", "him"},    {"hers", "his"},         {"herself", "himself"},
};

// Chinese entries; an entry that maps a word to itself keeps a word that
// merely contains a pronoun from being swapped.
constexpr Pair kPersonChinese[] = {
    {"我们", "他们"}, {"咱们", "他们"}, {"他们", "我们"}, {"她们", "我们"},
    {"我", "他"},     {"他", "我"},     {"她", "我"},
    {"其他", "其他"}, {"他人", "他人"}, {"吉他", "吉他"}, {"自我", "自我"},
};
constexpr Pair kPerson2Chinese[] = {
    {"我们", "你们"}, {"咱们", "你们"}, {"你们", "我们"}, {"我", "你"},
    {"你", "我"},     {"您", "我"},     {"你好", "你好"}, {"您好", "您好"},
    {"迷你", "迷你"}, {"自我", "自我"},
};
constexpr Pair kGenderChinese[] = {
    {"他们", "她们"}, {"她们", "他们"}, {"他", "她"}, {"她", "他"},
    {"其他", "其他"}, {"吉他", "吉他"},
};

// The spans own nothing; they view the constexpr arrays above, which have static storage, so
// returning them by value is fine.
struct Tables {
    std::span<const Pair> english;
    std::span<const Pair> chinese;
};

Tables TablesOf(SwapKind kind) {
    switch (kind) {
        case SwapKind::kPerson:
            return {kPersonEnglish, kPersonChinese};
        case SwapKind::kPerson2:
            return {kPerson2English, kPerson2Chinese};
        default:
            return {kGenderEnglish, kGenderChinese};
    }
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
char Lower(char c) {
    return IsUpper(c) ? static_cast<char>(c + 32) : c;
}
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// `to` in the case of `word`, the English word it replaces.
void AppendInCase(std::string& out, std::string_view word, std::string_view to, bool atStart) {
    // A single capital is no sign of an all-caps word: "ME" gives "HIM", but "My" gives "His".
    bool allUpper = word.size() > 1;
    for (char c : word) allUpper = allUpper && IsUpper(c);
    // "I" is a capital wherever it stands, so its case counts only at the start: there it gives
    // "He", later "he". Reading word[0] needs a non-empty word.
    const bool capital = word == "I" ? atStart : IsUpper(word[0]);
    for (std::size_t i = 0; i < to.size(); ++i) {
        // The pronoun "I" keeps its capital even when it replaces a small "he".
        char c = to == "I" ? to[i] : Lower(to[i]);
        if (allUpper || (capital && i == 0)) c = Upper(c);
        out.push_back(c);
    }
}

}  // namespace

std::string SwapWords(std::string_view text, SwapKind kind) {
    const Tables tables = TablesOf(kind);
    std::string out;
    out.reserve(text.size() + 16);
    std::string lower;
    std::size_t pos = 0;
    bool start = true;  // no word yet
    while (pos < text.size()) {
        const char c = text[pos];
        if (IsLetter(c)) {
            std::size_t end = pos;
            while (end < text.size() && IsLetter(text[end])) ++end;
            const std::string_view word = text.substr(pos, end - pos);
            lower.assign(word);
            for (char& l : lower) l = Lower(l);
            const Pair* found = nullptr;
            // Keys are unique within each table, so at most one entry matches and the order of
            // entries does not matter.
            for (const Pair& pair : tables.english)
                if (pair.from == lower) found = &pair;
            if (found != nullptr)
                AppendInCase(out, word, found->to, start);
            else
                out.append(word);
            pos = end;
            start = false;
            continue;
        }
        // Plain char may be signed, so the cast is needed for bytes from 0x80 up to compare as
        // such.
        if (static_cast<unsigned char>(c) >= 0x80) {
            const Pair* found = nullptr;
            for (const Pair& pair : tables.chinese) {
                // The longest key wins whatever the table order: "你好" beats "你" and stays as it
                // is. In "其他" the self-mapped entry matches at "其" and carries pos past "他" before
                // that could match alone. Near the end substr returns a shorter piece, which
                // cannot equal a longer key.
                if (text.substr(pos, pair.from.size()) == pair.from &&
                    (found == nullptr || pair.from.size() > found->from.size()))
                    found = &pair;
            }
            if (found != nullptr) {
                out.append(found->to);
                pos += found->from.size();
                start = false;
                continue;
            }
            // Any non-ASCII byte ends the start state, while ASCII digits, spaces and punctuation
            // leave it, so a quote before "I" still allows "He".
            start = false;
        }
        // An unmatched multi-byte character is copied over several rounds. Keys begin with a UTF-8
        // lead byte, so none can match at the continuation bytes in between.
        out.push_back(c);
        ++pos;
    }
    return out;
}

}  // namespace kelvane::aiml
