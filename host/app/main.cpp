// The robot host. Until the main window is in place, the program starts the
// way the robot starts (settings loaded, log banner, script engine with the
// start-up script), reports where its files are, and ends.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Globals.h"
#include "KString.h"
#include "log/Logger.h"
#include "version/Version.h"

namespace {

void WriteBanner() {
    const std::string stars(80, '*');
    CLogger::Instance().writeLog("%s", stars.c_str());
    // "** Kelvane【%s】" with GBK brackets: the log takes the host's text.
    CLogger::Instance().writeLog("** Kelvane\xA1\xBE%s\xA1\xBF", GetVersionString());
    CLogger::Instance().writeLog("%s", stars.c_str());
}

}  // namespace

int main() {
    WriteBanner();
    const std::string startScript = std::string(ExeDirectory()) + "/Scripts/init.lua";
    const bool haveScript = ::access(startScript.c_str(), R_OK) == 0;
    if (haveScript) g_LuaInterface.LoadScriptFile(startScript.c_str());

    std::printf("Kelvane %s\n", GetVersionString());
    std::printf("program folder: %s\n", ExeDirectory());
    std::printf("log:            %s\n", CLogger::Instance().FilePath().c_str());
    std::printf("configuration:  %s\n", CGlobalSettingDlg::ConfigPath().c_str());
    std::printf("start-up script: %s%s\n", startScript.c_str(),
                haveScript ? " (loaded)" : " (none yet)");
    return 0;
}
