/*
 * Runs the robot's main window: login, tray icon, menu and the script's regular turn. Client
 * notifications come in as Qt events; event answers the login, offline and status ones itself and
 * hands the others to CEventDispatch. OnInitDialog must follow the constructor before a login is
 * tried, as it makes the verification dialog, loads the start script and starts the timer. The
 * tray, the menu button and a right click all lead through OnTrayMenu to OnCommand. Closing only
 * sends the window to the tray; SafeExit is the way out.
 */
#include "KelvaneDlg.h"

#include <time.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QToolButton>

#include "GlobalSettingDlg.h"
#include "KString.h"
#include "ManagementDialogs.h"
#include "ScriptContract.h"
#include "VerifyCodeDlg.h"
#include "ui/MessageBox.h"
#include "version/Version.h"

namespace {

// Gives 20 ticks a second. Each one calls the script on the user-interface thread, so a slow
// script function holds up the window and the notifications too.
constexpr int kTickMs = 50;

// The settings keep their text in GBK, while QString's std::string functions work in UTF-8, so the
// text takes two steps each way.
QString FromGbk(const std::string& gbk) {
    return QString::fromStdString(KString::ConvertCodePage(gbk, CP_GBK, CP_UTF8));
}

std::string ToGbk(const QString& text) {
    return KString::ConvertCodePage(text.toStdString(), CP_UTF8, CP_GBK);
}

void ShowMessage(const char* utf8, QWidget* parent) {
    SkinMessageBox(QString::fromUtf8(utf8), kMsgTypeInformation, 0, parent);
}

// The notifications the window answers itself; the dispatch takes the rest.
struct OwnHandler {
    // A notification listed here never reaches the dispatch. The handlers' return values are
    // dropped by event, so they matter only to direct callers.
    unsigned message;
    long (CKelvaneDlg::*handler)(WPARAM, LPARAM);
};
constexpr OwnHandler kOwnHandlers[] = {
    {kLoginResult, &CKelvaneDlg::OnLoginResult},
    {kClientOffline, &CKelvaneDlg::OnClientOffline},
    {kStatusChanged, &CKelvaneDlg::OnStatusChanged},
};

// The tray icon of each status.
struct StatusIcon {
    int status;
    int icon;
};
// A status without a row leaves the icon as it is. The numbers are file names under :/icons,
// except kIconOnline, for which TrayIcon returns the window's own icon.
constexpr StatusIcon kStatusIcons[] = {
    {QQ_STATUS_ONLINE, CKelvaneDlg::kIconOnline}, {QQ_STATUS_AWAY, 175}, {QQ_STATUS_BUSY, 176},
    {QQ_STATUS_CALLME, 180}, {QQ_STATUS_DND, 178}, {QQ_STATUS_INVISIBLE, 177},
    {QQ_STATUS_OFFLINE, CKelvaneDlg::kIconOffline},
};

// The menu, top to bottom. Image -1: none. Separators have command 0.
struct MenuEntry {
    int command;
    const char* text;
    int image;
};
// The image is an index into the pictures cut from the menu strip, so reordering the strip means
// changing these numbers. A command number also becomes the action's object name, by which
// BuildTrayMenu finds the group entry again.
constexpr MenuEntry kMenuTop[] = {
    {CKelvaneDlg::kAbout, "关于我们", 3},
    {CKelvaneDlg::kSettings, "系统设置", 1},
    {0, nullptr, -1},
    {CKelvaneDlg::kGroupManage, "群管理功能", -1},
    {CKelvaneDlg::kKnowledgeBase, "知识库管理", -1},
    {0, nullptr, -1},
    {CKelvaneDlg::kDefaultReply, "设置默认回复内容", 12},
    {0, nullptr, -1},
};
constexpr MenuEntry kMenuStatus[] = {
    {CKelvaneDlg::kStatusOnline, "我在线上", 8},
    {CKelvaneDlg::kStatusCallMe, "Q我吧", 11},
    {CKelvaneDlg::kStatusAway, "离开", 6},
    {CKelvaneDlg::kStatusBusy, "忙碌", 7},
    {CKelvaneDlg::kStatusDoNotDisturb, "请勿打扰", 10},
    {CKelvaneDlg::kStatusInvisible, "隐身", 9},
};
constexpr MenuEntry kMenuBottom[] = {
    {0, nullptr, -1},
    {CKelvaneDlg::kViewChatRecords, "查看聊天记录", 5},
    {CKelvaneDlg::kChangeAccount, "更换帐号", 4},
    {CKelvaneDlg::kSafeExit, "安全退出", 0},
};

// Dialog units of the window's layout, in pixels.
QRect Dlu(int x, int y, int w, int h) {
    // Multiplies before dividing, so only the final fraction is lost: the window's 217 by 218
    // units become 651/2 = 325 and 2834/8 = 354 pixels. Position and size are rounded down
    // separately, so a right or bottom edge can fall a pixel short of the converted edge.
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

}  // namespace

std::unique_ptr<SkinImages> LoadKelvaneSkin() {
    auto skin = std::make_unique<SkinImages>();
    // The result of the load is not looked at: an image that is missing stays null and the others
    // are still loaded.
    const auto load = [](QPixmap& into, const char* name) { into.load(QString::fromLatin1(name)); };
    load(skin->captionLeft, ":/bitmaps/147.png");
    load(skin->captionMiddle, ":/bitmaps/146.png");
    load(skin->captionRight, ":/bitmaps/139.png");
    load(skin->borderLeft, ":/bitmaps/149.png");
    load(skin->borderRight, ":/bitmaps/148.png");
    load(skin->bottomLeft, ":/bitmaps/131.png");
    load(skin->bottomMiddle, ":/bitmaps/144.png");
    load(skin->bottomRight, ":/bitmaps/151.png");
    load(skin->closeButton, ":/bitmaps/150.png");
    load(skin->buttonFace, ":/bitmaps/145.png");
    return skin;
}

unsigned int GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long ms =
        static_cast<unsigned long long>(now.tv_sec) * 1000u + static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
    return static_cast<unsigned int>(ms);  // wraps like the system tick count
}

