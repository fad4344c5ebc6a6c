// Role tagging, name recognition and part-of-speech tagging over tiny
// hand-made role dictionaries and statistics.
#include "tagging/Span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph/DynamicArray.h"
#include "GbkText.h"
#include "graph/SegGraph.h"
#include "TaggerTestSupport.h"
#include "tagging/UnknowWord.h"

using namespace tagger_test;

namespace {

constexpr int kB = 1, kC = 2, kD = 3;  // surname, given 1, given 2
constexpr PosHandle kN = MakePosHandle('n');
constexpr PosHandle kV = MakePosHandle('v');
constexpr PosHandle kU = MakePosHandle('u');
constexpr PosHandle kA = MakePosHandle('a');
constexpr PosHandle kX = MakePosHandle('x');

// A person recogniser whose statistics favour begin -> B -> C -> D ->
// ordinary, and whose role dictionary knows 张 (B), 小 (C), 明 (D).
class PersonFixture : public ::testing::Test {
protected:
    void SetUp() override {
        person_.SetKind(CUnknowWord::PersonKind);
        FillDictionary(person_.RoleDictionary(), {{"张", kB, 50},
                                                  {"小", kC, 50},
                                                  {"明", kD, 50},
                                                  {"明天", CSpan::kRoleSplit, 5},
                                                  {"·", 0, 5}});
        FillStatistics(person_.Tagger(),
                       {{{100, kB, kC, kD, 0, 101}, 50}, {{100, 0, 0, 0, 101}, 20}});
        FillDictionary(core_, {{"张", kN, 10},
                               {"小", kA, 10},
                               {"明", kA, 10},
                               {"明天", MakePosHandle('t'), 10},
                               {"来", kV, 10},
                               {"·", MakePosHandle('w'), 5}});
    }

    std::vector<std::pair<int, int>> Names(const std::vector<Word>& words) {
        FillList(list_, words);
        person_.Tagger().TagWords(list_, core_, person_.RoleDictionary());
        std::vector<std::pair<int, int>> spans;
        for (int i = 0; i < person_.Tagger().FoundCount(); ++i) {
            spans.emplace_back(person_.Tagger().Found(i).start, person_.Tagger().Found(i).end);
        }
        return spans;
    }

