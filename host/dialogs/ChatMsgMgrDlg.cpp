/*
 * Shows the chat history supplied by the Lua script: partners in the upper list, one page of the
 * selected partner's messages below. The script is asked to load a record set, then for its row
 * count, then for single text fields by row and field, both counted from 1; the calls must keep
 * that order. The message count and current page live in the dialog object. Selecting a partner
 * sets both, the page buttons change only the page, and ShowMsgPage redraws from the two.
 */
#include "ChatMsgMgrDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DialogSupport.h"
#include "LuaInterface.h"
#include "ScriptContract.h"
#include "resources/Resources.h"

using namespace kelvane::dialogs;

namespace {

// A COLORREF holds blue in its high byte and red in its low byte, the reverse of the usual RGB
// notation.
constexpr QColor kHeaderColour = FromColorRef(0xFF0000);  // pure blue
constexpr QColor kMessageColour = FromColorRef(0x000000);

// Partner fields 1 to 4 go straight into list columns 1 to 4; column 0 holds only the icon.
constexpr int kPartnerFields = 4;
constexpr int kRecordFields = 6;

// The program's 16 x 16 menu-image strip and the cell of the loudspeaker,
// the mark of every partner line.
const char kMenuImages[] = ":/bitmaps/174.png";
constexpr int kMenuImageSize = 16;
constexpr int kLoudspeakerCell = 5;

// The loudspeaker cut from the strip; a null icon if the strip lacks it.
QIcon PartnerIcon() {
    // The images are compiled into a static library, whose resources the
    // linker drops unless they are registered.
    InitKelvaneResources();
    const QPixmap strip(QString::fromLatin1(kMenuImages));
    // The strip must reach the end of cell 5: (5 + 1) * 16 = 96 pixels wide and 16 high. An image
    // that failed to load has size 0 and ends here too.
    if (strip.width() < (kLoudspeakerCell + 1) * kMenuImageSize ||
        strip.height() < kMenuImageSize)
        return QIcon();
    // Cell 5 starts at x = 5 * 16 = 80.
    return QIcon(strip.copy(kLoudspeakerCell * kMenuImageSize, 0, kMenuImageSize, kMenuImageSize));
}

// A text field of the script, cut to the record buffer.
std::string FieldValue(CLuaInterface& engine, const ScriptFunction& function, int row, int field) {
    // Zeroed first, so a call that writes nothing yields an empty string instead of stray bytes.
    char buffer[ScriptContract::kRecordTextBytes] = {};
    engine.CallFunction(function, row, field, buffer);
    return buffer;
}

// The partner's number from its decimal text, as an unsigned 32-bit value;
// digits after the first non-digit are ignored, a value too large saturates.
unsigned int PartnerNumber(const QString& text) {
    const std::string digits = text.trimmed().toStdString();
    // "123x" gives 123 and an empty text gives 0; 5000000000 is capped at 4294967295 by the next
    // step.
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
    return static_cast<unsigned int>(std::min<unsigned long long>(value, UINT32_MAX));
}

}  // namespace

