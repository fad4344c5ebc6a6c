#include "LuaInterface.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <tolua++.h>
#include <lua.hpp>

#include "LuaNumber.h"
#include "ScriptApi.h"
#include "ScriptContract.h"
#include "base/Codec.h"
#include "log/Logger.h"

namespace {

// The message handler every CallFunction installs: the error message, a line
// break and the stack listing. Run as a chunk named by its own text, which is
// what the listings then show for it.
constexpr const char kErrorFuncChunk[] =
    "function error_func(info) return info..\"\\n\"..getLuaStackInfo() end";

// Log texts (GBK).
// 脚本错误处理函数(error_func)未实现!
constexpr const char kNoErrorFunc[] =
    "\xBD\xC5\xB1\xBE\xB4\xED\xCE\xF3\xB4\xA6\xC0\xED\xBA\xAF\xCA\xFD(error_func)"
    "\xCE\xB4\xCA\xB5\xCF\xD6!";
// 未定义的脚本函数(%s)
constexpr const char kUndefinedFunction[] =
    "\xCE\xB4\xB6\xA8\xD2\xE5\xB5\xC4\xBD\xC5\xB1\xBE\xBA\xAF\xCA\xFD(%s)";
// 非法的参数格式(%c)\n
constexpr const char kBadArgumentLetter[] =
    "\xB7\xC7\xB7\xA8\xB5\xC4\xB2\xCE\xCA\xFD\xB8\xF1\xCA\xBD(%c)\n";
// 脚本函数(%s)第%d个返回值类型错误\n
constexpr const char kWrongResultType[] =
    "\xBD\xC5\xB1\xBE\xBA\xAF\xCA\xFD(%s)\xB5\xDA%d\xB8\xF6\xB7\xB5\xBB\xD8\xD6\xB5\xC0\xE0"
    "\xD0\xCD\xB4\xED\xCE\xF3\n";
// 未知的脚本函数(%s)第%d个返回值类型\n
constexpr const char kUnknownResultLetter[] =
    "\xCE\xB4\xD6\xAA\xB5\xC4\xBD\xC5\xB1\xBE\xBA\xAF\xCA\xFD(%s)\xB5\xDA%d\xB8\xF6\xB7\xB5"
    "\xBB\xD8\xD6\xB5\xC0\xE0\xD0\xCD\n";
constexpr const char kCallFailed[] = "CallFunction(%s) failed: %s\n";
constexpr const char kLoadFailed[] = "LoadScriptFile(%s) failed: %s";
// Host programming errors, which no script can cause.
constexpr const char kValueMismatch[] =
    "CallFunction(%s): value %d does not fit format letter '%c'\n";
constexpr const char kValueCount[] = "CallFunction(%s): %d values given for %d format letters\n";
constexpr const char kFormatTooLong[] = "CallFunction(%s): format too long\n";

using Kind = LuaCallValue::Kind;

constexpr bool IsArgumentLetter(char c) {
    return c == 'i' || c == 'u' || c == 'f' || c == 's' || c == 'p';
}

constexpr unsigned KindBit(Kind kind) {
    return 1u << static_cast<unsigned>(kind);
}

// The value kinds each format letter takes, one bit per kind, as an
// argument and as a result; both are 0 for a letter outside the table.
struct LetterKinds {
    std::uint16_t argument = 0;
    std::uint16_t result = 0;
};

constexpr LetterKinds KindsOf(char letter) {
    switch (letter) {
        case 'i':
        case 'u':
            return {static_cast<std::uint16_t>(KindBit(Kind::kInteger)),
                    static_cast<std::uint16_t>(KindBit(Kind::kIntResult))};
        case 'f':
            return {static_cast<std::uint16_t>(KindBit(Kind::kNumber) | KindBit(Kind::kInteger)),
                    static_cast<std::uint16_t>(KindBit(Kind::kNumberResult))};
        case 's':
            return {static_cast<std::uint16_t>(KindBit(Kind::kString) | KindBit(Kind::kNull) |
                                               KindBit(Kind::kBufferResult)),
                    static_cast<std::uint16_t>(KindBit(Kind::kBufferResult) |
                                               KindBit(Kind::kStringResult))};
        case 'p':
            return {static_cast<std::uint16_t>(KindBit(Kind::kPointer) | KindBit(Kind::kNull)),
                    static_cast<std::uint16_t>(KindBit(Kind::kPointerResult))};
        default:
            return {};
    }
}

// Indexed by the letter's byte, so matching a value costs one load and no
// branch per letter kind.
constexpr auto kLetterKinds = [] {
    std::array<LetterKinds, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = KindsOf(static_cast<char>(c));
    return table;
}();

// Whether two zero-terminated texts are equal; the function names compared
// are short, and a call to strcmp costs more than comparing them here.
inline bool SameText(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b)
        if (*a == '\0') return true;
    return false;
}

