// The folder of the running executable.
#pragma once

#include <string>

namespace kelvane {

// Folder of the running executable (from /proc/self/exe), without a trailing
// '/'. Safe during static initialisation. Returns the empty string when the
// link cannot be read.
std::string ReadProgramDir();

}  // namespace kelvane