// Builds and places the widgets only; images, texts from the settings, the tray and the timer wait
// for OnInitDialog. The children belong to the window through their parent and are not deleted by
// hand.
CKelvaneDlg::CKelvaneDlg(CQQClient& client, CGlobalSettingDlg& settings, CLuaInterface& script, QWidget* parent)
    : CSkinDialog(parent), m_client(client), m_settings(settings), m_script(script), m_dispatch(client, script) {
    setObjectName("102");
    setAttribute(Qt::WA_QuitOnClose, false);

    m_groupLogin = new QGroupBox(this);
    m_groupLogin->setObjectName("1002");
    auto* accountLabel = new QLabel(QString::fromUtf8("QQ帐号："), this);
    m_pAccount = new QLineEdit(this);
    m_pAccount->setObjectName("1005");
    auto* passwordLabel = new QLabel(QString::fromUtf8("QQ密码："), this);
    m_pPassword = new QLineEdit(this);
    m_pPassword->setObjectName("1001");
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_btnLogin = new CSkinButton(QString::fromUtf8("登 录"), this);
    m_btnLogin->setObjectName("1");
    m_btnLogin->setDefault(true);
    m_pMenuButton = new QToolButton(this);
    m_pMenuButton->setObjectName("menuButton");
    m_pMenuButton->setText(QString::fromUtf8("菜单"));
    m_pMenuButton->setToolTip(QString::fromUtf8("打开程序菜单"));
    // Hidden until OnInitDialog knows whether there is a tray.
    m_pMenuButton->hide();

    // Has to come before the two buttons are placed, since they are measured from width() and
    // height(): the login button starts at 325 - 10 - 75 = 240.
    setFixedSize(Dlu(0, 0, 217, 218).size());
    m_groupLogin->setGeometry(Dlu(6, 129, 202, 60));
    // Labels and fields are a little taller than the template's: Chinese
    // text needs the room.
    accountLabel->setGeometry(QRect(Dlu(13, 140, 0, 0).topLeft(), QSize(78, 26)));
    passwordLabel->setGeometry(QRect(Dlu(13, 161, 0, 0).topLeft(), QSize(78, 26)));
    // The fields start at 71 * 3 / 2 = 106 pixels and the labels end at 19 + 78 = 97, so a wider
    // label soon runs into its field.
    m_pAccount->setGeometry(QRect(Dlu(71, 140, 0, 0).topLeft(), QSize(Dlu(0, 0, 119, 0).width(), 26)));
    m_pPassword->setGeometry(QRect(Dlu(71, 160, 0, 0).topLeft(), QSize(Dlu(0, 0, 119, 0).width(), 26)));
    m_btnLogin->setGeometry(width() - 10 - 75, height() - kBottomHeight + 9, 75, 21);
    m_pMenuButton->setGeometry(10, height() - kBottomHeight + 9, 56, 21);

    connect(m_btnLogin, &QPushButton::clicked, this, &CKelvaneDlg::OnBnClickedLogin);
    connect(m_pMenuButton, &QToolButton::clicked, this, &CKelvaneDlg::OnTrayMenu);
    connect(&m_tray, &CSystemTray::menuRequested, this, &CKelvaneDlg::OnTrayMenu);
}

