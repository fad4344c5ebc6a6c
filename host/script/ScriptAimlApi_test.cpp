// The AIML functions of the script API over the real interpreter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "KString.h"
#include "LuaInterface.h"
#include "ScriptTestSupport.h"
#include "aiml/MyQuillet.h"

namespace {

using scripttest::Eval;
using scripttest::LogWatch;

// LOOP answers by asking for LOOP again, so it can never reach a text; it serves to provoke the
// interpreter's internal error.
const char kAiml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><aiml version=\"1.0.1\">"
    "<category><pattern>HELLO</pattern><template>hi there</template></category>"
    "<category><pattern>LOOP</pattern><template><srai>LOOP</srai></template></category>"
    "</aiml>";

// MyQuillet is one instance for the whole process, unlike the engine, so it is reset before and
// after each test. Otherwise categories loaded by one test would answer in the next.
class AimlApiTest : public testing::Test {
protected:
    void SetUp() override {
        MyQuillet::Instance().reset();
        dir = std::filesystem::temp_directory_path() /
              ("kv_script_aiml_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "robot.aiml") << kAiml;
    }
    void TearDown() override {
        MyQuillet::Instance().reset();
        std::filesystem::remove_all(dir);
    }
    // Long brackets make Lua take the path literally, with no escapes. The path must not contain
    // "]]", which would end the string early.
    std::string Quoted(const std::filesystem::path& path) { return "[[" + path.string() + "]]"; }

    CLuaInterface engine;
    std::filesystem::path dir;
};

TEST_F(AimlApiTest, LoadAimlThenAnswer) {
    EXPECT_EQ(Eval(engine, "return loadAiml(" + Quoted(dir / "missing.aiml") + ")"), "false");
    // nil reaches loadAiml as a null path, which it turns down before touching the interpreter.
    EXPECT_EQ(Eval(engine, "return loadAiml(nil)"), "false");
    EXPECT_EQ(Eval(engine, "return loadAiml(" + Quoted(dir / "robot.aiml") + ")"), "true");
    EXPECT_EQ(Eval(engine, "return getResponse('hello')"), "hi there");
    // No match gives an empty text and not nil, so a script can use the result as a string without
    // checking it.
    EXPECT_EQ(Eval(engine, "return getResponse('nothing matches this')"), "");
    EXPECT_EQ(Eval(engine, "return getResponse(nil)"), "");
}

TEST_F(AimlApiTest, InternalErrorBecomesTheEmptyText) {
    ASSERT_EQ(Eval(engine, "return loadAiml(" + Quoted(dir / "robot.aiml") + ")"), "true");
    // Asks the interpreter directly to prove that the loop does yield this text. The empty reply
    // below is then the work of the script function, which replaces it.
    ASSERT_STREQ(MyQuillet::Instance().getResponse("LOOP", true), "InternalError!");
    EXPECT_EQ(Eval(engine, "return getResponse('loop')"), "");
}

TEST_F(AimlApiTest, LoadAimlExReadsAResourceOfAPack) {
    EXPECT_EQ(
        Eval(engine, "return loadAimlEx(" + Quoted(dir / "none.zip") + ", 'robot.aiml', nil)"),
        "false")
        << "a pack that cannot be attached";
    const std::string tool = ZIP_EXECUTABLE;
    // The skip leaves the test here, but the check of the pack that cannot be attached has already
    // run.
    if (tool.empty() || tool.find("NOTFOUND") != std::string::npos)
        GTEST_SKIP() << "no zip program to build a pack";
    // Changing into the directory first stores the entry as plain robot.aiml, the name the script
    // asks for. -P sets the password of the pack.
    const std::string command =
        "cd '" + dir.string() + "' && '" + tool + "' -q -P secret pack.zip robot.aiml";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string pack = Quoted(dir / "pack.zip");
    // The next three calls vary one thing at a time: a missing entry with the right password, the
    // right entry with a wrong password, then both right.
    EXPECT_EQ(Eval(engine, "return loadAimlEx(" + pack + ", 'missing.aiml', 'secret')"), "false");
    EXPECT_EQ(Eval(engine, "return loadAimlEx(" + pack + ", 'robot.aiml', 'wrong')"), "false");
    EXPECT_EQ(Eval(engine, "return loadAimlEx(" + pack + ", 'robot.aiml', 'secret')"), "true");
    // Nothing else was loaded in this test, so the answer must come from the pack.
    EXPECT_EQ(Eval(engine, "return getResponse('hello')"), "hi there");
}

// Scripts speak GBK: a path from a script is converted to the file system's
// UTF-8 by loadAiml and loadAimlEx alike (as by openSqlite).
TEST_F(AimlApiTest, PathsFromScriptsAreGbk) {
    // 问候.aiml and 包.zip on disk, in UTF-8.
    const std::filesystem::path file = dir / "\xE9\x97\xAE\xE5\x80\x99.aiml";
    std::filesystem::copy_file(dir / "robot.aiml", file);
    // Does for the test what a GBK script file would do. The second byte of a GBK character can be
    // a backslash, which the long brackets keep from being read as an escape.
    auto gbk = [](const std::filesystem::path& path) {
        return "[[" + KString::ConvertCodePage(path.string(), CP_UTF8, CP_GBK) + "]]";
    };
    EXPECT_EQ(Eval(engine, "return loadAiml(" + gbk(file) + ")"), "true");
    EXPECT_EQ(Eval(engine, "return getResponse('hello')"), "hi there");
    const std::string tool = ZIP_EXECUTABLE;
    if (tool.empty() || tool.find("NOTFOUND") != std::string::npos)
        GTEST_SKIP() << "no zip program to build a pack";
    const std::filesystem::path pack = dir / "\xE5\x8C\x85.zip";
    // The pack has no password this time, which matches the nil passed to loadAimlEx below.
    const std::string command =
        "cd '" + dir.string() + "' && '" + tool + "' -q '" + pack.string() + "' robot.aiml";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The category loaded from the plain file would answer hello as well; without this reset the
    // last check would prove nothing about the pack.
    MyQuillet::Instance().reset();
    EXPECT_EQ(Eval(engine, "return loadAimlEx(" + gbk(pack) + ", 'robot.aiml', nil)"), "true");
    EXPECT_EQ(Eval(engine, "return getResponse('hello')"), "hi there");
}

// A load the script sees only as false is logged with the loader's reason.
TEST_F(AimlApiTest, FailedLoadsAreLoggedWithTheReason) {
    // Both elements are left open, so the file can be read but not parsed.
    std::ofstream(dir / "broken.aiml") << "<aiml><category>";
    const std::string missing = (dir / "missing.aiml").string();
    const std::string broken = (dir / "broken.aiml").string();
    const std::string none = (dir / "none.zip").string();
    // logged holds the start of the entry, up to the general reason; what the parser adds after
    // "XML error" is left open.
    struct Case {
        std::string call;
        std::string logged;
    } cases[] = {
        {"loadAiml([[" + missing + "]])", "loadAiml failed: " + missing + ": cannot open"},
        {"loadAiml([[" + broken + "]])", "loadAiml failed: " + broken + ": XML error"},
        {"loadAimlEx([[" + none + "]], 'robot.aiml', nil)",
         "loadAimlEx failed: " + none + ": cannot open the pack"},
    };
    for (const Case& c : cases) {
        // A new watch for each case, so an entry from the case before is not counted again.
        LogWatch log;
        EXPECT_EQ(Eval(engine, "return " + c.call), "false") << c.call;
        EXPECT_EQ(log.Count(c.logged), 1) << c.call << log.NewText();
    }
}

}  // namespace
