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
// (P = 0 for an empty password). A field that cannot be opened is read as
// follows:
//  - in the sealed form (at least as long as a sealed one-byte password and
//    not plain GBK text): sealed under another key (another user, a restored
//    home folder, a lost key file). The password stays empty in memory, one
//    line is logged, and the field is written back byte for byte while the
//    password stays empty, so the right key can still open it later;
//  - otherwise: the password in clear text (older files); the next save
//    seals it.
// A file that is empty or ends before the last option is damaged: it is
// still read as far as it goes, a copy is kept beside it as
// "Kelvane.config.bad" and one line is logged.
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
    // current values. A missing or empty file changes nothing. A damaged file
    // is copied to `path` + ".bad" (see above).
    void LoadConfig(const std::string& path);

    // Whether `field` has the form of a sealed password: long enough, and not
    // plain GBK text (control bytes or broken double-byte pairs).
    static bool LooksSealed(const std::string& field);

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
    // Sets the password (or the unopened field) from the file's field.
    void ReadPasswordField(std::string field);

    bool m_bSaveOnExit = false;
    // A sealed password field that did not open, as it was in the file.
    std::string m_strUnopenedField;
};