CKelvaneDlg::~CKelvaneDlg() = default;

bool CKelvaneDlg::OnInitDialog() {
    m_hIcon = QIcon();
    for (const char* name : {":/icons/128-16.png", ":/icons/128-32.png", ":/icons/128-48.png", ":/icons/128.png"})
        m_hIcon.addFile(QString::fromLatin1(name));
    setWindowIcon(m_hIcon);
    m_imgBanner.load(QStringLiteral(":/bitmaps/129.png"));
    setWindowTitle(QString::fromUtf8("Lirra客服机器人(%1)").arg(QString::fromUtf8(GetVersionString())));
    SetSkinIcon(m_hIcon);
    SetSkinMsgBoxIcon(m_hIcon);

    // Made before any login can be answered, because OnLoginResult uses it without a null check.
    // Its callback repeats the login with the stored account, and as a child of the window it
    // cannot outlive the `this` it captures.
    m_pVerifyDlg = new CVerifyCodeDlg(m_client, [this] { Relogin(); }, this);
    m_pVerifyDlg->hide();

    // A missing strip leaves the menu without images; the robot runs on.
    const QPixmap strip(QStringLiteral(":/bitmaps/174.png"));
    m_menuImages = CutImageStrip(strip, 16, QColor(255, 0, 255));

    // An automatic login goes through OnBnClickedLogin, which reads these fields, so they have to
    // be filled here first.
    m_pAccount->setText(FromGbk(m_settings.m_strAccount));
    m_pPassword->setText(FromGbk(m_settings.m_strPassword));

    const bool tray = m_tray.Create(windowTitle(), m_hIcon);
    m_tray.ShowBalloon(QString::fromUtf8("√我是您最尽忠职守的客服员工！"), windowTitle(), 10);
    SetTrayIcon(kIconOffline);
    // Without a tray the window is minimised instead of hidden, and the menu
    // is reached from the window itself.
    m_pMenuButton->setVisible(!tray);

    const std::string startScript = std::string(ExeDirectory()) + "/Scripts/init.lua";
    m_script.LoadScriptFile(startScript.c_str());  // a failure shows at the first call

    // Started last, so that the first tick finds the start script already loaded and the tray in
    // place.
    m_timer.start(kTickMs, Qt::PreciseTimer, this);
    return true;
}

void CKelvaneDlg::OnBnClickedLogin() {
    const std::string account = ToGbk(m_pAccount->text());
    const std::string password = ToGbk(m_pPassword->text());
    // Nothing is stored or sent when either field is empty, so the account remembered earlier
    // stays as it was.
    if (account.empty() || password.empty()) {
        ShowMessage("请填写QQ帐号与QQ密码、（建议使用新申请的QQ帐号）、", this);
        return;
    }
    DoLogin(account, password);
    // Prevents a second login while one is under way; OnLoginResult enables the button again for
    // every result code.
    m_btnLogin->setEnabled(false);  // until the result arrives
}

// Takes both texts in GBK and keeps them in the settings first, which is what lets Relogin repeat
// the attempt. The window must be set as the receiver before Login is called, or the outcome would
// have nowhere to arrive.
void CKelvaneDlg::DoLogin(const std::string& account, const std::string& password) {
    m_settings.m_strAccount = account;
    m_settings.m_strPassword = password;
    m_client.SetQQUser(KString(account).ToWide(), KString(password).ToWide());
    m_client.SetLoginStatus(QQ_STATUS_ONLINE);
    m_client.SetCallBackWnd(this);
    m_client.Login();  // the outcome comes as kLoginResult
}

