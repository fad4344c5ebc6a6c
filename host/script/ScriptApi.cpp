#include "ScriptApi.h"

#include <climits>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

#include <lua.hpp>

#include "KString.h"
#include "LuaInterface.h"
#include "LuaNumber.h"
#include "ScriptApiFunctions.h"
#include "engine/TextPieces.h"
#include "Wordloom.h"
#include "aiml/MyQuillet.h"
#include "base/Codec.h"
#include "log/Logger.h"
#include "qqclient/QQClient.h"
#include "resource/ResourcePacker.h"

namespace {

CQQClient* g_pScriptClient = nullptr;

constexpr ScriptSegmenter kDefaultSegmenter = &getRunWordloom;
// The segmenter refuses paragraphs of 256 bytes or more.
constexpr std::size_t kMaxSegmenterBytes = 255;
ScriptSegmenter g_pSegmenter = kDefaultSegmenter;

// The texts the functions hand to their bindings. Never destroyed: scripts
// still run from destructors at process exit (the knowledge-base dialog
// saves through the script), after function-local statics made later than
// those objects are gone.
struct KeptTexts {
    std::string stackInfo;
    std::string wordloom;
    std::string response;
    std::string currentTime;
};

KeptTexts& Kept() {
    static KeptTexts* texts = new KeptTexts;
    return *texts;
}

// The objects the host gave the scripts and has not freed yet, by type. A
// binding uses an object argument only when it is one of these: a script
// cannot make the host read freed memory or one type as another, whatever
// userdata it passes. Never destroyed, like KeptTexts.
struct LiveObjects {
    std::unordered_set<const void*> databases;
    std::unordered_set<const void*> tables;
};

LiveObjects& Live() {
    static LiveObjects* objects = new LiveObjects;
    return *objects;
}

// The object itself when it is live in `set` or null (a nil argument, or a
// userdata that a free emptied); null, with a log line, for anything else.
template <typename T>
T* Checked(T* object, const std::unordered_set<const void*>& set, const char* type,
           const char* function) {
    if (object == nullptr || set.count(object) != 0) return object;
    CLogger::Instance().writeLog("%s: refused a %s the host did not create or has freed",
                                 function, type);
    return nullptr;
}

CppSQLite3DB* Db(CppSQLite3DB* db, const char* function) {
    return Checked(db, Live().databases, "CppSQLite3DB", function);
}

CppSQLite3Table* Table(CppSQLite3Table* table, const char* function) {
    return Checked(table, Live().tables, "CppSQLite3Table", function);
}

// One log line for a failure the script sees only as false or nil.
void LogFailure(const char* function, const std::string& reason) {
    try {
        CLogger::Instance().writeLog("%s failed: %s", function, reason.c_str());
    } catch (...) {
        // Out of memory: the line is lost, the script still gets its result.
    }
}

// A message from SQLite or the AIML loader, for the log (GBK). SQLite's
// messages are UTF-8 but quote the statement's bytes, which are GBK: text
// that is not clean UTF-8 is passed on as it is.
std::string MessageForLog(const std::string& message) {
    kelvane::Conversion gbk = kelvane::ConvertCharset(message, kelvane::kUtf8, kelvane::kGbk);
    return gbk.ok && gbk.replaced == 0 ? std::move(gbk.text) : message;
}

// A path from a script (GBK, the scripts' text) as the file system names it
// (UTF-8). Every function that takes a file path uses this one rule.
std::string FileSystemPath(const char* path) {
    KString file(path);
    file.AnsiToUtf8();
    return file;
}

// Empties the userdata at `index` that holds `object` and drops it from
// tolua++'s map from addresses to userdata, so a new object that happens to
// get the same address is pushed as a fresh userdata, not as the emptied one.
void ForgetObject(lua_State* L, int index, void* object) {
    void** box = static_cast<void**>(lua_touserdata(L, index));
    if (box == nullptr || *box != object) return;
    if (lua_getmetatable(L, index) != 0) {
        // Each class keeps the map in its metatable; older run times kept
        // one in the registry.
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushstring(L, "tolua_ubox");
            lua_rawget(L, LUA_REGISTRYINDEX);
        }
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, object);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 2);
    }
    *box = nullptr;
}

