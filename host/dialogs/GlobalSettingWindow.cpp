/*
 * Builds the settings window from a table that ties each check box to an int in the settings
 * object. The constructor shows the current values and stores the pairs in m_options; OnOK walks
 * those pairs to write the boxes back. Cancelling goes straight to QDialog::reject, so the
 * settings stay untouched.
 */
#include "GlobalSettingWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "DialogSupport.h"
#include "GlobalSettingDlg.h"

using kelvane::dialogs::DluX;
using kelvane::dialogs::DluY;

CGlobalSettingWindow::CGlobalSettingWindow(CGlobalSettingDlg& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setObjectName("168");
    setWindowTitle(QString::fromUtf8("系统设置"));
    resize(DluX(192), DluY(175));

    const struct {
        const char* id;
        const char* caption;
        int* member;
    } options[] = {
        {"1007", "退出系统时出现提示确认框、", &settings.m_bExitPrompt},
        {"1009", "开机时自动运行客服机器人、", &settings.m_bAutoRun},
        {"1010", "记住帐户信息、程序启动时自动登陆、", &settings.m_bAutoLogin},
        {"1011", "开启自动监测断线重连功能", &settings.m_bAutoReconnect},
        {"1012", "软件崩溃后自动发送异常报告", &settings.m_bSendCrashReport},
        {"1013", "开启记录日志功能", &settings.m_bEnableLog},
    };
    // OnOK walks all of m_options, so a shorter table would leave null pointers there and a longer
    // one would write past its end.
    static_assert(std::size(options) == sizeof(m_options) / sizeof(m_options[0]));

    auto* main = new QVBoxLayout(this);
    for (std::size_t i = 0; i < std::size(options); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(options[i].caption), this);
        box->setObjectName(QString::fromLatin1(options[i].id));
        // Any nonzero value shows as checked; a 5 from the file becomes 1 on confirmation.
        box->setChecked(*options[i].member != 0);
        main->addWidget(box);
        m_options[i] = {box, options[i].member};
    }
    main->addStretch(1);

    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setObjectName("2");
    // Keeps Enter on 确定 even while 取消 has the focus.
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    main->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CGlobalSettingWindow::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CGlobalSettingWindow::OnOK() {
    for (const Option& option : m_options) *option.member = option.box->isChecked() ? 1 : 0;
    accept();
}