// Uses the stored values, not the fields, which the user may have edited since the attempt began.
void CKelvaneDlg::Relogin() {
    DoLogin(m_settings.m_strAccount, m_settings.m_strPassword);
}

long CKelvaneDlg::OnLoginResult(WPARAM, LPARAM lParam) {
    switch (lParam) {
        case 0:
            // After a successful login the window is no longer needed, so it goes to the tray.
            // This also makes the change-account command work, since that does nothing unless the
            // window is in the tray.
            m_tray.MinimiseToTray(this);
            SetTrayIcon(kIconOnline);
            break;
        case 1: ShowMessage("登录失败!", this); break;
        case 2: ShowMessage("密码错误!", this); break;
        case 3: {
            const void* data = nullptr;
            std::size_t size = 0;
            if (m_client.GetVerifyCodePic(data, size)) {
                m_pVerifyDlg->LoadVerifyPic(data, size);
                // Centred on the main window only when it is about to appear. If a new picture
                // arrives while the dialog is open, it stays where the user has put it.
                if (m_pVerifyDlg->isHidden()) {
                    m_pVerifyDlg->move(geometry().center() - m_pVerifyDlg->rect().center());
                }
                m_pVerifyDlg->show();
                m_pVerifyDlg->raise();
            } else {
                ShowMessage("获取验证码图片失败!", this);
                // Without a picture there is no code to type in, so the login is started afresh
                // once the message box is closed.
                Relogin();
            }
            break;
        }
        case 4: ShowMessage("验证码错误!", this); break;
        default: break;
    }
    // Stands after the switch so that a code without a case of its own also gives the button back.
    m_btnLogin->setEnabled(true);
    return 0;
}

long CKelvaneDlg::OnClientOffline(WPARAM, LPARAM) {
    SetTrayIcon(kIconOffline);
    return 0;
}

long CKelvaneDlg::OnStatusChanged(WPARAM wParam, LPARAM lParam) {
    // A zero wParam means the icon is not touched, whatever status lParam carries.
    if (wParam == 0) return 1;
    for (const StatusIcon& s : kStatusIcons) {
        if (s.status == lParam) SetTrayIcon(s.icon);
    }
    return 0;
}

void CKelvaneDlg::OnTimer() {
    // The script gets the tick count on each timer tick, connected or not. It is the wrapping
    // 32-bit value of GetTickCount, so intervals in the script have to allow for that.
    m_script.CallFunction(ScriptContract::LFRunOnce, GetTickCount());  // result ignored
    // Asked again at each tick for as long as the option is on and the client reports itself
    // offline; no flag remembers an earlier request.
    if (m_settings.m_bAutoReconnect && m_client.IsOffline()) m_client.ChangeStatus(QQ_STATUS_ONLINE);
    // Works together with event, which notes each client notification as activity; the tick
    // supplies the time by which the trim can tell how long things have been quiet.
    m_memoryTrim.OnTick(kelvane::CIdleMemoryTrim::Clock::now());
}

// Builds a new menu for each opening, so check mark and images are always taken from the current
// state and nothing has to be updated in between. The caller owns the menu, and the menu owns its
// actions and the status submenu.
std::unique_ptr<QMenu> CKelvaneDlg::BuildTrayMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName("156");
    const auto add = [this](QMenu* to, const MenuEntry& entry) {
        if (entry.command == 0) {
            to->addSeparator();
            return;
        }
        QAction* action = to->addAction(QString::fromUtf8(entry.text));
        action->setObjectName(QString::number(entry.command));
        action->setData(entry.command);
        // The lower bound skips entries with image -1. The upper bound covers a missing strip:
        // with no pictures, image 3 fails 3 < 0 and the entry appears without an icon.
        if (entry.image >= 0 && entry.image < m_menuImages.size()) action->setIcon(m_menuImages[entry.image]);
    };
    for (const MenuEntry& entry : kMenuTop) add(menu.get(), entry);
    QMenu* status = menu->addMenu(QString::fromUtf8("我的状态"));
    status->setObjectName("status");
    for (const MenuEntry& entry : kMenuStatus) add(status, entry);
    for (const MenuEntry& entry : kMenuBottom) add(menu.get(), entry);

    // The group-management check mark shows the flag as it stands.
    QAction* group = menu->findChild<QAction*>(QString::number(kGroupManage));
    // The search by object name succeeds because kMenuTop has an entry for this command; if that
    // row goes, this block must go too, or it would use a null pointer.
    group->setCheckable(true);
    group->setChecked(m_settings.m_bGroupManage != 0);
    return menu;
}

