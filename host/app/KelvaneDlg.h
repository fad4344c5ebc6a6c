// The robot's main window: account and password, the login and its results,
// the client's notifications, the 50 ms tick that drives the script, and the
// tray icon with the program's menu.
//
// Object names carry the ids tests and tools find: "102" the window, "1005"
// the account, "1001" the password, "1" the login button, "1002" the group
// box, "152" the verification dialog, and menu actions by command number
// ("32785" ... "32805"). User-interface thread only.
#pragma once

#include <QBasicTimer>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <functional>
#include <memory>
#include <string>

#include "EventDispatch.h"
#include "base/MemoryTrim.h"
#include "ui/SkinDialog.h"
#include "ui/SystemTray.h"

class CGlobalSettingDlg;
class CVerifyCodeDlg;
class QGroupBox;
class QLineEdit;
class QMenu;
class QToolButton;

// The program's skin images from its compiled-in resources (after
// InitKelvaneResources()).
std::unique_ptr<SkinImages> LoadKelvaneSkin();

// Milliseconds of the monotonic clock as a 32-bit count that wraps about
// every 49.7 days (not wall time).
unsigned int GetTickCount();

class CKelvaneDlg : public CSkinDialog {
public:
    // Menu commands.
    enum Command : int {
        kSafeExit = 32785,
        kChangeAccount = 32787,
        kViewChatRecords = 32788,
        kStatusOnline = 32790,
        kStatusCallMe = 32791,
        kStatusAway = 32792,
        kStatusBusy = 32793,
        kStatusDoNotDisturb = 32794,
        kStatusInvisible = 32795,
        kKnowledgeBase = 32798,
        kGroupManage = 32799,
        kSettings = 32800,
        kAbout = 32801,
        kDefaultReply = 32805,
    };
    // Tray icons by resource number.
    static constexpr int kIconOnline = 128;
    static constexpr int kIconOffline = 179;

    // All three are borrowed and outlive the window.
    CKelvaneDlg(CQQClient& client, CGlobalSettingDlg& settings, CLuaInterface& script,
                QWidget* parent = nullptr);
    ~CKelvaneDlg() override;

    // Fills the fields from the settings, creates the tray icon (balloon,
    // offline icon), runs Scripts/init.lua of the program folder and starts
    // the tick. Returns false, leaving all of these undone, when the menu
    // images cannot be had.
    bool OnInitDialog();

    // Login.
    void OnBnClickedLogin();
    void DoLogin(const std::string& account, const std::string& password);
    void Relogin();

    // The client's notifications; each returns the handler's result.
    long OnLoginResult(WPARAM wParam, LPARAM lParam);
    long OnClientOffline(WPARAM wParam, LPARAM lParam);
    long OnStatusChanged(WPARAM wParam, LPARAM lParam);

    // The tick: LFRunOnce with GetTickCount(), then the reconnect rule.
    void OnTimer();

    // The menu the tray icon (or, without a tray, the menu button and the
    // window's context menu) opens, built afresh with the group-management
    // check mark as it stands.
    std::unique_ptr<QMenu> BuildTrayMenu();
    // Opens the menu at the cursor and runs the chosen command.
    void OnTrayMenu();
    // Runs menu command `command` (a Command).
    void OnCommand(int command);

    void OnStatusOnline();
    void OnStatusCallMe();
    void OnStatusAway();
    void OnStatusBusy();
    void OnStatusDoNotDisturb();
    void OnStatusInvisible();
    void OnViewChatRecords();
    void OnKnowledgeBase();
    void OnSettings();
    void OnDefaultReply();
    void OnGroupManage();
    void OnChangeAccount();
    void OnAbout();
    // Asks first when the settings say so; then SafeExit().
    void OnSafeExit();
    // Stops the tick, hides the window and ends the program (the exit
    // handler), without asking.
    void SafeExit();

    // What ending the program means; by default leaving the event loop.
    void SetExitHandler(std::function<void()> handler) { m_exitHandler = std::move(handler); }
    // What opening a management dialog means (command 32788, 32798, 32800
    // or 32805); by default the dialogs' own entry points.
    void SetDialogOpener(std::function<void(int command)> opener) { m_dialogOpener = std::move(opener); }

    // For tests and the screenshots.
    int TrayIconId() const { return m_nTrayIcon; }
    bool TickRunning() const { return m_timer.isActive(); }
    CVerifyCodeDlg* VerifyDialog() const { return m_pVerifyDlg; }
    CSystemTray& Tray() { return m_tray; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void reject() override;
    void OnCloseButton() override;

private:
    void OpenDialog(int command);
    void SetTrayIcon(int id);
    QIcon TrayIcon(int id) const;

    CQQClient& m_client;
    CGlobalSettingDlg& m_settings;
    CLuaInterface& m_script;
    CEventDispatch m_dispatch;

    QIcon m_hIcon;
    QPixmap m_imgBanner;
    QList<QIcon> m_menuImages;
    QGroupBox* m_groupLogin = nullptr;
    QLineEdit* m_pAccount = nullptr;
    QLineEdit* m_pPassword = nullptr;
    CSkinButton* m_btnLogin = nullptr;
    QToolButton* m_pMenuButton = nullptr;
    CVerifyCodeDlg* m_pVerifyDlg = nullptr;  // child window, owned by this one
    CSystemTray m_tray;
    int m_nTrayIcon = kIconOffline;
    QBasicTimer m_timer;
    // Gives a burst's memory back once the client has been quiet a while.
    kelvane::CIdleMemoryTrim m_memoryTrim;
    std::function<void()> m_exitHandler;
    std::function<void(int)> m_dialogOpener;
};
