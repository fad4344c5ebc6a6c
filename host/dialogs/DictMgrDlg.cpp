/*
 * Shows the script's question-and-answer records in a list with four edit boxes and passes the
 * operator's changes back to the script. No copy of the records is kept here beyond what the
 * widgets show. A button handler sends its change and then calls RefreshRecordList, which reads
 * the rows again, restores a selection and fills the boxes through OnLbnSelchangeRecordList. List
 * lines count from 0 and script rows from 1, so each crossing between them adds 1. CDictMgrDlg
 * loads and saves around the windows opened over it.
 */
#include "DictMgrDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>
#include <string>

#include "DialogSupport.h"
#include "LuaInterface.h"
#include "ScriptContract.h"
#include "log/Logger.h"
#include "ui/MessageBox.h"

using namespace kelvane::dialogs;

namespace {

// The value is laid out as blue, green, red from the high byte down: 0x408000 gives red 0, green
// 128, blue 64.
constexpr QColor kQuestionColour = FromColorRef(0x408000);  // dark green
constexpr QColor kAnswerColour = FromColorRef(0xE10000);    // blue

// The separator of a list line, the ideographic comma, in GBK.
constexpr const char kLineSeparator[] = "\xA1\xA2";

// Field `field` of record `row`, cut to the record buffer.
std::string RecordValue(CLuaInterface& engine, int row, int field) {
    // Zeroed first, so a call that writes nothing yields an empty text instead of stray bytes.
    char buffer[ScriptContract::kRecordTextBytes] = {};
    engine.CallFunction(ScriptContract::LFGetRecordValue, row, field, buffer);
    return buffer;
}

}  // namespace

// Loading belongs to this object and not to the window, so reopening a window over it shows the
// script's current data without a second load.
CDictMgrDlg::CDictMgrDlg(CLuaInterface& engine) : m_engine(engine) {
    m_engine.CallFunction(ScriptContract::LFLoadAllDatas);
}

CDictMgrDlg::~CDictMgrDlg() {
    m_engine.CallFunction(ScriptContract::LFSaveAllDatas);
}

CDictMgrWindow::CDictMgrWindow(CDictMgrDlg& dialog, QWidget* parent)
    : QDialog(parent), m_engine(dialog.Engine()) {
    setObjectName("171");
    setWindowTitle(QString::fromUtf8("知识库管理"));
    resize(DluX(421), DluY(278));

    m_recordList = new QListWidget(this);
    m_recordList->setObjectName("1009");
    m_recordList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every line is one line of text: the view need not measure ten thousand
    // of them one by one.
    m_recordList->setUniformItemSizes(true);

    auto* boxes = new QGridLayout;
    // The order follows the script's field numbers 1 to 4, as in Box(). Each row carries the
    // address of the member that the loop below sets to its new box.
    const struct {
        const char* id;
        const char* label;
        QColor colour;
        QTextEdit** box;
    } fields[] = {
        {"1011", "问题关键词", kQuestionColour, &m_questionEdit},
        {"1012", "回答壹", kAnswerColour, &m_answerEdit1},
        {"1013", "回答贰", kAnswerColour, &m_answerEdit2},
        {"1014", "回答叁", kAnswerColour, &m_answerEdit3},
    };
    int line = 0;
    for (const auto& field : fields) {
        // The label is written downwards, one character a line, below an
        // empty first line.
        QString vertical;
        // "回答壹" becomes a line break before each of its three characters, four lines with the
        // first one empty.
        for (const QChar c : QString::fromUtf8(field.label)) vertical += QLatin1Char('\n') + c;
        auto* label = new QLabel(vertical, this);
        label->setAlignment(Qt::AlignCenter);
        auto* box = new QTextEdit(this);
        box->setObjectName(QString::fromLatin1(field.id));
        // Records are plain text, so pasted formatting is dropped. Tab moves on to the next
        // control instead of entering a tab character into a record.
        box->setAcceptRichText(false);
        box->setTabChangesFocus(true);
        box->setTextColor(field.colour);
        *field.box = box;
        boxes->addWidget(label, line, 0);
        boxes->addWidget(box, line, 1);
        boxes->setRowStretch(line, 1);
        ++line;
    }
    auto* buttons = new QHBoxLayout;
    QPushButton* add = AddButton(*buttons, *this, "5", "添加");
    QPushButton* del = AddButton(*buttons, *this, "4", "删除");
    QPushButton* modify = AddButton(*buttons, *this, "3", "修改");
    QPushButton* clear = AddButton(*buttons, *this, "1015", "清空");

    auto* right = new QVBoxLayout;
    right->addLayout(boxes, 1);
    right->addLayout(buttons);
    auto* main = new QHBoxLayout(this);
    main->addWidget(m_recordList, 1);
    main->addLayout(right, 1);

    connect(add, &QPushButton::clicked, this, &CDictMgrWindow::OnBnClickedAdd);
    connect(del, &QPushButton::clicked, this, &CDictMgrWindow::OnBnClickedDelete);
    connect(modify, &QPushButton::clicked, this, &CDictMgrWindow::OnBnClickedModify);
    connect(clear, &QPushButton::clicked, this, &CDictMgrWindow::OnBnClickedClear);
    connect(m_recordList, &QListWidget::currentRowChanged, this,
            &CDictMgrWindow::OnLbnSelchangeRecordList);

    // Comes last because it writes to the list and, through Box(), to the four boxes, which must
    // exist by then.
    RefreshRecordList();
}