void CKelvaneDlg::OnTrayMenu() {
    std::unique_ptr<QMenu> menu = BuildTrayMenu();
    if (isVisible() && !isMinimized()) activateWindow();
    const QAction* chosen = menu->exec(QCursor::pos());
    // The menu is gone before the command runs, so a command may open a
    // modal dialog or end the program.
    const int command = chosen ? chosen->data().toInt() : 0;
    // The chosen action belongs to the menu and dies with it, which is why its number is copied
    // out beforehand. Dismissing the menu gives no action, hence command 0 and no call.
    menu.reset();
    if (command != 0) OnCommand(command);
}

void CKelvaneDlg::OnCommand(int command) {
    switch (command) {
        case kStatusOnline: OnStatusOnline(); break;
        case kStatusCallMe: OnStatusCallMe(); break;
        case kStatusAway: OnStatusAway(); break;
        case kStatusBusy: OnStatusBusy(); break;
        case kStatusDoNotDisturb: OnStatusDoNotDisturb(); break;
        case kStatusInvisible: OnStatusInvisible(); break;
        case kViewChatRecords: OnViewChatRecords(); break;
        case kKnowledgeBase: OnKnowledgeBase(); break;
        case kSettings: OnSettings(); break;
        case kDefaultReply: OnDefaultReply(); break;
        case kGroupManage: OnGroupManage(); break;
        case kChangeAccount: OnChangeAccount(); break;
        case kAbout: OnAbout(); break;
        case kSafeExit: OnSafeExit(); break;
        default: break;
    }
}

// The status commands leave the icon alone: it follows the status the client
// reports back.
void CKelvaneDlg::OnStatusOnline() { m_client.ChangeStatus(QQ_STATUS_ONLINE); }
void CKelvaneDlg::OnStatusCallMe() { m_client.ChangeStatus(QQ_STATUS_CALLME); }
void CKelvaneDlg::OnStatusAway() { m_client.ChangeStatus(QQ_STATUS_AWAY); }
void CKelvaneDlg::OnStatusBusy() { m_client.ChangeStatus(QQ_STATUS_BUSY); }
void CKelvaneDlg::OnStatusDoNotDisturb() { m_client.ChangeStatus(QQ_STATUS_DND); }
void CKelvaneDlg::OnStatusInvisible() { m_client.ChangeStatus(QQ_STATUS_INVISIBLE); }

void CKelvaneDlg::OnViewChatRecords() { OpenDialog(kViewChatRecords); }
void CKelvaneDlg::OnKnowledgeBase() { OpenDialog(kKnowledgeBase); }
void CKelvaneDlg::OnSettings() { OpenDialog(kSettings); }
void CKelvaneDlg::OnDefaultReply() { OpenDialog(kDefaultReply); }

void CKelvaneDlg::OpenDialog(int command) {
    // A set opener replaces the four real dialogs entirely, so callers can watch which command was
    // asked for without a window opening.
    if (m_dialogOpener) {
        m_dialogOpener(command);
        return;
    }
    // Each returns when its dialog closes, or at once when it was already
    // open (then it is brought to the front).
    switch (command) {
        case kViewChatRecords: OpenChatRecords(this); break;
        case kKnowledgeBase: OpenKnowledgeBase(this); break;
        case kSettings: OpenSettings(this); break;
        case kDefaultReply: OpenDefaultReply(this); break;
        default: break;
    }
}

void CKelvaneDlg::OnGroupManage() {
    // Makes the flag exactly 0 or 1, whatever non-zero value it held. The check mark follows when
    // the menu is next built.
    m_settings.m_bGroupManage = m_settings.m_bGroupManage ? 0 : 1;
}

