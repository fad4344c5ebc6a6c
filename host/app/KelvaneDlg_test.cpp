// The main window as an operator meets it: start-up, login outcomes,
// messages answered by a real script, contacts, status icons, the menu's
// commands and the reconnect rule, against the test peer on loopback.
#include "KelvaneDlg.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "GlobalSettingDlg.h"
#include "KString.h"
#include "OneBotSim.h"
#include "ScriptApi.h"
#include "ScriptTestSupport.h"
#include "VerifyCodeDlg.h"
#include "resources/Resources.h"
#include "ui/MessageBox.h"
#include "version/Version.h"

namespace {

using scripttest::Eval;
using scripttest::RunLua;

// The robot's script for these tests: answers every buddy with "回复:" and
// the text, records every event in `calls` and the tick in `lastTick`.
constexpr const char* kRobotScript = R"(
calls = {}
lastTick = nil
local function record(name, ...)
    local parts = {name}
    for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
    calls[#calls + 1] = table.concat(parts, '|')
end
function LFRunOnce(tick) lastTick = tick end
function OnRecvBudyMsg(uin, time, text)
    record('OnRecvBudyMsg', uin, text)
    sendMsg(1, uin, '\187\216\184\180:' .. text)
end
function OnRecvGroupMsg(code, time, text)
    record('OnRecvGroupMsg', code, text)
    sendMsg(2, code, text)
end
function OnRecvSessMsg(group, uin, time, text)
    record('OnRecvSessMsg', group, uin, text)
    sendMsg(3, uin, text)
end
function OnUpdateBuddyInfo(...) record('OnUpdateBuddyInfo', ...) end
function OnUpdateGroup(...) record('OnUpdateGroup', ...) end
)";

// Turns a UTF-8 literal into GBK, the encoding in which the script sees text. Expected values for
// Calls() go through this, because the comparison is byte by byte and a plain UTF-8 literal would
// not match.
std::string Gbk(const char* utf8) {
    return KString::ConvertCodePage(utf8, CP_UTF8, CP_GBK);
}

// Sets the id and nickname and leaves the other fields at their defaults.
SimMember Member(qint64 id, const char* nickname) {
    SimMember m;
    m.userId = id;
    m.nickname = QString::fromUtf8(nickname);
    return m;
}

// The peer's world at the start of a test: account 10000, two friends, and one group that mixes a
// friend (10001) with two members who are not friends (10004 and 10009). The tests rely on these
// ids, and the number of contact events after a login follows from them, so adding a friend or a
// group changes what ContactsAndStatusIcons must expect.
SimFixture Fixture() {
    SimFixture f;
    f.selfId = 10000;
    f.nickname = QStringLiteral("机器人");
    // Must equal the password SetUp() puts into the settings; the login sends the password as this
    // token, and any other value gives the refused login in LoginOutcomes.
    f.token = QStringLiteral("secret");
    f.heartbeatIntervalMs = 0;
    f.categories = {{1, QStringLiteral("朋友")}};
    f.friends = {{10001, QStringLiteral("张三"), QString(), 1}, {10002, QStringLiteral("李四"), QString(), 1}};
    SimGroup group;
    group.groupId = 20001;
    group.name = QStringLiteral("一群");
    group.members = {Member(10001, "张三"), Member(10004, "赵六"), Member(10009, "路人")};
    f.groups = {group};
    return f;
}

// Gives each test its own peer, client, script engine and window. The window is already
// initialised and shown, but not logged in, when the test body begins.
class KelvaneDlgTest : public testing::Test {
protected:
    // The order matters: the resources are there before the window, the peer listens before its
    // address is read, and the script is loaded before OnInitDialog() starts the tick that calls
    // into it. A failed assertion ends SetUp() and skips the test body, but TearDown() still runs.
    void SetUp() override {
        InitKelvaneResources();
        sim = std::make_unique<COneBotSim>(Fixture());
        ASSERT_TRUE(sim->listen());
        ASSERT_TRUE(client.Init());
        kelvane::qqclient::ClientSettings s;
        s.url = sim->url().toString().toStdString();
        s.sendIntervalMs = 0;
        s.refreshPeriodS = 0;
        // Short reconnect delays keep the tests quick. The reconnect test also depends on them:
        // its 500 ms of quiet is longer than the 200 ms maximum, so an unwanted reconnection would
        // have time to show.
        s.reconnectMinMs = 50;
        s.reconnectMaxMs = 200;
        client.ApplySettings(s);
        // Lets the script's sendMsg() reach this client. The pointer is global, so TearDown() has
        // to take it back.
        SetScriptClient(&client);
        ASSERT_EQ(RunLua(engine, kRobotScript), "");
        settings.m_strAccount = "10000";
        settings.m_strPassword = "secret";
        dlg = std::make_unique<CKelvaneDlg>(client, settings, engine);
        // Replaces leaving the event loop, so a test can go on after an exit and count how often
        // it was asked for.
        dlg->SetExitHandler([this] { ++exits; });
        // Notes the command instead of opening a management dialog, which would wait for an
        // operator.
        dlg->SetDialogOpener([this](int command) { opened.push_back(command); });
        ASSERT_TRUE(dlg->OnInitDialog());
        dlg->show();
        account = dlg->findChild<QLineEdit*>("1005");
        password = dlg->findChild<QLineEdit*>("1001");
        login = dlg->findChild<QPushButton*>("1");
        ASSERT_TRUE(account && password && login);
    }
    // The window borrows the client, the settings and the engine, so it goes first, and its tick
    // with it. The client is shut down next, and the script's pointer to it is cleared before the
    // client member itself is destroyed.
    void TearDown() override {
        dlg.reset();
        client.UnInit();
        SetScriptClient(nullptr);
    }

