/*
 * Brings the robot up and takes it down around Qt's event loop. InitInstance sets up the signal
 * handling, skin and log first, builds the main window on this client, the settings and the script
 * engine, and then initialises the client and may log in. ExitInstance ends the client while the
 * window, its event receiver, still exists, and frees the skin last.
 */
#include "KelvaneApp.h"

#include <signal.h>

#include <QApplication>
#include <string>

#include "Autostart.h"
#include "Globals.h"
#include "KString.h"
#include "KelvaneDlg.h"
#include "ScriptApi.h"
#include "SignalExit.h"
#include "log/Logger.h"
#include "resources/Resources.h"
#include "ui/SkinDialog.h"
#include "version/Version.h"

namespace {

void WriteBanner() {
    const std::string stars(80, '*');
    CLogger::Instance().writeLog("%s", stars.c_str());
    // "** Kelvane【%s】" with GBK brackets: the log takes the host's text.
    CLogger::Instance().writeLog("** Kelvane\xA1\xBE%s\xA1\xBF", GetVersionString());
    CLogger::Instance().writeLog("%s", stars.c_str());
}

std::string ExePath() {
    return std::string(ExeDirectory()) + "/Kelvane";
}

void UpdateAutostart() {
    std::string error;
    if (!UpdateAutostartEntry(g_settingDlg.m_bAutoRun != 0, ExePath(), &error)) {
        CLogger::Instance().writeLog("autostart entry: %s", error.c_str());
    }
}

}  // namespace

CKelvaneApp::CKelvaneApp() = default;

CKelvaneApp::~CKelvaneApp() = default;

bool CKelvaneApp::InitInstance() {
    // From here on a stop request ends the robot the orderly way.
    m_pSignalExit = std::make_unique<CSignalExit>([this](int signal) { OnTerminationSignal(signal); });
    QApplication::setApplicationDisplayName(QString::fromUtf8("Lirra客服机器人"));
    // The window spends most of its time hidden in the tray, which must not end the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    InitKelvaneResources();
    m_pCommStruct = LoadKelvaneSkin();
    SetSkinImages(m_pCommStruct.get());

    WriteBanner();
    DeliverPendingReports();
    SetScriptClient(this);

    m_dlg = std::make_unique<CKelvaneDlg>(*this, g_settingDlg, g_LuaInterface);
    m_dlg->OnInitDialog();
    m_dlg->show();
    Init();  // false only when already initialised

    UpdateAutostart();

    // The login handler reads the window's fields, which OnInitDialog has filled from these same
    // settings.
    if (g_settingDlg.m_bAutoLogin && !g_settingDlg.m_strAccount.empty() &&
        !g_settingDlg.m_strPassword.empty()) {
        m_dlg->OnBnClickedLogin();
    }
    return true;
}

int CKelvaneApp::ExitInstance() {
    m_pSignalExit.reset();
    Logout();
    UnInit();
    SetScriptClient(nullptr);
    // The settings dialog may have changed the option while the robot ran.
    UpdateAutostart();
    m_dlg.reset();
    // The shared skin pointer is cleared before the images are freed, and after the window that
    // draws with them is gone.
    SetSkinImages(nullptr);
    m_pCommStruct.reset();
    return 0;
}

void CKelvaneApp::OnReportText(const char* text) {
    // Passed through "%s" so that a percent sign in the report is not read as a format.
    CLogger::Instance().writeLog("%s", text);
}

void CKelvaneApp::OnTerminationSignal(int signal) {
    CLogger::Instance().writeLog("signal %d (%s): safe exit", signal, signal == SIGTERM ? "SIGTERM" : "SIGINT");
    if (m_dlg) {
        m_dlg->SafeExit();
    } else {
        QCoreApplication::exit(0);
    }
}
