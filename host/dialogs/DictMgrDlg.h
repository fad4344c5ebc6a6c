// The knowledge-base manager: the operator's window onto the script's
// question-and-answer records.
//
// The records live with the script. A record has four GBK texts (1 the
// question keywords, 2 to 4 the answers) and is addressed by its row, 1 to
// the count the script gives, in the script's order; list line n - 1 is row
// n. The window asks the script for every text it shows and hands every
// change to it at once (see ScriptContract for the calls and their formats).
// Everything runs on the user-interface thread.
#pragma once

#include <QDialog>

class CLuaInterface;
class QListWidget;
class QTextEdit;

// The manager's lasting part: one per process, from the first opening to
// process exit, holding no widget. Its life brackets the script's knowledge
// base: it is built once per run and saved once at exit.
class CDictMgrDlg {
public:
    // Calls LFLoadAllDatas. `engine` must outlive this object; for the
    // program's object, built on first use, it is the engine built before
    // it during static initialisation, which is destroyed after it.
    explicit CDictMgrDlg(CLuaInterface& engine);
    // Calls LFSaveAllDatas.
    ~CDictMgrDlg();

    CDictMgrDlg(const CDictMgrDlg&) = delete;
    CDictMgrDlg& operator=(const CDictMgrDlg&) = delete;

    CLuaInterface& Engine() const { return m_engine; }

private:
    CLuaInterface& m_engine;
};

// The manager's window ("知识库管理"), made for one opening. Building it
// fills the list from the script. Controls, by object name: "1009" the
// record list, "1011" the question keywords, "1012" to "1014" the answers,
// buttons "5" 添加, "4" 删除, "3" 修改, "1015" 清空.
class CDictMgrWindow : public QDialog {
    Q_OBJECT

public:
    // `dialog` must outlive the window.
    explicit CDictMgrWindow(CDictMgrDlg& dialog, QWidget* parent = nullptr);

    // Rebuilds the list from the script, keeps the selected line index when
    // the list still has it (else selects the last line) and shows the
    // selected record in the four boxes.
    void RefreshRecordList();

private:
    void OnBnClickedAdd();
    void OnBnClickedDelete();
    void OnBnClickedModify();
    void OnBnClickedClear();
    // Shows the four texts of the selected record; does nothing when no line
    // is selected.
    void OnLbnSelchangeRecordList();

    QTextEdit* Box(int field) const;

    CLuaInterface& m_engine;
    QListWidget* m_recordList = nullptr;
    QTextEdit* m_questionEdit = nullptr;
    QTextEdit* m_answerEdit1 = nullptr;
    QTextEdit* m_answerEdit2 = nullptr;
    QTextEdit* m_answerEdit3 = nullptr;
};
