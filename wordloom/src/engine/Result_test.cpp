// The engine: post-adjustment, person-name splitting, ranking order,
// formatting, tag texts, and how a paragraph is cut into pieces.
#include "engine/Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TaggerTestSupport.h"
#include "engine/TextPieces.h"

using namespace tagger_test;

namespace {

constexpr PosHandle H(char first, char second = 0) {
    return MakePosHandle(first, second);
}

// An engine with empty stores except the person and place role data.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = std::make_unique<CResult>();
        FillDictionary(engine_->PersonRecognizer().RoleDictionary(), {{"张", 1, 1000},
                                                                      {"欧", 1, 500},
                                                                      {"阳", 1, 300},
                                                                      {"叶", 1, 20},
                                                                      {"小", 2, 200},
                                                                      {"明", 3, 200},
                                                                      {"华", 2, 100},
                                                                      {"华", 4, 100}});
        FillStatistics(engine_->PersonRecognizer().Tagger(),
                       {{{100, 1, 2, 3, 0, 101}, 50}, {{100, 1, 4, 0, 101}, 30}});
        FillDictionary(engine_->PlaceRecognizer().RoleDictionary(), {{"市", 4, 50}});
    }

    std::string Adjust(const std::vector<Word>& words) {
        FillList(source_, words);
        engine_->AdjustWords(source_, target_);
        return Describe(target_);
    }

    std::unique_ptr<CResult> engine_;
    WordList source_;
    WordList target_;
};

TEST_F(EngineFixture, AdjustWordsRules) {
    struct Case {
        std::vector<Word> words;
        std::string want;
    };
    const Case cases[] = {
        // Person names split into surname(s) and given name; 叶利钦 stays whole.
        {{{"始##始", 1, 0}, {"张小明", H('n', 'r'), 0}}, "始##始/1 张/nr 小明/nr"},
        {{{"始##始", 1, 0}, {"欧阳小明", H('n', 'r'), 0}}, "始##始/1 欧阳/nr 小明/nr"},
        {{{"始##始", 1, 0}, {"叶利钦", H('n', 'r'), 0}}, "始##始/1 叶利钦/nr"},
        // Numeral with a doubled measure word.
        {{{"始##始", 1, 0}, {"一", H('m'), 0}, {"个", H('q'), 0}, {"个", H('q'), 0}},
         "始##始/1 一个个/m"},
        // Reduplication: a, turned v, then n by family; a following noun joins a verb pair.
        {{{"始##始", 1, 0}, {"红", H('a'), 0}, {"红", H('a'), 0}, {"火", H('a', 'n'), 0}},
         "始##始/1 红红火/a"},
        {{{"始##始", 1, 0}, {"看", H('v'), 0}, {"看", H('v'), 0}, {"书", H('n'), 0}},
         "始##始/1 看看书/v"},
        {{{"始##始", 1, 0}, {"人", H('n'), 0}, {"人", H('v'), 0}}, "始##始/1 人人/n"},
        {{{"始##始", 1, 0}, {"看", H('v'), 0}, {"看见", H('v'), 0}}, "始##始/1 看看见/v"},
        // Split reduplication takes the handle of the middle word.
        {{{"始##始", 1, 0}, {"干", H('n'), 0}, {"干净", H('a'), 0}, {"净", H('a'), 0}},
         "始##始/1 干干净净/a"},
        // Auxiliaries come out as "u".
        {{{"始##始", 1, 0}, {"的", H('u', 'j'), 0}, {"了", H('u', 'l'), 0}}, "始##始/1 的/u 了/u"},
        // Place names absorb a suffix.
        {{{"始##始", 1, 0}, {"北京", H('n', 's'), 0}, {"市", H('n'), 0}}, "始##始/1 北京市/ns"},
        {{{"始##始", 1, 0}, {"中国", H('n', 's'), 0}, {"队", H('n'), 0}}, "始##始/1 中国队/nt"},
        {{{"始##始", 1, 0}, {"英国", H('n', 's'), 0}, {"语", H('n'), 0}}, "始##始/1 英国语/nz"},
        {{{"始##始", 1, 0}, {"华", H('n', 's'), 0}, {"裔", H('n'), 0}}, "始##始/1 华裔/n"},
        {{{"始##始", 1, 0}, {"演", H('v'), 0}, {"员", H('n'), 0}}, "始##始/1 演员/n"},
        // Letter strings join across "." and numbers.
        {{{"始##始", 1, 0},
          {"ABC", H('n', 'x'), 0},
          {".", H('w'), 0},
          {"DEF", H('n', 'x'), 0},
          {"3", H('m'), 0},
          {"末##末", 4, 0}},
         "始##始/1 ABC.DEF3/nx 末##末/4"},
        // The clause mark that opens a piece never absorbs the next word.
        {{{"，", H('w'), 0}, {"，", H('w'), 0}, {"好", H('a'), 0}}, "，/w ，/w 好/a"},
        // A rule never looks past the end of the list.
        {{{"始##始", 1, 0}, {"看", H('v'), 0}}, "始##始/1 看/v"},
    };
    for (const Case& c : cases) EXPECT_EQ(Adjust(c.words), c.want);
}

