// The default-reply editor over the test script.
#include "DefaultAnswerDlg.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "DialogsTestSupport.h"

using namespace dialogtest;

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Script and dialog object last for one test, while every Open builds a new window. A second Open
// in the same test therefore shows what the script holds by then, not what was left in the earlier
// window.
class DefaultAnswerDlgTest : public ::testing::Test {
protected:
    // Opens the editor and runs `steps` in its loop; returns exec()'s result.
    int Open(const std::function<void(CDefaultAnswerWindow&)>& steps) {
        CDefaultAnswerWindow window(dialog);
        return RunModal(window, [&] { steps(window); });
    }
    static QTextEdit* Reply(CDefaultAnswerWindow& window) {
        return window.findChild<QTextEdit*>("1006");
    }
    static QPushButton* Button(CDefaultAnswerWindow& window, const char* id) {
        return window.findChild<QPushButton*>(id);
    }
    // The opening parenthesis ends the name, so a longer function name with the same beginning is
    // not counted.
    int SetCalls() { return CountCalls(script.Engine(), "LFSetDefaultMessage("); }
    std::string Sent() { return Utf8(Received(script.Engine(), "LFSetDefaultMessage", 1)); }

    // Must stay ahead of `dialog`, which refers to this script's engine and has to be destroyed
    // first.
    ScriptFixture script;
    CDefaultAnswerDlg dialog{script.Engine()};
};

TEST_F(DefaultAnswerDlgTest, ShowsTheScriptsReplyOfSeveralLinesInBlue) {
    script.SetReply("您好，客服暂时不在。\n请留言，我们尽快回复。");
    Open([&](CDefaultAnswerWindow& window) {
        EXPECT_EQ(Reply(window)->toPlainText(), U("您好，客服暂时不在。\n请留言，我们尽快回复。"));
        const QTextCharFormat format =
            Reply(window)->document()->begin().begin().fragment().charFormat();
        // The blue of 0x00E10000: its third byte, 0xE1, is 225.
        EXPECT_EQ(format.foreground().color(), QColor(0, 0, 225));
        EXPECT_EQ(Button(window, "1")->text(), U("确定"));
        EXPECT_TRUE(Button(window, "1")->isDefault());
    });
    // The log is compared as a whole: opening reads the reply once, and nothing is written back
    // without a confirmation.
    EXPECT_EQ(Calls(script.Engine()), "LFGetDefaultMessage()");
}

TEST_F(DefaultAnswerDlgTest, EnterNeverClosesAndGoesToTheText) {
    script.SetReply("旧回复");
    const int result = Open([&](CDefaultAnswerWindow& window) {
        QTextEdit* reply = Reply(window);
        reply->setFocus();
        // Puts the cursor behind the old text, so the line break and "abc" are added at its end.
        reply->moveCursor(QTextCursor::End);
        QTest::keyClick(reply, Qt::Key_Return);
        QTest::keyClicks(reply, "abc");
        // Enter on the focused 确定 button goes to the text as well.
        Button(window, "1")->setFocus();
        // Sent straight to the buttons, these keys meet the window's event filter, unlike the
        // Return above, which the text box took itself. Both kinds of Enter are tried, one on each
        // button.
        QTest::keyClick(Button(window, "1"), Qt::Key_Return);
        QTest::keyClick(Button(window, "2"), Qt::Key_Enter);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(SetCalls(), 0);
        // One break comes before "abc"; the two after it are the Enters pressed on 确定 and 取消,
        // inserted where the cursor was left.
        EXPECT_EQ(reply->toPlainText(), U("旧回复\nabc\n\n"));
        QTest::mouseClick(Button(window, "1"), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(SetCalls(), 1);
    EXPECT_EQ(Sent(), "旧回复\nabc\n\n");
}

TEST_F(DefaultAnswerDlgTest, ConfirmingAnEmptyBoxSendsAnEmptyText) {
    script.SetReply("旧回复");
    Open([&](CDefaultAnswerWindow& window) {
        Reply(window)->clear();
        QTest::mouseClick(Button(window, "1"), Qt::LeftButton);
    });
    EXPECT_EQ(SetCalls(), 1);
    // The count above is needed besides this check, since an empty text alone would not show that
    // a call was made.
    EXPECT_EQ(Sent(), "");
}

// Every way of cancelling leaves the script's reply alone.
class DefaultAnswerCancelTest : public DefaultAnswerDlgTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(DefaultAnswerCancelTest, LeavesTheReply) {
    const std::string how = GetParam();
    script.SetReply("旧回复");
    const int result = Open([&](CDefaultAnswerWindow& window) {
        // The box is changed first, so a cancel that saved after all would show up in the reply
        // read below.
        Reply(window)->setPlainText(U("改过的回复"));
        if (how == "button")
            QTest::mouseClick(Button(window, "2"), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(Reply(window), Qt::Key_Escape);
        else
            window.close();
        EXPECT_FALSE(window.isVisible());
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(SetCalls(), 0);
    // A new window reads the reply from the script again, which shows that the script's own text
    // is unchanged.
    Open([&](CDefaultAnswerWindow& window) {
        EXPECT_EQ(Reply(window)->toPlainText(), U("旧回复"));
    });
}

// The parameter doubles as the test's name, so a further way needs a word of letters and digits
// and a branch in the test; a word without a branch would close the window.
INSTANTIATE_TEST_SUITE_P(Ways, DefaultAnswerCancelTest,
                         ::testing::Values("button", "escape", "closeBox"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(DefaultAnswerDlgTest, ALongReplyIsCutAtACharacterBoundary) {
    // 3000 two-byte characters: the 4096-byte buffer holds 2047 and its zero
    // byte.
    const QString text(3000, QChar(0x56DE));  // 回
    // The script gets UTF-8 here, but the limit counts GBK bytes: 2047 x 2 = 4094, plus the zero
    // byte, is 4095. One more character would need 4097. The single spare byte stays unused, as
    // half a character would not convert back.
    script.SetReply(text.toStdString());
    Open([&](CDefaultAnswerWindow& window) {
        EXPECT_EQ(Reply(window)->toPlainText(), text.left(2047));
    });
}

}  // namespace