const char* Printable(const char* text) {
    return text != nullptr ? text : "(null)";
}

// Replaces the key on top of the stack by the global of that name, as
// lua_gettable on the globals table does, except that an error raised by a
// metamethod of the globals table (a "strict" module, say) leaves nil
// instead of escaping the protected calls into a panic.
int GetGlobalField(lua_State* L) {
    lua_gettable(L, LUA_GLOBALSINDEX);
    return 1;
}

void GetGlobalProtected(lua_State* L) {
    lua_pushcfunction(L, GetGlobalField);
    lua_insert(L, -2);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

// The nil a raw look-up left on top is final unless the globals table has a
// metatable, whose __index an ordinary look-up would consult for an absent
// key: then the key is pushed again by `pushKey` and looked up through
// GetGlobalProtected. Returns the type of the value left on top.
template <typename PushKey>
[[gnu::noinline, gnu::cold]] int LookUpAbsentGlobal(lua_State* L, PushKey pushKey) {
    if (lua_getmetatable(L, LUA_GLOBALSINDEX) == 0) return LUA_TNIL;
    lua_pop(L, 2);
    pushKey();
    GetGlobalProtected(L);
    return lua_type(L, -1);
}

// Copy a string result; a null text stores the empty text.
void StoreText(std::string* target, const char* text) {
    if (text != nullptr)
        target->assign(text);
    else
        target->clear();
}

void StoreText(const LuaResultBuffer& buffer, const char* text) {
    if (buffer.data == nullptr || buffer.size == 0) return;
    const std::string_view value = text != nullptr ? std::string_view(text) : std::string_view();
    const std::size_t length = kelvane::GbkCutLength(value, buffer.size - 1);
    if (length > 0) std::memcpy(buffer.data, value.data(), length);
    buffer.data[length] = '\0';
}

// Takes out of tolua++'s run-time table the functions that turn a userdata
// into another type or change who frees it: with them a script could keep an
// alias of an object past its free, or pass any userdata as a host object.
void RemovePointerTools(lua_State* L) {
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        for (const char* name :
             {"cast", "takeownership", "releaseownership", "inherit", "setpeer", "getpeer"}) {
            lua_pushnil(L);
            lua_setfield(L, -2, name);
        }
    }
    lua_pop(L, 1);
}

// Takes debug.sethook away: with it a script could switch off the hook that
// bounds its runs (Lua keeps one hook per thread).
void RemoveHookSetter(lua_State* L) {
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_setfield(L, -2, "sethook");
    }
    lua_pop(L, 1);
}

// Registry key of the light userdata that points at the engine's budget.
const char kBudgetKey = 0;

void* BudgetKey() {
    return const_cast<char*>(&kBudgetKey);
}

// The count hook: every kHookInterval instructions it takes one step of the
// run's budget; when none is left it stops the run with an error. Once
// stopped, the run is stopped again at every instruction, so a script that
// catches the error with pcall gets no further. Only plain values live in
// this frame: the error skips no destructor.
void CountHook(lua_State* L, lua_Debug*) {
    lua_pushlightuserdata(L, BudgetKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* budget = static_cast<ScriptRunBudget*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (budget == nullptr) return;
    if (!budget->expired) {
        if (budget->left > 0) {
            --budget->left;
            // A coroutine stopped in an earlier run still counts single steps.
            if (lua_gethookcount(L) != CLuaInterface::kHookInterval)
                lua_sethook(L, CountHook, LUA_MASKCOUNT, CLuaInterface::kHookInterval);
            return;
        }
        budget->expired = true;
    }
    lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
    char limit[32];
    std::snprintf(limit, sizeof limit, "%" PRIu64, budget->limit);
    luaL_error(L, "script stopped: more than %s instructions", limit);
}

// Registry slots OpenEngine reserves: the interned name "error_func" and
// the slots of the recent function names (which hold false until used).
struct EngineRefs {
    ScriptRunBudget* budget;
    int* errorFuncNameRef;
    int* nameRefs;
    int nameCount;
};

// Runs inside lua_cpcall so that an allocation failure while the libraries
// open cannot panic the process. `ud` is an EngineRefs.
int OpenEngine(lua_State* L) {
    const EngineRefs* refs = static_cast<const EngineRefs*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, BudgetKey());
    lua_pushlightuserdata(L, refs->budget);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushstring(L, ScriptContract::kErrorHandler);
    *refs->errorFuncNameRef = luaL_ref(L, LUA_REGISTRYINDEX);
    for (int i = 0; i < refs->nameCount; ++i) {
        lua_pushboolean(L, 0);
        refs->nameRefs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    luaL_openlibs(L);
    RemoveHookSetter(L);
    tolua_open(L);
    RemovePointerTools(L);
    OpenScriptApi(L);
    // The handler's outcome is deliberately ignored: a state without it still
    // works, and CallFunction then reports every call.
    if (luaL_loadstring(L, kErrorFuncChunk) == 0) lua_pcall(L, 0, 0, 0);
    return 0;
}

}  // namespace

