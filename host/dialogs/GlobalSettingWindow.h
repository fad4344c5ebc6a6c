// The settings dialog's window ("系统设置"): six of the settings object's
// options as check boxes. It is made for one opening; the settings object
// (CGlobalSettingDlg) holds the data for the whole process.
#pragma once

#include <QDialog>

class CGlobalSettingDlg;
class QCheckBox;

// Shows the options of `settings` when built. 确定 (object name "1") copies
// the boxes back into `settings` and closes; 取消 ("2"), Esc and the close box
// close without a change. Nothing is written to disk here: the settings
// object saves its file at process exit. Check boxes by object name: "1007"
// exit prompt, "1009" start with the system, "1010" automatic login, "1011"
// automatic reconnection, "1012" crash reports, "1013" program log.
class CGlobalSettingWindow : public QDialog {
    Q_OBJECT

public:
    // `settings` must outlive the window.
    explicit CGlobalSettingWindow(CGlobalSettingDlg& settings, QWidget* parent = nullptr);

private:
    void OnOK();

    struct Option {
        QCheckBox* box;
        int* member;
    };

    CGlobalSettingDlg& m_settings;
    Option m_options[6] = {};
};
