// The default-reply editor: the text the script answers with when it has
// nothing better. The script keeps the text (see ScriptContract); the editor
// reads it when it opens and hands it back when the operator confirms.
// Everything runs on the user-interface thread.
#pragma once

#include <QDialog>

class CLuaInterface;
class QTextEdit;

// The editor's lasting part: one per process, from the first opening to
// process exit, holding no widget.
class CDefaultAnswerDlg {
public:
    // `engine` must outlive this object.
    explicit CDefaultAnswerDlg(CLuaInterface& engine) : m_engine(engine) {}

    CDefaultAnswerDlg(const CDefaultAnswerDlg&) = delete;
    CDefaultAnswerDlg& operator=(const CDefaultAnswerDlg&) = delete;

    CLuaInterface& Engine() const { return m_engine; }

private:
    CLuaInterface& m_engine;
};

// The editor's window ("设置默认回复内容"), made for one opening; building it
// reads the reply from the script (up to 4095 bytes, cut at a character
// boundary). Controls, by object name: "1006" the reply text, buttons "1"
// 确定 (hands the whole text to the script and closes) and "2" 取消 (closes;
// so do Esc and the close box). Enter, wherever the focus is, goes to the
// text as a line break and never presses a button.
class CDefaultAnswerWindow : public QDialog {
    Q_OBJECT

public:
    // `dialog` must outlive the window.
    explicit CDefaultAnswerWindow(CDefaultAnswerDlg& dialog, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnBnClickedOk();
    // Hands an Enter key press to the reply box.
    void SendEnterToReply(const QKeyEvent& event);

    CLuaInterface& m_engine;
    QTextEdit* m_replyEdit = nullptr;
};
