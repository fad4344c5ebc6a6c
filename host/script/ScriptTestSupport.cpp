/*
 * Lets tests see what the program log gained from a given moment on, and run Lua chunks with the
 * outcome given as a string. The log view keeps the file size found at construction and later
 * reads from that offset, so it must be made before the action under test. Both Lua helpers put
 * the stack top back on success and on failure.
 */
#include "ScriptTestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <lua.hpp>

#include "log/Logger.h"

namespace scripttest {

namespace {

// A size that cannot be read, as when no log file exists yet, counts as 0, so the watch then
// covers the whole file.
std::uintmax_t LogSize() {
    std::error_code error;
    const auto size = std::filesystem::file_size(CLogger::Instance().FilePath(), error);
    return error ? 0 : size;
}

}  // namespace

LogWatch::LogWatch() : m_nStart(LogSize()) {}

std::string LogWatch::NewText() const {
    std::ifstream in(CLogger::Instance().FilePath(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(m_nStart));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int LogWatch::Count(const std::string& text) const {
    const std::string all = NewText();
    int count = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
}

std::string RunLua(CLuaInterface& engine, const std::string& chunk) {
    lua_State* L = engine.GetLuaState();
    const int top = lua_gettop(L);
    std::string error;
    // The chunk is called only if it compiled. Either failure leaves its message on top of the
    // stack.
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        error = message != nullptr ? message : "(non-string error)";
    }
    lua_settop(L, top);
    return error;
}

std::string Eval(CLuaInterface& engine, const std::string& chunk) {
    lua_State* L = engine.GetLuaState();
    const int top = lua_gettop(L);
    std::string result;
    // Asks for exactly one result, so a chunk that returns nothing gives nil.
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 ||
        lua_pcall(L, 0, 1, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        result = std::string("<error: ") + (message != nullptr ? message : "?") + ">";
    } else if (lua_isnil(L, -1)) {
        result = "<nil>";
    } else if (lua_isboolean(L, -1)) {
        result = lua_toboolean(L, -1) ? "true" : "false";
    } else {
        // The explicit length keeps NUL bytes in the result. Numbers are converted to text, while
        // a table has no text and gives "<table>".
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        result = text != nullptr ? std::string(text, length)
                                 : "<" + std::string(luaL_typename(L, -1)) + ">";
    }
    lua_settop(L, top);
    return result;
}

}  // namespace scripttest
