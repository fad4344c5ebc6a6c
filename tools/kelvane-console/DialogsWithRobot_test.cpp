// The operator's dialogs over the running robot: the default script in the
// real script host, logged in through the real messaging client to an
// in-process demo peer, and the knowledge-base manager, the chat-record
// viewer and the default-reply editor working on that same engine. What the
// operator does in a dialog shows in the robot's next answer at the peer,
// and what the robot just said shows in the viewer.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

#include "ChatMsgMgrDlg.h"
#include "ConsoleRobot.h"
#include "DefaultAnswerDlg.h"
#include "DialogsTestSupport.h"
#include "DictMgrDlg.h"
#include "ui/MessageBox.h"

namespace {

using dialogtest::RunModal;

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const qint64 kFriend = 10002;  // 李四 in the demo network
const qint64 kGroup = 20001;

class DialogsWithRobotTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_data.isValid());
        CConsoleRobot::Options options;
        options.script = QStringLiteral(KELVANE_PROGRAM_DIR "/Scripts/init.lua");
        options.dataDir = m_data.path();
        QString error;
        ASSERT_TRUE(m_robot.Start(options, &error)) << error.toStdString();
    }

    // The texts the robot sent back for a friend's message, each checked to
    // have gone to that friend.
    QStringList Ask(const QString& text, qint64 uin = kFriend) {
        QStringList texts;
        for (const RobotAnswer& a : m_robot.FromFriend(uin, text)) {
            EXPECT_EQ(a.where, QStringLiteral("friend %1").arg(uin)) << a.text.toStdString();
            texts << a.text;
        }
        return texts;
    }

    template <typename Window>
    static void Click(Window& window, const char* id) {
        QPushButton* button = window.template findChild<QPushButton*>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    template <typename Window>
    static QTextEdit* Text(Window& window, const char* id) {
        return window.template findChild<QTextEdit*>(id);
    }

    QTemporaryDir m_data;
    CConsoleRobot m_robot;
};

// Added in the manager, a record answers the very next question; changed
// there, its new answer is the one given; the whole base cleared (after
// the operator confirms; not when he cancels), the shop's questions fall
// through to the other answers.
TEST_F(DialogsWithRobotTest, KnowledgeBaseManagerChangesTheNextAnswer) {
    const QString coffeeA = U("店里有免费咖啡。");
    const QString coffeeB = U("咖啡免费喝。");
    const QString freight = U("订单满 99 元包邮，不满 99 元收取运费 8 元，偏远地区以结算页为准。");
    ASSERT_EQ(Ask(U("运费怎么算")), QStringList{freight});
    const QStringList before = Ask(U("有咖啡吗"));
    ASSERT_EQ(before.size(), 1);
    EXPECT_NE(before[0], coffeeA);
    EXPECT_NE(before[0], coffeeB);

    CDictMgrDlg manager(m_robot.Engine());
    int demoRecords = 0;
    {
        CDictMgrWindow window(manager);
        RunModal(window, [&] {
            auto* list = window.findChild<QListWidget*>("1009");
            demoRecords = list->count();
            ASSERT_GT(demoRecords, 10);  // the demo shop on first run
            Text(window, "1011")->setPlainText(U("咖啡 咖啡机"));
            Text(window, "1012")->setPlainText(coffeeA);
            Text(window, "1013")->setPlainText(QString());
            Text(window, "1014")->setPlainText(coffeeB);
            Click(window, "5");
            ASSERT_EQ(list->count(), demoRecords + 1);
            EXPECT_EQ(list->item(demoRecords)->text(),
                      QStringLiteral("%1%2").arg(demoRecords + 1).arg(U("、咖啡 咖啡机")));
        });
    }
    for (int i = 0; i < 5; ++i) {
        const QStringList answer = Ask(U("有咖啡吗"));
        ASSERT_EQ(answer.size(), 1);
        EXPECT_TRUE(answer[0] == coffeeA || answer[0] == coffeeB) << answer[0].toStdString();
    }

    // The new record is the selected last line when the manager opens again.
    {
        CDictMgrWindow window(manager);
        RunModal(window, [&] {
            EXPECT_EQ(Text(window, "1011")->toPlainText(), U("咖啡 咖啡机"));
            Text(window, "1012")->setPlainText(U("咖啡今天售罄。"));
            Text(window, "1014")->setPlainText(QString());
            Click(window, "3");
        });
    }
    EXPECT_EQ(Ask(U("有咖啡吗")), QStringList{U("咖啡今天售罄。")});

    {
        CDictMgrWindow window(manager);
        RunModal(window, [&] {
            auto* list = window.findChild<QListWidget*>("1009");
            SetNextAnswer(kMsgResultCancel);
            Click(window, "1015");
            EXPECT_EQ(list->count(), demoRecords + 1);
            SetNextAnswer(kMsgResultOk);
            Click(window, "1015");
            EXPECT_EQ(list->count(), 0);
        });
    }
    const QStringList after = Ask(U("运费怎么算"));
    ASSERT_EQ(after.size(), 1);
    EXPECT_NE(after[0], freight);
    // Groups get knowledge-base answers only: now none.
    EXPECT_TRUE(m_robot.FromGroup(kGroup, m_robot.MemberOf(kGroup), U("运费怎么算")).empty());
}

