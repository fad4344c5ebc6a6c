#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "store/ContextStat.h"
#include "Corpus.h"
#include "DataBuilder.h"
#include "store/Dictionary.h"
#include "GbkText.h"
#include "JiebaList.h"
#include "ThuoclList.h"
#include "Scorer.h"
#include "base/Codec.h"

namespace segdata {
namespace {

std::string G(const char* utf8) {
    return kelvane::Utf8ToGbk(utf8);
}

TEST(TagMapping, CorpusSpellingsAndAuxiliaries) {
    struct Case {
        const char* word;
        const char* tag;
        const char* want;
    } const cases[] = {
        {"人", "Ng", "ng"}, {"摄", "Vg", "vg"}, {"美", "Ag", "ag"}, {"甚", "Dg", "dg"},
        {"晚", "Tg", "tg"}, {"之", "Rg", "r"},  {"副", "Bg", "b"},  {"数", "Mg", "m"},
        {"哉", "Yg", "y"},  {"x", "vvn", "vn"}, {"x", "na", "n"},   {"的", "u", "uj"},
        {"了", "u", "ul"},  {"地", "u", "uv"},  {"着", "u", "uz"},  {"得", "u", "ud"},
        {"过", "u", "ug"},  {"所", "u", "u"},   {"江", "nr", "nr"}, {"走", "v", "v"},
        {"x", "Zz", ""},    {"x", "nrt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapCorpusTag(G(c.word), c.tag), c.want) << c.word << "/" << c.tag;
}

TEST(TagMapping, JiebaTags) {
    struct Case {
        const char* tag;
        const char* want;
    } const cases[] = {{"nrt", "nr"}, {"nrfg", "nr"}, {"mq", "m"}, {"vq", "v"}, {"vi", "v"},
                       {"rr", "r"},   {"rz", "r"},    {"rg", "r"}, {"mg", "m"}, {"df", "d"},
                       {"n", "n"},    {"uj", "uj"},   {"qq", ""}};
    for (const auto& c : cases) EXPECT_EQ(MapJiebaTag(c.tag), c.want) << c.tag;
}

TEST(TagMapping, HandlesRoundTrip) {
    EXPECT_EQ(TagHandle("n"), 0x6E00);
    EXPECT_EQ(TagHandle("nr"), 0x6E72);
    EXPECT_EQ(TagHandle("N"), 0);
    EXPECT_EQ(TagHandle("abc"), 0);
    EXPECT_EQ(HandleTag(0x6E72), "nr");
    EXPECT_EQ(HandleTag(0x6D00), "m");
}

TEST(CorpusLine, TokensCompoundsAndNames) {
    const std::string line =
        G("19980101-01-001-006/m  在/p  [中央/n  人民/n  广播/vn  电台/n]nt  、/w  江/nr  泽民/nr  "
          "摄/Vg  的/u\r\r\n");
    CorpusParagraph p;
    std::string error;
    ASSERT_TRUE(ParseCorpusLine(line, &p, &error)) << error;
    EXPECT_EQ(p.id, "19980101-01-001-006");
    EXPECT_EQ(p.day, 19980101);
    ASSERT_EQ(p.tokens.size(), 10u);
    EXPECT_EQ(p.tokens[1].word, G("中央"));
    EXPECT_EQ(p.tokens[4].word, G("电台"));
    EXPECT_EQ(p.tokens[6].word, G("江"));
    EXPECT_EQ(p.tokens[6].tag, "nr");
    EXPECT_EQ(p.tokens[8].tag, "vg");
    EXPECT_EQ(p.tokens[9].tag, "uj");
    ASSERT_EQ(p.compounds.size(), 1u);
    EXPECT_EQ(p.compounds[0].first, 1);
    EXPECT_EQ(p.compounds[0].last, 4);
    EXPECT_EQ(p.compounds[0].tag, "nt");
}

TEST(CorpusLine, RejectsBrokenLines) {
    const char* bad[] = {
        "中国/ns  人民/n",                              // no id
        "19980101-01-001-001/m  中国",                  // no tag
        "19980101-01-001-001/m  [中国/ns  人民/n",      // bracket not closed
        "19980101-01-001-001/m  [中国/ns  [人民/n]nt",  // nested
        "19980101-01-001-001/m  人民/n]nt",             // closed, never opened
        "19980101-01-001-001/m  中国/qq",               // unknown tag
    };
    for (const char* line : bad) {
        CorpusParagraph p;
        std::string error;
        EXPECT_FALSE(ParseCorpusLine(G(line), &p, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    CorpusParagraph p;
    std::string error;
    EXPECT_TRUE(ParseCorpusLine("\r\n", &p, &error));
    EXPECT_TRUE(p.tokens.empty());
}

TEST(Scorer, CountsSpansAndOov) {
    const std::vector<std::string> gold = {"ab", "c", "de"};
    const std::vector<std::string> output = {"a", "b", "c", "de"};
    ScoreCounts counts;
    auto known = [](const std::string& w) { return w != "c" && w != "ab"; };
    ASSERT_TRUE(ScoreSegmentation(gold, output, known, &counts));
    EXPECT_EQ(counts.goldWords, 3);
    EXPECT_EQ(counts.outputWords, 4);
    EXPECT_EQ(counts.correctWords, 2);
    EXPECT_EQ(counts.goldOov, 2);
    EXPECT_EQ(counts.correctOov, 1);
    EXPECT_DOUBLE_EQ(counts.Precision(), 0.5);
    EXPECT_DOUBLE_EQ(counts.Recall(), 2.0 / 3);
    EXPECT_DOUBLE_EQ(counts.F1(), 2 * 0.5 * (2.0 / 3) / (0.5 + 2.0 / 3));
    EXPECT_DOUBLE_EQ(counts.OovRecall(), 0.5);

    // Same words, other text: not scored, only counted as a mismatch.
    ScoreCounts other;
    EXPECT_FALSE(ScoreSegmentation(gold, {"abc", "dx"}, nullptr, &other));
    EXPECT_EQ(other.mismatchedTexts, 1);
    EXPECT_EQ(other.goldWords, 0);
    EXPECT_EQ(SplitWords("  a  bc\nd "), (std::vector<std::string>{"a", "bc", "d"}));
}

TEST(ClassWords, AsTheNumeralMergeProducesThem) {
    struct Case {
        const char* word;
        const char* want;
    } const cases[] = {
        {"１９９８年", kTimeWord},
        {"一九九八年", kTimeWord},
        {"１２月", kTimeWord},
        {"三十一日", kTimeWord},
        {"三月份", kTimeWord},
        {"十二点", kTimeWord},
        {"三十五", kNumberWord},
        {"１２．５％", kNumberWord},
        {"一", kNumberWord},
        {"ＡＢ", kStringWord},
        {"上", ""},
        {"第", ""},
        {"中国", ""},
        {"一年", ""},
        {"——", ""},
        {"一些", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassWordOf(G(c.word)), c.want) << c.word;
}

// The count of `utf8Word` in `core`, summed over its tags.
int TotalFrequency(const CDictionary& core, const char* utf8Word) {
    int32_t handles[20], frequencies[20];
    const int n = core.HandlesOf(G(utf8Word), handles, frequencies, 20);
    int total = 0;
    for (int i = 0; i < n; ++i) total += frequencies[i];
    return total;
}

CorpusParagraph Paragraph(const char* utf8Line) {
    CorpusParagraph p;
    std::string error;
    EXPECT_TRUE(ParseCorpusLine(G(utf8Line), &p, &error)) << error;
    return p;
}

TEST(Pieces, CutWhereTheSegmenterCuts) {
    const CorpusParagraph p = Paragraph("19980101-01-001-001/m  甲/n  ，/w  乙/n  。/w  丙/n");
    const std::vector<Piece> pieces = PiecesOf(p);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_TRUE(pieces[0].openedByMarker);
    EXPECT_FALSE(pieces[0].closed);
    ASSERT_EQ(pieces[0].tokens.size(), 2u);
    EXPECT_FALSE(pieces[1].openedByMarker);
    EXPECT_TRUE(pieces[1].closed);
    ASSERT_EQ(pieces[1].tokens.size(), 3u);
    EXPECT_EQ(pieces[1].tokens[0].text, G("，"));
    EXPECT_TRUE(pieces[2].openedByMarker);
    EXPECT_TRUE(pieces[2].closed);
}

TEST(Pieces, NamesAreMarked) {
    const CorpusParagraph p = Paragraph(
        "19980101-01-001-001/m  主席/n  江/nr  泽民/nr  会见/v  克林顿/nr  在/p  北京/ns");
    const std::vector<Piece> pieces = PiecesOf(p);
    ASSERT_EQ(pieces.size(), 1u);
    const auto& t = pieces[0].tokens;
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[1].nameKind, 1);
    EXPECT_EQ(t[1].namePart, 1);
    EXPECT_EQ(t[2].namePart, 2);
    EXPECT_EQ(t[1].nameId, t[2].nameId);
    EXPECT_EQ(t[4].nameKind, 2);
    EXPECT_EQ(t[6].nameKind, 3);
}

// A built dictionary goes through the library's own loader unchanged.
TEST(Builder, RoundTripThroughTheLoaders) {
    std::vector<CorpusParagraph> corpus = {
        Paragraph(
            "19980101-01-001-001/m  １９９８年/t  ，/w  江/nr  泽民/nr  发表/v  讲话/n  。/w"),
        Paragraph("19980101-01-001-002/m  他/r  的/u  讲话/n  很/d  好/a  ！/w"),
    };
    BuildOptions options;
    options.useJieba = false;
    options.minPairCount = 1;  // every pair of this tiny corpus is seen once
    CDataBuilder builder(options);
    builder.AddCorpus(corpus);
    const BuiltData built = builder.Build();
    ASSERT_EQ(built.resources.size(), 9u);
    auto resource = [&](const std::string& name) {
        for (const auto& [n, bytes] : built.resources)
            if (n == name) return bytes;
        ADD_FAILURE() << name;
        return std::string();
    };
    CDictionary core;
    const std::string coreBytes = resource("data\\coreDict.dct");
    ASSERT_TRUE(core.LoadFromBuffer(coreBytes.data(), coreBytes.size()));
    EXPECT_EQ(core.FrequencyOf(G("讲话"), 0x6E00), 2);
    EXPECT_EQ(core.FrequencyOf(G("的"), TagHandle("uj")), 1);
    EXPECT_EQ(core.FrequencyOf(kTimeWord, 2), 1);
    EXPECT_EQ(core.FrequencyOf(kSentenceBegin, 1), 2);
    EXPECT_EQ(core.FrequencyOf(kSentenceEnd, 4), 2);
    EXPECT_EQ(core.FrequencyOf(kPersonWord, 2), 1);
    EXPECT_EQ(core.FrequencyOf("!", 0x7700), 1);  // the ASCII twin of ！
    EXPECT_FALSE(core.Contains(G("１９９８年"), -1));

    CDictionary bigrams;
    const std::string bigramBytes = resource("data\\BigramDict.dct");
    ASSERT_TRUE(bigrams.LoadFromBuffer(bigramBytes.data(), bigramBytes.size()));
    EXPECT_EQ(bigrams.FrequencyOf(std::string(kSentenceBegin) + "@" + kTimeWord, 3), 1);
    EXPECT_EQ(bigrams.FrequencyOf(G("发表@讲话"), 3), 1);
    EXPECT_EQ(bigrams.FrequencyOf(G("，@江"), 3), 1);  // the clause mark opens the next piece
    EXPECT_EQ(bigrams.FrequencyOf(G("，@") + kPersonWord, 3), 1);
    EXPECT_EQ(bigrams.FrequencyOf(G("。@") + kSentenceEnd, 3), 1);

    CContextStat lexical;
    const std::string lexicalBytes = resource("data\\lexical.ctx");
    ASSERT_TRUE(lexical.LoadFromBuffer(lexicalBytes.data(), lexicalBytes.size()));
    EXPECT_EQ(lexical.TagFrequency(0x6E00), 2);
    EXPECT_EQ(lexical.TagFrequency(1), 2);
    EXPECT_GT(lexical.TransitionProb(0x7600, 0x6E00), 0.5);

    CDictionary nr;
    const std::string nrBytes = resource("data\\nr.dct");
    ASSERT_TRUE(nr.LoadFromBuffer(nrBytes.data(), nrBytes.size()));
    EXPECT_EQ(nr.FrequencyOf(G("江"), 1), 1);
    EXPECT_EQ(nr.FrequencyOf(G("泽"), 2), 1);
    EXPECT_EQ(nr.FrequencyOf(G("民"), 3), 1);
    EXPECT_EQ(nr.FrequencyOf(G("发表"), 11), 1);
    CContextStat nrContext;
    const std::string nrCtx = resource("data\\nr.ctx");
    ASSERT_TRUE(nrContext.LoadFromBuffer(nrCtx.data(), nrCtx.size()));
    EXPECT_GT(nrContext.TransitionProb(1, 2), 0.1);
}

// Pairs seen once are left out, except at a sentence edge (a marker or a
// punctuation mark on either side).
TEST(Builder, RarePairsKeptOnlyAtSentenceEdges) {
    const std::vector<CorpusParagraph> corpus = {
        Paragraph("19980101-01-001-001/m  他/r  发表/v  讲话/n  。/w"),
    };
    BuildOptions options;
    options.useJieba = false;
    options.roles = false;
    options.minPairCount = 2;
    CDataBuilder builder(options);
    builder.AddCorpus(corpus);
    const BuiltData built = builder.Build();
    CDictionary bigrams;
    for (const auto& [name, bytes] : built.resources) {
        if (name == "data\\BigramDict.dct") {
            ASSERT_TRUE(bigrams.LoadFromBuffer(bytes.data(), bytes.size()));
        }
    }
    EXPECT_EQ(bigrams.FrequencyOf(std::string(kSentenceBegin) + G("@他"), 3), 1);
    EXPECT_EQ(bigrams.FrequencyOf(G("讲话@。"), 3), 1);
    EXPECT_EQ(bigrams.FrequencyOf(G("。@") + kSentenceEnd, 3), 1);
    EXPECT_EQ(bigrams.FrequencyOf(G("他@发表"), 3), 0);
    EXPECT_EQ(bigrams.FrequencyOf(G("发表@讲话"), 3), 0);
}

// Which jieba words join the core dictionary, and at what count.
TEST(Builder, JiebaWordsFollowTheCorpusStandard) {
    std::vector<CorpusParagraph> corpus = {
        Paragraph("19980101-01-001-001/m  务实/a  精神/n  ，/w  这/r  个/q  办法/n  好/a  。/w"),
    };
    auto entry = [](const char* word, long frequency, const char* tag) {
        JiebaEntry e;
        e.word = G(word);
        e.frequency = frequency;
        e.rawTag = tag;
        e.isName = std::string(tag) == "nr";
        e.tag = e.isName ? "nr" : MapJiebaTag(tag);
        return e;
    };
    const std::vector<JiebaEntry> jieba = {
        entry("办法", 5000, "n"),     // the corpus has it, rarely: raised to 94
        entry("好", 10, "a"),         // the corpus count is higher: it stays
        entry("一年", 5000, "m"),     // numeral + measure: written apart
        entry("三月", 5000, "t"),     // a time word: counted as 未##时
        entry("这个", 5000, "r"),     // the corpus writes 这 个
        entry("务实精神", 500, "n"),  // a compound of newspaper words
        entry("精神办法", 500, "i"),  // idioms stay even when they split
        entry("铁路", 1000, "n"),     // a new word: 1000 * 0.0187 = 19
        entry("稀罕", 10, "a"),       // a rare one: at least 1
        entry("张三", 1000, "nr"),    // a name: role data, never a core word
    };
    BuildOptions options;
    options.roles = false;
    // The newspaper's rules alone; the weighting for everyday text has a
    // test of its own below.
    options.listOverSplit = 0;
    options.pronounsApart = false;
    options.charFloor = 0;
    CDataBuilder builder(options);
    builder.AddCorpus(corpus);
    builder.AddJieba(jieba);
    const BuiltData built = builder.Build();
    CDictionary core;
    ASSERT_EQ(built.resources[0].first, "data\\coreDict.dct");
    ASSERT_TRUE(
        core.LoadFromBuffer(built.resources[0].second.data(), built.resources[0].second.size()));
    struct Case {
        const char* word;
        int frequency;  // summed over the word's tags
    } const cases[] = {{"办法", 94},    {"好", 1},       {"一年", 0},  {"三月", 0}, {"这个", 0},
                       {"务实精神", 0}, {"精神办法", 9}, {"铁路", 19}, {"稀罕", 1}, {"张三", 0}};
    for (const auto& c : cases) EXPECT_EQ(TotalFrequency(core, c.word), c.frequency) << c.word;
}

// Jieba's person names add to a surname only the corpus's share of that
// character used as a surname, and none of them may be a word the sources
// write as something else.
TEST(Builder, JiebaNamesWeighedByTheCorpusUseOfTheSurname) {
    std::vector<CorpusParagraph> corpus = {
        Paragraph("19980101-01-001-001/m  李/nr  四/nr  和/c  王/nr  五/nr  说/v  。/w"),
        Paragraph("19980101-01-001-002/m  和/nr  平/nr  和/c  我/r  和/c  你/r  很/d  和睦/a  。/w"),
    };
    auto name = [](const char* word) {
        JiebaEntry e;
        e.word = G(word);
        e.frequency = 100000;  // 1870 at jieba's scale
        e.rawTag = "nr";
        e.isName = true;
        e.tag = "nr";
        return e;
    };
    BuildOptions options;
    CDataBuilder builder(options);
    builder.AddCorpus(corpus);
    builder.AddJieba({name("李小红"), name("和小红"), name("和睦")});
    const BuiltData built = builder.Build();
    CDictionary nr;
    for (const auto& [n, bytes] : built.resources) {
        if (n == "data\\nr.dct") {
            ASSERT_TRUE(nr.LoadFromBuffer(bytes.data(), bytes.size()));
        }
    }
    // 李: always a surname in the corpus. 和: one surname against three
    // conjunctions, a quarter. 和睦: an adjective of the corpus, no name.
    EXPECT_EQ(nr.FrequencyOf(G("李"), 1), 1 + 1870);
    EXPECT_EQ(nr.FrequencyOf(G("和"), 1), 1 + 468);  // 1870 / 4, rounded
    EXPECT_EQ(nr.FrequencyOf(G("睦"), 4), 0);
    EXPECT_EQ(nr.FrequencyOf(G("小"), 2), 2 * 1870);
}

// The rules that weigh list words for everyday text: THUOCL words at jieba's
// scale, words the corpus writes apart only rarely, pronoun and conjunction
// compounds, and the floor against a frequent first character.
TEST(Builder, ListWordsWeighedForEverydayText) {
    std::vector<CorpusParagraph> corpus = {
        Paragraph("19980101-01-001-001/m  您/r  很/d  好/a  ，/w  我/r  发给/v  你/r  短/a  信/n  。/w"),
        Paragraph("19980101-01-001-002/m  您/r  说/v  下/v  单/q  您/r  看/v  您/r  。/w"),
        Paragraph("19980101-01-001-003/m  您好/l  ，/w  下/v  单/q  ，/w  铁路/n  公路/n  。/w"),
    };
    std::string conjunctions = "19980101-01-001-004/m";  // 和 a common conjunction
    for (int i = 0; i < 500; ++i) conjunctions += "  和/c";
    corpus.push_back(Paragraph((conjunctions + "  。/w").c_str()));
    auto entry = [](const char* word, long frequency, const char* tag) {
        JiebaEntry e;
        e.word = G(word);
        e.frequency = frequency;
        e.rawTag = tag;
        e.tag = MapJiebaTag(tag);
        return e;
    };
    const std::vector<JiebaEntry> jieba = {
        entry("铁路", 1000, "n"), entry("公路", 2000, "n"), entry("客服", 10, "n"),
        entry("短信", 1000, "n"),  // apart once in the corpus, 19 scaled: kept
        entry("下单", 100, "n"),   // apart twice, 2 scaled: dropped
        entry("发给你", 5000, "l"), entry("你看", 5000, "l"),  // a pronoun and a word
        entry("您好", 10, "l"),    // raised to the floor of 您
        entry("您家", 3, "n"),     // listed too rarely for the floor: 1
        entry("普京", 1000, "ns"), entry("和普京", 5000, "nz"),  // a conjunction and a word
        entry("和弦", 5000, "n"),  // a one-character rest: kept
    };
    // Shared words give the list's scale: 1000 / 100 = 2000 / 200 = 10.
    const std::vector<ThuoclEntry> thuocl = {
        {G("铁路"), 100}, {G("公路"), 200}, {G("网页"), 500}, {G("客服"), 1000}};
    BuildOptions options;
    options.roles = false;
    options.listOverSplit = 4;
    options.pronounsApart = true;
    options.charFloor = 0.5;  // 您 is seen 4 times: a floor of 2
    options.charFloorCap = 5;
    options.charFloorMinFrequency = 5;
    CDataBuilder builder(options);
    builder.AddCorpus(corpus);
    builder.AddJieba(jieba);
    builder.AddThuocl("IT", thuocl);
    const BuiltData built = builder.Build();
    CDictionary core;
    ASSERT_TRUE(
        core.LoadFromBuffer(built.resources[0].second.data(), built.resources[0].second.size()));
    struct Case {
        const char* word;
        int frequency;
    } const cases[] = {
        {"网页", 94},    // 500 * 10 = 5000 at jieba's scale, * 0.0187
        {"客服", 187},   // jieba's 10 raised to the list's 10000
        {"短信", 19},    {"下单", 0},  {"发给你", 0}, {"你看", 0},
        {"您好", 2},     // the corpus's 1 raised to half of 您's 4
        {"普京", 19},    {"和普京", 0}, {"和弦", 94}, {"您家", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(TotalFrequency(core, c.word), c.frequency) << c.word;
}

// Needs the corpus of ../shared/data (absent from a user's clone).
TEST(RealCorpus, ParsesWhole) {
    // ../shared/data beside the repository (a worktree sits one level deeper).
    // KELVANE_SOURCE_DIR when the test runner sets it, else the tree it was
    // built from.
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    const std::filesystem::path source(root ? root : SEGDATA_SOURCE_DIR);
    std::filesystem::path zip = source / ".." / "shared" / "data" / "pd199801.zip";
    if (!std::filesystem::exists(zip))
        zip = source / ".." / ".." / "shared" / "data" / "pd199801.zip";
    if (!std::filesystem::exists(zip)) GTEST_SKIP() << "no corpus in ../shared/data";
    std::string text, error;
    ASSERT_TRUE(ReadCorpusText(zip.string(), &text, &error)) << error;
    CorpusStats stats;
    const auto paragraphs = ParseCorpus(text, &stats);
    EXPECT_EQ(stats.badLines, 0);
    EXPECT_EQ(stats.paragraphs, 19484);
    EXPECT_EQ(stats.tokens, 1121447);
    EXPECT_EQ(stats.compounds, 9238);
    std::size_t heldOut = 0;
    for (const auto& p : paragraphs) heldOut += IsHeldOut(p);
    EXPECT_GT(heldOut, 1000u);
    EXPECT_LT(heldOut, paragraphs.size() / 4);
}

}  // namespace
}  // namespace segdata
