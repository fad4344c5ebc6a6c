/*
 * Resolves the executable's own path through procfs and cuts it at the last slash.
 */
#include "base/ProgramDir.h"

#include <unistd.h>

#include <climits>

namespace kelvane {

std::string ReadProgramDir() {
    char buf[PATH_MAX + 1] = {};
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return std::string();
    // readlink writes no terminator, so its result gives the length.
    std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    if (slash == 0) return std::string("/");
    return path.substr(0, slash);
}

}  // namespace kelvane
