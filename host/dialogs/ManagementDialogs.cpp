#include "ManagementDialogs.h"

#include <QPointer>

#include "ChatMsgMgrDlg.h"
#include "DefaultAnswerDlg.h"
#include "DictMgrDlg.h"
#include "GlobalSettingWindow.h"
#include "Globals.h"

namespace {

// Brings the window in `open` to the front when it exists (the dialog is
// open: a nested event loop called us again), else runs a new `Window` over
// `data` modally, keeping it in `open` while it runs.
//
// The window is made on the heap and watched by `open` rather than kept on
// the stack: when its parent is destroyed while it runs (the program is ended
// from the tray menu), the parent deletes it, and the QPointer then tells this
// function not to delete it a second time.
template <typename Window, typename Data>
void OpenOnce(QPointer<Window>& open, Data& data, QWidget* parent) {
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    open = new Window(data, parent);
    open->exec();
    delete open.data();  // null when the parent has deleted it
}

}  // namespace

// The dialogs' lasting objects are function-local statics: each is built on
// the first opening, after the script engine, and so destroyed before it at
// process exit; the knowledge base still saves through the engine then.

void OpenChatRecords(QWidget* parent) {
    static CChatMsgMgrDlg dialog(g_LuaInterface);
    static QPointer<CChatMsgMgrWindow> open;
    OpenOnce(open, dialog, parent);
}

void OpenKnowledgeBase(QWidget* parent) {
    static CDictMgrDlg dialog(g_LuaInterface);
    static QPointer<CDictMgrWindow> open;
    OpenOnce(open, dialog, parent);
}

void OpenSettings(QWidget* parent) {
    static QPointer<CGlobalSettingWindow> open;
    OpenOnce(open, g_settingDlg, parent);
}

void OpenDefaultReply(QWidget* parent) {
    static CDefaultAnswerDlg dialog(g_LuaInterface);
    static QPointer<CDefaultAnswerWindow> open;
    OpenOnce(open, dialog, parent);
}
