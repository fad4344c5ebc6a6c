// The dialogs over a script that defines none of their functions: every call
// fails (and is logged), and each dialog shows its preset empty values.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "ChatMsgMgrDlg.h"
#include "DefaultAnswerDlg.h"
#include "DialogsTestSupport.h"
#include "DictMgrDlg.h"
#include "LuaInterface.h"
#include "ScriptTestSupport.h"

using namespace dialogtest;

namespace {

// Each dialog lives in its own block, so its window is destroyed before the dialog object it
// shows, and both before the engine they borrow. The log is read after the last block, so calls
// made while a window closes count too.
TEST(ScriptlessDialogs, OpenEmptyAndLogEachMissingFunction) {
    CLuaInterface engine;
    const scripttest::LogWatch log;
    {
        CDictMgrDlg knowledge(engine);
        CDictMgrWindow window(knowledge);
        RunModal(window, [&] {
            EXPECT_EQ(window.findChild<QListWidget*>("1009")->count(), 0);
            window.findChild<QTextEdit*>("1011")->setPlainText("q");
            // The typed "q" gives the click something to send. The list still has to show 0 rows
            // afterwards: a failed script call must not leave a row behind.
            QTest::mouseClick(window.findChild<QPushButton*>("5"), Qt::LeftButton);
            EXPECT_EQ(window.findChild<QListWidget*>("1009")->count(), 0);
        });
    }
    {
        CChatMsgMgrDlg chats(engine);
        CChatMsgMgrWindow window(chats);
        RunModal(window, [&] {
            EXPECT_EQ(window.findChild<QTreeWidget*>("1007")->topLevelItemCount(), 0);
        });
    }
    {
        CDefaultAnswerDlg reply(engine);
        CDefaultAnswerWindow window(reply);
        RunModal(window, [&] {
            EXPECT_TRUE(window.findChild<QTextEdit*>("1006")->toPlainText().isEmpty());
        });
    }
    // 未定义的脚本函数(%s), as the log holds it.
    for (const char* function : {"LFLoadAllDatas", "LFAddNewRecord", "LFSaveAllDatas",
                                 "LFGetMembersInfoRecordRowCount", "LFGetDefaultMessage"})
        EXPECT_GE(log.Count("未定义的脚本函数(" + std::string(function) + ")"), 1) << function;
}

}  // namespace