    CUnknowWord person_;
    CDictionary core_;
    WordList list_;
};

using Spans = std::vector<std::pair<int, int>>;

TEST_F(PersonFixture, BcdPatternRecordsNameWithItsCost) {
    EXPECT_EQ(Names({{"始##始", 1, 0},
                     {"张", 0, 0},
                     {"小", 0, 0},
                     {"明", 0, 0},
                     {"来", 0, 0},
                     {"末##末", 4, 0}}),
              (Spans{{6, 12}}));

    // Cost: the role cost of each character minus ln of the pattern factor.
    const CContextStat& stat = person_.Tagger().Transitions();
    const CDictionary& roles = person_.RoleDictionary();
    double expected = -std::log(0.656624);
    for (auto [text, role] : {std::pair{"张", kB}, {"小", kC}, {"明", kD}}) {
        expected += std::log(stat.TagFrequency(role) + 1.0) -
                    std::log(roles.FrequencyOf(G(text), role) + 1.0);
    }
    EXPECT_NEAR(person_.Tagger().Found(0).cost, expected, 1e-9);
}

TEST_F(PersonFixture, CharacterCommonAsAnotherWordNeedsMoreEvidence) {
    // 张 as a surname 50 times. Counted far more often as a conjunction, it
    // no longer starts the name on the statistics alone; counted as often as
    // a person name (core dictionaries hold names too), it still does.
    struct Case {
        PosHandle tag;
        bool startsName;
    };
    for (const Case& c : {Case{MakePosHandle('c'), false}, Case{kHandleNr, true}}) {
        FillDictionary(core_, {{"张", c.tag, 100000},
                               {"小", kA, 10},
                               {"明", kA, 10},
                               {"来", kV, 10}});
        bool starts = false;
        for (auto [start, end] : Names({{"始##始", 1, 0},
                                        {"张", 0, 0},
                                        {"小", 0, 0},
                                        {"明", 0, 0},
                                        {"来", 0, 0},
                                        {"末##末", 4, 0}})) {
            starts = starts || start == 6;
        }
        EXPECT_EQ(starts, c.startsName) << c.tag;
    }
}

TEST(PersonRecognizer, GivenNameAloneNeedsCharactersThatAreNoFunctionWords) {
    // 小明 without a surname (CD) is a name while 小 is chiefly an adjective;
    // when it is chiefly an adverb (as 太 in 价格太贵), it is not.
    struct Case {
        PosHandle tagOfXiao;
        bool isName;
    };
    for (const Case& c : {Case{kA, true}, Case{MakePosHandle('d'), false}}) {
        CUnknowWord person;
        person.SetKind(CUnknowWord::PersonKind);
        FillDictionary(person.RoleDictionary(), {{"小", kC, 50}, {"明", kD, 50}});
        FillStatistics(person.Tagger(), {{{100, kC, kD, 0, 101}, 50}, {{100, 0, 0, 0, 101}, 5}});
        CDictionary core;
        FillDictionary(core, {{"小", c.tagOfXiao, 10}, {"明", kA, 10}, {"来", kV, 10}});
        WordList list;
        FillList(list, {{"始##始", 1, 0}, {"小", 0, 0}, {"明", 0, 0}, {"来", 0, 0}, {"末##末", 4, 0}});
        person.Tagger().TagWords(list, core, person.RoleDictionary());
        EXPECT_EQ(person.Tagger().FoundCount(), c.isName ? 1 : 0) << c.tagOfXiao;
    }
}

TEST_F(PersonFixture, MiddleDotNextToThePatternBlocksIt) {
    // After the name: BCD and the CD inside it are both blocked.
    EXPECT_EQ(Names({{"始##始", 1, 0},
                     {"张", 0, 0},
                     {"小", 0, 0},
                     {"明", 0, 0},
                     {"·", 0, 0},
                     {"末##末", 4, 0}}),
              Spans{});
    // Before the name: BCD is blocked; the CD after 张 may still match, but no
    // name starts at 张 (byte 8).
    for (auto [start, end] : Names({{"始##始", 1, 0},
                                    {"·", 0, 0},
                                    {"张", 0, 0},
                                    {"小", 0, 0},
                                    {"明", 0, 0},
                                    {"来", 0, 0},
                                    {"末##末", 4, 0}})) {
        EXPECT_NE(start, 8) << end;
    }
}

TEST_F(PersonFixture, RoleSplitWordTakesTwoPositions) {
    // 明天 has role 44: 明 closes the name 张小明, 天 stays outside it.
    EXPECT_EQ(
        Names({{"始##始", 1, 0}, {"张", 0, 0}, {"小", 0, 0}, {"明天", 0, 0}, {"末##末", 4, 0}}),
        (Spans{{6, 12}}));
}

TEST_F(PersonFixture, RememberedAnswersFollowChangedStores) {
    // The tagger remembers what it computed for each text; taking a store for
    // change must make it look again.
    const std::vector<Word> words = {{"始##始", 1, 0}, {"张", 0, 0}, {"小", 0, 0},
                                     {"明", 0, 0},     {"来", 0, 0}, {"末##末", 4, 0}};
    ASSERT_EQ(Names(words), (Spans{{6, 12}}));
    EXPECT_EQ(Names(words), (Spans{{6, 12}}));  // the second time from memory

    // 明 loses its given-name role: no pattern matches any more.
    FillDictionary(person_.RoleDictionary(),
                   {{"张", kB, 50}, {"小", kC, 50}, {"明", 0, 50}, {"·", 0, 5}});
    EXPECT_EQ(Names(words), Spans{});

    // Statistics that know only the ordinary role.
    FillDictionary(person_.RoleDictionary(), {{"张", kB, 50}, {"小", kC, 50}, {"明", kD, 50}});
    ASSERT_EQ(Names(words), (Spans{{6, 12}}));
    FillStatistics(person_.Tagger(), {{{100, 0, 0, 0, 0, 101}, 50}});
    EXPECT_EQ(Names(words), Spans{});
}

TEST_F(PersonFixture, AnswersFollowTheStoresPassedAndTheMode) {
    // One tagger over two role dictionaries in turn, and through a change of
    // mode and back: every answer is the one of the stores and mode in use,
    // never one remembered from the others.
    const std::vector<Word> words = {{"始##始", 1, 0}, {"张", 0, 0}, {"小", 0, 0},
                                     {"明", 0, 0},     {"来", 0, 0}, {"末##末", 4, 0}};
    ASSERT_EQ(Names(words), (Spans{{6, 12}}));
    const double cost = person_.Tagger().Found(0).cost;
    CDictionary plain;  // 明 is only an ordinary word
    FillDictionary(plain, {{"张", kB, 50}, {"小", kC, 50}, {"明", 0, 50}, {"·", 0, 5}});
    for (int round = 0; round < 2; ++round) {
        FillList(list_, words);
        person_.Tagger().TagWords(list_, core_, plain);
        EXPECT_EQ(person_.Tagger().FoundCount(), 0) << round;
        ASSERT_EQ(Names(words), (Spans{{6, 12}})) << round;
        EXPECT_EQ(person_.Tagger().Found(0).cost, cost) << round;
    }
    person_.Tagger().SetMode(CSpan::PlaceMode);
    person_.Tagger().SetMode(CSpan::PersonMode);
    ASSERT_EQ(Names(words), (Spans{{6, 12}}));
    EXPECT_EQ(person_.Tagger().Found(0).cost, cost);
}

TEST_F(PersonFixture, NameEntersPathGraphOnlyWhenCheaper) {
    CSegGraph graph;
    graph.Atomize(G("始##始张小明来末##末").c_str());
    FillList(list_, {{"始##始", 1, 0},
                     {"张", 0, 0},
                     {"小", 0, 0},
                     {"明", 0, 0},
                     {"来", 0, 0},
                     {"末##末", 4, 0}});
    person_.Tagger().TagWords(list_, core_, person_.RoleDictionary());
    ASSERT_EQ(person_.Tagger().FoundCount(), 1);
    const double cost = person_.Tagger().Found(0).cost;

    struct Case {
        const char* name;
        bool present;
        double value;
        double wantValue;
        int wantHandle;
        std::string wantText;
    };
    const Case cases[] = {
        {"absent", false, 0, cost, -kHandleNr, kPersonWord},
        {"cheaper edge stays", true, cost - 1, cost - 1, 7, "old"},
        {"dearer edge replaced", true, cost + 1, cost, -kHandleNr, "old"},
    };
    for (const Case& c : cases) {
        CDynamicArray paths(true);
        if (c.present) paths.PutEdge(1, 4, c.value, 7, "old");
        person_.RecognizeInCandidate(core_, list_, paths, graph);
        const GraphEdge* edge = paths.Edge(1, 4);
        ASSERT_NE(edge, nullptr) << c.name;
        EXPECT_DOUBLE_EQ(edge->value, c.wantValue) << c.name;
        EXPECT_EQ(edge->handle, c.wantHandle) << c.name;
        EXPECT_EQ(edge->text, c.wantText) << c.name;
    }
}

TEST(TranslitRecognizer, AsciiDotAndHyphenAfterHanziReadAsFullWidth) {
    CUnknowWord translit;
    translit.SetKind(CUnknowWord::TranslitKind);
    FillDictionary(
        translit.RoleDictionary(),
        {{"阿", 1, 50}, {"·", 2, 50}, {"·", 3, 5}, {"－", 2, 50}, {"－", 3, 5}, {"多", 3, 50}});
    FillStatistics(translit.Tagger(),
                   {{{100, 1, 2, 3, 0, 101}, 50}, {{100, 0, 0, 101}, 20}});
    CDictionary core;
    FillDictionary(core, {{"阿", MakePosHandle('e'), 10}, {"多", kA, 10}, {"来", kV, 10}});

    for (const char* joiner : {".", "-"}) {
        WordList list;
        FillList(list, {{"始##始", 1, 0},
                        {"阿", 0, 0},
                        {joiner, 0, 0},
                        {"多", 0, 0},
                        {"来", 0, 0},
                        {"末##末", 4, 0}});
        translit.Tagger().TagWords(list, core, translit.RoleDictionary());
        ASSERT_EQ(translit.Tagger().FoundCount(), 1) << joiner;
        EXPECT_EQ(translit.Tagger().Found(0).start, 6) << joiner;
        EXPECT_EQ(translit.Tagger().Found(0).end, 11) << joiner;  // 阿 . 多
    }
}

TEST(PlaceRecognizer, NamesBeyondTheTableAreDropped) {
    // Every other word is a one-position place name: 300 names in one list.
    CUnknowWord place;
    place.SetKind(CUnknowWord::PlaceKind);
    FillDictionary(place.RoleDictionary(), {{"乙", 2, 50}});
    FillStatistics(place.Tagger(), {{{100, 2, 0, 2, 0, 101}, 10}});
    CDictionary core;
    FillDictionary(core, {{"丙", kN, 10}});
    WordList list;
    FillList(list, {{"始##始", 1, 0}});
    int n = 1;
    for (; n < 601; ++n) CopyTextCut(list[n].text, kWordTextBytes, G(n % 2 ? "乙" : "丙"));
    CopyTextCut(list[n++].text, kWordTextBytes, kSentenceEnd);
    list[n].text[0] = '\0';

    place.Tagger().TagWords(list, core, place.RoleDictionary());
    EXPECT_EQ(place.Tagger().FoundCount(), CSpan::kMaxFound);
    EXPECT_EQ(place.Tagger().Found(CSpan::kMaxFound - 1).start, 6 + 2 * 2 * (CSpan::kMaxFound - 1));
}

// Part-of-speech mode.
class PosFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tagger_.SetMode(CSpan::PartOfSpeechMode);
        FillDictionary(core_, {{"始##始", kBeginHandle, 50},
                               {"末##末", kEndHandle, 50},
                               {"的", kU, 50},
                               {"要", kV, 50},
                               {"花", kN, 10},
                               {"花", kV, 10},
                               {"甲", kN, 10},
                               {"甲", kV, 10}});
        FillStatistics(tagger_, {{{1, kU, kN, 4}, 50},
                                               {{1, kV, kV, 4}, 50},
                                               {{1, kN, kV, kN, 4}, 5},
                                               {{1, kA, kX, kU, 4}, 1}});
    }

    std::string Tag(const std::vector<Word>& words) {
        FillList(list_, words);
        tagger_.TagWords(list_, core_, core_);
        return Describe(list_);
    }

    CSpan tagger_;
    CDictionary core_;
    WordList list_;
};

