// The script engine: the one Lua state of the process and the only road from
// the host into the scripts.
//
// The engine is built during static initialisation (see host/app/Globals.cpp)
// and everything it does runs on the user-interface thread; it takes no lock.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

struct lua_State;

// A caller-owned byte buffer that receives a string result of CallFunction
// ("s" after '>'). A text longer than size - 1 bytes is cut so that it fits
// with its terminating zero byte; the cut never splits a GBK double-byte
// character. A buffer of size 0 receives nothing.
struct LuaResultBuffer {
    char* data;
    std::size_t size;
};

// One value passed to CallFunction: an argument value or a result slot.
// Built implicitly from the values a caller writes; a kind the format letter
// cannot take is refused before the script runs. A bare `char*` is refused at
// compile time: pass `const char*` for an argument text, or a char array or a
// LuaResultBuffer for a string result, so a result buffer always carries its
// size.
class LuaCallValue {
public:
    enum class Kind : std::uint8_t {
        kNone,
        kInteger,       // argument for i or u (also f)
        kNumber,        // argument for f
        kString,        // argument for s (null pushes nil)
        kNull,          // argument for s or p: pushes nil
        kPointer,       // argument for p (null pushes nil)
        kIntResult,     // int* or unsigned int*, result i or u
        kNumberResult,  // double*, result f
        kBufferResult,  // char buffer with its size, result s (also an s argument)
        kStringResult,  // std::string*, result s
        kPointerResult  // void**, result p
    };

    LuaCallValue() = default;
    template <std::integral T>
    LuaCallValue(T value) : m_kind(Kind::kInteger), m_nInteger(static_cast<long long>(value)) {}
    template <std::floating_point T>
    LuaCallValue(T value) : m_kind(Kind::kNumber), m_dNumber(static_cast<double>(value)) {}
    LuaCallValue(const char* text) : m_kind(Kind::kString), m_pText(text) {}
    LuaCallValue(const std::string& text) : m_kind(Kind::kString), m_pText(text.c_str()) {}
    template <typename P>
    requires std::same_as < std::remove_cvref_t<P>,
    char* > LuaCallValue(P&&) = delete;
    LuaCallValue(std::nullptr_t) : m_kind(Kind::kNull) {}
    LuaCallValue(void* pointer) : m_kind(Kind::kPointer), m_pPointer(pointer) {}
    LuaCallValue(int* result) : m_kind(Kind::kIntResult), m_pInt(result) {}
    LuaCallValue(unsigned int* result) : m_kind(Kind::kIntResult), m_pInt(result) {}
    LuaCallValue(double* result) : m_kind(Kind::kNumberResult), m_pNumber(result) {}
    template <std::size_t N>
    LuaCallValue(char (&buffer)[N]) : m_kind(Kind::kBufferResult), m_buffer{buffer, N} {}
    LuaCallValue(LuaResultBuffer buffer) : m_kind(Kind::kBufferResult), m_buffer(buffer) {}
    LuaCallValue(std::string* result) : m_kind(Kind::kStringResult), m_pString(result) {}
    LuaCallValue(void** result) : m_kind(Kind::kPointerResult), m_pPointerResult(result) {}

    Kind kind() const { return m_kind; }

private:
    friend class CLuaInterface;

    Kind m_kind = Kind::kNone;
    union {
        long long m_nInteger = 0;
        double m_dNumber;
        const char* m_pText;
        void* m_pPointer;
        void* m_pInt;  // int* or unsigned int*: both receive the same 32 bits
        double* m_pNumber;
        LuaResultBuffer m_buffer;
        std::string* m_pString;
        void** m_pPointerResult;
    };
};

// A script function the host calls: its global name and the format of its
// arguments and results (see CLuaInterface::CallFunction).
struct ScriptFunction {
    const char* name;
    const char* format;
};

// What one run of script code started by the host may still do; see
// CLuaInterface::SetInstructionLimit.
struct ScriptRunBudget {
    std::uint64_t limit = 0;      // instructions per run
    std::uint64_t intervals = 0;  // hook intervals per run
    std::uint64_t left = 0;       // hook intervals left in this run
    bool expired = false;         // the run has been stopped
};

class CLuaInterface {
public:
    // The instructions one run may execute, far beyond what any handler
    // needs: about half a second of a bare loop, several seconds of a loop
    // that calls library functions on every turn.
    static constexpr std::uint64_t kDefaultInstructionLimit = 250'000'000;
    // The instruction count between two checks of the budget.
    static constexpr int kHookInterval = 100'000;

    // Creates the Lua state, opens the standard libraries (without
    // debug.sethook) and the tolua++ run time (without its functions that
    // convert or re-own pointers: cast, takeownership, releaseownership,
    // inherit, setpeer, getpeer), registers the script API and defines the
    // message handler `error_func`. Logs nothing on success. If no state can
    // be created the engine stays inert: CallFunction and LoadScriptFile
    // return false.
    CLuaInterface();
    // Closes the state. Objects the scripts created and never freed are not
    // freed here: they belong to the scripts.
    virtual ~CLuaInterface();

