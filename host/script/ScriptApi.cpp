#include "ScriptApi.h"

#include <climits>
#include <ctime>
#include <new>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "KString.h"
#include "LuaInterface.h"
#include "LuaNumber.h"
#include "ScriptApiFunctions.h"
#include "log/Logger.h"
#include "resource/ResourcePacker.h"

#if KV_HAVE_WORDLOOM
#include "Wordloom.h"
#endif
#if KV_HAVE_AIML
#include "aiml/MyQuillet.h"
#endif
#if KV_HAVE_QQCLIENT
#include "qqclient/QQClient.h"
#endif

namespace {

CQQClient* g_pScriptClient = nullptr;

#if KV_HAVE_WORDLOOM
constexpr ScriptSegmenter kDefaultSegmenter = &getRunWordloom;
#else
constexpr ScriptSegmenter kDefaultSegmenter = nullptr;
#endif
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

}  // namespace

void SetScriptClient(CQQClient* client) {
    g_pScriptClient = client;
}

void SetScriptSegmenter(ScriptSegmenter segmenter) {
    g_pSegmenter = segmenter != nullptr ? segmenter : kDefaultSegmenter;
}

namespace kelvane::scriptapi {

void print(const char* text) {
    try {
        // The text is data: a '%' in it is printed, never read as a conversion.
        CLogger::Instance().writeLog("%s", text != nullptr ? text : "(nil)");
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
    return new (std::nothrow) CppSQLite3DB;
}

void openSqlite(CppSQLite3DB* db, const char* path) {
    if (db == nullptr) return;
    try {
        KString file(path);
        file.AnsiToUtf8();
        db->open(file.c_str());
    } catch (...) {
        db->close();
    }
}

void close(CppSQLite3DB* db) {
    if (db != nullptr) db->close();
}

void freeCppSqlite(lua_State* L, CppSQLite3DB* db) {
    if (db == nullptr) return;
    ForgetObject(L, 1, db);
    delete db;
}

bool tableExists(CppSQLite3DB* db, const char* name) {
    return db != nullptr && db->tableExists(name);
}

bool execSQL(CppSQLite3DB* db, const char* sql) {
    return db != nullptr && db->execSQL(sql);
}

CppSQLite3Table* getTable(CppSQLite3DB* db, const char* sql) {
    if (db == nullptr) return nullptr;
    // From here on the script owns the table.
    return db->getTable(sql).release();
}

void freeCppSqliteTable(lua_State* L, CppSQLite3Table* table) {
    if (table == nullptr) return;
    ForgetObject(L, 1, table);
    delete table;
}

int numFields(CppSQLite3Table* table) {
    return table != nullptr ? table->numFields() : 0;
}

int numRows(CppSQLite3Table* table) {
    return table != nullptr ? table->numRows() : 0;
}

const char* fieldName(CppSQLite3Table* table, double field) {
    return table != nullptr ? table->fieldName(kelvane::LuaNumberToInt32(field)) : nullptr;
}

const char* fieldValueByID(CppSQLite3Table* table, double field) {
    return table != nullptr ? table->fieldValue(kelvane::LuaNumberToInt32(field)) : nullptr;
}

const char* fieldValueByName(CppSQLite3Table* table, const char* name) {
    return table != nullptr ? table->fieldValue(name) : nullptr;
}

void setRow(CppSQLite3Table* table, double row) {
    if (table != nullptr) table->setRow(kelvane::LuaNumberToInt32(row));
}

void sendMsg(double kind, double to, const char* text) {
#if KV_HAVE_QQCLIENT
    if (g_pScriptClient == nullptr) return;
    try {
        const std::u16string wide = KString(text).ToWide();
        g_pScriptClient->SendMineMsg(kelvane::LuaNumberToLow32(kind), kelvane::LuaNumberToLow32(to),
                                     wide);
    } catch (...) {
    }
#else
    (void)kind;
    (void)to;
    (void)text;
#endif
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
        word = LongestPiece(g_pSegmenter(text));
    } catch (...) {
        word.clear();
    }
    return word.c_str();
}

bool loadAiml(const char* path) {
#if KV_HAVE_AIML
    if (path == nullptr) return false;
    try {
        return MyQuillet::Instance().loadAiml(path);
    } catch (...) {
        return false;
    }
#else
    (void)path;
    return false;
#endif
}

bool loadAimlEx(const char* packPath, const char* name, const char* password) {
#if KV_HAVE_AIML
    if (packPath == nullptr || name == nullptr) return false;
    try {
        CResourcePacker packer;
        if (!packer.Resource_AttachPack(packPath, password)) return false;
        unsigned long size = 0;
        void* bytes = packer.Resource_Load(name, &size);
        if (bytes == nullptr || size == 0 || size > static_cast<unsigned long>(INT_MAX)) {
            packer.Resource_Free(bytes);
            return false;
        }
        const bool loaded = MyQuillet::Instance().loadAimlEx(static_cast<const char*>(bytes),
                                                             static_cast<int>(size));
        packer.Resource_Free(bytes);
        return loaded;
    } catch (...) {
        return false;
    }
#else
    (void)packPath;
    (void)name;
    (void)password;
    return false;
#endif
}

const char* getResponse(const char* text) {
    std::string& reply = Kept().response;
    reply.clear();
#if KV_HAVE_AIML
    if (text == nullptr) return reply.c_str();
    try {
        const char* answer = MyQuillet::Instance().getResponse(text, false);
        if (answer != nullptr && std::string_view(answer) != "InternalError!") reply = answer;
    } catch (...) {
        reply.clear();
    }
#else
    (void)text;
#endif
    return reply.c_str();
}

void updateStrangerInfo(double uin) {
#if KV_HAVE_QQCLIENT
    if (g_pScriptClient == nullptr) return;
    const unsigned int number = kelvane::LuaNumberToLow32(uin);
    try {
        g_pScriptClient->UpdateStrangerNum(number);
        g_pScriptClient->UpdateStrangerInfo(number);
    } catch (...) {
    }
#else
    (void)uin;
#endif
}

const char* getCurrentTime() {
    std::string& now = Kept().currentTime;
#if KV_HAVE_QQCLIENT
    try {
        // Passed at the platform's full width: a 32-bit count would turn
        // negative in 2038.
        now = FormatTime(static_cast<long>(std::time(nullptr)));
    } catch (...) {
        now.clear();
    }
#else
    now.clear();
#endif
    return now.c_str();
}

}  // namespace kelvane::scriptapi
