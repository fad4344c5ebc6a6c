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
    CLogger::Instance().writeLog("** Kelvane\xA1\xBE%s\xA1\xBF", GetVersionString());
    CLogger::Instance().writeLog("%s", stars.c_str());
}

}  // namespace

int main() {
    WriteBanner();
    std::printf("Kelvane %s\n", GetVersionString());
    std::printf("program folder: %s\n", ExeDirectory());
    std::printf("log:            %s\n", CLogger::Instance().FilePath().c_str());
    std::printf("configuration:  %s\n", CGlobalSettingDlg::ConfigPath().c_str());
    return 0;
}