CLuaInterface::CLuaInterface() : m_pLuaState(luaL_newstate()) {
    if (m_pLuaState == nullptr) {
        CLogger::Instance().writeLog("%s", "CLuaInterface: no memory for the Lua state");
        return;
    }
    SetInstructionLimit(kDefaultInstructionLimit);
    EngineRefs refs{&m_budget, &m_nErrorFuncNameRef, m_nameRefs, kInternedNames};
    lua_cpcall(m_pLuaState, OpenEngine, &refs);
    lua_settop(m_pLuaState, 0);
    // Set on the main thread, the hook is inherited by every coroutine.
    lua_sethook(m_pLuaState, CountHook, LUA_MASKCOUNT, kHookInterval);
}

void CLuaInterface::SetInstructionLimit(std::uint64_t limit) {
    m_budget.limit = limit;
    m_budget.intervals = limit / kHookInterval > 0 ? limit / kHookInterval : 1;
    m_budget.left = m_budget.intervals;
}

void CLuaInterface::RestartHook() {
    m_budget.expired = false;
    lua_sethook(m_pLuaState, CountHook, LUA_MASKCOUNT, kHookInterval);
}

void CLuaInterface::InternFunctionName(const char* name) {
    lua_State* L = m_pLuaState;
    lua_pushstring(L, name);
    // The slot already exists in the registry, so storing into it allocates
    // nothing and cannot raise an error outside a protected call.
    const int slot = m_nNextName;
    const std::size_t length = std::strlen(name);
    if (m_nameRefs[slot] <= 0 || length >= kInternedNameSize) return;
    lua_pushvalue(L, -1);
    lua_rawseti(L, LUA_REGISTRYINDEX, m_nameRefs[slot]);
    std::memcpy(m_nameText[slot], name, length + 1);
    m_nameUsed[slot] = true;
    m_nNextName = (slot + 1) % kInternedNames;
}

CLuaInterface::~CLuaInterface() {
    if (m_pLuaState != nullptr) lua_close(m_pLuaState);
}

bool CLuaInterface::LoadScriptFile(const char* path) {
    // A null path would make luaL_loadfile read standard input.
    if (m_pLuaState == nullptr || path == nullptr) return false;
    lua_State* L = m_pLuaState;
    RefillBudget();
    int status = luaL_loadfile(L, path);
    if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    RefillBudget();
    if (status == 0) return true;
    // The results or the error message stay on the stack until the next
    // CallFunction empties it. Lua's message names the file and the line.
    const char* error = lua_tostring(L, -1);
    try {
        CLogger::Instance().writeLog(
            kLoadFailed, path,
            error != nullptr ? error : "(no message)");
    } catch (...) {
        // Out of memory: the line is lost; the result still says it failed.
    }
    return false;
}

void CLuaInterface::GetLuaStackInfo(std::string& text) {
    if (m_pLuaState != nullptr) GetLuaStackInfo(m_pLuaState, text);
}

void CLuaInterface::GetLuaStackInfo(lua_State* L, std::string& text) {
    lua_Debug ar;
    char number[64];
    for (int level = 0; lua_getstack(L, level, &ar) != 0; ++level) {
        lua_getinfo(L, "Sln", &ar);
        text += ar.short_src;
        std::snprintf(number, sizeof number, "[%d %d]", ar.linedefined, ar.currentline);
        text += number;
        text += '(';
        if (ar.what != nullptr) text += ar.what;
        text += ')';
        if (ar.name != nullptr) text += ar.name;
        text += ": ";
        for (int i = 1;; ++i) {
            const char* name = lua_getlocal(L, &ar, i);
            if (name == nullptr) break;
            if (lua_isnumber(L, -1)) {
                std::snprintf(number, sizeof number, "=%d ",
                              kelvane::LuaNumberToInt32(lua_tonumber(L, -1)));
                text += name;
                text += number;
            } else if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
                std::snprintf(number, sizeof number, "=%" PRIuPTR " ",
                              reinterpret_cast<std::uintptr_t>(lua_touserdata(L, -1)));
                text += name;
                text += number;
            } else if (lua_type(L, -1) == LUA_TSTRING) {
                text += name;
                text += '=';
                text += lua_tostring(L, -1);
            }
            lua_pop(L, 1);
        }
        text += '\n';
    }
}