    // Returns the recorded events, one per line, and empties the list, so a second call sees just
    // what came in between. With no events the result is an empty string.
    std::string Calls() {
        return Eval(engine, "local c = table.concat(calls, '\\n') calls = {} return c");
    }
    // Runs the event loop until `done` holds, so ticks, timers and notifications go on meanwhile.
    // Gives false after five seconds.
    bool Wait(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
    // Clicks 登 录 and waits for the login to end; `box`: a message box is
    // expected and answered.
    bool LoginAndWait(int expectedIcon, bool box = false) {
        // Queued before the click, so that the box finds its answer waiting when it opens.
        if (box) SetNextAnswer(kMsgResultOk);
        QTest::mouseClick(login, Qt::LeftButton);
        // Both conditions are needed. When the offline icon is expected it is already showing
        // before the click, so the button, disabled during the attempt, is what marks the end.
        return Wait([&] { return login->isEnabled() && dlg->TrayIconId() == expectedIcon; });
    }
    // Logs in and waits until the contacts have reached the script too. The rfind() at position 0
    // is a prefix test on the newest event; with no events yet, Eval gives "<nil>" and the wait
    // goes on.
    bool LoggedIn() {
        // The group list is reported last.
        return LoginAndWait(CKelvaneDlg::kIconOnline) &&
               Wait([&] { return Eval(engine, "return calls[#calls]").rfind("OnUpdateGroup", 0) == 0; });
    }

    std::unique_ptr<COneBotSim> sim;
    CQQClient client;
    CGlobalSettingDlg settings{CGlobalSettingDlg::NoLoad{}};
    CLuaInterface engine;
    std::unique_ptr<CKelvaneDlg> dlg;
    QLineEdit* account = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* login = nullptr;
    int exits = 0;
    std::vector<int> opened;
};

TEST_F(KelvaneDlgTest, StartsWithTitleFieldsOfflineIconAndTick) {
    EXPECT_EQ(dlg->windowTitle(),
              QString::fromUtf8("Lirra客服机器人(%1)").arg(QString::fromUtf8(GetVersionString())));
    EXPECT_EQ(dlg->objectName(), "102");
    EXPECT_NE(dlg->findChild<QGroupBox*>("1002"), nullptr);
    EXPECT_EQ(account->text(), "10000");
    EXPECT_EQ(password->text(), "secret");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login->text(), QString::fromUtf8("登 录"));
    EXPECT_EQ(dlg->TrayIconId(), CKelvaneDlg::kIconOffline);
    EXPECT_TRUE(dlg->VerifyDialog() && dlg->VerifyDialog()->isHidden());
    // Without a tray (offscreen) the menu is reached from the window.
    EXPECT_EQ(dlg->findChild<QToolButton*>("menuButton")->isVisible(), !CSystemTray::IsAvailable());

