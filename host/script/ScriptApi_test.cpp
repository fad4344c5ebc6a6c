#include "ScriptApi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <tolua++.h>
#include <lua.hpp>

#include "KString.h"
#include "LuaInterface.h"
#include "ScriptApiFunctions.h"
#include "ScriptTestSupport.h"

#include "Wordloom.h"

namespace {

using scripttest::Eval;
using scripttest::LogWatch;
using scripttest::RunLua;

class ScriptApiTest : public testing::Test {
protected:
    CLuaInterface engine;
};

TEST_F(ScriptApiTest, RegistersTheTypesAndTheFunctionsAsGlobals) {
    EXPECT_EQ(Eval(engine, "return type(CppSQLite3DB) .. type(CppSQLite3Table)"), "tabletable");
    for (const char* name : {"print",      "getRootPath", "getLuaStackInfo",    "newCppSqlite",
                             "openSqlite", "close",       "freeCppSqlite",      "tableExists",
                             "execSQL",    "getTable",    "freeCppSqliteTable", "numFields",
                             "numRows",    "fieldName",   "fieldValueByID",     "fieldValueByName",
                             "setRow",     "sendMsg",     "getWordloom",        "loadAiml",
                             "loadAimlEx", "getResponse", "updateStrangerInfo", "getCurrentTime"}) {
        EXPECT_EQ(Eval(engine, std::string("return type(") + name + ")"), "function") << name;
    }
}

// tolua++ reports a failed check as "error in function '<name>'." and a
// second line naming the argument, the kind found and the kind expected.
TEST_F(ScriptApiTest, ArgumentChecksRaiseTheToluaErrors) {
    ASSERT_EQ(RunLua(engine, "db = newCppSqlite()"), "");
    struct Case {
        const char* call;
        const char* function;
        const char* argument;
    } cases[] = {
        {"getRootPath(1)", "getRootPath", "argument #1 is 'number'; '[no object]' expected."},
        {"execSQL({}, 'x')", "execSQL", "argument #1 is 'table'; 'CppSQLite3DB' expected."},
        {"numRows(db)", "numRows", "argument #1 is 'CppSQLite3DB'; 'CppSQLite3Table' expected."},
        {"setRow(nil, 'two')", "setRow", "argument #2 is 'string'; 'number' expected."},
        {"sendMsg(1, 2)", "sendMsg", "argument #3 is '[no object]'; 'string' expected."},
        {"getWordloom('a', 'b')", "getWordloom",
         "argument #2 is 'string'; '[no object]' expected."},
        {"getLuaStackInfo('a', 'b')", "getLuaStackInfo",
         "argument #2 is 'string'; '[no object]' expected."},
    };
    for (const Case& c : cases) {
        const std::string message =
            Eval(engine, std::string("local ok, e = pcall(function() ") + c.call +
                             " end) return ok and 'no error' or e");
        EXPECT_NE(message.find(std::string("error in function '") + c.function + "'.\n"),
                  std::string::npos)
            << c.call << " -> " << message;
        EXPECT_NE(message.find(c.argument), std::string::npos) << c.call << " -> " << message;
    }
    EXPECT_EQ(RunLua(engine, "freeCppSqlite(db)"), "");
}

// print is Lua's: any values through tostring, joined by tabs, one entry.
TEST_F(ScriptApiTest, PrintWritesItsValuesAsLuaDoes) {
    struct Case {
        const char* call;
        const char* entry;  // the text after the time stamp, up to the line end
    } cases[] = {
        {"print('100%d %s %n done')", "100%d %s %n done"},
        {"print(nil)", "nil"},
        {"print(12)", "12"},
        {"print(true)", "true"},
        {"print('a', 'b', 3, nil)", "a\tb\t3\tnil"},
        {"print(setmetatable({}, {__tostring = function() return 'shown' end}))", "shown"},
        {"print()", ""},
    };
    for (const Case& c : cases) {
        LogWatch log;
        ASSERT_EQ(RunLua(engine, c.call), "") << c.call;
        EXPECT_EQ(log.Count("] " + std::string(c.entry) + "\n"), 1) << c.call << log.NewText();
    }
    EXPECT_NE(RunLua(engine, "tostring = function() return {} end print(1)").find("'tostring'"),
              std::string::npos);
}

// A script's text never begins a log line of its own: a line that looks like
// an entry is only an indented continuation line.
TEST_F(ScriptApiTest, ScriptTextCannotForgeLogEntries) {
    const std::string forged = "[2026-01-01 00:00:00.000] ** forged";
    struct Case {
        const char* code;
    } cases[] = {
        {"print('x\\n[2026-01-01 00:00:00.000] ** forged')"},
        {"print('x\\r\\n[2026-01-01 00:00:00.000] ** forged\\r')"},
        {"function Fails() error('x\\n[2026-01-01 00:00:00.000] ** forged', 0) end"},
    };
    for (const Case& c : cases) {
        LogWatch log;
        ASSERT_EQ(RunLua(engine, c.code), "") << c.code;
        engine.CallFunction("Fails", nullptr);
        RunLua(engine, "Fails = nil");
        const std::string text = log.NewText();
        EXPECT_GE(log.Count("\n    " + forged), 1) << c.code << text;
        EXPECT_EQ(log.Count("\n" + forged), 0) << c.code << text;
        EXPECT_EQ(text.find('\r'), std::string::npos) << c.code;
    }
}

TEST_F(ScriptApiTest, GetRootPathIsTheProgramFolder) {
    EXPECT_EQ(Eval(engine, "return getRootPath()"), ExeDirectory());
    EXPECT_EQ(Eval(engine, "return getRootPath() == getRootPath()"), "true");
}

TEST_F(ScriptApiTest, GetLuaStackInfoPrefixesItsText) {
    ASSERT_EQ(RunLua(engine, "function Listing(...) local s = getLuaStackInfo(...) return s end"),
              "");
    const std::string bare = Eval(engine, "local s = Listing() return s");
    EXPECT_EQ(bare.rfind("[C][-1 -1](C)getLuaStackInfo: \ntest[1 1](Lua)Listing: ", 0), 0u) << bare;
    EXPECT_EQ(Eval(engine, "local s = Listing(nil) return s"), bare);
    const std::string prefixed = Eval(engine, "local s = Listing('head:') return s");
    EXPECT_EQ(prefixed.rfind("head:[C][-1 -1](C)getLuaStackInfo: (*temporary)=head:\n", 0), 0u)
        << prefixed;
}

class DatabaseApiTest : public ScriptApiTest {
protected:
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("kv_script_db_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(DatabaseApiTest, RoundTripThroughAChineseFileNameKeepsGbkBytes) {
    // The script names the file in GBK (知识库.db); SQLite gets the UTF-8 name.
    const std::string gbkPath =
        KString::ConvertCodePage(dir.string(), CP_UTF8, CP_GBK) + "/\xD6\xAA\xCA\xB6\xBF\xE2.db";
    ASSERT_EQ(RunLua(engine, "path = [[" + gbkPath + "]]"), "");
    ASSERT_EQ(RunLua(engine, R"lua(
        db = newCppSqlite()
        openSqlite(db, path)
        created = execSQL(db, "CREATE TABLE qa(question TEXT, answer TEXT)")
        inserted = execSQL(db, "INSERT INTO qa VALUES('\196\227\186\195', '\202\192\189\231')")
        exists = tableExists(db, 'qa')
        t = getTable(db, 'SELECT question, answer FROM qa')
    )lua"),
              "");
    EXPECT_TRUE(std::filesystem::exists(dir / "\xE7\x9F\xA5\xE8\xAF\x86\xE5\xBA\x93.db"));
    EXPECT_EQ(Eval(engine, "return created and inserted and exists"), "true");
    EXPECT_EQ(Eval(engine, "return numRows(t) .. ',' .. numFields(t)"), "1,2");
    EXPECT_EQ(Eval(engine, "return fieldName(t, 1)"), "answer");
    EXPECT_EQ(Eval(engine, "return fieldValueByID(t, 0)"), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(Eval(engine, "return fieldValueByName(t, 'answer')"), "\xCA\xC0\xBD\xE7");
    // Out of range gives nil, never a crash.
    for (const char* probe :
         {"fieldName(t, 2)", "fieldValueByID(t, -1)", "fieldValueByID(t, 2^32 + 7)",
          "fieldValueByName(t, 'none')", "fieldValueByName(t, nil)"}) {
        EXPECT_EQ(Eval(engine, std::string("return ") + probe), "<nil>") << probe;
    }
    EXPECT_EQ(Eval(engine, "setRow(t, 1) return fieldValueByID(t, 0)"), "<nil>");
    EXPECT_EQ(Eval(engine, "setRow(t, 0) return fieldValueByID(t, 0)"), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(RunLua(engine, "freeCppSqliteTable(t) close(db) freeCppSqlite(db)"), "");
}

TEST_F(DatabaseApiTest, FailuresReachTheScriptAsNilFalseOrZero) {
    ASSERT_EQ(RunLua(engine, "db = newCppSqlite() openSqlite(db, ':memory:')"), "");
    EXPECT_EQ(Eval(engine, "return getTable(db, 'SELECT * FROM missing')"), "<nil>");
    EXPECT_EQ(Eval(engine, "return execSQL(db, 'DROP TABLE missing')"), "false");
    // A nil object never reaches the wrapper.
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"openSqlite(nil, 'x.db')", "<nil>"},
        {"close(nil)", "<nil>"},
        {"freeCppSqlite(nil)", "<nil>"},
        {"freeCppSqliteTable(nil)", "<nil>"},
        {"tableExists(nil, 'qa')", "false"},
        {"execSQL(nil, 'SELECT 1')", "false"},
        {"getTable(nil, 'SELECT 1')", "<nil>"},
        {"numFields(nil)", "0"},
        {"numRows(nil)", "0"},
        {"fieldName(nil, 0)", "<nil>"},
        {"fieldValueByID(nil, 0)", "<nil>"},
        {"fieldValueByName(nil, 'a')", "<nil>"},
        {"setRow(nil, 1)", "<nil>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(engine, std::string("return ") + c.call), c.result) << c.call;
    // A closed connection refuses statements; an empty path opens nothing.
    EXPECT_EQ(Eval(engine, "close(db) return execSQL(db, 'CREATE TABLE t(a)')"), "false");
    EXPECT_EQ(Eval(engine, "openSqlite(db, '') return execSQL(db, 'CREATE TABLE t(a)')"), "false");
    EXPECT_EQ(RunLua(engine, "freeCppSqlite(db)"), "");
}

TEST_F(DatabaseApiTest, ObjectsAreDistinctAndAFreedOneReadsAsNil) {
    ASSERT_EQ(RunLua(engine, R"(
        a = newCppSqlite()
        b = newCppSqlite()
        openSqlite(a, ':memory:')
        t = getTable(a, 'SELECT 1 AS one')
        same = (a ~= b) and (tostring(a) ~= tostring(b))
    )"),
              "");
    EXPECT_EQ(Eval(engine, "return same"), "true");
    EXPECT_EQ(RunLua(engine, "freeCppSqliteTable(t) freeCppSqlite(a)"), "");
    // A careless script keeps using what it freed: the object reads as nil.
    EXPECT_EQ(Eval(engine, "return execSQL(a, 'SELECT 1')"), "false");
    EXPECT_EQ(Eval(engine, "return numRows(t)"), "0");
    EXPECT_EQ(RunLua(engine, "freeCppSqlite(a) freeCppSqliteTable(t)"), "") << "freeing twice";
    // An object that the allocator later places at a freed address must be
    // pushed as a new userdata, not as the emptied one the script still holds.
    {
        lua_State* L = engine.GetLuaState();
        ASSERT_EQ(RunLua(engine, "d = newCppSqlite()"), "");
        lua_getglobal(L, "d");
        void* address = tolua_tousertype(L, -1, nullptr);
        lua_pop(L, 1);
        ASSERT_NE(address, nullptr) << "a new object came back as an emptied userdata";
        ASSERT_EQ(RunLua(engine, "freeCppSqlite(d)"), "");
        tolua_pushusertype(L, address, "CppSQLite3DB");  // never dereferenced
        lua_getglobal(L, "d");
        EXPECT_FALSE(lua_rawequal(L, -1, -2));
        EXPECT_EQ(tolua_tousertype(L, -2, nullptr), address);
        EXPECT_EQ(tolua_tousertype(L, -1, nullptr), nullptr);
        lua_pop(L, 2);
    }
    // New objects, possibly at the freed addresses, work.
    EXPECT_EQ(Eval(engine, R"(
        c = newCppSqlite()
        openSqlite(c, ':memory:')
        local t2 = getTable(c, 'SELECT 5')
        local v = fieldValueByID(t2, 0)
        freeCppSqliteTable(t2)
        freeCppSqlite(c)
        freeCppSqlite(b)
        return v)"),
              "5");
}

// A script cannot forge or resurrect a host object: the run time's pointer
// tools are gone, and every binding refuses a userdata that is not a live
// object of the type it claims, without touching what it points to.
TEST_F(DatabaseApiTest, ForgedOrStaleObjectsAreRefused) {
    for (const char* name :
         {"cast", "takeownership", "releaseownership", "inherit", "setpeer", "getpeer"}) {
        EXPECT_EQ(Eval(engine, std::string("return tolua.") + name), "<nil>") << name;
    }
    lua_State* L = engine.GetLuaState();
    ASSERT_EQ(RunLua(engine, "db = newCppSqlite() openSqlite(db, ':memory:')"), "");
    lua_getglobal(L, "db");
    void* db = tolua_tousertype(L, -1, nullptr);
    lua_pop(L, 1);
    // Userdata a script could once make: the connection seen as a table, and
    // (after the free) as itself again; another library's userdata dressed
    // in the connection's metatable.
    tolua_pushusertype(L, db, "CppSQLite3Table");
    lua_setglobal(L, "alias");
    ASSERT_EQ(RunLua(engine, "freeCppSqlite(db)"), "");
    tolua_pushusertype(L, db, "CppSQLite3DB");  // never dereferenced
    lua_setglobal(L, "stale");
    ASSERT_EQ(RunLua(engine, "debug.setmetatable(io.stdout, getmetatable(stale))"), "");
    struct Case {
        const char* call;
        const char* result;
        const char* logged;
    } cases[] = {
        {"execSQL(stale, 'CREATE TABLE t(a)')", "false", "execSQL: refused a CppSQLite3DB"},
        {"getTable(stale, 'SELECT 1')", "<nil>", "getTable: refused a CppSQLite3DB"},
        {"freeCppSqlite(stale)", "<nil>", "freeCppSqlite: refused a CppSQLite3DB"},
        {"numRows(alias)", "0", "numRows: refused a CppSQLite3Table"},
        {"fieldValueByID(alias, 0)", "<nil>", "fieldValueByID: refused a CppSQLite3Table"},
        {"freeCppSqliteTable(alias)", "<nil>", "freeCppSqliteTable: refused a CppSQLite3Table"},
        {"execSQL(io.stdout, 'SELECT 1')", "false", "execSQL: refused a CppSQLite3DB"},
        {"tableExists(io.stdout, 't')", "false", "tableExists: refused a CppSQLite3DB"},
    };
    for (const Case& c : cases) {
        LogWatch log;
        EXPECT_EQ(Eval(engine, std::string("return ") + c.call), c.result) << c.call;
        EXPECT_EQ(log.Count(c.logged), 1) << c.call << log.NewText();
    }
}

// What the script sees as false or nil is logged with the reason.
TEST_F(DatabaseApiTest, FailuresAreLoggedWithTheirReason) {
    ASSERT_EQ(RunLua(engine, "db = newCppSqlite() openSqlite(db, ':memory:')"), "");
    struct Case {
        std::string call;
        const char* logged;
    } cases[] = {
        {"execSQL(db, 'DROP TABLE missing')", "execSQL failed: no such table: missing"},
        {"execSQL(db, 'NOT SQL')", "execSQL failed: near \"NOT\": syntax error"},
        {"getTable(db, 'SELECT * FROM missing')", "getTable failed: no such table: missing"},
        {"openSqlite(db, [[" + (dir / "no-such-folder" / "x.db").string() + "]])",
         "openSqlite failed: "},
        {"execSQL(db, 'SELECT 1')", "execSQL failed: "},
    };
    for (const Case& c : cases) {
        LogWatch log;
        ASSERT_EQ(RunLua(engine, c.call), "") << c.call;
        EXPECT_EQ(log.Count(c.logged), 1) << c.call << log.NewText();
    }
    EXPECT_EQ(RunLua(engine, "freeCppSqlite(db)"), "");
}

// The garbage collector never frees a database object: the script owns it.
TEST_F(DatabaseApiTest, CollectorLeavesObjectsToTheScript) {
    lua_State* L = engine.GetLuaState();
    ASSERT_EQ(RunLua(engine, "db = newCppSqlite()"), "");
    lua_getglobal(L, "db");
    auto* db = static_cast<CppSQLite3DB*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(RunLua(engine, "db = nil collectgarbage('collect') collectgarbage('collect')"), "");
    db->open(":memory:");  // still alive (ASan would see a freed object)
    EXPECT_TRUE(db->execSQL("CREATE TABLE t(a)"));
    delete db;
}

// A segmenter that answers like Wordloom, with two blanks after each word.
std::string FakeSegmenter(const char* text) {
    if (std::string(text) == "sentence") return "ab  cdef  ghij  ";
    if (std::string(text) == "blank") return "    ";
    return std::string();
}

class WordloomApiTest : public ScriptApiTest {
protected:
    void SetUp() override { SetScriptSegmenter(&FakeSegmenter); }
    void TearDown() override { SetScriptSegmenter(nullptr); }
};

TEST_F(WordloomApiTest, TheFirstLongestWordWins) {
    EXPECT_EQ(Eval(engine, "return getWordloom('sentence')"), "cdef");
    EXPECT_EQ(Eval(engine, "return getWordloom('blank')"), "");
    EXPECT_EQ(Eval(engine, "return getWordloom('')"), "");
    EXPECT_EQ(Eval(engine, "return getWordloom(nil)"), "");
}

// Each piece comes back as one word, so the result shows where the text was cut.
std::string WholePiece(const char* text) {
    return std::string(text) + "  ";
}

// A text the segmenter refuses whole (256 bytes or more) is segmented in
// pieces cut after punctuation; the longest word of all pieces wins.
TEST_F(WordloomApiTest, LongTextIsSegmentedInPieces) {
    SetScriptSegmenter(&WholePiece);
    auto repeat = [](const char* gbkChar, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += gbkChar;
        return out;
    };
    const char* kShort = "\xB6\xCC";  // 短
    const char* kLong = "\xB3\xA4";   // 长
    const char* kTail = "\xCE\xB2";   // 尾
    const char* kStop = "\xA1\xA3";   // 。
    const char* kComma = "\xA3\xAC";  // ，
    const std::string text =
        repeat(kShort, 50) + kStop + repeat(kLong, 120) + kComma + repeat(kTail, 100);
    ASSERT_EQ(RunLua(engine, "text = '" + text + "'"), "");
    EXPECT_EQ(Eval(engine, "return getWordloom(text)"), repeat(kLong, 120) + kComma);
    // Without any punctuation the cut still falls between two characters.
    ASSERT_EQ(RunLua(engine, "text = 'a' .. string.rep('" + std::string(kLong) + "', 200)"), "");
    EXPECT_EQ(Eval(engine, "return getWordloom(text)"), "a" + repeat(kLong, 127));
}

TEST(LongestPiece, SplitsAtEverySingleBlank) {
    struct Case {
        const char* words;
        const char* longest;
    } cases[] = {
        {"", ""},        {"   ", ""},         {"abc", "abc"},
        {"ab cd", "ab"}, {"a  bb  cc", "bb"}, {" x yy zzz", "zzz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kelvane::scriptapi::LongestPiece(c.words), c.longest) << '"' << c.words << '"';
}

}  // namespace

// By default getWordloom asks the Wordloom library itself.
TEST_F(ScriptApiTest, DefaultSegmenterIsWordloom) {
    SetScriptSegmenter(nullptr);
    // 我们今天去北京 in GBK.
    const std::string text = "\xCE\xD2\xC3\xC7\xBD\xF1\xCC\xEC\xC8\xA5\xB1\xB1\xBE\xA9";
    const std::string expected = kelvane::scriptapi::LongestPiece(getRunWordloom(text.c_str()));
    EXPECT_EQ(Eval(engine, "return getWordloom('" + text + "')"), expected);
    if (std::filesystem::exists(std::string(ExeDirectory()) + "/wordloom.db.dll")) {
        // With its dictionary: 我们 今天 去 北京, of which the first 4-byte word wins.
        EXPECT_EQ(expected, "\xCE\xD2\xC3\xC7");
    }
    EXPECT_EQ(Eval(engine, "return getWordloom(nil)"), "");
    EXPECT_NE(Eval(engine, "return getWordloom(string.rep('a', 300))"), "")
        << "a text the segmenter refuses whole is segmented in pieces";
}
