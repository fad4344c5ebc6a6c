// Fuzz target: the export with arbitrary bytes, and the whole pipeline with
// small hand-made stores (so that names are found, words carry several tags
// and role-44 words are split) in every print style and tag width.
//
// Input: byte 0 chooses the print style and tag width; the rest is the text,
// up to its first NUL.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DictWriter.h"
#include "engine/Result.h"
#include "engine/TextPieces.h"
#include "Wordloom.h"
#include "base/Codec.h"

namespace {

std::string G(const char* utf8) {
    return kelvane::Utf8ToGbk(utf8);
}

// Takes the words by value because their texts are changed from UTF-8 to GBK in place.
// LoadFromBuffer copies the texts into the dictionary's own pool, so `bytes` may end with this
// call.
void Fill(CDictionary& dictionary, std::vector<DictWord> words) {
    for (DictWord& w : words) w.text = G(w.text.c_str());
    const std::string bytes = BuildDictionaryResource(words);
    dictionary.LoadFromBuffer(bytes.data(), bytes.size());
}

void Count(CSpan& tagger, const std::vector<std::vector<int32_t>>& sequences) {
    CContextCounter counter;
    for (const auto& s : sequences) counter.AddSequence(s);
    const std::string bytes = counter.Build();
    tagger.LoadTransitionsFromBuffer(bytes.data(), bytes.size());
}

// Builds the engine from literals, without a pack. The sequences for the part-of-speech tagger
// open with 1 and close with 4, the handles given to 始##始 and 末##末 in the core dictionary; those
// for the recognizers open with 100 and close with 101.
std::unique_ptr<CResult> BuildEngine() {
    auto engine = std::make_unique<CResult>();
    // A tag packs its letters as ASCII, first letter in the high byte: nr is 0x6E and 0x72, hence
    // 0x6E72. A one-letter tag leaves the low byte zero, as in n = 0x6E00.
    constexpr int n = 0x6E00, v = 0x7600, a = 0x6100, m = 0x6D00, nr = 0x6E72, ns = 0x6E73;
    constexpr int nx = 0x6E78, w = 0x7700, u = 0x7500, uj = 0x756A, q = 0x7100;
    Fill(engine->CoreDictionary(),
         {{"始##始", 1, 50},      {"末##末", 4, 50},  {"未##数", m, 30},   {"未##串", nx, 20},
          {"未##时", 0x7400, 10}, {"未##人", nr, 10}, {"未##地", ns, 10},  {"的", uj, 80},
          {"的", u, 5},           {"花", n, 10},      {"花", v, 10},       {"看", v, 20},
          {"看见", v, 5},         {"个", q, 10},      {"一", m, 10},       {"红", a, 10},
          {"中国", ns, 10},       {"队", n, 5},       {"明天", 0x7400, 5}, {"北京", ns, 5},
          {"，", w, 90},          {"。", w, 90},      {".", w, 5}});
    Fill(engine->BigramDictionary(), {{"始##始@的", 3, 5}, {"看@花", 3, 3}});
    Count(engine->PosTagger(), {{1, n, v, n, 4},
                                              {1, u, n, a, 4},
                                              {1, v, v, m, q, 4},
                                              {1, nr, v, ns, w, 4},
                                              {1, nx, 0x7800, uj, 0x7400, 4}});
    CUnknowWord& person = engine->PersonRecognizer();
    // 明 is entered with two roles, 3 and 4, so its role has to be chosen by context; 明天 is the
    // role-44 word.
    Fill(person.RoleDictionary(), {{"张", 1, 50},
                                   {"小", 2, 50},
                                   {"明", 3, 50},
                                   {"明", 4, 5},
                                   {"明天", 44, 5},
                                   {"华", 2, 30},
                                   {"·", 0, 5}});
    Count(person.Tagger(),
          {{100, 1, 2, 3, 0, 101}, {100, 1, 4, 0, 101}, {100, 0, 6, 0, 24, 101}});
    CUnknowWord& translit = engine->TranslitRecognizer();
    Fill(translit.RoleDictionary(), {{"阿", 1, 50}, {"·", 2, 50}, {"多", 3, 50}, {"－", 2, 5}});
    Count(translit.Tagger(), {{100, 1, 2, 3, 0, 101}, {100, 0, 41, 101}});
    CUnknowWord& place = engine->PlaceRecognizer();
    Fill(place.RoleDictionary(), {{"北", 1, 20}, {"京", 2, 20}, {"市", 4, 20}});
    Count(place.Tagger(), {{100, 1, 2, 0, 101}, {100, 0, 11, 101}});
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Built on the first input that isn't empty and kept for later ones, so the style and width
    // must be set again on each run.
    static std::unique_ptr<CResult> engine = BuildEngine();
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* paragraph = text.c_str();  // up to the first NUL

    const std::string plain = getRunWordloom(paragraph);
    // A one-byte word followed by two blanks turns one byte into three, which is where the factor
    // 3 comes from; 16 bytes are allowed on top. For 2 bytes of input the limit is 22.
    if (plain.size() > 3 * text.size() + 16) __builtin_trap();

    engine->SetPrintStyle(mode % 3);
    // Mode bytes 0 to 11 reach each pair of 3 styles and 4 widths once. Byte 7, for example, gives
    // style 7 % 3 = 1 and width (7 / 3) % 4 = 2.
    engine->SetTagWidth((mode / 3) % 4);
    std::string out;
    for (std::string_view piece : SplitIntoPieces(std::string_view(paragraph), 255)) {
        if (piece.size() > 255) __builtin_trap();
        // A string_view has no NUL at its end, so the piece is copied to get a C string.
        const std::string copy(piece);
        engine->AnalyzeParagraph(copy.c_str(), &out);
    }
    return 0;
}
