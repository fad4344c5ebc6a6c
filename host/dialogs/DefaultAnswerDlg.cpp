/*
 * Builds the reply editor, fills it from the script and sends the edited text back on
 * confirmation. The constructor empties the box, reads the reply into a fixed byte buffer and
 * appends it as converted text; OnBnClickedOk makes the opposite conversion. Enter is caught in
 * two places, the event filter on the buttons and the window's own key handler, and both pass it
 * on to the text box.
 */
#include "DefaultAnswerDlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "DialogSupport.h"
#include "LuaInterface.h"
#include "ScriptContract.h"

using namespace kelvane::dialogs;

namespace {

constexpr QColor kReplyColour = FromColorRef(0xE10000);  // blue

// Accepts the main Return key and the keypad's Enter, on the press alone; releases take their
// normal way. The cast is valid only once the type has been checked.
bool IsEnter(const QEvent& event) {
    if (event.type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent&>(event).key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

CDefaultAnswerWindow::CDefaultAnswerWindow(CDefaultAnswerDlg& dialog, QWidget* parent)
    : QDialog(parent), m_engine(dialog.Engine()) {
    setObjectName("181");
    setWindowTitle(QString::fromUtf8("设置默认回复内容"));
    resize(DluX(310), DluY(133));

    m_replyEdit = new QTextEdit(this);
    m_replyEdit->setObjectName("1006");
    m_replyEdit->setAcceptRichText(false);
    m_replyEdit->setTabChangesFocus(true);

    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setObjectName("2");
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(m_replyEdit, 1);
    main->addLayout(buttons);

    // A focused button would take Enter before the dialog sees it.
    ok->installEventFilter(this);
    cancel->installEventFilter(this);
    connect(ok, &QPushButton::clicked, this, &CDefaultAnswerWindow::OnBnClickedOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    CleanScreen(*m_replyEdit, kReplyColour);
    // Zero-filled, so it reads as an empty text if the call leaves it untouched.
    char reply[ScriptContract::kDefaultMessageBytes] = {};
    m_engine.CallFunction(ScriptContract::LFGetDefaultMessage, reply);
    AppendText(*m_replyEdit, FromGbk(reply), kReplyColour);
    m_replyEdit->moveCursor(QTextCursor::End);
    m_replyEdit->setFocus();
}

bool CDefaultAnswerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (IsEnter(*event)) {
        SendEnterToReply(static_cast<const QKeyEvent&>(*event));
        // Reporting the event as handled keeps it from the button, which would otherwise act on
        // it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Catches an Enter that reaches the window itself; QDialog's own handler would click the default
// button, 确定, and so close the editor.
void CDefaultAnswerWindow::keyPressEvent(QKeyEvent* event) {
    if (IsEnter(*event)) {
        SendEnterToReply(*event);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDefaultAnswerWindow::SendEnterToReply(const QKeyEvent& event) {
    // sendEvent needs an event it may modify and does not take ownership, so a copy on the stack
    // serves. The editable text box accepts Enter, so the copy does not travel back up to
    // keyPressEvent.
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                   static_cast<quint16>(event.count()));
    QCoreApplication::sendEvent(m_replyEdit, &copy);
}

void CDefaultAnswerWindow::OnBnClickedOk() {
    // Taken as plain text and sent before accept(); an empty box is sent too, as an empty text.
    const std::string text = ToGbk(m_replyEdit->toPlainText());
    m_engine.CallFunction(ScriptContract::LFSetDefaultMessage, text);
    accept();
}
