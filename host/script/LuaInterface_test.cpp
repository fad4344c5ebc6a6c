/*
 * Checks how CLuaInterface calls script functions by name, loads script files and stops scripts
 * that run too long, against a real Lua state and the real log. A typical test defines Lua globals
 * with RunLua, opens a LogWatch, makes the call under test, then compares the stored results, the
 * script's own globals read back through Eval, and the new log text. Format letters before '>'
 * describe arguments and letters after it describe destinations, with the values following in the
 * same order. Many tests end by asserting an empty Lua stack, because a value left behind by one
 * call would pile up under the next.
 */
#include "LuaInterface.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include <lua.hpp>

#include "ScriptContract.h"
#include "ScriptTestSupport.h"

namespace {

using scripttest::Eval;
using scripttest::LogWatch;
using scripttest::RunLua;

// The log holds UTF-8; the engine writes these texts in GBK.
const std::string kNoErrorFuncText =
    "\xE8\x84\x9A\xE6\x9C\xAC\xE9\x94\x99\xE8\xAF\xAF\xE5\xA4\x84"
    "\xE7\x90\x86\xE5\x87\xBD\xE6\x95\xB0(error_func)\xE6\x9C\xAA"
    "\xE5\xAE\x9E\xE7\x8E\xB0!";                  // 脚本错误处理函数(error_func)未实现!
// Has no closing newline, unlike the next three helpers, so it matches the entry up to the bracket
// after the name.
std::string Undefined(const std::string& name) {  // 未定义的脚本函数(%s)
    return "\xE6\x9C\xAA\xE5\xAE\x9A\xE4\xB9\x89\xE7\x9A\x84\xE8\x84\x9A\xE6\x9C\xAC\xE5\x87\xBD"
           "\xE6\x95\xB0(" +
           name + ")";
}
std::string BadArgument(char letter) {  // 非法的参数格式(%c)\n
    return "\xE9\x9D\x9E\xE6\xB3\x95\xE7\x9A\x84\xE5\x8F\x82\xE6\x95\xB0\xE6\xA0\xBC\xE5\xBC\x8F(" +
           std::string(1, letter) + ")\n";
}
// k counts results from 1: for ">iu" the value for 'u' is number 2.
std::string WrongType(const std::string& name, int k) {  // 脚本函数(%s)第%d个返回值类型错误\n
    return "\xE8\x84\x9A\xE6\x9C\xAC\xE5\x87\xBD\xE6\x95\xB0(" + name + ")\xE7\xAC\xAC" +
           std::to_string(k) +
           "\xE4\xB8\xAA\xE8\xBF\x94\xE5\x9B\x9E\xE5\x80\xBC\xE7\xB1\xBB\xE5\x9E\x8B\xE9\x94\x99"
           "\xE8\xAF\xAF\n";
}
// Expected when the format holds a result letter that is not known; WrongType is for a known
// letter whose Lua value has another type.
std::string UnknownResult(const std::string& name, int k) {  // 未知的脚本函数(%s)第%d个返回值类型\n
    return "\xE6\x9C\xAA\xE7\x9F\xA5\xE7\x9A\x84\xE8\x84\x9A\xE6\x9C\xAC\xE5\x87\xBD\xE6\x95\xB0(" +
           name + ")\xE7\xAC\xAC" + std::to_string(k) +
           "\xE4\xB8\xAA\xE8\xBF\x94\xE5\x9B\x9E\xE5\x80\xBC\xE7\xB1\xBB\xE5\x9E\x8B\n";
}

// GoogleTest builds a new fixture for each test, so every test gets its own engine and Lua
// globals, and calls starts at 0 again.
class CallFunctionTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null state.
        ASSERT_NE(engine.GetLuaState(), nullptr);
        // An empty string from RunLua means the chunk ran. Probe counts its arguments with
        // select('#', ...), which includes nils, and Describe puts the type in front so that the
        // number 5 and the text "5" read differently.
        ASSERT_EQ(RunLua(engine, R"(
            calls = 0
            function Probe(...) calls = calls + 1; nargs = select('#', ...) end
            function Describe(v) return type(v) .. ":" .. tostring(v) end
            function Join(a, b) return a .. "," .. b end
            function Return(...) return ... end
        )"),
                  "");
    }
    int Calls() { return std::stoi(Eval(engine, "return calls")); }

    CLuaInterface engine;
};

