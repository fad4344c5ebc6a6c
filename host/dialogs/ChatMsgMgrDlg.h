// The chat-record viewer: the chat partners the script knows and, for the
// partner selected, that partner's chat records twenty to a page.
//
// The records live with the script (see ScriptContract for the calls). A
// partner has four GBK texts (QQ number, nickname, time of the last
// conversation, number of messages); a chat record has six, of which the
// viewer shows field 2, field 1 in parentheses and field 5 on a header line
// and field 6 on the line below. Rows count from 1 in the script's order.
// Everything runs on the user-interface thread.
#pragma once

#include <QDialog>

class CLuaInterface;
class QLabel;
class QTextEdit;
class QTreeWidget;

// The viewer's lasting part: one per process, from the first opening to
// process exit, holding no widget. The record count and page of the partner
// last selected stay from one opening to the next.
class CChatMsgMgrDlg {
public:
    static constexpr int kPageSize = 20;

    // `engine` must outlive this object.
    explicit CChatMsgMgrDlg(CLuaInterface& engine) : m_engine(engine) {}

    CChatMsgMgrDlg(const CChatMsgMgrDlg&) = delete;
    CChatMsgMgrDlg& operator=(const CChatMsgMgrDlg&) = delete;

    CLuaInterface& Engine() const { return m_engine; }

    // Pages of m_nMsgCount records: the count divided by the page size,
    // rounded up; 0 for no records.
    int PageCount() const {
        return m_nMsgCount > 0 ? (m_nMsgCount + kPageSize - 1) / kPageSize : 0;
    }

    int m_nMsgCount = 0;  // chat records of the partner last selected
    int m_nCurPage = 0;   // page shown, from 1; 0 before any and for no records

private:
    CLuaInterface& m_engine;
};

// The viewer's window ("消息管理器"), made for one opening. Building it loads
// the partner list, last script row first. Controls, by object name: "1007"
// the partner list, "1006" the page of records, "1017" the page indicator,
// buttons "5" 首页, "4" 上一页, "3" 下一页, "1018" 尾页.
class CChatMsgMgrWindow : public QDialog {
    Q_OBJECT

public:
    // `dialog` must outlive the window.
    explicit CChatMsgMgrWindow(CChatMsgMgrDlg& dialog, QWidget* parent = nullptr);

private:
    void LoadMemberList();
    // The partner selected: loads its records and shows its last page.
    void OnLvnItemchangedMemberList();
    // Shows page m_nCurPage and the indicator.
    void ShowMsgPage();
    void OnBnClickedFirstPage();
    void OnBnClickedPrevPage();
    void OnBnClickedNextPage();
    void OnBnClickedLastPage();

    CChatMsgMgrDlg& m_dialog;
    QTreeWidget* m_memberList = nullptr;
    QTextEdit* m_messageView = nullptr;
    QLabel* m_pageLabel = nullptr;
};