namespace {

// The failure paths log one line and empty the stack; they are kept out of
// the line of the 50 ms tick.
template <typename... Args>
[[gnu::noinline, gnu::cold]] bool FailCall(lua_State* L, const char* text, Args... args) {
    CLogger::Instance().writeLog(text, args...);
    lua_settop(L, 0);
    return false;
}

[[gnu::noinline, gnu::cold]] bool ReportScriptError(lua_State* L, const char* shownName) {
    const char* error = nullptr;
    char described[64];
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        error = lua_tostring(L, -1);
    } else {
        std::snprintf(described, sizeof described, "(error object is a %s value)",
                      luaL_typename(L, -1));
        error = described;
    }
    // The message is the script's text; the log indents its continuation
    // lines, so it cannot pass for entries of their own.
    return FailCall(L, kCallFailed, shownName, error);
}

}  // namespace

bool CLuaInterface::StoreResults(lua_State* L, const char* shownName, const char* results,
                                 int count, const LuaCallValue* slots) {
    for (int k = 1; k <= count; ++k) {
        const char letter = results[k];
        const int index = -count + (k - 1);
        if (!IsArgumentLetter(letter)) {
            CLogger::Instance().writeLog(kUnknownResultLetter, shownName, k);
            return false;
        }
        const LuaCallValue& slot = slots[k - 1];
        const int type = lua_type(L, index);
        switch (letter) {
            case 'i':
            case 'u': {
                if (type != LUA_TNUMBER)
                    CLogger::Instance().writeLog(kWrongResultType, shownName, k);
                const std::uint32_t bits = kelvane::LuaNumberToLow32(lua_tonumber(L, index));
                std::memcpy(slot.m_pInt, &bits, sizeof bits);
                break;
            }
            case 'f':
                if (type != LUA_TNUMBER)
                    CLogger::Instance().writeLog(kWrongResultType, shownName, k);
                *slot.m_pNumber = lua_tonumber(L, index);
                break;
            case 's':
                if (type != LUA_TSTRING)
                    CLogger::Instance().writeLog(kWrongResultType, shownName, k);
                if (slot.kind() == Kind::kStringResult)
                    StoreText(slot.m_pString, lua_tostring(L, index));
                else
                    StoreText(slot.m_buffer, lua_tostring(L, index));
                break;
            default:  // 'p'
                if (type != LUA_TLIGHTUSERDATA)
                    CLogger::Instance().writeLog(kWrongResultType, shownName, k);
                *slot.m_pPointerResult = lua_touserdata(L, index);
                break;
        }
    }
    return true;
}

