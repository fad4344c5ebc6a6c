// The settings object: the account and password of the last login and the
// seven options, kept in "Kelvane.config" in the program folder.
//
// The one instance, g_settingDlg, lives for the whole process: it is built
// during static initialisation (it loads the file) and destroyed during
// static destruction (it saves the file). It holds data only, never a widget,
// so it can exist before the Qt application.
//
// File layout, all integers 32-bit little-endian, A and P the two lengths:
//   A, account bytes (GBK), P, password field, then the seven options in
//   member order; 36 + A + P bytes. Bytes after the last field are ignored.
// The password field is the password sealed with the per-user protection
// (P = 0 for an empty password). A field that cannot be opened is taken as
// the password in clear text; the next save seals it.
#pragma once

#include <string>

class CGlobalSettingDlg {
public:
    // Loads ConfigPath(); every failure leaves the defaults.
    CGlobalSettingDlg();
    // Builds with the defaults and loads nothing (for tests and tools).
    struct NoLoad {};
    explicit CGlobalSettingDlg(NoLoad) {}
    // Saves to ConfigPath() when it was loaded from there.
    virtual ~CGlobalSettingDlg();

    CGlobalSettingDlg(const CGlobalSettingDlg&) = delete;
    CGlobalSettingDlg& operator=(const CGlobalSettingDlg&) = delete;

    // The program folder followed by "/Kelvane.config".
    static std::string ConfigPath();

    // Reads the file at `path`. Reading stops at the first field that does not
    // fit; the fields before it keep the values read, the rest keep their
    // current values. A missing or empty file changes nothing.
    void LoadConfig(const std::string& path);

    // Writes the file at `path`, creating missing folders. The file is written
    // beside the old one and renamed over it, so a failed write leaves the old
    // file as it was. Returns false on failure.
    bool SaveConfig(const std::string& path) const;

    // The bytes SaveConfig writes.
    std::string Serialize() const;

    std::string m_strAccount;
    std::string m_strPassword;  // clear text in memory only
    int m_bExitPrompt = 0;
    int m_bAutoRun = 0;
    int m_bAutoLogin = 0;
    int m_bAutoReconnect = 0;
    int m_bSendCrashReport = 0;
    int m_bEnableLog = 0;
    int m_bGroupManage = 0;

private:
    bool m_bSaveOnExit = false;
};