// The viewer, opened after a conversation, lists its partner with the
// number of messages and shows the question and the answer on its page.
TEST_F(DialogsWithRobotTest, ChatRecordViewerShowsTheConversationJustHeld) {
    const QStringList answer = Ask(U("可以开发票吗"));
    ASSERT_EQ(answer.size(), 1);
    ASSERT_TRUE(answer[0].startsWith(U("所有订单都可以开电子发票"))) << answer[0].toStdString();

    CChatMsgMgrDlg viewer(m_robot.Engine());
    CChatMsgMgrWindow window(viewer);
    RunModal(window, [&] {
        auto* list = window.findChild<QTreeWidget*>("1007");
        QTreeWidgetItem* partner = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(1) == QString::number(kFriend))
                partner = list->topLevelItem(i);
        }
        ASSERT_NE(partner, nullptr) << "partner " << kFriend << " not listed";
        EXPECT_EQ(partner->text(2), U("李四"));
        EXPECT_FALSE(partner->text(3).isEmpty());  // the last conversation's time
        EXPECT_EQ(partner->text(4), QStringLiteral("2"));  // the question and the answer

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(partner).center());
        const QString page = Text(window, "1006")->toPlainText();
        const qsizetype question = page.indexOf(U("可以开发票吗"));
        const qsizetype reply = page.indexOf(answer[0]);
        EXPECT_NE(question, -1) << page.toStdString();
        EXPECT_NE(reply, -1) << page.toStdString();
        EXPECT_LT(question, reply) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("(%1)").arg(kFriend))) << page.toStdString();
    });
}

// The reply confirmed in the editor answers the next unknown question at
// once; cancelling the editor changes nothing; groups still get no answer.
TEST_F(DialogsWithRobotTest, DefaultReplyFromTheEditorIsUsedAtOnce) {
    const QString unknown = U("zzqx blorp");
    const QStringList original = Ask(unknown);
    ASSERT_EQ(original.size(), 1);

    CDefaultAnswerDlg editor(m_robot.Engine());
    {
        CDefaultAnswerWindow window(editor);
        RunModal(window, [&] {
            EXPECT_EQ(Text(window, "1006")->toPlainText(), original[0]);
            Text(window, "1006")->setPlainText(U("不会保存的回复"));
            Click(window, "2");
        });
    }
    EXPECT_EQ(Ask(unknown), original);

    const QString reply = U("请稍等，马上为您转人工。\n工作时间 9:00-21:00");
    {
        CDefaultAnswerWindow window(editor);
        const int result = RunModal(window, [&] {
            Text(window, "1006")->setPlainText(reply);
            Click(window, "1");
        });
        EXPECT_EQ(result, QDialog::Accepted);
    }
    EXPECT_EQ(Ask(unknown), QStringList{reply});
    EXPECT_EQ(Ask(U("blorp 42"), 10003), QStringList{reply});
    EXPECT_TRUE(m_robot.FromGroup(kGroup, m_robot.MemberOf(kGroup), unknown).empty());
}

}  // namespace
