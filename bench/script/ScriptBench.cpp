// The host calls the script's LFRunOnce every 50 ms on the user-interface
// thread. CallFunction adds to a bare lua_getglobal + lua_pcall the look-up
// of the message handler error_func (by name, on every call, because a
// script may replace it), the format walk and the stack reset. Measured in
// one run on states prepared alike, for an empty tick and for a tick that
// does what a robot script typically does on it (a timer check and a short
// queue scan).
//
//   BM_CallFunction  engine.CallFunction(ScriptContract::LFRunOnce, tick)
//   BM_Bare          lua_getglobal + lua_pushnumber + lua_pcall
//   BM_BareHandler   the same plus the error_func look-up and handler: the
//                    least any call with the handler by name can cost
//   BM_TickRatio     BM_Bare and BM_CallFunction in alternating blocks on
//                    one state, so both see the same machine load; reports
//                    the CPU ns per call of each and ratio = bare / call
#include <benchmark/benchmark.h>
#include <time.h>

#include <lua.hpp>

#include "LuaInterface.h"
#include "ScriptContract.h"

namespace {

constexpr const char* kTickScripts[] = {
    // 0: empty tick
    "ticks = 0\n"
    "function LFRunOnce(tick) ticks = ticks + 1; last = tick end\n",
    // 1: typical tick
    "pending = { {due = 2^40, to = 1, text = 'a'}, {due = 2^40, to = 2, text = 'b'} }\n"
    "lastCheck = 0\n"
    "function LFRunOnce(tick)\n"
    "  for i = 1, #pending do\n"
    "    local item = pending[i]\n"
    "    if item.due <= tick then item.due = tick + 1000 end\n"
    "  end\n"
    "  if tick - lastCheck >= 60000 then lastCheck = tick end\n"
    "end\n",
};

void LoadTickScript(CLuaInterface& engine, int which) {
    lua_State* L = engine.GetLuaState();
    if (luaL_dostring(L, kTickScripts[which]) != 0) lua_pop(L, 1);
    lua_settop(L, 0);
}

void BM_CallFunction(benchmark::State& state) {
    CLuaInterface engine;
    LoadTickScript(engine, static_cast<int>(state.range(0)));
    unsigned int tick = 0;
    for (auto _ : state) {
        bool ok = engine.CallFunction(ScriptContract::LFRunOnce, tick++);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_CallFunction)->Arg(0)->Arg(1);

void BM_Bare(benchmark::State& state) {
    CLuaInterface engine;
    LoadTickScript(engine, static_cast<int>(state.range(0)));
    lua_State* L = engine.GetLuaState();
    unsigned int tick = 0;
    for (auto _ : state) {
        lua_getglobal(L, "LFRunOnce");
        lua_pushnumber(L, tick++);
        int rc = lua_pcall(L, 1, 0, 0);
        benchmark::DoNotOptimize(rc);
    }
}
BENCHMARK(BM_Bare)->Arg(0)->Arg(1);

void BM_BareHandler(benchmark::State& state) {
    CLuaInterface engine;
    LoadTickScript(engine, static_cast<int>(state.range(0)));
    lua_State* L = engine.GetLuaState();
    unsigned int tick = 0;
    for (auto _ : state) {
        lua_getglobal(L, "error_func");
        lua_getglobal(L, "LFRunOnce");
        lua_pushnumber(L, tick++);
        int rc = lua_pcall(L, 1, 0, -3);
        lua_settop(L, 0);
        benchmark::DoNotOptimize(rc);
    }
}
BENCHMARK(BM_BareHandler)->Arg(0)->Arg(1);

double ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

void BM_TickRatio(benchmark::State& state) {
    constexpr int kBlock = 1000;
    CLuaInterface engine;
    LoadTickScript(engine, static_cast<int>(state.range(0)));
    lua_State* L = engine.GetLuaState();
    unsigned int tick = 0;
    double bareNs = 0;
    double callNs = 0;
    for (auto _ : state) {
        const double start = ThreadCpuNs();
        for (int i = 0; i < kBlock; ++i) {
            lua_getglobal(L, "LFRunOnce");
            lua_pushnumber(L, tick++);
            int rc = lua_pcall(L, 1, 0, 0);
            benchmark::DoNotOptimize(rc);
        }
        const double middle = ThreadCpuNs();
        for (int i = 0; i < kBlock; ++i) {
            bool ok = engine.CallFunction(ScriptContract::LFRunOnce, tick++);
            benchmark::DoNotOptimize(ok);
        }
        bareNs += middle - start;
        callNs += ThreadCpuNs() - middle;
    }
    const double calls = static_cast<double>(state.iterations()) * kBlock;
    state.counters["bare_ns"] = bareNs / calls;
    state.counters["call_ns"] = callNs / calls;
    state.counters["ratio"] = callNs > 0 ? bareNs / callNs : 0;
}
BENCHMARK(BM_TickRatio)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