    // The tick hands the script the monotonic millisecond count.
    ASSERT_TRUE(Wait([&] { return Eval(engine, "return lastTick") != "<nil>"; }));
    // Both counts are doubles before the subtraction, so a small negative difference stays small
    // instead of wrapping as an unsigned number would.
    const double tick = std::stod(Eval(engine, "return lastTick"));
    EXPECT_LE(std::abs(static_cast<double>(GetTickCount()) - tick), 5000.0);

    // The banner is drawn below the caption.
    const QImage shown = dlg->grab().toImage();
    const QImage banner(QStringLiteral(":/bitmaps/129.png"));
    // The banner's top left corner lies at (4, 33) in the window, so its pixel (100, 50) must
    // appear at (104, 83).
    EXPECT_EQ(shown.pixelColor(4 + 100, 33 + 50), banner.pixelColor(100, 50));

    // Escape neither closes nor hides the window.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isMinimized());
}

// Walks one window through the outcomes in turn. Each step builds on the last: the button must be
// enabled again and the window visible before the next attempt can be clicked.
TEST_F(KelvaneDlgTest, LoginOutcomes) {
    // The count runs on from whatever came before, so it is compared as a difference.
    const int boxes = MessageBoxCount();
    // Empty password: the fill-in message, nothing reaches the peer.
    password->clear();
    SetNextAnswer(kMsgResultOk);
    QTest::mouseClick(login, Qt::LeftButton);
    EXPECT_EQ(MessageBoxCount(), boxes + 1);
    EXPECT_EQ(LastMessageText(), QString::fromUtf8("请填写QQ帐号与QQ密码、（建议使用新申请的QQ帐号）、"));
    EXPECT_TRUE(login->isEnabled());
    EXPECT_EQ(sim->connectionCount(), 0);

    // Token refused: 密码错误!, the attempt remembered all the same.
    account->setText("10000");
    password->setText("wrong");
    SetNextAnswer(kMsgResultOk);
    QTest::keyClick(password, Qt::Key_Return);  // Enter logs in
    EXPECT_FALSE(login->isEnabled()) << "disabled until the result";
    ASSERT_TRUE(Wait([&] { return login->isEnabled(); }));
    EXPECT_EQ(LastMessageText(), QString::fromUtf8("密码错误!"));
    EXPECT_EQ(settings.m_strPassword, "wrong");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->TrayIconId(), CKelvaneDlg::kIconOffline);

    // Verification pending: the dialog with the picture; a wrong code, then
    // the right one.
    sim->fixture().verificationPending = true;
    sim->fixture().verificationCode = QStringLiteral("K7Q2");
    password->setText("secret");
    // No box is announced here: a pending verification ends the attempt with the button enabled
    // and the offline icon, and the picture dialog takes the place of a message.
    ASSERT_TRUE(LoginAndWait(CKelvaneDlg::kIconOffline));
    CVerifyCodeDlg* verify = dlg->VerifyDialog();
    ASSERT_TRUE(Wait([&] { return verify->isVisible(); }));
    EXPECT_FALSE(verify->Picture().isNull());
    auto* code = verify->findChild<QLineEdit*>("1000");
    code->setText("0000");
    SetNextAnswer(kMsgResultOk);
    QTest::keyClick(code, Qt::Key_Return);
    // The last message so far was the one for the wrong password, so this text can only come from
    // the refused code.
    ASSERT_TRUE(Wait([&] { return LastMessageText() == QString::fromUtf8("验证码错误!"); }));
    // A wrong code ends the attempt, which is why the next step logs in afresh instead of typing
    // into the same dialog.
    EXPECT_TRUE(login->isEnabled());

