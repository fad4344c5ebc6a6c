// The settings window over a settings object of its own.
#include "GlobalSettingWindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <array>

#include "DialogsTestSupport.h"
#include "GlobalSettingDlg.h"

using namespace dialogtest;

namespace {

// In the same order as Options and Boxes, so index i means the same option in all three.
constexpr std::array<const char*, 6> kBoxes = {"1007", "1009", "1010", "1011", "1012", "1013"};

// Leaves out m_bGroupManage, which has no check box; the test checks it separately.
std::array<int, 6> Options(const CGlobalSettingDlg& s) {
    return {s.m_bExitPrompt,    s.m_bAutoRun,         s.m_bAutoLogin,
            s.m_bAutoReconnect, s.m_bSendCrashReport, s.m_bEnableLog};
}

std::array<int, 6> Boxes(CGlobalSettingWindow& window) {
    std::array<int, 6> states{};
    for (std::size_t i = 0; i < kBoxes.size(); ++i)
        states[i] = window.findChild<QCheckBox*>(kBoxes[i])->isChecked() ? 1 : 0;
    return states;
}

struct SettingsCase {
    const char* name;
    const char* button;  // "1" 确定, "2" 取消
    std::array<int, 6> expected;
};

class GlobalSettingWindowTest : public ::testing::TestWithParam<SettingsCase> {};

// Runs once per button. The boxes start as 0 1 0 0 0 1, and the clicks flip the first, fourth and
// sixth, giving 1 1 0 1 0 0. Confirming must copy that state; cancelling must leave the starting
// values.
TEST_P(GlobalSettingWindowTest, ShowsTheOptionsAndCopiesBackOnlyOnConfirm) {
    const SettingsCase& c = GetParam();
    CGlobalSettingDlg settings{CGlobalSettingDlg::NoLoad{}};
    settings.m_bAutoRun = 1;
    settings.m_bEnableLog = 1;
    settings.m_bGroupManage = 1;
    CGlobalSettingWindow window(settings);
    // The lambda works on the window while it is open; its last click closes it, which ends the
    // modal run and yields the result.
    const int result = RunModal(window, [&] {
        EXPECT_EQ(Boxes(window), (std::array<int, 6>{0, 1, 0, 0, 0, 1}));
        // Turn 1007 and 1011 on and 1013 off.
        for (const char* id : {"1007", "1011", "1013"})
            QTest::mouseClick(window.findChild<QCheckBox*>(id), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(Boxes(window), (std::array<int, 6>{1, 1, 0, 1, 0, 0}));
        QTest::mouseClick(window.findChild<QPushButton*>(c.button), Qt::LeftButton);
    });
    EXPECT_EQ(result, *c.button == '1' ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(Options(settings), c.expected);
    // Set to 1 beforehand, so a window that cleared the option without a box would be caught with
    // either button.
    EXPECT_EQ(settings.m_bGroupManage, 1);
}

INSTANTIATE_TEST_SUITE_P(Buttons, GlobalSettingWindowTest,
                         ::testing::Values(SettingsCase{"Confirm", "1", {1, 1, 0, 1, 0, 0}},
                                           SettingsCase{"Cancel", "2", {0, 1, 0, 0, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the captions by object name and the vertical order by position, so swapped rows fail
// even when each caption is right.
TEST(GlobalSettingWindowLayout, CaptionsInOrder) {
    CGlobalSettingDlg settings{CGlobalSettingDlg::NoLoad{}};
    CGlobalSettingWindow window(settings);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("系统设置"));
    const char* captions[] = {"退出系统时出现提示确认框、",         "开机时自动运行客服机器人、",
                              "记住帐户信息、程序启动时自动登陆、", "开启自动监测断线重连功能",
                              "软件崩溃后自动发送异常报告",         "开启记录日志功能"};
    // Below any valid position, so a first box at y = 0 still passes.
    int lastY = -1;
    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        auto* box = window.findChild<QCheckBox*>(kBoxes[i]);
        EXPECT_EQ(box->text(), QString::fromUtf8(captions[i]));
        // The layout places the boxes when the window is shown; before that their y values say
        // nothing about the order. Repeated calls change nothing.
        window.show();
        EXPECT_GT(box->y(), lastY);
        lastY = box->y();
    }
}

}  // namespace
