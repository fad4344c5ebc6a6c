// Characters of UTF-8 input that GBK cannot hold (emoji, most of Unicode
// beyond the Chinese sets) carried through the GBK segmenter unchanged.
//
// The engine reads GBK only. ToGbk writes the geta mark 〓, the typesetter's
// stand-in for a character the font lacks, in place of each such character
// and remembers the character; Restore puts the remembered characters back,
// in order, into the UTF-8 output. A 〓 of the input itself is remembered as
// itself, so every 〓 of the output has exactly one remembered character.
// Restore must see the output in the order ToGbk saw the input, and the
// segmenter must print each 〓 it was given once (it prints its input text).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

class COutsideGbk {
public:
    // `utf8` as GBK. Bytes that are not UTF-8 become '?', counted in
    // *malformed. False only when the system cannot convert UTF-8 to GBK.
    bool ToGbk(std::string_view utf8, std::string* gbk, std::size_t* malformed);

    // Replaces each 〓 of `utf8`, converted output, with the character it
    // stood for. A 〓 with nothing remembered stays.
    void Restore(std::string* utf8);

    // Characters remembered and not yet given back.
    std::size_t Pending() const { return m_kept.size(); }

private:
    std::deque<std::string> m_kept;
};
