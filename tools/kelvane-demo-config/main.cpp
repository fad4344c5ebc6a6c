// kelvane-demo-config: prepares Kelvane.config in the program folder for the
// demo (make run on a machine without a display): the demo account and its
// access token, and automatic login, so the robot logs in by itself. It
// goes through the settings object's own load and save, so the token is
// sealed like a password the operator typed.
//
//   kelvane-demo-config [--account N] [--token TEXT] [--force]
//
// An account already in the file is kept unless --force is given.
#include <cstdio>
#include <cstring>
#include <string>

#include "GlobalSettingDlg.h"

int main(int argc, char** argv) {
    std::string account = "10000";
    std::string token = "kelvane-demo";
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--account") == 0 && i + 1 < argc) {
            account = argv[++i];
        } else if (std::strcmp(argv[i], "--token") == 0 && i + 1 < argc) {
            token = argv[++i];
        } else if (std::strcmp(argv[i], "--force") == 0) {
            force = true;
        } else {
            std::fprintf(stderr, "usage: kelvane-demo-config [--account N] [--token TEXT] [--force]\n");
            return 2;
        }
    }
    const std::string path = CGlobalSettingDlg::ConfigPath();
    CGlobalSettingDlg settings{CGlobalSettingDlg::NoLoad{}};
    settings.LoadConfig(path);
    const bool fill = force || settings.m_strAccount.empty();
    if (fill) {
        settings.m_strAccount = account;
        settings.m_strPassword = token;
    }
    settings.m_bAutoLogin = 1;
    settings.m_bAutoReconnect = 1;
    if (!settings.SaveConfig(path)) {
        std::fprintf(stderr, "kelvane-demo-config: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: account %s%s, automatic login on\n", path.c_str(), settings.m_strAccount.c_str(),
                fill ? " (demo)" : " (kept)");
    return 0;
}
