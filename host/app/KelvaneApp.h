// The application object: the QQ client, the crash reporter, and the start
// and end of the robot around Qt's event loop.
//
// The one instance, theApp (Globals.cpp), is built during static
// initialisation and holds data only; the windows it owns are made in
// InitInstance, after the QApplication, and destroyed in ExitInstance,
// before it ends. User-interface thread only.
#pragma once

#include <memory>

#include "crash/OrvishApp.h"
#include "qqclient/QQClient.h"

class CKelvaneDlg;
class CSignalExit;
struct SkinImages;

class CKelvaneApp : public CQQClient, public COrvishApp {
public:
    CKelvaneApp();
    ~CKelvaneApp() override;

    // Loads the skin, writes the log banner, hands pending crash reports to
    // the log, shows the main window, initialises the client, keeps the
    // autostart entry in step with the settings, takes over SIGTERM and
    // SIGINT, and logs in at once when automatic login is on and an account
    // and password are remembered. Needs the QApplication. Returns true: the
    // event loop is to run.
    bool InitInstance();
    // Logs out, shuts the client down and destroys the windows. Returns the
    // process exit code.
    int ExitInstance();

    // Every crash report text goes to the log as it stands.
    void OnReportText(const char* text) override;

    // The main window; null outside InitInstance ... ExitInstance.
    CKelvaneDlg* MainWindow() const { return m_dlg.get(); }

private:
    void OnTerminationSignal(int signal);

    std::unique_ptr<SkinImages> m_pCommStruct;
    std::unique_ptr<CKelvaneDlg> m_dlg;
    std::unique_ptr<CSignalExit> m_pSignalExit;
};