// `field` must be 1 to 4, the script's numbering; it is not checked before indexing.
QTextEdit* CDictMgrWindow::Box(int field) const {
    QTextEdit* const boxes[] = {m_questionEdit, m_answerEdit1, m_answerEdit2, m_answerEdit3};
    return boxes[field - 1];
}

void CDictMgrWindow::RefreshRecordList() {
    // Read before clear(), which leaves the list without a current row.
    const int selected = m_recordList->currentRow();
    {
        // Selection changes made here are not the operator's: the record is
        // shown once, below.
        const QSignalBlocker quiet(m_recordList);
        m_recordList->setUpdatesEnabled(false);
        m_recordList->clear();
        // Emptied here because OnLbnSelchangeRecordList returns early without a selection;
        // otherwise the texts of a deleted last record would stay in the boxes.
        for (int field = 1; field <= 4; ++field)
            CleanScreen(*Box(field), field == 1 ? kQuestionColour : kAnswerColour);

        // Starts at 0 so that a call that sets nothing gives an empty list.
        int count = 0;
        m_engine.CallFunction(ScriptContract::LFGetRecordRowCount, &count);
        QStringList lines;
        lines.reserve(count > 0 ? count : 0);
        for (int row = 1; row <= count; ++row) {
            const std::string text =
                std::to_string(row) + kLineSeparator + RecordValue(m_engine, row, 1);
            // The record text is passed as an argument, not as the format, so a percent sign in it
            // is logged as it stands.
            CLogger::Instance().writeLog("%s", text.c_str());
            lines.append(FromGbk(text));
        }
        m_recordList->addItems(lines);
        m_recordList->setUpdatesEnabled(true);

        const int next = selected != -1 && selected < count ? selected : count - 1;
        m_recordList->setCurrentRow(next);
    }
    // Called by hand because the blocked list sent no signal. This gives one reading of the record
    // per refresh, even when the row index has not changed.
    OnLbnSelchangeRecordList();
}

void CDictMgrWindow::OnLbnSelchangeRecordList() {
    const int selected = m_recordList->currentRow();
    if (selected == -1) return;
    const int row = selected + 1;
    for (int field = 1; field <= 4; ++field) {
        const std::string text = RecordValue(m_engine, row, field);
        const QColor colour = field == 1 ? kQuestionColour : kAnswerColour;
        QTextEdit& box = *Box(field);
        CleanScreen(box, colour);
        AppendText(box, FromGbk(text), colour);
    }
}

void CDictMgrWindow::OnBnClickedAdd() {
    // The boxes are read before the call and the refresh, since the refresh overwrites them with
    // the selected record.
    const std::string question = ToGbk(m_questionEdit->toPlainText());
    if (question.empty()) return;
    const std::string answer1 = ToGbk(m_answerEdit1->toPlainText());
    const std::string answer2 = ToGbk(m_answerEdit2->toPlainText());
    const std::string answer3 = ToGbk(m_answerEdit3->toPlainText());
    int ignored = 0;  // the script's answer to an addition is not used
    m_engine.CallFunction(ScriptContract::LFAddNewRecord, question, answer1, answer2, answer3,
                          &ignored);
    // The line selected before stays selected, so the boxes go back to that record rather than
    // showing the new one. With nothing selected before, the last line is shown.
    RefreshRecordList();
}

void CDictMgrWindow::OnBnClickedDelete() {
    const int selected = m_recordList->currentRow();
    if (selected == -1) return;
    m_engine.CallFunction(ScriptContract::LFDelRecord, selected + 1);
    RefreshRecordList();
}

void CDictMgrWindow::OnBnClickedModify() {
    const int selected = m_recordList->currentRow();
    if (selected == -1) return;
    // Unlike an addition, a change goes to the script even with empty keywords; the record then
    // keeps its row with an empty text.
    const std::string question = ToGbk(m_questionEdit->toPlainText());
    const std::string answer1 = ToGbk(m_answerEdit1->toPlainText());
    const std::string answer2 = ToGbk(m_answerEdit2->toPlainText());
    const std::string answer3 = ToGbk(m_answerEdit3->toPlainText());
    m_engine.CallFunction(ScriptContract::LFUpdateRecord, selected + 1, question, answer1, answer2,
                          answer3);
    RefreshRecordList();
}

void CDictMgrWindow::OnBnClickedClear() {
    const int answer =
        SkinMessageBox(QString::fromUtf8("确认要删除所有的知识库吗?"), kMsgTypeQuestion, 1, this);
    // Cancel is the one answer that stops here; another result goes on to the clearing.
    if (answer == kMsgResultCancel) return;
    m_engine.CallFunction(ScriptContract::LFClearAllRecords);
    RefreshRecordList();
}
