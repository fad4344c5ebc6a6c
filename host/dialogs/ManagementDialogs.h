// The tray menu's way into the management dialogs.
//
// Each function opens its dialog modally over `parent` and returns when the
// operator closes it. A dialog that is already open is brought to the front
// instead, and the function returns at once. If `parent` is destroyed while
// the dialog runs, the dialog goes with it and the function returns. The
// dialogs keep no data of their own beyond what the script gives them; their
// data objects live from first use to process exit, their windows only while
// open. The script engine is the program's g_LuaInterface and the settings
// object its g_settingDlg (host/app/Globals.cpp, which the program compiles
// in). The first opening of the knowledge base has the script load its
// records; the knowledge base's object has it save them at process exit,
// before the engine goes. User-interface thread only.
#pragma once

class QWidget;

void OpenChatRecords(QWidget* parent);    // command 32788, 查看聊天记录
void OpenKnowledgeBase(QWidget* parent);  // command 32798, 知识库管理
void OpenSettings(QWidget* parent);       // command 32800, 系统设置
void OpenDefaultReply(QWidget* parent);   // command 32805, 设置默认回复内容
