// Stand-ins until the management dialogs are built: each logs that it was
// asked for.
#include "ManagementDialogs.h"

#include "log/Logger.h"

void OpenChatRecords(QWidget*) { CLogger::Instance().writeLog("chat records: not built yet"); }
void OpenKnowledgeBase(QWidget*) { CLogger::Instance().writeLog("knowledge base: not built yet"); }
void OpenSettings(QWidget*) { CLogger::Instance().writeLog("settings: not built yet"); }
void OpenDefaultReply(QWidget*) { CLogger::Instance().writeLog("default reply: not built yet"); }
