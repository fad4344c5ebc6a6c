/*
 * Shows a modal message box with the program's own symbols and button texts, or answers without
 * showing one when an answer has been queued. Both ways go through SkinMessageBox, which first
 * records the call in a shared state that the small functions at the end read and set. The state
 * has no lock, and the dialog is built from Qt widgets, so calls belong on the GUI thread.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <deque>

namespace {

// Program-wide state of the message box. Function-local so that nothing Qt is
// built during static initialisation.
struct BoxState {
    QIcon icon;
    // Answers are used up in the order they were queued, one for each call; once none is left,
    // real boxes appear again.
    std::deque<int> pendingAnswers;
    int count = 0;
    QString lastText;
    // Stays -1 until the first message.
    int lastKind = -1;
};

BoxState& State() {
    // Built on the first call, and the same object is returned from then on.
    static BoxState state;
    return state;
}

// The program's own 40 x 40 symbol for a kind, from the resources the
// program links in; null where they are not linked (some tests).
QPixmap SkinSymbolOf(int kind) {
    switch (kind) {
        case kMsgTypeWarning: return QPixmap(":/png/130.png");
        case kMsgTypeError: return QPixmap(":/png/141.png");
        case kMsgTypeQuestion: return QPixmap(":/png/143.png");
        default: return QPixmap(":/png/142.png");
    }
}

// Gives Qt's standard symbol, which remains in place when the program's own picture is not
// available. Unknown kinds count as information.
QMessageBox::Icon SymbolOf(int kind) {
    switch (kind) {
        case kMsgTypeWarning: return QMessageBox::Warning;
        case kMsgTypeError: return QMessageBox::Critical;
        case kMsgTypeQuestion: return QMessageBox::Question;
        default: return QMessageBox::Information;
    }
}

}  // namespace

int SkinMessageBox(const QString& text, int kind, int flags, QWidget* parent) {
    BoxState& state = State();
    // Recorded before the queue is looked at, so calls answered from it are counted too.
    ++state.count;
    state.lastText = text;
    state.lastKind = kind;
    if (!state.pendingAnswers.empty()) {
        const int answer = state.pendingAnswers.front();
        state.pendingAnswers.pop_front();
        return answer;
    }

    // A cancel button appears for questions, and for any other kind when flags is 1.
    const bool question = kind == kMsgTypeQuestion || flags == 1;
    // No standard buttons are requested, because the buttons are added below with their own texts.
    // Without a given parent the active window is used, so the box is modal to what the user is
    // looking at.
    QMessageBox box(SymbolOf(kind), QApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                    parent ? parent : QApplication::activeWindow());
    box.setObjectName("SkinMessageBox");
    if (!state.icon.isNull()) box.setWindowIcon(state.icon);
    if (const QPixmap symbol = SkinSymbolOf(kind); !symbol.isNull()) box.setIconPixmap(symbol);
    QPushButton* ok = box.addButton(QString::fromUtf8("确定"), QMessageBox::AcceptRole);
    ok->setObjectName("IDOK");
    QPushButton* cancel = nullptr;
    if (question) {
        cancel = box.addButton(QString::fromUtf8("取消"), QMessageBox::RejectRole);
        cancel->setObjectName("IDCANCEL");
        // Escape and the window's close button act as this button, so dismissing a question counts
        // as cancelling.
        box.setEscapeButton(cancel);
    } else {
        box.setEscapeButton(ok);
    }
    box.setDefaultButton(ok);
    box.exec();
    // A box without a cancel button gives OK however it was closed; a question gives OK only when
    // that button was clicked.
    return box.clickedButton() == ok || !question ? kMsgResultOk : kMsgResultCancel;
}

void SetSkinMsgBoxIcon(const QIcon& icon) { State().icon = icon; }

// The answer is returned to the caller as it is, without a check that the box would have offered
// it.
void SetNextAnswer(int answer) { State().pendingAnswers.push_back(answer); }

int MessageBoxCount() { return State().count; }

QString LastMessageText() { return State().lastText; }

int LastMessageKind() { return State().lastKind; }