// Builds the widgets, connects them and loads the partners last, because LoadMemberList takes its
// column alignments from the header set up here.
CChatMsgMgrWindow::CChatMsgMgrWindow(CChatMsgMgrDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog) {
    setObjectName("169");
    setWindowTitle(QString::fromUtf8("消息管理器"));
    resize(DluX(423), DluY(289));

    m_memberList = new QTreeWidget(this);
    m_memberList->setObjectName("1007");
    m_memberList->setRootIsDecorated(false);
    m_memberList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_memberList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_memberList->setIconSize(QSize(16, 16));
    // The order matters: a column's index is also the script's field number, and column 1 must
    // stay the partner number that the selection handler reads.
    const struct {
        const char* heading;
        Qt::Alignment alignment;
        int width;
    } columns[] = {
        {"", Qt::AlignCenter, 20},         {"QQ号码", Qt::AlignLeft | Qt::AlignVCenter, 120},
        {"QQ昵称", Qt::AlignCenter, 180},  {"最后对话时间", Qt::AlignCenter, 200},
        {"信息条数", Qt::AlignCenter, 90},
    };
    m_memberList->setColumnCount(static_cast<int>(std::size(columns)));
    QTreeWidgetItem* header = m_memberList->headerItem();
    for (int c = 0; c < static_cast<int>(std::size(columns)); ++c) {
        header->setText(c, QString::fromUtf8(columns[c].heading));
        header->setTextAlignment(c, columns[c].alignment);
        m_memberList->setColumnWidth(c, columns[c].width);
    }

    m_messageView = new QTextEdit(this);
    m_messageView->setObjectName("1006");
    m_messageView->setReadOnly(true);

    m_pageLabel = new QLabel(QString::fromUtf8("当前页: 8/8"), this);
    m_pageLabel->setObjectName("1017");
    m_pageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_pageLabel);
    bottom->addStretch(1);
    QPushButton* first = AddButton(*bottom, *this, "5", "首页");
    QPushButton* previous = AddButton(*bottom, *this, "4", "上一页");
    QPushButton* next = AddButton(*bottom, *this, "3", "下一页");
    QPushButton* last = AddButton(*bottom, *this, "1018", "尾页");

    auto* main = new QVBoxLayout(this);
    // Spare height is shared 2 to 3 between the partner list and the messages.
    main->addWidget(m_memberList, 2);
    main->addWidget(m_messageView, 3);
    main->addLayout(bottom);

    connect(m_memberList, &QTreeWidget::itemSelectionChanged, this,
            &CChatMsgMgrWindow::OnLvnItemchangedMemberList);
    connect(first, &QPushButton::clicked, this, &CChatMsgMgrWindow::OnBnClickedFirstPage);
    connect(previous, &QPushButton::clicked, this, &CChatMsgMgrWindow::OnBnClickedPrevPage);
    connect(next, &QPushButton::clicked, this, &CChatMsgMgrWindow::OnBnClickedNextPage);
    connect(last, &QPushButton::clicked, this, &CChatMsgMgrWindow::OnBnClickedLastPage);

    LoadMemberList();
}

// Rebuilds the partner list from the script. With no partners it stays empty, since the old rows
// are cleared before the script is asked.
void CChatMsgMgrWindow::LoadMemberList() {
    // Filling the list is no selection by the operator.
    const QSignalBlocker quiet(m_memberList);
    m_memberList->clear();
    CLuaInterface& engine = m_dialog.Engine();
    engine.CallFunction(ScriptContract::LFLoadAllMembersInfo);
    // Starts at 0 so that a call which stores no count is treated as no partners.
    int count = 0;
    engine.CallFunction(ScriptContract::LFGetMembersInfoRecordRowCount, &count);
    if (count <= 0) return;

    const QIcon icon = PartnerIcon();
    QTreeWidgetItem* header = m_memberList->headerItem();
    // The items are built without a parent and collected first, so they can be reversed and added
    // in one step; the tree takes ownership when they are added.
    QList<QTreeWidgetItem*> rows;
    rows.reserve(count);
    for (int row = 1; row <= count; ++row) {
        auto* item = new QTreeWidgetItem;
        item->setIcon(0, icon);
        for (int field = 1; field <= kPartnerFields; ++field) {
            item->setText(
                field, FromGbk(FieldValue(engine, ScriptContract::LFGetMembersInfoRecordValue, row,
                                          field)));
            item->setTextAlignment(field, Qt::Alignment(header->textAlignment(field)));
        }
        rows.append(item);
    }
    // Each row goes on top of the ones before it: the script's last row is
    // the list's first.
    std::reverse(rows.begin(), rows.end());
    m_memberList->addTopLevelItems(rows);
}

