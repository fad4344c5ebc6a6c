// The program's one message box.
//
// Every message meant for the operator goes through SkinMessageBox: the login
// results, the dialogs' confirmations. It shows the program icon given to
// SetSkinMsgBoxIcon, is modal, and returns the button chosen. Tests answer
// the next box with SetNextAnswer, so that no test ever blocks on a box.
//
// All functions run on the user-interface thread, after the QApplication
// exists.
#pragma once

#include <QString>

class QIcon;
class QWidget;

// The kinds of box the program shows.
enum DialogMsgType {
    kMsgTypeWarning = 0,
    kMsgTypeError = 1,
    kMsgTypeInformation = 2,  // one button, 确定
    kMsgTypeQuestion = 3,     // two buttons, 确定 and 取消
};

// The buttons a box returns.
inline constexpr int kMsgResultOk = 1;
inline constexpr int kMsgResultCancel = 2;

// Shows `text` (UTF-8 in a QString) as a modal box of `kind` over `parent`
// (the active window when null) and returns kMsgResultOk or
// kMsgResultCancel. Closing the box by its frame or Escape answers
// kMsgResultCancel for a question and kMsgResultOk otherwise. `flags` is kept
// for the callers' sake; 1 asks for the question's buttons on any kind.
int SkinMessageBox(const QString& text, int kind, int flags, QWidget* parent = nullptr);

// The icon every later box shows in its title bar.
void SetSkinMsgBoxIcon(const QIcon& icon);

// Test seam: the next SkinMessageBox returns `answer` at once without showing
// anything. Each call answers one box.
void SetNextAnswer(int answer);
// Test seam: how many boxes were asked for, and the text and kind of the
// last one, whether shown or answered by SetNextAnswer.
int MessageBoxCount();
QString LastMessageText();
int LastMessageKind();
