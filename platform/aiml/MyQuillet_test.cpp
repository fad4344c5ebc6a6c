/*
 * Tests the interpreter through its public calls, with questions and answers converted between
 * UTF-8 and GBK on the way. All tests share the one instance of the process, so the fixture resets
 * it around each of them. Categories come from test files, from documents built in the test, from
 * a packed resource and from the demo folder. Within a test the order of questions often matters,
 * since predicates, topic and history carry over from turn to turn.
 */
#include "aiml/MyQuillet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/Codec.h"
#include "log/Logger.h"
#include "resource/ResourcePacker.h"

namespace fs = std::filesystem;

namespace {

const std::string kTestData = AIML_TESTDATA_DIR;

// The interpreter speaks GBK; the tests are written in UTF-8.
std::string Ask(const std::string& utf8, bool probe = false) {
    // The round trip means that a reply character GBK cannot hold arrives here as '?', as a caller
    // of the interpreter would see it.
    const std::string gbk = kelvane::Utf8ToGbk(utf8);
    return kelvane::GbkToUtf8(MyQuillet::Instance().getResponse(gbk.c_str(), probe));
}

bool LoadFile(const std::string& name) {
    return MyQuillet::Instance().loadAiml((kTestData + "/" + name).c_str());
}

// Passes the length explicitly, so documents with NUL bytes in them reach the loader whole.
bool LoadText(const std::string& utf8) {
    return MyQuillet::Instance().loadAimlEx(utf8.data(), static_cast<int>(utf8.size()));
}

std::string Wrap(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><aiml>" + body + "</aiml>";
}

class MyQuilletTest : public ::testing::Test {
protected:
    // Loads add to the same tree and turns to the same conversation, so without the reset the
    // outcome of a test would depend on those run before it.
    void SetUp() override { MyQuillet::Instance().reset(); }
    void TearDown() override { MyQuillet::Instance().reset(); }
};

// One conversation over the fixture, in order: later turns rely on the
// predicates, history and topic left by earlier ones.
TEST_F(MyQuilletTest, ElementsFixtureDialogue) {
    ASSERT_TRUE(LoadFile("elements.aiml"));
    // tm_year counts from 1900, and local time is used for the year expected from the template.
    const std::string year = std::to_string(1900 + [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local.tm_year;
    }());
    struct Turn {
        const char* input;
        std::string reply;
    };
    // Moving a row can change later answers. "想" is asked twice: first the previous reply is
    // "你想听笑话吗？", so the joke follows; then it is "从前有座山。", so the plain answer comes. "上上句"
    // returns the reply before the previous one, and "推荐一个" changes its answer once "聊电影" has set
    // the topic.
    const Turn turns[] = {
        // wildcard order and backtracking
        {"顺序甲", "精确"},
        {"顺序乙", "星号"},
        {"次序甲", "下划线"},
        {"回溯甲乙", "精确"},
        {"回溯甲丙", "回溯到甲丙"},
        {"甲乙乙丙", "中间是乙乙"},
        // normalisation; captures keep the user's own text
        {"你好", "你好！"},
        {"你好，机器人！", "你好，机器人"},
        {"  你 好  机器人 ", "你好，机器人"},
        {"ｍｙ ＱＱ ｉｓ １２３４５！", "QQ:１２３４５"},
        {"My name is John Smith.", "Hi John Smith"},
        {"我喜欢苹果和香蕉", "香蕉和苹果"},
        {"替换", "新的"},
        {"完全陌生的说法", ""},
        {"！？。", ""},
        // predicates
        {"我叫小明", "小明，你好"},
        {"我是谁？", "你是小明"},
        {"记住密码", "好的"},
        {"你记得什么", "密码"},
        // that, thatstar, input
        {"讲个笑话", "你想听笑话吗？"},
        {"想", "从前有座山。"},
        {"想", "想什么？"},
        {"问我", "好的。你喜欢音乐吗？"},
        {"是的", "我也喜欢音乐"},
        {"你刚才说什么", "我说：我也喜欢音乐"},
        {"上上句", "我也喜欢音乐"},
        {"两句", "第一句。第二句！"},
        {"前一句", "第一句。"},
        {"重复", "前一句|重复"},
        // topic and topicstar
        {"推荐一个", "推荐什么呢？"},
        {"话题", "没有话题"},
        {"聊电影", "好啊"},
        {"推荐一个", "看看星际穿越"},
        {"话题", "电影"},
        // bot properties
        {"你叫什么", "我叫Kelvane"},
        {"叫 kelvane", "在"},
        // srai, sr, random
        {"您好", "你好！"},
        {"请你好", "你好！"},
        {"一个", "唯一"},
        // condition: block, single predicate with default, several predicates
        {"块", ""},
        {"心情开心", "知道了"},
        {"块", "太好了"},
        {"单", "甲"},
        {"心情很累", "知道了"},
        {"单", "乙"},
        {"多", "小明好"},
        {"我叫小红", "小红，你好"},
        {"多", "有心情"},
        {"心情一般", "知道了"},
        {"单", "丙"},
        // case and format; person swaps first and third person
        {"大写 hello world", "HELLO WORLD"},
        {"小写 ABC Def", "abc def"},
        {"标题 hello wORLD", "Hello World"},
        {"句子 hello world", "Hello world"},
        {"人称 我和你", "他和你"},
        // date, id, size, version
        {"年份", year},
        {"编号", "default"},
        {"版本", "Quillet 1.0 (AIML 1.0.1)"},
        // unknown elements keep their content, refused ones vanish
        {"未知", "前中粗后"},
        {"危险", "甲乙"},
        {"空白", "第一行 第二行 一般"},
    };
    for (const Turn& t : turns) EXPECT_EQ(Ask(t.input), t.reply) << "input: " << t.input;
}

TEST_F(MyQuilletTest, RandomPicksEveryItem) {
    ASSERT_TRUE(LoadFile("elements.aiml"));
    std::set<std::string> seen;
    // If the three items are equally likely, the chance that 200 draws miss one is about 3 *
    // (2/3)^200, far below one in a billion. Comparing whole sets also catches a reply that is not
    // in the list.
    for (int i = 0; i < 200; ++i) seen.insert(Ask("抽签"));
    EXPECT_EQ(seen, (std::set<std::string>{"上", "中", "下"}));
}

TEST_F(MyQuilletTest, SizeCountsDistinctPaths) {
    // Four categories, but three paths: "数量", "甲" with no that, and "甲" with the that "乙". The
    // fourth has the path of the second, so it replaces the template without raising the count.
    ASSERT_TRUE(LoadText(
        Wrap("<category><pattern>数量</pattern><template><size/></template></category>"
             "<category><pattern>甲</pattern><template>1</template></category>"
             "<category><pattern>甲</pattern><that>乙</that><template>2</template></category>"
             "<category><pattern>甲</pattern><template>3</template></category>")));
    EXPECT_EQ(Ask("数量"), "3");
}

TEST_F(MyQuilletTest, SraiLoopGivesInternalErrorAndKeepsConversation) {
    ASSERT_TRUE(LoadFile("elements.aiml"));
    // Joins the fixture's categories rather than replacing them, so "循环" is still there to call.
    // The name is set before the loop starts, which gives the failing turn a change to undo.
    ASSERT_TRUE(
        LoadText(Wrap("<category><pattern>先设 *</pattern><template>"
                      "<think><set name=\"name\"><star/></set></think><srai>循环</srai>"
                      "</template></category>")));
    // Puts a known reply into the history; the two failures below must not displace it as the
    // current <that>.
    EXPECT_EQ(Ask("讲个笑话"), "你想听笑话吗？");
    EXPECT_EQ(Ask("循环"), "InternalError!");
    EXPECT_EQ(Ask("先设 小王"), "InternalError!");
    EXPECT_EQ(Ask("想"), "从前有座山。");  // the that before the failures still holds
    EXPECT_EQ(Ask("我是谁"), "你是");      // the failed turn set nothing
}

TEST_F(MyQuilletTest, RunawayTemplatesGiveInternalError) {
    // Each level doubles the work; the total exceeds any sane reply.
    std::string body =
        "<category><pattern>L0</pattern><template>很长的回答很长的回答</template></category>";
    // L24 stands for 2^24 copies of a 30-byte text, about 500 MB, while a reply may hold 64 KiB;
    // L12 with 4,096 copies (122,880 bytes) would already be too long. The chain is 24 calls deep,
    // under the limit of 32, so depth alone does not stop it.
    for (int i = 1; i <= 24; ++i) {
        const std::string prev = "L" + std::to_string(i - 1);
        body += "<category><pattern>L" + std::to_string(i) + "</pattern><template><srai>" + prev +
                "</srai><srai>" + prev + "</srai></template></category>";
    }
    ASSERT_TRUE(LoadText(Wrap(body)));
    // One doubling stays within the bounds, which shows that the categories themselves work.
    EXPECT_EQ(Ask("L1"), "很长的回答很长的回答很长的回答很长的回答");
    EXPECT_EQ(Ask("L24"), "InternalError!");
}

TEST_F(MyQuilletTest, ManyWildcardsStayPolynomial) {
    // Tried naively, 30 wildcards over 300 words is C(300, 30) splits.
    std::string pattern;
    // The blank after each star keeps the wildcards separate words, so the tree gets a chain of 30
    // star nodes followed by "甲".
    for (int i = 0; i < 30; ++i) pattern += "* ";
    ASSERT_TRUE(LoadText(Wrap("<category><pattern>" + pattern +
                              "甲</pattern><template>到了</template></category>")));
    std::string input;
    for (int i = 0; i < 300; ++i) input += "乙";
    // Without a final "甲" the search has to fail on all splits. Remembering failed positions holds
    // that to roughly 30 nodes times 300 positions, or 9,000 pairs.
    EXPECT_EQ(Ask(input), "");
    // Wildcards take the fewest words first, so the first 29 take one word each and the last takes
    // the remaining 271.
    EXPECT_EQ(Ask(input + "甲"), "到了");
}

TEST_F(MyQuilletTest, ProbeLeavesConversationUnchanged) {
    ASSERT_TRUE(LoadFile("elements.aiml"));
    EXPECT_EQ(Ask("我叫小明"), "小明，你好");
    EXPECT_EQ(Ask("讲个笑话"), "你想听笑话吗？");
    // The reply shows the new name, so the template did set it during the probe; the question
    // about the name below shows that it was put back.
    EXPECT_EQ(Ask("我叫小红", /*probe=*/true), "小红，你好");
    EXPECT_EQ(Ask("聊电影", /*probe=*/true), "好啊");
    // This answer needs the joke question as the previous reply, so neither probe may have entered
    // the history.
    EXPECT_EQ(Ask("想"), "从前有座山。");
    EXPECT_EQ(Ask("我是谁"), "你是小明");
    // The general answer shows that the topic set by the second probe is gone; with it, the film
    // recommendation would come.
    EXPECT_EQ(Ask("推荐一个"), "推荐什么呢？");
}

TEST_F(MyQuilletTest, NullArguments) {
    MyQuillet& q = MyQuillet::Instance();
    EXPECT_FALSE(q.loadAiml(nullptr));
    EXPECT_FALSE(q.loadAimlEx(nullptr, 10));
    // A valid pointer with a size of 0 or -1 is refused by the size test, before the bytes are
    // looked at.
    EXPECT_FALSE(q.loadAimlEx("<aiml/>", 0));
    EXPECT_FALSE(q.loadAimlEx("<aiml/>", -1));
    EXPECT_STREQ(q.getResponse(nullptr, false), "");
    EXPECT_FALSE(q.loadAiml((kTestData + "/absent.aiml").c_str()));
    // Whether opening, the length check or reading refuses a folder depends on the platform; each
    // of them returns false.
    EXPECT_FALSE(q.loadAiml(kTestData.c_str()));  // a folder
    // The size 7 is the length of "<aiml/>" without its closing NUL. A document with no categories
    // still counts as loaded.
    EXPECT_TRUE(q.loadAimlEx("<aiml/>", 7));      // well-formed, no categories
}

TEST_F(MyQuilletTest, GbkFamilyDeclarations) {
    ASSERT_TRUE(LoadFile("gbk.aiml"));
    // The question goes in as GBK and the file is GBK too, so a match shows that both were turned
    // into the same UTF-8 words.
    EXPECT_EQ(Ask("编码中文"), "国标码：中文");
    ASSERT_TRUE(LoadFile("gb2312.aiml"));
    EXPECT_EQ(Ask("旧编码"), "也行");
    ASSERT_TRUE(LoadFile("gb18030.aiml"));
    EXPECT_EQ(Ask("四字节"), "?");  // U+20000 has no GBK form
    // GBK bytes without a declaration are not UTF-8: refused, not misread.
    EXPECT_FALSE(LoadFile("gbk-undeclared.aiml"));
    // The refused file must not have left its category behind.
    EXPECT_EQ(Ask("没声明"), "");
}

TEST_F(MyQuilletTest, EncodingEdgeCases) {
    const std::string category =
        "<category><pattern>编码</pattern><template>好</template></category>";
    // A byte order mark wins over the declaration.
    EXPECT_TRUE(LoadText("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GBK\"?><aiml>" + category +
                         "</aiml>"));
    // The category's bytes are UTF-8 although the declaration says GBK, so a correct match shows
    // which of the two was followed.
    EXPECT_EQ(Ask("编码"), "好");
    // Latin-1, as older English sets declare it.
    EXPECT_TRUE(
        LoadText("<?xml version='1.0' encoding='ISO-8859-1'?><aiml><category>"
                 "<pattern>CAFE</pattern><template>caf\xE9</template></category></aiml>"));
    // The lower-case question matches the pattern "CAFE" because normalising ignores case. The
    // byte E9 is "é" in Latin-1 and would not be valid UTF-8 on its own.
    EXPECT_EQ(Ask("cafe"), "café");  // GBK has the pinyin letters
    // Unsupported declarations and UTF-16 are refused.
    EXPECT_FALSE(LoadText("<?xml version='1.0' encoding='Big5'?><aiml>" + category + "</aiml>"));
    // The length is given because the text contains NUL bytes. FF FE is the little-endian UTF-16
    // byte order mark, followed by "<" and "a" as two bytes each.
    EXPECT_FALSE(LoadText(std::string("\xFF\xFE<\0a\0", 6)));
    // Bytes that are not valid in the declared charset are refused.
    EXPECT_FALSE(
        LoadText("<?xml version='1.0' encoding='gbk'?><aiml><category><pattern>A</pattern>"
                 "<template>\xFF</template></category></aiml>"));
}

// The program log as it grows.
class LogWatch {
public:
    // Notes the size of the log at construction, so NewText returns just what was written
    // afterwards. Create the object right before the action to be observed.
    LogWatch() : m_nStart(Size()) {}
    std::string NewText() const {
        // Binary mode keeps the offset equal to the file size in bytes, with no line-end
        // translation.
        std::ifstream in(CLogger::Instance().FilePath(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(m_nStart));
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    static std::uintmax_t Size() {
        std::error_code error;
        const auto size = fs::file_size(CLogger::Instance().FilePath(), error);
        // file_size reports failure through the error code and returns the largest value, so that
        // is turned into 0: a log that does not exist yet counts as entirely new.
        return error ? 0 : size;
    }
    std::uintmax_t m_nStart;
};

// A document that is not well-formed AIML, or has a DOCTYPE, adds nothing.
TEST_F(MyQuilletTest, BrokenDocumentsAddNothing) {
    // A good document comes first so that the end of the test can show that its categories
    // survived all the refusals.
    ASSERT_TRUE(LoadFile("elements.aiml"));
    EXPECT_EQ(MyQuillet::Instance().lastLoadError(), "");
    EXPECT_FALSE(LoadFile("malformed.aiml"));
    // The message must name the file as well as the cause, since it is the caller who reports it.
    EXPECT_NE(MyQuillet::Instance().lastLoadError().find("malformed.aiml: XML error"),
              std::string::npos)
        << MyQuillet::Instance().lastLoadError();

    const std::string ok =
        "<category><pattern>新问题</pattern><template>不该出现</template></category>";
    // The document is a std::string because one case holds a NUL byte, where a C string would end.
    // The error is a fragment looked for anywhere in the message.
    struct Case {
        std::string document;
        const char* error;
    } cases[] = {
        {"<notaiml>" + ok + "</notaiml>", "root element is not <aiml>"},
        {Wrap(ok) + "<aiml/>", "more than one root"},
        {std::string("<aiml>\0", 7) + ok + "</aiml>", "NUL byte"},
        {"<?xml version=\"1.0\"?><!DOCTYPE aiml [<!ENTITY lol \"lol\">"
         "<!ENTITY lol9 \"&lol;&lol;\">]><aiml><category><pattern>新问题</pattern>"
         "<template>&lol9;</template></category></aiml>",
         "DOCTYPE"},
        {"<!DOCTYPE aiml SYSTEM \"aiml.dtd\"><aiml>" + ok + "</aiml>", "DOCTYPE"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(LoadText(c.document)) << c.document;
        EXPECT_NE(MyQuillet::Instance().lastLoadError().find(c.error), std::string::npos)
            << c.document << " -> " << MyQuillet::Instance().lastLoadError();
        // Most of these documents hold a complete category before or after the fault, so an answer
        // here would mean that part of a refused document was kept.
        EXPECT_EQ(Ask("新问题"), "") << c.document;
    }
    EXPECT_EQ(Ask("你好"), "你好！");
}

// A category the loader refuses is skipped alone, with a log line naming its
// line and pattern; the rest of the document loads.
TEST_F(MyQuilletTest, RefusedCategoriesAreSkippedAlone) {
    const std::string ok =
        "<category><pattern>新问题</pattern><template>加载了</template></category>\n";
    // Sixty nested elements exceed the loader's limit of 48, while the XML itself stays
    // well-formed.
    std::string deep = "<category><pattern>深</pattern><template>";
    for (int i = 0; i < 60; ++i) deep += "<think>";
    for (int i = 0; i < 60; ++i) deep += "</think>";
    deep += "</template></category>";
    // When the pattern can be shown, the log names the category by its text, even if normalising
    // leaves no words, as with "，。". Without a pattern, or for a topic or stray element, it gives
    // the tag.
    struct Case {
        std::string body;  // on line 2 of the document
        const char* what;  // as the log line names it
    } cases[] = {
        {"<category><pattern>甲</pattern></category>", "category \"甲\""},
        {"<category><template>甲</template></category>", "<category>"},
        {"<category><pattern>，。</pattern><template>甲</template></category>", "category \"，。\""},
        {"<category><pattern>甲</pattern><pattern>乙</pattern><template/></category>",
         "category \"甲\""},
        {"<category><pattern>甲<star/></pattern><template>甲</template></category>",
         "category \"甲\""},
        {"<category><pattern>甲</pattern><template><star index=\"0\"/></template></category>",
         "category \"甲\""},
        {"<category><pattern>甲</pattern><template><that index=\"1,x\"/></template></category>",
         "category \"甲\""},
        {"<category><pattern>甲</pattern><template><get/></template></category>",
         "category \"甲\""},
        {"<category><pattern>甲</pattern><template><set>x</set></template></category>",
         "category \"甲\""},
        {"<category><pattern>甲</pattern><template><condition "
         "value=\"1\">x</condition></template></category>",
         "category \"甲\""},
        {"<category><pattern>甲</pattern><template><condition><li "
         "name=\"a\">x</li></condition></template></category>",
         "category \"甲\""},
        {"<category><pattern>甲</pattern><template><random><b>x</b></random></template></category>",
         "category \"甲\""},
        {"<topic><category><pattern>甲</pattern><template>x</template></category></topic>",
         "<topic>"},
        {"<meta>x</meta>", "<meta>"},
        {deep, "category \"深\""},
    };
    for (const Case& c : cases) {
        // Clears the categories of the previous case, so the answers below come from this document
        // alone.
        MyQuillet::Instance().reset();
        // Cases whose refusals read alike would otherwise make a run of
        // identical entries, which the log writes once.
        CLogger::Instance().writeLog("case: %s", c.body.c_str());
        // Created after the marker entry, so the searched text starts with what the load writes.
        LogWatch log;
        // A skipped category is not a failed load: the call returns true and the error text stays
        // empty.
        EXPECT_TRUE(LoadText(Wrap(ok + c.body + "\n" + ok))) << c.body;
        EXPECT_EQ(MyQuillet::Instance().lastLoadError(), "") << c.body;
        EXPECT_EQ(Ask("新问题"), "加载了") << c.body;
        // Several faulty cases contain the pattern "甲", one of them as a sound category inside a
        // topic without a name. No answer means that the whole refused element was left out.
        EXPECT_EQ(Ask("甲"), "") << c.body;
        // The expected text takes the same trip through GBK as the logged text, so a character GBK
        // cannot hold would be altered alike on both sides.
        const std::string line =
            kelvane::GbkToUtf8(kelvane::Utf8ToGbk("AIML: (memory): line 2: " +
                                                  std::string(c.what) + " skipped: "));
        EXPECT_NE(log.NewText().find(line), std::string::npos) << c.body << log.NewText();
    }
}

// <person> swaps first and third person, <person2> first and second,
// <gender> male and female; English and Chinese, in one pass.
TEST_F(MyQuilletTest, PersonAndGenderSwapWords) {
    // "P" and "G" pass the captured words inside the element, while "PP" uses the empty
    // <person2/>, which must then work on the wildcard's words by itself.
    ASSERT_TRUE(LoadText(Wrap(
        "<category><pattern>P *</pattern><template><person><star/></person></template></category>"
        "<category><pattern>PP *</pattern><template><person2/></template></category>"
        "<category><pattern>G *</pattern><template><gender><star/></gender></template></category>")));
    // Swapping in one pass matters: a second pass would turn "he" into "I" and back again. Case
    // follows the original, as in "HIS" to "HER". Parts of longer words stay, such as "he" in
    // "then" and "他" in "其他" or "吉他".
    struct Case {
        const char* input;
        const char* reply;
    } cases[] = {
        {"P I told him that my car is his", "He told me that his car is my"},
        {"P she gave THEM our keys", "I gave US their keys"},
        {"PP you said I like your book", "me said you like my book"},
        {"PP Yourself", "Myself"},
        {"G He gave her HIS book", "She gave him HER book"},
        {"G then", "then"},
        {"P 我告诉他其他事", "他告诉我其他事"},
        {"P 我们和她们", "他们和我们"},
        {"PP 你好，我们和你们", "你好，你们和我们"},
        {"PP 您和我", "我和你"},
        {"G 他和她们是吉他手", "她和他们是吉他手"},
    };
    for (const Case& c : cases) EXPECT_EQ(Ask(c.input), c.reply) << c.input;
}

// A message of several sentences gets the replies of each; <input index="n,m"/>
// reads sentence m (1 = last) of the input n back.
TEST_F(MyQuilletTest, SentencesAreAnsweredEach) {
    ASSERT_TRUE(LoadText(Wrap(
        "<category><pattern>HI</pattern><template>Hello!</template></category>"
        "<category><pattern>HOW ARE YOU</pattern><template>Fine.</template></category>"
        "<category><pattern>你好</pattern><template>您好！</template></category>"
        "<category><pattern>几点开门</pattern><template>九点。</template></category>"
        "<category><pattern>记 *</pattern><template>好</template></category>"
        "<category><pattern>回顾</pattern><template><input index=\"2,1\"/>|"
        "<input index=\"2,2\"/>|<input index=\"1,1\"/>|<input index=\"2\"/>|<input/>"
        "</template></category>")));
    // The unmatched middle sentence of "Hi! Blah blah. How are you" adds nothing to the reply, not
    // even a blank. The last two rows belong together: "回顾" reads the turn before it, where index
    // 2,1 is "乙！" and 2,2 is "记 甲。". That turn was remembered whole, although just its first
    // sentence matched.
    struct Case {
        const char* input;
        const char* reply;
    } cases[] = {
        {"Hi. How are you?", "Hello! Fine."},
        {"Hi! Blah blah. How are you", "Hello! Fine."},
        {"你好！几点开门？", "您好！九点。"},
        {"Blah. Blah!", ""},
        {"Version 3.5 is out", ""},
        {"记 甲。乙！", "好"},
        {"回顾", "乙！|记 甲。|回顾|记 甲。乙！|回顾"},
    };
    // Asked in the order of the table, because the final row reads the history left by the one
    // before.
    for (const Case& c : cases) EXPECT_EQ(Ask(c.input), c.reply) << c.input;
}

// The work per message is bounded: any text gets an answer, a refusal
// ("InternalError!") or nothing, and the robot goes on. (Speed is measured in
// bench/aiml.)
TEST_F(MyQuilletTest, LongMessagesAgainstManyWildcardsAreBounded) {
    // Builds a category of `count` separate wildcards followed by a fixed last word.
    auto wildcards = [](int count, const char* tail) {
        std::string pattern;
        for (int i = 0; i < count; ++i) pattern += "* ";
        return "<category><pattern>" + pattern + tail + "</pattern><template>到了</template></category>";
    };
    // Both wildcard patterns start with the same stars, so they share the first six star nodes and
    // part ways after them. The plain greeting serves as the check at the end.
    ASSERT_TRUE(LoadText(Wrap(wildcards(6, "甲") + wildcards(40, "END") +
                              "<category><pattern>你好</pattern><template>你好！</template></category>")));
    std::string chinese, english;
    // 30,000 characters of three bytes make 90,000 bytes, and the English text has 150,000. Both
    // are far over the 8 KiB that are answered, so the "甲" and "END" added below lie beyond that
    // part.
    for (int i = 0; i < 30000; ++i) chinese += "乙";
    for (int i = 0; i < 30000; ++i) english += "word ";
    for (const std::string& input : {chinese, english, chinese + "甲", english + "END"}) {
        const std::string reply = Ask(input);
        // Accepts each of the three outcomes, so the work limits can be tuned without changing
        // this test.
        EXPECT_TRUE(reply == "" || reply == "InternalError!" || reply == "到了") << reply;
    }
    // A costly message must not spoil the next one, so an ordinary question still gets its answer.
    EXPECT_EQ(Ask("你好"), "你好！");
}

TEST_F(MyQuilletTest, UnknownElementIsLoggedOnce) {
    // A name of this run only, so earlier runs' lines in the log do not count.
    const std::string element =
        "zz" + std::to_string(::getpid()) + "x" + std::to_string(std::time(nullptr));
    const std::string doc = Wrap("<category><pattern>甲</pattern><template><" + element +
                                 ">内容</" + element + "></template></category>");
    // Loaded twice on purpose: the second load meets the same unknown name again and must not log
    // it again.
    ASSERT_TRUE(LoadText(doc));
    ASSERT_TRUE(LoadText(doc));
    // The tag is dropped but its content stays in the reply.
    EXPECT_EQ(Ask("甲"), "内容");
    std::ifstream log(CLogger::Instance().FilePath());
    std::stringstream all;
    all << log.rdbuf();
    const std::string text = all.str();
    std::size_t count = 0;
    // Searches the whole log and moves on by one character after each hit, so a repeated entry
    // would raise the count to 2.
    for (std::size_t pos = text.find("<" + element + ">"); pos != std::string::npos;
         pos = text.find("<" + element + ">", pos + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST_F(MyQuilletTest, LoadFromResourcePack) {
    // CMake stores a value ending in NOTFOUND when it does not find a program, so a machine
    // without zip skips the test instead of failing it.
    if (std::string(ZIP_EXECUTABLE).find("NOTFOUND") != std::string::npos)
        GTEST_SKIP() << "the zip command is not installed";
    // The process number keeps test runs going on at the same time apart. Removing the folder
    // first clears what an aborted run with the same number may have left.
    const fs::path dir = fs::temp_directory_path() / ("kv_aiml_pack_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "aiml");
    fs::copy_file(kTestData + "/gbk.aiml", dir / "aiml" / "gbk.aiml");
    const std::string pack = (dir / "robot.pak").string();
    // Changing into the folder makes the stored entry name relative, "aiml/gbk.aiml". The pack's
    // own path is absolute, so it still holds after the change of folder.
    const std::string cmd =
        "cd '" + dir.string() + "' && " ZIP_EXECUTABLE " -q -r -P secret '" + pack + "' aiml";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    CResourcePacker packer;
    // The password must be the one given to zip above.
    ASSERT_TRUE(packer.Resource_AttachPack(pack.c_str(), "secret"));
    unsigned long size = 0;
    // The entry is asked for with a backslash although zip stores it with a forward slash, so the
    // lookup has to treat the two alike.
    void* data = packer.Resource_Load("aiml\\gbk.aiml", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(
        MyQuillet::Instance().loadAimlEx(static_cast<const char*>(data), static_cast<int>(size)));
    // Released before the question is asked, so the answer also shows that the interpreter keeps
    // no pointer into the loaded bytes.
    packer.Resource_Free(data);
    fs::remove_all(dir);
    EXPECT_EQ(Ask("编码测试"), "国标码：测试");
}

// The demo set shipped to the program folder's Scripts/aiml.
TEST_F(MyQuilletTest, ShippedDemoSet) {
    const fs::path dir = AIML_DEMO_DIR;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int categories = 0;
    // The iterator promises no order, so the demo files must not depend on one replacing a
    // category of another.
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".aiml") continue;
        EXPECT_TRUE(MyQuillet::Instance().loadAiml(entry.path().c_str())) << entry.path();
        std::ifstream file(entry.path());
        // Counts the tags in the raw text, with an inner loop because one line may hold several.
        // Duplicates count too, so this can differ from the number of paths in the tree.
        for (std::string line; std::getline(file, line);)
            for (std::size_t p = line.find("<category>"); p != std::string::npos;
                 p = line.find("<category>", p + 1))
                ++categories;
    }
    // A rough range that notices an emptied or overgrown set while leaving room for edits.
    EXPECT_GE(categories, 40);
    EXPECT_LE(categories, 80);

    // These checks look for a telling fragment, so the wording around it can change without
    // breaking the test.
    EXPECT_NE(Ask("你好！").find("您好"), std::string::npos);
    EXPECT_NE(Ask("你们几点开门？").find("9:00"), std::string::npos);
    EXPECT_NE(Ask("营业时间是什么").find("9:00"), std::string::npos);
    // Depends on the reply to the question just before it, so keep the two lines together and in
    // this order.
    EXPECT_NE(Ask("没有了").find("感谢"), std::string::npos);  // answers the question asked
    EXPECT_NE(Ask("怎么联系你们").find("400"), std::string::npos);
    EXPECT_NE(Ask("谢谢你").find("不客气"), std::string::npos);
    EXPECT_NE(Ask("我叫小李").find("小李"), std::string::npos);
    // Works through the name stored by the line above, so it has to stay after it.
    EXPECT_NE(Ask("你知道我是谁吗").find("小李"), std::string::npos);
    // Anything else gets the polite fallback, never silence.
    EXPECT_NE(Ask("量子色动力学的渐近自由"), "");
    EXPECT_NE(Ask("量子色动力学的渐近自由"), "InternalError!");
    std::string longText;
    // 2,000 times 15 bytes is 30,000 bytes, over the 8 KiB that are answered. The comma does not
    // end a sentence, so this is one very long sentence, and it must still get the fallback rather
    // than run out of the work allowed.
    for (int i = 0; i < 2000; ++i) longText += "很长的话，";
    const std::string reply = Ask(longText);
    EXPECT_NE(reply, "");
    EXPECT_NE(reply, "InternalError!");
}

}  // namespace
