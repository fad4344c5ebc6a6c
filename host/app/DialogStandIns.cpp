// The management dialogs' entry points for programs that show the main
// window without the program's static objects (its tests, the screenshot
// tool): they open nothing. Tests see the commands through
// CKelvaneDlg::SetDialogOpener instead.
#include "ManagementDialogs.h"

void OpenChatRecords(QWidget*) {}
void OpenKnowledgeBase(QWidget*) {}
void OpenSettings(QWidget*) {}
void OpenDefaultReply(QWidget*) {}
