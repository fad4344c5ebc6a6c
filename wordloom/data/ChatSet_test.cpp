/*
 * Checks the chat set's parser and scorer on small inline texts, then on the shipped set with the
 * real engine. The inline tests pin line numbers, rejected lines and exact counts. The last test
 * runs file, parser, engine and scorer in a row, and asks only that the parts fit together.
 */
#include "ChatSet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/Result.h"
#include "base/Codec.h"

namespace segdata {
namespace {

std::string G(const char* utf8) {
    return kelvane::Utf8ToGbk(utf8);
}

// The environment variable wins over the path compiled in, so a built test can run against another
// source tree.
std::filesystem::path SourceDir() {
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    return root ? root : SEGDATA_SOURCE_DIR;
}

TEST(ChatSet, ParsesSentencesAndReportsBadLinesByNumber) {
    const std::string text = std::string("# heading\n") + "您好  ，  在  吗  ？\r\n" +  // CRLF
                             "\n" + "   \n" +
                             "订单号 是\tDD2024 。\n" +    // one blank and a tab separate too
                             "表情  \xF0\x9F\x98\x80\n" +  // an emoji GBK cannot hold
                             std::string(300, 'a') + "\n" + "最后  一行";  // no final line break
    const ChatSet set = ParseChatSet(text);
    ASSERT_EQ(set.sentences.size(), 3u);
    EXPECT_EQ(set.sentences[0].line, 2);
    EXPECT_EQ(set.sentences[0].section, "heading");
    EXPECT_EQ(set.sentences[0].text, G("您好，在吗？"));
    EXPECT_EQ(set.sentences[0].gold,
              (std::vector<std::string>{G("您好"), G("，"), G("在"), G("吗"), G("？")}));
    EXPECT_EQ(set.sentences[1].line, 5);
    EXPECT_EQ(set.sentences[1].gold.size(), 4u);
    EXPECT_EQ(set.sentences[2].line, 8);
    ASSERT_EQ(set.errors.size(), 2u);
    EXPECT_EQ(set.errors[0].rfind("line 6:", 0), 0u) << set.errors[0];
    EXPECT_EQ(set.errors[1].rfind("line 7:", 0), 0u) << set.errors[1];
}

TEST(ChatSet, ScoresEachSentenceAndSetsAsideMismatches) {
    const ChatSet set = ParseChatSet("你好  ，  张  伟\n下单  了\n");
    ASSERT_EQ(set.sentences.size(), 2u);
    // The first answer spells its sentence but cuts it elsewhere; the second changes a character,
    // so it must be set aside.
    auto segment = [](const std::string& text) -> std::vector<std::string> {
        if (text == G("你好，张伟")) return {G("你"), G("好"), G("，"), G("张伟")};
        return {G("下单吧")};  // does not spell its text
    };
    auto known = [](const std::string& w) { return w != G("伟"); };
    const ScoreCounts c = ScoreChatSet(set.sentences, segment, known);
    EXPECT_EQ(c.mismatchedTexts, 1);
    // The mismatched sentence adds nothing: its two gold words would have made this 6.
    EXPECT_EQ(c.goldWords, 4);
    EXPECT_EQ(c.outputWords, 4);
    EXPECT_EQ(c.correctWords, 1);  // only ，
    // 伟 is the one unknown gold word. The output has it only inside 张伟, so it is not recalled.
    EXPECT_EQ(c.goldOov, 1);
    EXPECT_EQ(c.correctOov, 0);
}

// The shipped chat set parses whole, holds no sentence twice, and the shipped
// pack scores on it with every output spelling its sentence. No accuracy
// threshold: the figures are for steering (segdata-bench chat prints them).
TEST(ChatSet, ShippedSetScoresWithTheShippedPack) {
    const std::filesystem::path source = SourceDir();
    ChatSet set;
    std::string error;
    ASSERT_TRUE(ReadChatSet((source / "wordloom/data/chat/chat-gold.txt").string(), &set, &error))
        << error;
    for (const auto& e : set.errors) ADD_FAILURE() << e;
    EXPECT_GE(set.sentences.size(), 300u);
    std::set<std::string> texts;
    for (const auto& s : set.sentences)
        EXPECT_TRUE(texts.insert(s.text).second) << "line " << s.line << " repeats a sentence";

    const std::filesystem::path pack = source / "wordloom/data/wordloom.db.dll";
    // The skip comes after the checks on the set itself, so those run even where there is no pack.
    if (!std::filesystem::exists(pack)) GTEST_SKIP() << "no shipped pack";
    CResult engine;
    engine.LoadStores(pack.string());
    engine.SetTagWidth(0);
    std::string out;
    auto segment = [&](const std::string& text) {
        engine.AnalyzeParagraph(text.c_str(), &out);
        // The words must join to exactly the sentence's text, so anything else in the engine's
        // output would show up as a mismatch below.
        return SplitWords(out);
    };
    const ScoreCounts c = ScoreChatSet(set.sentences, segment, nullptr);
    EXPECT_EQ(c.mismatchedTexts, 0);
    // With no sentence set aside, the scorer must have counted every gold word; a lower figure
    // would mean that some were dropped.
    long goldWords = 0;
    for (const auto& s : set.sentences) goldWords += static_cast<long>(s.gold.size());
    EXPECT_EQ(c.goldWords, goldWords);
    EXPECT_GT(c.F1(), 0.0);
    RecordProperty("chat_f1", std::to_string(c.F1()));
}

}  // namespace
}  // namespace segdata
