// The host functions behind the script API bindings, one per Lua global of
// the same name. Only the generated bindings and tests call them.
//
// Contract shared by all of them: no exception leaves them; a null object
// argument (a nil from the script, or an object the script freed) gives the
// failure value (nothing, false, 0 or null) and never reaches the database
// object. So does an object the host did not hand out or has freed since
// (a forged userdata), with one log line naming the function. A null text is
// what the script's nil gives. A failure the script sees only as false or nil
// (openSqlite, execSQL, getTable, loadAiml, loadAimlEx) logs one line with
// the reason. A returned `const char*` stays valid until the next
// call of the same function; the binding copies it into Lua at once, and
// null becomes nil. UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "sqlite/CppSQLite3DB.h"
#include "sqlite/CppSQLite3Table.h"

struct lua_State;

namespace kelvane::scriptapi {

// Writes `text` to the program log as one entry (the log indents its
// continuation lines). The Lua global `print` joins its
// arguments as Lua's print does and calls this.
void print(std::string_view text);
// The program folder, without a trailing separator.
const char* getRootPath();
// `text` (nil or absent: empty) followed by the stack listing of `L`.
const char* getLuaStackInfo(lua_State* L, const char* text);

// A new connection, owned by the script until freeCppSqlite.
CppSQLite3DB* newCppSqlite();
// Opens the database file at `path`, given in GBK and converted to UTF-8
// (the rule for every path a script gives).
void openSqlite(CppSQLite3DB* db, const char* path);
void close(CppSQLite3DB* db);
// Deletes the connection. The script's userdata (argument 1 of the calling
// binding on `L`) is emptied first, so a later use of it by a careless
// script reads as nil instead of freed memory.
void freeCppSqlite(lua_State* L, CppSQLite3DB* db);
bool tableExists(CppSQLite3DB* db, const char* name);
bool execSQL(CppSQLite3DB* db, const char* sql);
// The query's result, owned by the script until freeCppSqliteTable; null
// when the query fails.
CppSQLite3Table* getTable(CppSQLite3DB* db, const char* sql);
void freeCppSqliteTable(lua_State* L, CppSQLite3Table* table);
int numFields(CppSQLite3Table* table);
int numRows(CppSQLite3Table* table);
// Field and row numbers arrive as Lua numbers and are truncated to 32 bits.
const char* fieldName(CppSQLite3Table* table, double field);
const char* fieldValueByID(CppSQLite3Table* table, double field);
const char* fieldValueByName(CppSQLite3Table* table, const char* name);
void setRow(CppSQLite3Table* table, double row);

// Sends `text` (GBK; nil: empty) as UTF-16 through the messaging client.
void sendMsg(double kind, double to, const char* text);
// The longest word of the segmented text: the first of the longest pieces
// between single blanks of the segmenter's results; "" for nil. A text of
// 256 bytes or more, which the segmenter refuses whole, is segmented in
// pieces of at most 255 bytes cut at character boundaries, after the last
// sentence mark, line break or blank that fits, else after a clause mark.
const char* getWordloom(const char* text);
// Loads the AIML file at `path` (GBK, converted to UTF-8).
bool loadAiml(const char* path);
// Loads AIML data stored as resource `name` in the pack at `packPath` (GBK,
// converted to UTF-8).
bool loadAimlEx(const char* packPath, const char* name, const char* password);
// The AIML interpreter's reply; its "InternalError!" becomes "".
const char* getResponse(const char* text);
void updateStrangerInfo(double uin);
// The current time as the messaging client library formats it.
const char* getCurrentTime();

// The longest of the pieces of `words` between single blanks, the first
// among equals; exposed for tests.
std::string LongestPiece(const std::string& words);

}  // namespace kelvane::scriptapi
