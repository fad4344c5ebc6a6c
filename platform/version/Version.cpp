/*
 * Builds the text once, on the first call, and returns a pointer into that static string.
 */
#include "version/Version.h"

#include <string>

#include "VersionInfo.h"

const char* GetVersionString() {
    static const std::string text = [] {
        std::string t = KELVANE_VERSION_TEXT;
        const std::string commit = KELVANE_COMMIT_TEXT;
        if (!commit.empty()) t += " (" + commit + ")";
        return t;
    }();
    return text.c_str();
}