    ASSERT_TRUE(LoginAndWait(CKelvaneDlg::kIconOffline));
    ASSERT_TRUE(Wait([&] { return verify->isVisible(); }));
    // Asked of the peer instead of repeating the fixture's code, so the test holds for whichever
    // code the peer expects at this moment.
    code->setText(sim->currentVerifyCode());
    QTest::keyClick(code, Qt::Key_Return);
    // Logged in: the window goes to the tray (minimised without one), icon 128.
    ASSERT_TRUE(Wait([&] { return dlg->TrayIconId() == CKelvaneDlg::kIconOnline; }));
    EXPECT_TRUE(CSystemTray::IsInTray(dlg.get()));
    EXPECT_TRUE(login->isEnabled());

    // Nobody listening: 登录失败!
    dlg->OnCommand(CKelvaneDlg::kChangeAccount);
    // The window has to be back before the next click on the login button.
    EXPECT_FALSE(CSystemTray::IsInTray(dlg.get()));
    sim->close();
    ASSERT_TRUE(LoginAndWait(CKelvaneDlg::kIconOffline, true));
    EXPECT_EQ(LastMessageText(), QString::fromUtf8("登录失败!"));
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(KelvaneDlgTest, MessagesReachTheScriptAndItsAnswersThePeer) {
    ASSERT_TRUE(LoggedIn());
    // Throws away the contact events of the login, so that the exact comparisons below see
    // messages alone.
    Calls();
    sim->injectFriendMessage(10001, QStringLiteral("你好[CQ:face,id=14]!"));
    ASSERT_TRUE(Wait([&] { return sim->sentMessages().size() == 1; }));
    // A face arrives as [CQ:face,id=14] and reaches the script as [FaceId=14], with the text in
    // GBK. The script sends it back in that form, and the checks below show the peer receiving the
    // CQ form again.
    EXPECT_EQ(Calls(), "OnRecvBudyMsg|10001|" + Gbk("你好") + "[FaceId=14]!");
    EXPECT_EQ(sim->sentMessages()[0].userId, 10001);
    EXPECT_EQ(sim->sentMessages()[0].text, QStringLiteral("回复:你好[CQ:face,id=14]!"));

    sim->injectGroupMessage(20001, 10004, QStringLiteral("[CQ:face,id=1][CQ:face,id=2]"));
    ASSERT_TRUE(Wait([&] { return sim->sentMessages().size() == 2; }));
    EXPECT_EQ(sim->sentMessages()[1].groupId, 20001);
    // 10009 is a member of group 20001 but not a friend, so the message comes as a temporary
    // session and the script gets the group as well as the sender.
    sim->injectTempMessage(10009, 20001, QStringLiteral("在吗"));
    ASSERT_TRUE(Wait([&] { return sim->sentMessages().size() == 3; }));
    EXPECT_EQ(Calls(), "OnRecvGroupMsg|20001|[FaceId=1][FaceId=2]\nOnRecvSessMsg|20001|10009|" + Gbk("在吗"));

    // A message with nothing the script can read is dropped quietly.
    sim->injectFriendMessage(10002, QStringLiteral("[CQ:image,file=a.png]"));
    // Serves as a marker: once its answer arrives as the fourth message, the picture sent before
    // it has been dealt with, and its absence from Calls() means it was dropped and not merely
    // late.
    sim->injectFriendMessage(10002, QStringLiteral("again"));
    ASSERT_TRUE(Wait([&] { return sim->sentMessages().size() == 4; }));
    EXPECT_EQ(Calls(), "OnRecvBudyMsg|10002|again");
    // The dropped message must have left the list as well, not stayed behind in it.
    EXPECT_EQ(client.GetMessageList()->TotalCount(), 0u);
}

TEST_F(KelvaneDlgTest, ContactsAndStatusIcons) {
    ASSERT_TRUE(LoggedIn());
    // Four events: the account itself, two friends and one group. The group members bring none at
    // login.
    ASSERT_TRUE(Wait([&] { return Eval(engine, "return #calls") == "4"; }));
    const std::string contacts = Calls();
    for (const std::string& line :
         {"OnUpdateBuddyInfo|10000|" + Gbk("机器人") + "|10000", "OnUpdateBuddyInfo|10001|" + Gbk("张三") + "|10001",
          "OnUpdateBuddyInfo|10002|" + Gbk("李四") + "|10002", std::string("OnUpdateGroup|20001|20001|20001")}) {
        // Searches for each line instead of comparing the whole text, so the order of the contacts
        // is not fixed here.
        EXPECT_NE(contacts.find(line), std::string::npos) << line << " in\n" << contacts;
    }
    sim->injectGroupCard(20001, 10004, QStringLiteral("老赵"));
    // Each poll empties the record, but it also searches what it took, so the event is found in
    // the poll that first sees it.
    ASSERT_TRUE(Wait([&] { return Calls().find("OnUpdateBuddyInfo|10004|") != std::string::npos; }));

    // A status command leaves the icon until the peer confirms it.
    struct Case {
        int command;
        int status;
        int icon;
    };
    // Neighbouring cases have different icons, from 128 at the login through 176, 175, 180, 178
    // and 177 back to 128. Otherwise the wait could succeed on the old icon. Online stays last
    // because the checks after the loop expect its icon.
    const Case cases[] = {
        {CKelvaneDlg::kStatusBusy, 50, 176},       {CKelvaneDlg::kStatusAway, 30, 175},
        {CKelvaneDlg::kStatusCallMe, 60, 180},     {CKelvaneDlg::kStatusDoNotDisturb, 70, 178},
        {CKelvaneDlg::kStatusInvisible, 40, 177},  {CKelvaneDlg::kStatusOnline, 10, 128},
    };
    for (const Case& c : cases) {
        const int before = dlg->TrayIconId();
        dlg->OnCommand(c.command);
        EXPECT_EQ(dlg->TrayIconId(), before) << c.command;
        ASSERT_TRUE(Wait([&] { return dlg->TrayIconId() == c.icon; })) << c.command;
        EXPECT_EQ(sim->onlineStatus(), c.status) << c.command;
    }
    // A status change without its flag, or of a status nobody knows, changes nothing.
    EXPECT_EQ(dlg->OnStatusChanged(0, QQ_STATUS_BUSY), 1);
    // The first argument is the flag and the second the status; 42 passes the flag but matches no
    // status, hence the different result.
    EXPECT_EQ(dlg->OnStatusChanged(1, 42), 0);
    EXPECT_EQ(dlg->TrayIconId(), CKelvaneDlg::kIconOnline);

    // The peer going offline shows the offline icon.
    sim->injectBotOffline();
    ASSERT_TRUE(Wait([&] { return dlg->TrayIconId() == CKelvaneDlg::kIconOffline; }));
}

TEST_F(KelvaneDlgTest, MenuItemsInOrderWithImagesAndCommands) {
    std::unique_ptr<QMenu> menu = dlg->BuildTrayMenu();
    QStringList shown;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            shown << "-";
        } else {
            // An asterisk marks an item with an image and a dash a separator, so one string checks
            // order, texts and images together.
            shown << a->text() + (a->icon().isNull() ? "" : "*");
        }
    }
    EXPECT_EQ(shown.join(' '), QString::fromUtf8("关于我们* 系统设置* - 群管理功能 知识库管理 - 设置默认回复内容* - "
                                                 "我的状态 - 查看聊天记录* 更换帐号* 安全退出*"));
    QStringList status;
    for (QAction* a : menu->findChild<QMenu*>("status")->actions()) status << a->objectName();
    EXPECT_EQ(status.join(' '), "32790 32791 32792 32793 32794 32795");

    // The group-management flag and its check mark.
    QAction* group = menu->findChild<QAction*>("32799");
    EXPECT_FALSE(group->isChecked());
    dlg->OnCommand(CKelvaneDlg::kGroupManage);
    EXPECT_EQ(settings.m_bGroupManage, 1);
    // A new menu is built because the check mark is set while building; the one in `menu` still
    // shows the earlier state.
    EXPECT_TRUE(dlg->BuildTrayMenu()->findChild<QAction*>("32799")->isChecked());
    dlg->OnCommand(CKelvaneDlg::kGroupManage);
    EXPECT_EQ(settings.m_bGroupManage, 0);

    // The management dialogs.
    for (int command : {32788, 32798, 32800, 32805}) dlg->OnCommand(command);
    EXPECT_EQ(opened, (std::vector<int>{32788, 32798, 32800, 32805}));

    // 关于我们 runs init.lua of the program folder.
    const QString about = QString::fromUtf8(ExeDirectory()) + "/init.lua";
    {
        QFile file(about);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script counts its own runs, so "1" below shows that it ran exactly once. The
        // enclosing block closes the file, and so writes it out, before the command reads it.
        file.write("aboutRan = (aboutRan or 0) + 1\n");
    }
    dlg->OnCommand(CKelvaneDlg::kAbout);
    QFile::remove(about);
    EXPECT_EQ(Eval(engine, "return aboutRan"), "1");
    dlg->OnCommand(CKelvaneDlg::kAbout);  // missing now: nothing happens
    EXPECT_EQ(Eval(engine, "return aboutRan"), "1");

    // 更换帐号 with the window shown does nothing.
    dlg->OnCommand(CKelvaneDlg::kChangeAccount);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(KelvaneDlgTest, MenuOpensFromTheWindowAndRunsTheChosenCommand) {
    // Chooses 群管理功能 in whatever menu pops up.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        menu->setActiveAction(menu->findChild<QAction*>("32799"));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    if (CSystemTray::IsAvailable()) {
        // The tray icon cannot be clicked from here, so its handler is called directly.
        dlg->OnTrayMenu();
    } else {
        QTest::mouseClick(dlg->findChild<QToolButton*>("menuButton"), Qt::LeftButton);
    }
    EXPECT_EQ(settings.m_bGroupManage, 1);
}