void CKelvaneDlg::OnChangeAccount() {
    // Does nothing while the window is on screen. From the tray the order is log out, show
    // offline, then bring the window back, where another account can be typed in.
    if (!CSystemTray::IsInTray(this)) return;
    m_client.Logout();
    // Logged out is offline: the icon must not go on showing the last status.
    SetTrayIcon(kIconOffline);
    CSystemTray::MaximiseFromTray(this);
}

void CKelvaneDlg::OnAbout() {
    // This is the init.lua beside the program, not Scripts/init.lua, which OnInitDialog loads.
    // What the user sees is up to that script.
    const std::string script = std::string(ExeDirectory()) + "/init.lua";
    m_script.LoadScriptFile(script.c_str());  // a missing file does nothing visible
}

void CKelvaneDlg::OnSafeExit() {
    // With the prompt switched off, the box is never shown. With it on, any answer but OK, closing
    // the box included, leaves the robot running.
    if (m_settings.m_bExitPrompt &&
        SkinMessageBox(QString::fromUtf8("确定要退出Lirra客服机器人吗？"), kMsgTypeQuestion, 0, this) != kMsgResultOk) {
        return;
    }
    SafeExit();
}

// Ends without asking, which is why a termination signal comes here directly and not through
// OnSafeExit. The timer stops first, so the script gets no further turn from it. Exit only asks
// the event loop to return; logging out and freeing the window are left to the code after the
// loop.
void CKelvaneDlg::SafeExit() {
    m_timer.stop();
    hide();
    if (m_exitHandler) {
        m_exitHandler();
    } else {
        QCoreApplication::exit(0);
    }
}

bool CKelvaneDlg::event(QEvent* e) {
    if (e->type() != kClientEventType) return CSkinDialog::event(e);
    const auto* ce = static_cast<CClientEvent*>(e);
    // Noted before the handler runs and for every client notification, including those nobody
    // handles, so that memory is not trimmed in the middle of traffic.
    m_memoryTrim.NoteActivity(kelvane::CIdleMemoryTrim::Clock::now());
    for (const OwnHandler& own : kOwnHandlers) {
        if (own.message == ce->message()) {
            (this->*own.handler)(ce->wParam(), ce->lParam());
            return true;
        }
    }
    long result = 0;
    // The result is dropped because a Qt event has no way to carry it back. The event counts as
    // handled even when the dispatch returns false.
    m_dispatch.Dispatch(ce->message(), ce->wParam(), ce->lParam(), result);
    return true;
}

void CKelvaneDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawDialog(p);
    // Drawn after the skin, which would otherwise cover it. A banner that failed to load is left
    // out and the window is still drawn.
    if (!m_imgBanner.isNull()) p.drawPixmap(4, 33, m_imgBanner);
}

void CKelvaneDlg::keyPressEvent(QKeyEvent* event) {
    // Escape never closes or hides the window; Enter presses button 1.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    CSkinDialog::keyPressEvent(event);
}

void CKelvaneDlg::timerEvent(QTimerEvent* event) {
    // Only the window's own timer drives the script; other timer events go to the base class.
    if (event->timerId() == m_timer.timerId()) {
        OnTimer();
        return;
    }
    CSkinDialog::timerEvent(event);
}

void CKelvaneDlg::closeEvent(QCloseEvent* event) {
    // Closing the window sends it to the tray; only 安全退出 ends the robot.
    event->ignore();
    OnCloseButton();
}

void CKelvaneDlg::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    OnTrayMenu();
}

// A dialog's usual reject hides it. The empty body takes that away, so that the window is not
// hidden without going through the tray.
void CKelvaneDlg::reject() {}

void CKelvaneDlg::OnCloseButton() {
    m_tray.MinimiseToTray(this);
}

// Icon changes go through here so that m_nTrayIcon and the icon shown in the tray agree.
void CKelvaneDlg::SetTrayIcon(int id) {
    m_nTrayIcon = id;
    m_tray.SetIcon(TrayIcon(id));
}

QIcon CKelvaneDlg::TrayIcon(int id) const {
    // The online state uses the window's icon, which holds several sizes. Other ids name a file:
    // 175 gives ":/icons/175.png".
    if (id == kIconOnline) return m_hIcon;
    return QIcon(QStringLiteral(":/icons/%1.png").arg(id));
}