// Lua's own print: every argument through the global tostring, joined by
// tabs, as one log entry. Only Lua values live in this frame, so the errors
// it may raise skip no destructor.
int Print(lua_State* L) {
    const int count = lua_gettop(L);
    lua_pushliteral(L, "");
    for (int i = 1; i <= count; ++i) {
        if (i > 1) {
            lua_pushliteral(L, "\t");
            lua_concat(L, 2);
        }
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER)
            return luaL_error(L, "'tostring' must return a string to 'print'");
        lua_concat(L, 2);
    }
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    kelvane::scriptapi::print(std::string_view(text, length));
    return 0;
}

}  // namespace

int OpenScriptApi(lua_State* L) {
    tolua_ScriptApi_open(L);
    lua_pushcfunction(L, Print);
    lua_setglobal(L, "print");
    return 1;
}

void SetScriptClient(CQQClient* client) {
    g_pScriptClient = client;
}

void SetScriptSegmenter(ScriptSegmenter segmenter) {
    g_pSegmenter = segmenter != nullptr ? segmenter : kDefaultSegmenter;
}

namespace kelvane::scriptapi {

void print(std::string_view text) {
    try {
        // The text is data: a '%' in it is printed, never read as a conversion.
        CLogger::Instance().writeLog("%.*s", static_cast<int>(text.size()), text.data());
    } catch (...) {
    }
}

const char* getRootPath() {
    return ExeDirectory();
}

const char* getLuaStackInfo(lua_State* L, const char* text) {
    std::string& info = Kept().stackInfo;
    try {
        info.assign(text != nullptr ? text : "");
        CLuaInterface::GetLuaStackInfo(L, info);
    } catch (...) {
        // Out of memory: whatever was built so far is returned.
    }
    return info.c_str();
}

CppSQLite3DB* newCppSqlite() {
    CppSQLite3DB* db = new (std::nothrow) CppSQLite3DB;
    if (db == nullptr) return nullptr;
    try {
        Live().databases.insert(db);
    } catch (...) {
        delete db;
        return nullptr;
    }
    return db;
}

void openSqlite(CppSQLite3DB* db, const char* path) {
    db = Db(db, "openSqlite");
    if (db == nullptr) return;
    try {
        db->open(FileSystemPath(path).c_str());
        if (!db->lastError().empty())
            LogFailure("openSqlite", std::string(path != nullptr ? path : "") + ": " +
                                         MessageForLog(db->lastError()));
    } catch (...) {
        db->close();
    }
}

void close(CppSQLite3DB* db) {
    db = Db(db, "close");
    if (db != nullptr) db->close();
}

void freeCppSqlite(lua_State* L, CppSQLite3DB* db) {
    db = Db(db, "freeCppSqlite");
    if (db == nullptr) return;
    ForgetObject(L, 1, db);
    Live().databases.erase(db);
    delete db;
}

bool tableExists(CppSQLite3DB* db, const char* name) {
    db = Db(db, "tableExists");
    return db != nullptr && db->tableExists(name);
}

bool execSQL(CppSQLite3DB* db, const char* sql) {
    db = Db(db, "execSQL");
    if (db == nullptr) return false;
    if (db->execSQL(sql)) return true;
    LogFailure("execSQL", MessageForLog(db->lastError()));
    return false;
}

CppSQLite3Table* getTable(CppSQLite3DB* db, const char* sql) {
    db = Db(db, "getTable");
    if (db == nullptr) return nullptr;
    // From here on the script owns the table.
    std::unique_ptr<CppSQLite3Table> table = db->getTable(sql);
    if (table == nullptr) {
        LogFailure("getTable", MessageForLog(db->lastError()));
        return nullptr;
    }
    try {
        Live().tables.insert(table.get());
    } catch (...) {
        return nullptr;
    }
    return table.release();
}

void freeCppSqliteTable(lua_State* L, CppSQLite3Table* table) {
    table = Table(table, "freeCppSqliteTable");
    if (table == nullptr) return;
    ForgetObject(L, 1, table);
    Live().tables.erase(table);
    delete table;
}

int numFields(CppSQLite3Table* table) {
    table = Table(table, "numFields");
    return table != nullptr ? table->numFields() : 0;
}

int numRows(CppSQLite3Table* table) {
    table = Table(table, "numRows");
    return table != nullptr ? table->numRows() : 0;
}

const char* fieldName(CppSQLite3Table* table, double field) {
    table = Table(table, "fieldName");
    return table != nullptr ? table->fieldName(kelvane::LuaNumberToInt32(field)) : nullptr;
}

const char* fieldValueByID(CppSQLite3Table* table, double field) {
    table = Table(table, "fieldValueByID");
    return table != nullptr ? table->fieldValue(kelvane::LuaNumberToInt32(field)) : nullptr;
}

const char* fieldValueByName(CppSQLite3Table* table, const char* name) {
    table = Table(table, "fieldValueByName");
    return table != nullptr ? table->fieldValue(name) : nullptr;
}

void setRow(CppSQLite3Table* table, double row) {
    table = Table(table, "setRow");
    if (table != nullptr) table->setRow(kelvane::LuaNumberToInt32(row));
}

void sendMsg(double kind, double to, const char* text) {
    if (g_pScriptClient == nullptr) return;
    try {
        const std::u16string wide = KString(text).ToWide();
        g_pScriptClient->SendMineMsg(kelvane::LuaNumberToLow32(kind), kelvane::LuaNumberToLow32(to),
                                     wide);
    } catch (...) {
    }
}

std::string LongestPiece(const std::string& words) {
    std::string::size_type bestStart = 0;
    std::string::size_type bestLength = 0;
    std::string::size_type start = 0;
    while (start <= words.size()) {
        std::string::size_type end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        if (end - start > bestLength) {
            bestStart = start;
            bestLength = end - start;
        }
        start = end + 1;
    }
    return words.substr(bestStart, bestLength);
}

const char* getWordloom(const char* text) {
    std::string& word = Kept().wordloom;
    word.clear();
    if (text == nullptr || g_pSegmenter == nullptr) return word.c_str();
    try {
        // The segmenter takes paragraphs of up to 255 bytes: a longer text is
        // cut at character boundaries, at punctuation where it can be, and
        // the first longest word of all the pieces wins.
        std::string piece;
        for (std::string_view part : SplitIntoPieces(text, kMaxSegmenterBytes)) {
            piece.assign(part);
            std::string longest = LongestPiece(g_pSegmenter(piece.c_str()));
            if (longest.size() > word.size()) word = std::move(longest);
        }
    } catch (...) {
        word.clear();
    }
    return word.c_str();
}

bool loadAiml(const char* path) {
    if (path == nullptr) return false;
    try {
        if (MyQuillet::Instance().loadAiml(FileSystemPath(path).c_str())) return true;
        LogFailure("loadAiml", MessageForLog(MyQuillet::Instance().lastLoadError()));
    } catch (...) {
    }
    return false;
}

bool loadAimlEx(const char* packPath, const char* name, const char* password) {
    if (packPath == nullptr || name == nullptr) return false;
    try {
        CResourcePacker packer;
        if (!packer.Resource_AttachPack(FileSystemPath(packPath).c_str(), password)) {
            LogFailure("loadAimlEx", std::string(packPath) + ": cannot open the pack");
            return false;
        }
        unsigned long size = 0;
        void* bytes = packer.Resource_Load(name, &size);
        if (bytes == nullptr || size == 0 || size > static_cast<unsigned long>(INT_MAX)) {
            packer.Resource_Free(bytes);
            LogFailure("loadAimlEx", std::string(packPath) + ": no readable resource " + name);
            return false;
        }
        const bool loaded = MyQuillet::Instance().loadAimlEx(static_cast<const char*>(bytes),
                                                             static_cast<int>(size));
        packer.Resource_Free(bytes);
        if (!loaded)
            LogFailure("loadAimlEx", std::string(packPath) + ": " + name + ": " +
                                         MessageForLog(MyQuillet::Instance().lastLoadError()));
        return loaded;
    } catch (...) {
        return false;
    }
}

const char* getResponse(const char* text) {
    std::string& reply = Kept().response;
    reply.clear();
    if (text == nullptr) return reply.c_str();
    try {
        const char* answer = MyQuillet::Instance().getResponse(text, false);
        if (answer != nullptr && std::string_view(answer) != "InternalError!") reply = answer;
    } catch (...) {
        reply.clear();
    }
    return reply.c_str();
}

void updateStrangerInfo(double uin) {
    if (g_pScriptClient == nullptr) return;
    const unsigned int number = kelvane::LuaNumberToLow32(uin);
    try {
        g_pScriptClient->UpdateStrangerNum(number);
        g_pScriptClient->UpdateStrangerInfo(number);
    } catch (...) {
    }
}

const char* getCurrentTime() {
    std::string& now = Kept().currentTime;
    try {
        // Passed at the platform's full width: a 32-bit count would turn
        // negative in 2038.
        now = FormatTime(static_cast<long>(std::time(nullptr)));
    } catch (...) {
        now.clear();
    }
    return now.c_str();
}

}  // namespace kelvane::scriptapi