    CLuaInterface(const CLuaInterface&) = delete;
    CLuaInterface& operator=(const CLuaInterface&) = delete;

    // Calls the global script function `name` with a protected call whose
    // message handler is the global `error_func`. The call is bounded (see
    // SetInstructionLimit).
    //
    // `format` lists one letter per argument, then optionally '>' and one
    // letter per result; null or "" means no arguments and no results.
    //   i  argument: an integer, pushed as the number of its low 32 bits read
    //      as signed;       result: int* or unsigned int*
    //   u  argument: an integer, pushed as 0..4294967295; result: as for i
    //   f  argument: a number;                             result: double*
    //   s  argument: const char* or std::string (null pushes nil);
    //                        result: a char array, a LuaResultBuffer or std::string*
    //   p  argument: void* (null pushes nil);              result: void**
    // `values` hold the arguments in the order of their letters, then the
    // result slots in the order of theirs. Integer results store the number
    // truncated toward zero, low 32 bits; a string result that is neither a
    // string nor a number stores the empty text.
    //
    // Returns true when the function ran without error and every result
    // letter was known. Every failure writes one line to the program log and
    // leaves the results not yet stored as the caller preset them; a result
    // of the wrong type is logged, converted and stored, and does not make
    // the call fail. The Lua stack is empty afterwards.
    // Must not be entered again from inside a running script function.
    template <typename... Values>
    bool CallFunction(const char* name, const char* format, Values&&... values) {
        const LuaCallValue callValues[] = {LuaCallValue(std::forward<Values>(values))...,
                                           LuaCallValue()};
        return CallWithValues(name, format, callValues, sizeof...(Values));
    }

    template <typename... Values>
    bool CallFunction(const ScriptFunction& function, Values&&... values) {
        return CallFunction(function.name, function.format, std::forward<Values>(values)...);
    }

    // Loads the Lua file at `path` and runs it once in the shared state,
    // bounded like a call. Returns true when the file loaded and ran to its
    // end. A missing file, a syntax error or a run-time error returns false
    // and writes one line to the program log with Lua's message (file, line
    // and reason). What the chunk returns (or its error message) stays on the
    // stack until the next CallFunction.
    bool LoadScriptFile(const char* path);

    // Bounds every run of script code the host starts (CallFunction,
    // LoadScriptFile): once it has executed about `limit` Lua instructions
    // (counted in steps of kHookInterval, at least one step), it raises the
    // error "script stopped: more than N instructions", which ends the run
    // and is logged with the function's or file's name; an error the script
    // catches with pcall is raised again at once. Time spent inside C
    // functions (a long SQL statement) is not counted. Scripts get no
    // debug.sethook, with which they could switch the bound off.
    void SetInstructionLimit(std::uint64_t limit);

    // Appends the listing of the current Lua call stack to `text`, one line
    // per level, innermost first (see GetLuaStackInfo(lua_State*, ...)).
    void GetLuaStackInfo(std::string& text);

    // The same for any state or coroutine. Each line reads
    //   short_src[linedefined currentline](what)name: locals\n
    // where every local that is a number (or a numeric string) shows as
    // "name=%d " (truncated to 32 bits), a light userdata as "name=%u " and a
    // string as "name=text" with no separator; other values are left out.
    static void GetLuaStackInfo(lua_State* L, std::string& text);

    // The state, for tests and benchmarks. Host code calls scripts only
    // through CallFunction.
    lua_State* GetLuaState() const { return m_pLuaState; }

private:
    bool CallWithValues(const char* name, const char* format, const LuaCallValue* values,
                        std::size_t count);

    // Reads the `count` results on top of the stack into `slots`, as the
    // letters after the '>' at `results` say. Returns false, having logged,
    // at a letter outside the table.
    [[gnu::noinline]] static bool StoreResults(lua_State* L, const char* shownName,
                                               const char* results, int count,
                                               const LuaCallValue* slots);
    // Pushes `name` and keeps it interned in the next registry slot.
    [[gnu::noinline]] void InternFunctionName(const char* name);

    // Gives the next run its whole budget and, after a stopped run, the hook
    // its normal interval.
    void RefillBudget() {
        m_budget.left = m_budget.intervals;
        if (m_budget.expired) [[unlikely]]
            RestartHook();
    }
    [[gnu::noinline, gnu::cold]] void RestartHook();

    lua_State* m_pLuaState = nullptr;
    // Read by the count hook through the registry; the object does not move.
    ScriptRunBudget m_budget;
    // Registry reference of the string "error_func", interned once.
    int m_nErrorFuncNameRef = 0;

    // The names of the functions called lately, kept as interned Lua strings
    // in registry slots reserved when the state opens, so that the 50 ms tick
    // does not hash its name on every call. Only the string is kept: the
    // function itself is looked up by name on every call. A name matches by
    // its text, never by its pointer alone.
    static constexpr int kInternedNames = 4;
    static constexpr std::size_t kInternedNameSize = 32;
    int m_nameRefs[kInternedNames] = {};
    bool m_nameUsed[kInternedNames] = {};
    char m_nameText[kInternedNames][kInternedNameSize] = {};
    int m_nNextName = 0;
};