bool CLuaInterface::CallWithValues(const char* name, const char* format, const LuaCallValue* values,
                                   std::size_t count) {
    lua_State* L = m_pLuaState;
    if (L == nullptr) return false;
    if (format == nullptr) format = "";

    // Match the values to the letters before anything runs: a value of the
    // wrong kind is a fault of the calling code, and guessing would read or
    // write through the wrong type. Matching stops at the first unknown
    // letter, which the steps below report in the script log's terms. The
    // argument letters run up to the first '>'; every character after it is
    // a result letter.
    std::size_t matched = 0;
    bool complete = true;
    auto fits = [&](char letter, bool isResult) {
        const LetterKinds& kinds = kLetterKinds[static_cast<unsigned char>(letter)];
        if (kinds.argument == 0) {
            complete = false;
            return true;
        }
        const unsigned kind = matched < count ? KindBit(values[matched].kind()) : 0;
        ++matched;
        return ((isResult ? kinds.result : kinds.argument) & kind) != 0;
    };
    const char* p = format;
    for (; *p != '\0' && *p != '>'; ++p)
        if (complete && !fits(*p, false)) [[unlikely]]
            return FailCall(L, kValueMismatch, Printable(name), static_cast<int>(matched), *p);
    const int argumentCount = static_cast<int>(p - format);
    const char* const results = *p == '>' ? p : nullptr;
    if (results != nullptr) {
        for (++p; *p != '\0'; ++p)
            if (complete && !fits(*p, true)) [[unlikely]]
                return FailCall(L, kValueMismatch, Printable(name), static_cast<int>(matched), *p);
    }
    const int resultCount = results != nullptr ? static_cast<int>(p - results - 1) : 0;
    if (complete && matched != count) [[unlikely]]
        return FailCall(L, kValueCount, Printable(name), static_cast<int>(count),
                        argumentCount + resultCount);

    // What an earlier LoadScriptFile left goes first, so the state's
    // LUA_MINSTACK free slots are ours; longer formats ask for more. After
    // any earlier call the stack is already empty.
    if (lua_gettop(L) != 0) lua_settop(L, 0);
    const int needed = (argumentCount > resultCount ? argumentCount : resultCount) + 2;
    if (needed > LUA_MINSTACK && lua_checkstack(L, needed) == 0) [[unlikely]]
        return FailCall(L, kFormatTooLong, Printable(name));

    // Both look-ups are by name on every call, so a script may replace or
    // remove either function at any time. The handler's name is interned
    // once (the tick runs every 50 ms). A raw look-up that finds a value
    // gives what an ordinary one gives: a metamethod of the globals table is
    // consulted only for absent keys, and that rare case is protected.
    const char* const key = name != nullptr ? name : "";
    const int errorFuncRef = m_nErrorFuncNameRef;
    auto pushHandlerName = [L, errorFuncRef] {
        if (errorFuncRef > 0)
            lua_rawgeti(L, LUA_REGISTRYINDEX, errorFuncRef);
        else
            lua_pushstring(L, ScriptContract::kErrorHandler);
    };
    pushHandlerName();
    lua_rawget(L, LUA_GLOBALSINDEX);
    int type = lua_type(L, -1);
    if (type == LUA_TNIL) [[unlikely]]
        type = LookUpAbsentGlobal(L, pushHandlerName);
    if (type != LUA_TFUNCTION) [[unlikely]]
        return FailCall(L, "%s", kNoErrorFunc);
    int interned = -1;
    for (int i = 0; i < kInternedNames; ++i) {
        if (m_nameUsed[i] && SameText(m_nameText[i], key)) {
            interned = i;
            break;
        }
    }
    if (interned >= 0)
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_nameRefs[interned]);
    else
        InternFunctionName(key);
    lua_rawget(L, LUA_GLOBALSINDEX);
    type = lua_type(L, -1);
    if (type == LUA_TNIL) [[unlikely]]
        type = LookUpAbsentGlobal(L, [L, key] { lua_pushstring(L, key); });
    if (type != LUA_TFUNCTION) [[unlikely]]
        return FailCall(L, kUndefinedFunction, Printable(name));

    // One argument for each letter before the '>'.
    for (int i = 0; i < argumentCount; ++i) {
        const char letter = format[i];
        const LuaCallValue& value = values[i];
        switch (letter) {
            case 'i':
                lua_pushnumber(L, static_cast<std::int32_t>(value.m_nInteger));
                break;
            case 'u':
                lua_pushnumber(L, static_cast<std::uint32_t>(value.m_nInteger));
                break;
            case 'f':
                lua_pushnumber(L, value.kind() == Kind::kNumber
                                      ? value.m_dNumber
                                      : static_cast<double>(value.m_nInteger));
                break;
            case 's':
                if (value.kind() == Kind::kNull) {
                    lua_pushnil(L);
                } else if (value.kind() == Kind::kBufferResult) {
                    const LuaResultBuffer& buffer = value.m_buffer;
                    const std::size_t length =
                        buffer.data != nullptr ? strnlen(buffer.data, buffer.size) : 0;
                    lua_pushlstring(L, buffer.data != nullptr ? buffer.data : "", length);
                } else if (value.m_pText == nullptr) {
                    lua_pushnil(L);
                } else {
                    lua_pushstring(L, value.m_pText);
                }
                break;
            case 'p':
                if (value.kind() == Kind::kPointer && value.m_pPointer != nullptr)
                    lua_pushlightuserdata(L, value.m_pPointer);
                else
                    lua_pushnil(L);
                break;
            default:
                return FailCall(L, kBadArgumentLetter, letter);
        }
    }
    RefillBudget();
    const int status = lua_pcall(L, argumentCount, resultCount, -(argumentCount + 2));
    RefillBudget();
    if (status != 0) [[unlikely]]
        return ReportScriptError(L, Printable(name));
    const bool ok = resultCount == 0 ||
                    StoreResults(L, Printable(name), results, resultCount, values + argumentCount);
    lua_settop(L, 0);
    return ok;
}