// Loads the messages of the newly selected partner and shows the last page first.
void CChatMsgMgrWindow::OnLvnItemchangedMemberList() {
    const QList<QTreeWidgetItem*> selected = m_memberList->selectedItems();
    // The signal also fires when the selection becomes empty; the messages on display then stay as
    // they are.
    if (selected.isEmpty()) return;
    const unsigned int number = PartnerNumber(selected.front()->text(1));
    CLuaInterface& engine = m_dialog.Engine();
    engine.CallFunction(ScriptContract::LFLoadAllChatMsgInfo, number);
    // Reset before the call, so the previous partner's count cannot survive if the script stores
    // none.
    m_dialog.m_nMsgCount = 0;
    engine.CallFunction(ScriptContract::LFGetChatMsgInfoRecordRowCount, &m_dialog.m_nMsgCount);
    m_dialog.m_nCurPage = m_dialog.PageCount();
    ShowMsgPage();
}

// Redraws the message view and the page label from the dialog's current page and message count.
// Callers set the page first.
void CChatMsgMgrWindow::ShowMsgPage() {
    // Painting is held back until the page is complete, which avoids flicker; it must be switched
    // on again below.
    m_messageView->setUpdatesEnabled(false);
    m_messageView->clear();
    const int page = m_dialog.m_nCurPage;
    // Rows count from 1. If the page size were 20, page 3 of 45 messages would cover rows 41 to
    // 45, the upper end cut from 60 by the message count. Page 0 gives first row 1 and last row 0,
    // so the loop does not run.
    const int firstRow = std::max((page - 1) * CChatMsgMgrDlg::kPageSize + 1, 1);
    const int lastRow = std::min(page * CChatMsgMgrDlg::kPageSize, m_dialog.m_nMsgCount);

    CLuaInterface& engine = m_dialog.Engine();
    QTextCursor cursor(m_messageView->document());
    // Groups all insertions into one edit, so the document is not laid out again for each line.
    cursor.beginEditBlock();
    QTextCharFormat header;
    header.setForeground(kHeaderColour);
    QTextCharFormat message;
    message.setForeground(kMessageColour);
    for (int row = firstRow; row <= lastRow; ++row) {
        QString fields[kRecordFields];
        for (int field = 1; field <= kRecordFields; ++field)
            fields[field - 1] = FromGbk(
                FieldValue(engine, ScriptContract::LFGetChatMsgInfoRecordValue, row, field));
        // Shows script fields 2, 1 and 5. The three values go through a single arg call because
        // chained calls would also replace a "%1" that happened to be inside an earlier value.
        cursor.insertText(QStringLiteral("%1(%2)  %3\n").arg(fields[1], fields[0], fields[4]),
                          header);
        // Field 6 is the message body, on a line of its own below the header.
        cursor.insertText(QStringLiteral("  %1\n").arg(fields[5]), message);
    }
    cursor.endEditBlock();
    m_messageView->setUpdatesEnabled(true);

    m_pageLabel->setText(QString::fromUtf8("当前面：%1 / %2").arg(page).arg(m_dialog.PageCount()));
}

void CChatMsgMgrWindow::OnBnClickedFirstPage() {
    // Already on the first page, so the script is not asked for the same rows again.
    if (m_dialog.m_nCurPage == 1) return;
    m_dialog.m_nCurPage = 1;
    ShowMsgPage();
}

void CChatMsgMgrWindow::OnBnClickedPrevPage() {
    // Using <= rather than == also stops at page 0, so the number never turns negative.
    if (m_dialog.m_nCurPage <= 1) return;
    --m_dialog.m_nCurPage;
    ShowMsgPage();
}

void CChatMsgMgrWindow::OnBnClickedNextPage() {
    // The page count is asked for on each click, so the limit follows the partner now selected.
    if (m_dialog.m_nCurPage >= m_dialog.PageCount()) return;
    ++m_dialog.m_nCurPage;
    ShowMsgPage();
}

void CChatMsgMgrWindow::OnBnClickedLastPage() {
    // Held in a local so that the test and the new page use the same value.
    const int pages = m_dialog.PageCount();
    if (m_dialog.m_nCurPage == pages) return;
    m_dialog.m_nCurPage = pages;
    ShowMsgPage();
}