TEST_F(KelvaneDlgTest, SafeExitAsksWhenTheSettingsSaySo) {
    dlg->OnCommand(CKelvaneDlg::kSafeExit);
    EXPECT_EQ(exits, 1);
    settings.m_bExitPrompt = 1;
    // The first exit hid the window, and the counting handler let the program live on. It is shown
    // again so that the visibility check after the cancelled exit means something.
    dlg->show();
    const int boxes = MessageBoxCount();
    SetNextAnswer(kMsgResultCancel);
    dlg->OnCommand(CKelvaneDlg::kSafeExit);
    EXPECT_EQ(MessageBoxCount(), boxes + 1);
    EXPECT_EQ(LastMessageKind(), kMsgTypeQuestion);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(dlg->isVisible());
    SetNextAnswer(kMsgResultOk);
    dlg->OnCommand(CKelvaneDlg::kSafeExit);
    EXPECT_EQ(exits, 2);
}

TEST_F(KelvaneDlgTest, ReconnectsAfterTheConnectionDropsOnlyWithTheOption) {
    ASSERT_TRUE(LoggedIn());
    settings.m_bAutoReconnect = 0;
    sim->dropConnections();
    ASSERT_TRUE(Wait([&] { return dlg->TrayIconId() == CKelvaneDlg::kIconOffline; }));
    // Covers about ten ticks of 50 ms and more than the longest reconnect delay, so the missing
    // connection is due to the option being off.
    QTest::qWait(500);
    EXPECT_TRUE(client.IsOffline());
    EXPECT_EQ(sim->connectionCount(), 0);

    // Nothing else is done to log in again: the tick reads the setting as it stands and starts the
    // login itself.
    settings.m_bAutoReconnect = 1;
    ASSERT_TRUE(Wait([&] { return dlg->TrayIconId() == CKelvaneDlg::kIconOnline; }));
    EXPECT_FALSE(client.IsOffline());
    // One connection shows that repeated ticks during the reconnect did not leave a second one
    // open.
    EXPECT_EQ(sim->connectionCount(), 1);
}

TEST_F(KelvaneDlgTest, ChangeOfAccountLogsOutAndShowsTheWindow) {
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(CSystemTray::IsInTray(dlg.get()));
    dlg->OnCommand(CKelvaneDlg::kChangeAccount);
    EXPECT_FALSE(CSystemTray::IsInTray(dlg.get()));
    EXPECT_EQ(dlg->TrayIconId(), CKelvaneDlg::kIconOffline);
    EXPECT_EQ(account->text(), "10000");
    // The icon changes at once, but the peer learns of the closed connection later, so this is
    // waited for.
    ASSERT_TRUE(Wait([&] { return sim->connectionCount() == 0; }));
}

}  // namespace
