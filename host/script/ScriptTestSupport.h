// Helpers for the script host's tests.
#pragma once

#include <cstdint>
#include <string>

#include "LuaInterface.h"

namespace scripttest {

// What the program log received since this object was made (UTF-8, as the
// file holds it).
class LogWatch {
public:
    LogWatch();
    std::string NewText() const;
    // How many times `text` occurs in NewText().
    int Count(const std::string& text) const;

private:
    std::uintmax_t m_nStart;
};

// Runs `chunk` in the engine's state. Returns "" when it ran, else the error
// message. Leaves the stack as it found it.
std::string RunLua(CLuaInterface& engine, const std::string& chunk);

// Runs `chunk` and returns its first result as text ("<nil>" for nil,
// "<error: ...>" when it fails).
std::string Eval(CLuaInterface& engine, const std::string& chunk);

}  // namespace scripttest