TEST_F(EngineFixture, JoinsStopAtTheItemLimit) {
    // 35 letter strings joined by "." make 105 bytes: the first item takes
    // what fits in 99 bytes, the rest forms the next item; nothing is lost.
    const std::string numeral(98, '1');
    std::vector<Word> words = {{"始##始", 1, 0}};
    for (int i = 0; i < 70; ++i) {
        words.push_back(i % 2 ? Word{".", H('w'), 0} : Word{"AB", H('n', 'x'), 0});
    }
    // A numeral of 98 bytes does not absorb a doubled measure word (which
    // then joins as a reduplication).
    words.push_back({numeral.c_str(), H('m'), 0});
    words.push_back({"个", H('q'), 0});
    words.push_back({"个", H('q'), 0});
    FillList(source_, words);
    engine_->AdjustWords(source_, target_);
    std::string first;
    for (int i = 0; i < 33; ++i) first += "AB.";
    EXPECT_EQ(Describe(target_), "始##始/1 " + first + "/nx AB.AB./nx " + numeral + "/m 个个/a");
}

TEST_F(EngineFixture, SplitPersonName) {
    struct Case {
        const char* word;
        bool split;
        const char* surname;
        const char* surname2;
        const char* given;
    };
    const Case cases[] = {
        {"张小明", true, "张", "", "小明"}, {"欧阳小明", true, "欧阳", "", "小明"},
        {"张", false, "", "", ""},          // too short
        {"张小明华丽", false, "", "", ""},  // too long
        {"张A", false, "", "", ""},         // not all hanzi
        {"小明", false, "", "", ""},        // no surname, reads as a given name
    };
    for (const Case& c : cases) {
        std::string surname, surname2, given;
        EXPECT_EQ(engine_->SplitPersonName(G(c.word).c_str(), &surname, &surname2, &given), c.split)
            << c.word;
        if (!c.split) continue;
        EXPECT_EQ(U(surname), c.surname) << c.word;
        EXPECT_EQ(U(surname2), c.surname2) << c.word;
        EXPECT_EQ(U(given), c.given) << c.word;
    }
    // A lone lead byte at the end is not a character to read past.
    std::string surname, surname2, given;
    EXPECT_FALSE(
        engine_->SplitPersonName((G("张小") + "\xd5").c_str(), &surname, &surname2, &given));
}

TEST_F(EngineFixture, LooksLikeGivenName) {
    const CUnknowWord& person = engine_->PersonRecognizer();
    EXPECT_TRUE(person.LooksLikeGivenName(G("小明").c_str()));
    EXPECT_FALSE(person.LooksLikeGivenName(G("张华").c_str()));
    EXPECT_FALSE(person.LooksLikeGivenName(G("小明华").c_str()));
}

