// The AIML functions of the script API over the real interpreter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LuaInterface.h"
#include "ScriptTestSupport.h"
#include "aiml/MyQuillet.h"

namespace {

using scripttest::Eval;

const char kAiml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><aiml version=\"1.0.1\">"
    "<category><pattern>HELLO</pattern><template>hi there</template></category>"
    "<category><pattern>LOOP</pattern><template><srai>LOOP</srai></template></category>"
    "</aiml>";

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
    std::string Quoted(const std::filesystem::path& path) { return "[[" + path.string() + "]]"; }

    CLuaInterface engine;
    std::filesystem::path dir;
};

TEST_F(AimlApiTest, LoadAimlThenAnswer) {
    EXPECT_EQ(Eval(engine, "return loadAiml(" + Quoted(dir / "missing.aiml") + ")"), "false");
    EXPECT_EQ(Eval(engine, "return loadAiml(nil)"), "false");
    EXPECT_EQ(Eval(engine, "return loadAiml(" + Quoted(dir / "robot.aiml") + ")"), "true");
    EXPECT_EQ(Eval(engine, "return getResponse('hello')"), "hi there");
    EXPECT_EQ(Eval(engine, "return getResponse('nothing matches this')"), "");
    EXPECT_EQ(Eval(engine, "return getResponse(nil)"), "");
}

TEST_F(AimlApiTest, InternalErrorBecomesTheEmptyText) {
    ASSERT_EQ(Eval(engine, "return loadAiml(" + Quoted(dir / "robot.aiml") + ")"), "true");
    ASSERT_STREQ(MyQuillet::Instance().getResponse("LOOP", true), "InternalError!");
    EXPECT_EQ(Eval(engine, "return getResponse('loop')"), "");
}

TEST_F(AimlApiTest, LoadAimlExReadsAResourceOfAPack) {
    EXPECT_EQ(
        Eval(engine, "return loadAimlEx(" + Quoted(dir / "none.zip") + ", 'robot.aiml', nil)"),
        "false")
        << "a pack that cannot be attached";
    const std::string tool = ZIP_EXECUTABLE;
    if (tool.empty() || tool.find("NOTFOUND") != std::string::npos)
        GTEST_SKIP() << "no zip program to build a pack";
    const std::string command =
        "cd '" + dir.string() + "' && '" + tool + "' -q -P secret pack.zip robot.aiml";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string pack = Quoted(dir / "pack.zip");
    EXPECT_EQ(Eval(engine, "return loadAimlEx(" + pack + ", 'missing.aiml', 'secret')"), "false");
    EXPECT_EQ(Eval(engine, "return loadAimlEx(" + pack + ", 'robot.aiml', 'wrong')"), "false");
    EXPECT_EQ(Eval(engine, "return loadAimlEx(" + pack + ", 'robot.aiml', 'secret')"), "true");
    EXPECT_EQ(Eval(engine, "return getResponse('hello')"), "hi there");
}

}  // namespace