TEST_F(PosFixture, TagsFollowDictionaryAndNeighbours) {
    struct Case {
        std::vector<Word> words;
        std::string want;
    };
    const Case cases[] = {
        // Markers keep their handles; a two-tag word takes the tag its
        // neighbour favours.
        {{{"始##始", 1, 2079997}, {"的", kU, 50}, {"花", 0, 20}, {"末##末", 4, 2079997}},
         "始##始/1 的/u 花/n 末##末/4"},
        {{{"始##始", 1, 2079997}, {"要", kV, 50}, {"花", 0, 20}, {"末##末", 4, 2079997}},
         "始##始/1 要/v 花/v 末##末/4"},
        // Class words: a numeral unknown to the dictionary is "m", a recognised
        // name "nr".
        {{{"始##始", 1, 2079997},
          {"三十", -kHandleM, 0},
          {"张小明", -kHandleNr, 3.5},
          {"末##末", 4, 2079997}},
         "始##始/1 三十/m 张小明/nr 末##末/4"},
        // A character with no candidate at all is tagged "x" and does not cut
        // the chain of its neighbours.
        {{{"始##始", 1, 2079997},
          {"的", kU, 50},
          {"乙", 0, 0},
          {"花", 0, 20},
          {"末##末", 4, 2079997}},
         "始##始/1 的/u 乙/x 花/n 末##末/4"},
    };
    for (const Case& c : cases) EXPECT_EQ(Tag(c.words), c.want);
}