TEST(OrderByScore, DescendingAndStableOnTies) {
    struct Case {
        std::vector<double> scores;
        std::vector<int> want;
    };
    const Case cases[] = {
        {{1.0, 1.0}, {0, 1}},
        {{1.0, 2.0, 2.0}, {1, 2, 0}},
        {{3.0, 1.0, 2.0}, {0, 2, 1}},
    };
    for (const Case& c : cases) {
        std::vector<double> score = c.scores;
        std::vector<int> order(score.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        OrderByScore(score.data(), order.data(), static_cast<int>(order.size()));
        EXPECT_EQ(order, c.want);
    }
}

TEST(FormatWords, StylesAndTagWidths) {
    CResult engine;
    WordList list;
    FillList(list,
             {{"始##始", 1, 0}, {"张三", H('n', 'r'), 0}, {"末##末", 4, 0}, {"后", H('f'), 0}});
    struct Case {
        int style;
        int width;
        std::string want;
    };
    const Case cases[] = {
        {0, 2, "张三/nr  "},       {0, 1, "张三/n  "},
        {0, 0, "张三  "},          {1, 2, "张三\\[nh]"},
        {1, 0, "张三\\"},          {2, 2, "<any type=\"nh\"><src>张三</src></any>"},
        {2, 0, "<src>张三</src>"},
    };
    for (const Case& c : cases) {
        engine.SetPrintStyle(c.style);
        engine.SetTagWidth(c.width);
        std::string out;
        engine.FormatWords(list, &out);
        EXPECT_EQ(U(out), c.want) << c.style << "/" << c.width;
    }
}

TEST(TagText, KnownExceptionsAndAbsentHandles) {
    struct Case {
        PosHandle handle;
        const char* want;
    };
    const Case cases[] = {
        {H('a'), "a"},
        {H('a', 'g'), "ga"},
        {H('b'), "f"},
        {H('f'), "nd"},
        {H('n', 'r'), "nh"},
        {H('n', 't'), "ni"},
        {H('n', 'x'), "ws"},
        {H('s'), "nl"},
        {H('t'), "nt"},
        {H('v', 'n'), "vn"},
        {H('y'), "u"},
        {H('z'), "a"},
        {H('n', 'q'), "@"},
        {1, "@"},
        {0, "@"},
        {-H('m'), "@"},
    };
    for (const Case& c : cases) EXPECT_STREQ(CResult::TagText(c.handle), c.want) << c.handle;
}

// Records each piece as "text/handle ..." and each mark as itself.
class RecordingSink : public CPieceSink {
public:
    void OnWords(const WordList& words) override { pieces.push_back(Describe(words)); }
    void OnMark(std::string_view mark) override { pieces.push_back(U(std::string(mark))); }
    std::vector<std::string> pieces;
};

TEST(AnalyzeParagraph, PiecesMarksAndOutput) {
    // With empty stores every hanzi is a word of its own, tagged "x".
    CResult engine;
    engine.SetTagWidth(0);
    struct Case {
        const char* paragraph;
        std::vector<std::string> pieces;
        const char* out;
    };
    const Case cases[] = {
        {"甲乙", {"始##始/1 甲/x 乙/x 末##末/4"}, "甲  乙  "},
        // A clause mark ends a piece without the end marker and opens the next.
        {"甲，乙。", {"始##始/1 甲/x ，/w", "，/w 乙/x 。/w 末##末/4"}, "甲  ，  乙  。  "},
        // Line feeds and blanks are copied where they stood.
        {"甲\n乙", {"始##始/1 甲/x 末##末/4", "\n", "始##始/1 乙/x 末##末/4"}, "甲  \n乙  "},
        {"甲 \r\n", {"始##始/1 甲/x 末##末/4", " ", "\r", "\n"}, "甲   \r\n"},
        // The second full stop forms a sentence of its own.
        {"甲。。", {"始##始/1 甲/x 。/w 末##末/4", "始##始/1 。/w 末##末/4"}, "甲  。  。  "},
        // A trailing clause mark leaves a piece that prints nothing.
        {"甲，", {"始##始/1 甲/x ，/w", "，/w 末##末/4"}, "甲  ，  "},
    };
    for (const Case& c : cases) {
        const std::string paragraph = G(c.paragraph);
        RecordingSink sink;
        EXPECT_TRUE(engine.AnalyzeParagraph(paragraph.c_str(), sink));
        EXPECT_EQ(sink.pieces, c.pieces) << c.paragraph;
        std::string out;
        EXPECT_TRUE(engine.AnalyzeParagraph(paragraph.c_str(), &out));
        EXPECT_EQ(U(out), c.out) << c.paragraph;
    }
    // A lone lead byte at the end is dropped: it would corrupt the end marker.
    std::string out;
    EXPECT_TRUE(engine.AnalyzeParagraph((G("甲") + "\xd5").c_str(), &out));
    EXPECT_EQ(out, G("甲") + "  ");
}

TEST(SplitIntoPieces, PrefersSentenceThenClauseThenCharacter) {
    struct Case {
        std::string text;
        size_t max;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {G("甲乙。丙丁"), 8, {G("甲乙。"), G("丙丁")}},
        {G("甲，乙丙丁戊"), 8, {G("甲，"), G("乙丙丁戊")}},
        {G("甲，乙。丙丁"), 8, {G("甲，乙。"), G("丙丁")}},
        {G("甲乙丙丁戊"), 5, {G("甲乙"), G("丙丁"), G("戊")}},
        {"ab\ncd", 3, {"ab\n", "cd"}},
        {G("甲") + "a" + G("乙"), 2, {G("甲"), "a", G("乙")}},
        {"", 10, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (std::string_view piece : SplitIntoPieces(c.text, c.max)) got.emplace_back(piece);
        EXPECT_EQ(got, c.want) << U(c.text);
    }
}

// LoadStores names every resource that failed, whatever the way the pack is
// damaged; the engine still runs on what loaded.
TEST(LoadStores, NamesEachResourceThatFailed) {
    const std::string dir = ::testing::TempDir();
    const std::string good = BuildDictionaryResource({{G("好"), 0x6E00, 2}});
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> resources;  // empty: no pack file
        const char* described;
    };
    const std::string everyFailed =
        "data\\coreDict.dct missing or unreadable; data\\lexical.ctx missing or unreadable; "
        "data\\nr.dct missing or unreadable; data\\nr.ctx missing or unreadable; "
        "data\\ns.dct missing or unreadable; data\\ns.ctx missing or unreadable; "
        "data\\tr.dct missing or unreadable; data\\tr.ctx missing or unreadable; "
        "data\\BigramDict.dct missing or unreadable";
    const Case cases[] = {
        {"empty-zip", {{"readme.txt", "nothing here"}}, everyFailed.c_str()},
        {"junk-core",
         {{"data\\coreDict.dct", "junk"}, {"data\\BigramDict.dct", good}},
         "data\\coreDict.dct malformed; data\\lexical.ctx missing or unreadable; "
         "data\\nr.dct missing or unreadable; data\\nr.ctx missing or unreadable; "
         "data\\ns.dct missing or unreadable; data\\ns.ctx missing or unreadable; "
         "data\\tr.dct missing or unreadable; data\\tr.ctx missing or unreadable"},
    };
    for (const Case& c : cases) {
        const std::string pack = dir + "/wordloom-" + c.name + ".dll";
        ASSERT_TRUE(WritePack(pack, c.resources)) << c.name;
        CResult engine;
        const CLoadStatus status = engine.LoadStores(pack);
        EXPECT_FALSE(status.Ok()) << c.name;
        EXPECT_FALSE(status.NoPack()) << c.name;
        EXPECT_EQ(status.Describe(), c.described) << c.name;
        std::string out;
        EXPECT_TRUE(engine.AnalyzeParagraph(G("好").c_str(), &out)) << c.name;
        std::remove(pack.c_str());
    }

    CResult engine;
    const CLoadStatus none = engine.LoadStores(dir + "/no-such-pack.dll");
    EXPECT_TRUE(none.NoPack());
    EXPECT_EQ(none.Failures().size(), 9u);
    EXPECT_EQ(none.Failures().front().outcome, LoadOutcome::NoPack);

    // A pack whose bytes stop half-way cannot be opened at all.
    const std::string whole = dir + "/wordloom-whole.dll";
    ASSERT_TRUE(WritePack(whole, {{"data\\coreDict.dct", good}}));
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir + "/wordloom-cut.dll";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    EXPECT_TRUE(engine.LoadStores(cut).NoPack());
    std::remove(whole.c_str());
    std::remove(cut.c_str());
}

}  // namespace