TEST_F(CallFunctionTest, FormatsWithoutArgumentsOrResultsCallThePlainFunction) {
    // The cast gives the null entry the type const char*; a bare nullptr beside the literals would
    // leave the list without one common element type.
    for (const char* format : {static_cast<const char*>(nullptr), "", ">"}) {
        SCOPED_TRACE(format != nullptr ? format : "(null)");
        // The engine is shared by the three rounds, so the count is compared with its value before
        // each call and not with 1.
        const int before = Calls();
        EXPECT_TRUE(engine.CallFunction("Probe", format));
        EXPECT_EQ(Calls(), before + 1);
        EXPECT_EQ(Eval(engine, "return nargs"), "0");
        EXPECT_EQ(lua_gettop(engine.GetLuaState()), 0);
    }
}

TEST_F(CallFunctionTest, ArgumentsArePushedAsTheirLettersSay) {
    int local = 0;
    // 'i' and 'u' read the same bits differently: -1 goes out as -1 for 'i' and as 4294967295 for
    // 'u'. 0x100000005 keeps its low 32 bits and arrives as 5. An integer is accepted for 'f', and
    // a null text or pointer becomes nil.
    struct Case {
        const char* format;
        LuaCallValue value;
        // Compared as a prefix, because the text of a userdata ends in an address that changes
        // from run to run.
        const char* pushed;
    } cases[] = {
        {"i>s", -1, "number:-1"},
        {"i>s", 2147483647, "number:2147483647"},
        {"u>s", -1, "number:4294967295"},
        {"u>s", 4294967295u, "number:4294967295"},
        {"u>s", 0x100000005LL, "number:5"},
        {"f>s", 2.5, "number:2.5"},
        {"f>s", 7, "number:7"},
        {"s>s", "\xC4\xE3\xBA\xC3 %d", "string:\xC4\xE3\xBA\xC3 %d"},
        {"s>s", static_cast<const char*>(nullptr), "nil:nil"},
        {"s>s", nullptr, "nil:nil"},
        {"p>s", nullptr, "nil:nil"},
        {"p>s", static_cast<void*>(&local), "userdata:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " -> " + c.pushed);
        // Passed as an array, so the call knows its 64 bytes; a bare char* is not accepted.
        char buffer[64] = {};
        EXPECT_TRUE(engine.CallFunction("Describe", c.format, c.value, buffer));
        EXPECT_EQ(std::string(buffer).substr(0, std::strlen(c.pushed)), c.pushed);
    }
}

TEST_F(CallFunctionTest, TwoIntegersInOneStringOut) {
    char buffer[ScriptContract::kRecordTextBytes] = {};
    EXPECT_TRUE(engine.CallFunction("Join", "ii>s", 3, -4, buffer));
    EXPECT_STREQ(buffer, "3,-4");
    // The same call through the script contract's constants.
    ASSERT_EQ(RunLua(engine, "LFGetRecordValue = Join"), "");
    std::string text;
    // The constant takes the place of both name and format, so just the two arguments and the
    // destination follow.
    EXPECT_TRUE(engine.CallFunction(ScriptContract::LFGetRecordValue, 5, 6, &text));
    EXPECT_EQ(text, "5,6");
}

TEST_F(CallFunctionTest, NumberResultsAreTruncatedToTheirLow32Bits) {
    // 4294967295 is 32 one-bits, which read as a signed int is -1. 2^40 is a multiple of 2^32, so
    // 2^40 + 5 leaves 5. 2^70 and NaN have no 64-bit integer part and give 0. The text '12' is
    // converted, yet still logged as a wrong type.
    struct Case {
        const char* returned;
        int stored;
        bool typeMessage;
    } cases[] = {
        {"3.9", 3, false},      {"-3.9", -3, false}, {"4294967295", -1, false}, {"-1", -1, false},
        {"2^40 + 5", 5, false}, {"2^70", 0, false},  {"0/0", 0, false},         {"'12'", 12, true},
        {"'twelve'", 0, true},  {"nil", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.returned);
        // The value is returned twice so that one call stores it through both 'i' and 'u'.
        ASSERT_EQ(RunLua(engine, std::string("function Value() local v = ") + c.returned +
                                     " return v, v end"),
                  "");
        LogWatch log;
        // 99 is the expected result of no case, so a destination left unwritten would show up.
        int stored = 99;
        unsigned int bits = 99;
        // A wrong result type is a log entry and not a failure: the call still returns true and
        // goes on to the second result.
        EXPECT_TRUE(engine.CallFunction("Value", ">iu", &stored, &bits));
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(bits, static_cast<unsigned int>(c.stored)) << "u stores the same bits as i";
        EXPECT_EQ(log.Count(WrongType("Value", 1)), c.typeMessage ? 1 : 0) << log.NewText();
        EXPECT_EQ(log.Count(WrongType("Value", 2)), c.typeMessage ? 1 : 0) << log.NewText();
    }
}

TEST_F(CallFunctionTest, OtherResultKinds) {
    double number = 0;
    std::string text = "preset";
    // Starts as a non-null address, so the null check below proves that the nil result was really
    // stored.
    void* pointer = &number;
    ASSERT_EQ(RunLua(engine, "function Mixed() return 2.5, 42, nil end"), "");
    LogWatch log;
    EXPECT_TRUE(engine.CallFunction("Mixed", ">fsp", &number, &text, &pointer));
    EXPECT_EQ(number, 2.5);
    EXPECT_EQ(text, "42") << "a number result arrives as its text";
    EXPECT_EQ(pointer, nullptr);
    // The number 42 is stored as text for 's' and still draws a type message, as does the nil for
    // 'p'.
    EXPECT_EQ(log.Count(WrongType("Mixed", 2)), 1);
    EXPECT_EQ(log.Count(WrongType("Mixed", 3)), 1);

    int anchor = 0;
    void* back = nullptr;
    // The address goes into Lua as userdata and must come back unchanged.
    EXPECT_TRUE(engine.CallFunction("Return", "p>p", static_cast<void*>(&anchor), &back));
    EXPECT_EQ(back, &anchor);

    char buffer[16] = "preset";
    ASSERT_EQ(RunLua(engine, "function Nothing() end"), "");
    EXPECT_TRUE(engine.CallFunction("Nothing", ">s", buffer));
    EXPECT_STREQ(buffer, "") << "a missing text stores the empty text";
}

TEST_F(CallFunctionTest, MissingResultGivesOneTypeMessageAndZero) {
    ASSERT_EQ(RunLua(engine, "function LFAddNewRecord(a, b, c, d) added = a .. b .. c .. d end"),
              "");
    LogWatch log;
    int result = 77;
    // The script function sets a global but returns nothing, so the int destination has no value
    // to take and is set to 0 instead of keeping 77.
    EXPECT_TRUE(engine.CallFunction(ScriptContract::LFAddNewRecord, "k", "1", "2", "3", &result));
    EXPECT_EQ(result, 0);
    // The joined text also shows that the four arguments arrived in order.
    EXPECT_EQ(Eval(engine, "return added"), "k123");
    EXPECT_EQ(log.Count(WrongType("LFAddNewRecord", 1)), 1) << log.NewText();
}

TEST_F(CallFunctionTest, FormatFailures) {
    {
        SCOPED_TRACE("unknown argument letter after an i");
        LogWatch log;
        // The 'i' has its value and is fine; the unknown 'x' after it must end the call before
        // Probe runs.
        EXPECT_FALSE(engine.CallFunction("Probe", "ix", 1));
        EXPECT_EQ(log.Count(BadArgument('x')), 1) << log.NewText();
        EXPECT_EQ(Calls(), 0) << "the script function must not run";
    }
    {
        SCOPED_TRACE("unknown result letter after an s");
        LogWatch log;
        char first[16] = {};
        ASSERT_EQ(RunLua(engine, "function Two() return 'first', 'second' end"), "");
        // Results are stored from left to right, so a call that returns false may already have
        // written the destinations before the bad letter.
        EXPECT_FALSE(engine.CallFunction("Two", ">sq", first));
        EXPECT_STREQ(first, "first");
        EXPECT_EQ(log.Count(UnknownResult("Two", 2)), 1) << log.NewText();
    }
    {
        SCOPED_TRACE("undefined function");
        LogWatch log;
        EXPECT_FALSE(engine.CallFunction("Nowhere", nullptr));
        EXPECT_EQ(log.Count(Undefined("Nowhere")), 1) << log.NewText();
        // A global that exists but holds a number is reported just like a missing one.
        ASSERT_EQ(RunLua(engine, "NotAFunction = 5"), "");
        EXPECT_FALSE(engine.CallFunction("NotAFunction", nullptr));
        EXPECT_EQ(log.Count(Undefined("NotAFunction")), 1);
    }
    // The failures above must leave nothing on the stack, whichever stage they stopped at.
    EXPECT_EQ(lua_gettop(engine.GetLuaState()), 0);
}

TEST_F(CallFunctionTest, ValuesThatDoNotFitTheFormatAreRefusedBeforeTheScriptRuns) {
    // Checked at compile time: a text destination has to be an array, a LuaResultBuffer or a
    // std::string, which bring their own size.
    static_assert(!std::is_constructible_v<LuaCallValue, char*>,
                  "a bare char* carries no size and must not compile");
    int number = 0;
    LogWatch log;
    // The five calls give a text for 'i', a number for 's', an int pointer for a text result, one
    // value too few and one too many.
    EXPECT_FALSE(engine.CallFunction("Probe", "i", "text"));
    EXPECT_FALSE(engine.CallFunction("Probe", "s", 5));
    EXPECT_FALSE(engine.CallFunction("Probe", ">s", &number));
    EXPECT_FALSE(engine.CallFunction("Probe", "ii", 1));
    EXPECT_FALSE(engine.CallFunction("Probe", "i", 1, 2));
    EXPECT_EQ(Calls(), 0);
    // The two refusals of 's' read alike: the log writes the second as a count.
    EXPECT_EQ(log.Count("CallFunction(Probe): "), 4) << log.NewText();
    EXPECT_EQ(log.Count("previous entry repeated 1 more time"), 1) << log.NewText();
}

TEST_F(CallFunctionTest, ScriptErrorIsLoggedWithTheStackInnermostFirst) {
    ASSERT_EQ(RunLua(engine,
                     "function Inner(depth)\n  error('boom')\nend\n"
                     "function Outer() local depth = 7; Inner(depth) end"),
              "");
    LogWatch log;
    int result = 5;
    EXPECT_FALSE(engine.CallFunction("Outer", ">i", &result));
    // Differs from a missing result, which overwrites the destination with 0.
    EXPECT_EQ(result, 5) << "no result is stored after an error";
    const std::string text = log.NewText();
    const auto failed = text.find("CallFunction(Outer) failed: test:2: boom\n");
    ASSERT_NE(failed, std::string::npos) << text;
    // The searches start at the failure message, so earlier log text cannot match. getLuaStackInfo
    // comes first because it is the innermost function while the stack is being read.
    const auto own = text.find("[C][-1 -1](C)getLuaStackInfo: \n", failed);
    // A message handler and a function called from C have no name.
    const auto handler = text.find("][1 1](Lua): info=test:2: boom", failed);
    const auto inner = text.find("test[1 2](Lua)Inner: depth=7 ", failed);
    const auto outer = text.find("test[4 4](Lua): depth=7 ", failed);
    EXPECT_NE(own, std::string::npos) << text;
    EXPECT_LT(own, handler) << text;
    EXPECT_LT(handler, inner) << text;
    EXPECT_LT(inner, outer) << text;
    // npos is the largest value of its type, so together with the rising order above this shows
    // that all four frames were found.
    EXPECT_NE(outer, std::string::npos) << text;
    EXPECT_EQ(lua_gettop(engine.GetLuaState()), 0);
}

TEST_F(CallFunctionTest, ErrorHandlerIsLookedUpOnEveryCall) {
    ASSERT_EQ(RunLua(engine, "saved = error_func; error_func = nil"), "");
    LogWatch log;
    // Without a handler the call is refused before Probe runs, even though Probe itself exists and
    // would not fail.
    EXPECT_FALSE(engine.CallFunction("Probe", nullptr));
    EXPECT_EQ(Calls(), 0);
    EXPECT_EQ(log.Count(kNoErrorFuncText), 1) << log.NewText();

    // Level 0 keeps Lua from putting a file and line in front of the message, so the handler
    // receives just x and the log shows "mine: x".
    ASSERT_EQ(RunLua(engine,
                     "function error_func(e) return 'mine: ' .. e end\n"
                     "function Fail() error('x', 0) end"),
              "");
    EXPECT_FALSE(engine.CallFunction("Fail", nullptr));
    EXPECT_EQ(log.Count("CallFunction(Fail) failed: mine: x\n"), 1) << log.NewText();

    // A handler may return something that is not text; the log then names the type of the value.
    ASSERT_EQ(RunLua(engine, "function error_func(e) return {} end"), "");
    EXPECT_FALSE(engine.CallFunction("Fail", nullptr));
    EXPECT_EQ(log.Count("CallFunction(Fail) failed: (error object is a table value)"), 1);
}

TEST_F(CallFunctionTest, FunctionIsLookedUpByNameOnEveryCall) {
    ASSERT_EQ(RunLua(engine, "function Tick(t) last = 'one' .. t end"), "");
    EXPECT_TRUE(engine.CallFunction("Tick", "u", 1u));
    EXPECT_EQ(Eval(engine, "return last"), "one1");
    ASSERT_EQ(RunLua(engine, "function Tick(t) last = 'two' .. t end"), "");
    EXPECT_TRUE(engine.CallFunction("Tick", "u", 2u));
    EXPECT_EQ(Eval(engine, "return last"), "two2");
    // Once the global is gone the call must fail, which a function remembered from the earlier
    // calls would hide.
    ASSERT_EQ(RunLua(engine, "Tick = nil"), "");
    LogWatch log;
    EXPECT_FALSE(engine.CallFunction("Tick", "u", 3u));
    EXPECT_EQ(log.Count(Undefined("Tick")), 1);

    // The same buffer holding another name, more names than are kept
    // interned, names that are prefixes of others, and a long name.
    const std::string longName(40, 'L');
    // Each turn of a Lua for loop has its own n, so every function reports the name it was stored
    // under.
    ASSERT_EQ(RunLua(engine, "for _, n in ipairs({'F1', 'F2', 'F3', 'F4', 'F5', 'F', '" + longName +
                                 "'}) do _G[n] = function() last = n end end"),
              "");
    // One buffer is reused for all the short names, so a lookup that went by the address of the
    // name would call the wrong function.
    char name[8] = "F1";
    // The second round returns to names that were used before many others came between.
    for (int round = 0; round < 2; ++round) {
        for (const char* next : {"F1", "F2", "F3", "F4", "F5", "F", "F2"}) {
            std::strcpy(name, next);
            EXPECT_TRUE(engine.CallFunction(static_cast<const char*>(name), nullptr));
            EXPECT_EQ(Eval(engine, "return last"), next);
        }
        EXPECT_TRUE(engine.CallFunction(longName.c_str(), nullptr));
        EXPECT_EQ(Eval(engine, "return last"), longName);
    }
}

TEST_F(CallFunctionTest, GlobalsWithAnErroringMetatableDoNotPanic) {
    // An ordinary global lookup now raises an error for an undeclared name. Raised outside a
    // protected call, it would reach Lua's panic handler and end the process.
    ASSERT_EQ(RunLua(engine,
                     "setmetatable(_G, {__index = function(_, k) error('undeclared ' .. k) end})"),
              "");
    LogWatch log;
    EXPECT_FALSE(engine.CallFunction("Missing", "i", 1));
    EXPECT_EQ(log.Count(Undefined("Missing")), 1);
    // Probe is a real entry of _G, so __index is not consulted and the call works as before.
    EXPECT_TRUE(engine.CallFunction("Probe", "i", 1));
}

TEST_F(CallFunctionTest, LongTextIsCutToTheBufferOnACharacterBoundary) {
    // 2500 GBK double-byte characters: 5000 bytes.
    ASSERT_EQ(RunLua(engine, "function Long() return string.rep('\\196\\227', 2500) end"), "");
    // The 16 bytes past the stated size are filled with '#' to reveal a write beyond the limit.
    std::vector<char> memory(1024 + 16, '#');
    EXPECT_TRUE(engine.CallFunction("Long", ">s", LuaResultBuffer{memory.data(), 1024}));
    // 1024 bytes leave 1023 for text. With two bytes to a character that is 511 characters, or
    // 1022 bytes.
    EXPECT_EQ(std::strlen(memory.data()), 1022u) << "1023 bytes would split a character";
    EXPECT_EQ(memory[1022], '\0');
    EXPECT_EQ(std::string(memory.begin() + 1024, memory.end()), std::string(16, '#'));

    ASSERT_EQ(RunLua(engine, "function Long() return 'a' .. string.rep('\\196\\227', 2500) end"),
              "");
    char buffer[ScriptContract::kRecordTextBytes];
    EXPECT_TRUE(engine.CallFunction("Long", ">s", buffer));
    // The single-byte 'a' shifts the pairs: 1 + 2 * 511 = 1023, so here no byte is given up.
    EXPECT_EQ(std::strlen(buffer), 1023u);

    std::string whole;
    EXPECT_TRUE(engine.CallFunction("Long", ">s", &whole));
    // A std::string destination has no limit: 1 + 5000 bytes arrive whole.
    EXPECT_EQ(whole.size(), 5001u);
}

TEST(LoadScriptFile, FailedLoadLeavesAWorkingEngine) {
    // The process id keeps test runs going on at the same time out of each other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("kv_script_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "good.lua").string();
    const std::string broken = (dir / "broken.lua").string();
    const std::string failing = (dir / "failing.lua").string();
    const std::string missing = (dir / "missing.lua").string();
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before it is loaded. The three returned values are there to be left on the stack.
    std::ofstream(good)
        << "kept = (kept or 0) + 1\nfunction Answer() return 42 end\nreturn 1, 2, 3\n";
    std::ofstream(broken) << "function Answer( return 0 end\n";
    std::ofstream(failing) << "local x = 1\nerror('no database')\n";

    // One engine goes through all the cases, so the functions from good.lua have to survive the
    // three failed loads after it.
    CLuaInterface engine;
    // Each failure is one log line with Lua's message: file, line, reason.
    struct Case {
        std::string path;
        bool loaded;
        std::string logged;
    } cases[] = {
        {good, true, ""},
        {broken, false, "LoadScriptFile(" + broken + ") failed: " + broken + ":1: "},
        {failing, false, "LoadScriptFile(" + failing + ") failed: " + failing + ":2: no database"},
        {missing, false, "LoadScriptFile(" + missing + ") failed: cannot open " + missing},
    };
    for (const Case& c : cases) {
        LogWatch log;
        EXPECT_EQ(engine.LoadScriptFile(c.path.c_str()), c.loaded) << c.path;
        if (c.loaded)
            EXPECT_EQ(log.NewText(), "") << c.path;
        else
            EXPECT_EQ(log.Count(c.logged), 1) << c.path << log.NewText();
    }
    EXPECT_FALSE(engine.LoadScriptFile(nullptr));
    EXPECT_GT(lua_gettop(engine.GetLuaState()), 0) << "the results and messages stay";
    int answer = 0;
    EXPECT_TRUE(engine.CallFunction("Answer", ">i", &answer));
    EXPECT_EQ(answer, 42);
    // The call does not just restore the earlier height: the values left by the loads are cleared
    // too.
    EXPECT_EQ(lua_gettop(engine.GetLuaState()), 0);

    // Loading again runs the file again in the same state.
    engine.LoadScriptFile(good.c_str());
    // The first load set kept to 1. Reaching 2 shows that the file ran again and that the globals
    // were not reset.
    EXPECT_EQ(Eval(engine, "return kept"), "2");
    std::filesystem::remove_all(dir);
}

// A script that never returns is stopped, with a line naming the function,
// and the engine goes on; catching the error with pcall does not help.
TEST(ScriptBound, RunawayScriptsAreStopped) {
    CLuaInterface engine;
    EXPECT_EQ(Eval(engine, "return debug.sethook"), "<nil>") << "it would switch the bound off";
    // Work needs a few instructions for each of its 100000 rounds, which stays well below this
    // limit, while the endless loops are sure to pass it.
    engine.SetInstructionLimit(2'000'000);
    // Stubborn catches the error and starts over, so one catchable error would not end it.
    // InCoroutine loops on a separate Lua thread, which the bound must reach as well.
    ASSERT_EQ(RunLua(engine, R"(
        function Spin() while true do end end
        function Stubborn() while true do pcall(function() while true do end end) end end
        function InCoroutine() coroutine.wrap(function() while true do end end)() end
        function Work() local n = 0 for i = 1, 100000 do n = n + i end return n end
    )"),
              "");
    for (const char* name : {"Spin", "Stubborn", "InCoroutine"}) {
        LogWatch log;
        EXPECT_FALSE(engine.CallFunction(name, nullptr)) << name;
        EXPECT_EQ(log.Count(std::string("CallFunction(") + name + ") failed: "), 1)
            << name << log.NewText();
        const std::string text = log.NewText();
        // The reason is searched from this position on, since the entry continues with what the
        // error handler adds.
        const auto failed = text.find(std::string("CallFunction(") + name + ") failed: ");
        EXPECT_NE(text.find("script stopped: more than 2000000 instructions", failed),
                  std::string::npos)
            << name << text;
        // Every call has its own budget: ordinary work goes on.
        double sum = 0;
        EXPECT_TRUE(engine.CallFunction("Work", ">f", &sum)) << name;
        // 100000 * 100001 / 2 = 5000050000, which a double holds exactly, so the plain comparison
        // is sound.
        EXPECT_EQ(sum, 5000050000.0);
    }
    const auto file = std::filesystem::temp_directory_path() /
                      ("kv_script_spin_" + std::to_string(::getpid()) + ".lua");
    // The loop is in the file's main chunk, so the load itself never returns unless the bound
    // covers it too.
    std::ofstream(file) << "while true do end\n";
    LogWatch log;
    EXPECT_FALSE(engine.LoadScriptFile(file.string().c_str()));
    EXPECT_EQ(log.Count("script stopped: more than 2000000 instructions"), 1) << log.NewText();
    std::filesystem::remove(file);
}

TEST(LuaInterface, EngineIsPreparedAtConstruction) {
    CLuaInterface engine;
    EXPECT_EQ(lua_gettop(engine.GetLuaState()), 0);
    // The constructor supplies this handler, which is why the other tests can make calls without
    // defining one.
    EXPECT_EQ(Eval(engine, "return type(error_func)"), "function");
    // getinfo has to stay available for stack reports, although sethook is taken out of the same
    // library.
    EXPECT_EQ(Eval(engine, "return type(string.format) .. type(io.open) .. type(debug.getinfo)"),
              "functionfunctionfunction");
    // The chunk that defined error_func is named by its own text.
    EXPECT_EQ(Eval(engine, "return debug.getinfo(error_func, 'S').source"),
              "function error_func(info) return info..\"\\n\"..getLuaStackInfo() end");
}

}  // namespace