TEST_F(PosFixture, TaggedValueIsTheFrequencyOfTheChosenTag) {
    Tag({{"始##始", 1, 2079997},
         {"的", kU, 50},
         {"花", 0, 20},
         {"三十", -kHandleM, 0},
         {"末##末", 4, 2079997}});
    EXPECT_EQ(list_[2].value, 10);  // 花 as n
    EXPECT_EQ(list_[3].value, 0);   // the numeral keeps 0
}

TEST_F(PosFixture, LongWordsAreToldApartByTheirWholeText) {
    // Nine-character words that differ only in their middle character agree
    // in length and in their first and last eight bytes: each must still get
    // its own tags, whichever was tagged first.
    FillDictionary(core_, {{"始##始", kBeginHandle, 50},
                           {"末##末", kEndHandle, 50},
                           {"甲甲甲甲乙甲甲甲甲", kN, 10},
                           {"甲甲甲甲丙甲甲甲甲", kV, 10}});
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Tag({{"始##始", 1, 2079997}, {"甲甲甲甲乙甲甲甲甲", 0, 20}, {"末##末", 4, 2079997}}),
                  "始##始/1 甲甲甲甲乙甲甲甲甲/n 末##末/4")
            << round;
        EXPECT_EQ(Tag({{"始##始", 1, 2079997}, {"甲甲甲甲丙甲甲甲甲", 0, 20}, {"末##末", 4, 2079997}}),
                  "始##始/1 甲甲甲甲丙甲甲甲甲/v 末##末/4")
            << round;
    }
}

TEST_F(PosFixture, ChunkThatFillsEveryPositionGetsItsTerminal) {
    // 130 ambiguous words in a row: the first chunk fills all positions and
    // ends with a terminal position; every word is still tagged.
    FillList(list_, {{"始##始", 1, 2079997}});
    int n = 1;
    for (; n <= 130; ++n) {
        CopyTextCut(list_[n].text, kWordTextBytes, G(n == 60 ? "乙" : "甲"));
        list_[n].handle = 0;
        list_[n].value = 20;
    }
    CopyTextCut(list_[n].text, kWordTextBytes, kSentenceEnd);
    list_[n].handle = kEndHandle;
    list_[n].value = 2079997;
    list_[n + 1].text[0] = '\0';

    tagger_.TagWords(list_, core_, core_);
    EXPECT_EQ(list_[0].handle, kBeginHandle);
    for (int k = 1; k <= 130; ++k) {
        if (k == 60) {
            EXPECT_EQ(list_[k].handle, kX);
        } else {
            EXPECT_TRUE(list_[k].handle == kN || list_[k].handle == kV)
                << k << ": " << list_[k].handle;
        }
    }
    EXPECT_EQ(list_[131].handle, kEndHandle);
}

}  // namespace
