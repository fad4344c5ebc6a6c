// The knowledge-base manager over the test script: what the window shows
// and what the script receives, driven inside the dialog's modal loop.
#include "DictMgrDlg.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>

#include "DialogsTestSupport.h"
#include "ScriptContract.h"
#include "ui/MessageBox.h"

using namespace dialogtest;

namespace {

// Base of the tests below: `script` supplies the engine and its data, `dialog` the lasting object,
// and Open() a new window each time. The static helpers find controls by object name, so the names
// set in the window's constructor are part of what is tested.
class DictMgrDlgTest : public ::testing::Test {
protected:
    // Builds the lasting object (which loads the script's data) and opens a
    // window over it; `steps` run inside its modal loop with the calls made
    // by the opening cleared.
    void Open(const std::function<void(CDictMgrWindow&)>& steps) {
        // Built on the first Open and kept, so a second Open in one test makes a new window over
        // the same object and causes no second load.
        if (!dialog) dialog = std::make_unique<CDictMgrDlg>(script.Engine());
        // The calls noted while the window is built stay in the script's list. Steps that check
        // later calls therefore run ClearCalls first.
        CDictMgrWindow window(*dialog);
        RunModal(window, [&] { steps(window); });
    }

    static QStringList Lines(CDictMgrWindow& window) {
        QStringList lines;
        auto* list = window.findChild<QListWidget*>("1009");
        for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
        return lines;
    }
    static int Selected(CDictMgrWindow& window) {
        return window.findChild<QListWidget*>("1009")->currentRow();
    }
    static QTextEdit* Box(CDictMgrWindow& window, const char* id) {
        return window.findChild<QTextEdit*>(id);
    }
    static QStringList Boxes(CDictMgrWindow& window) {
        QStringList texts;
        for (const char* id : {"1011", "1012", "1013", "1014"})
            texts << Box(window, id)->toPlainText();
        return texts;
    }
    static void Click(CDictMgrWindow& window, const char* id) {
        QTest::mouseClick(window.findChild<QPushButton*>(id), Qt::LeftButton);
    }
    // Sends a real click to the viewport, whose coordinates visualItemRect uses, so the selection
    // changes the way it does for the operator.
    static void ClickLine(CDictMgrWindow& window, int line) {
        auto* list = window.findChild<QListWidget*>("1009");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(line)).center());
    }
    static void Fill(CDictMgrWindow& window, const QString& q, const QString& a1 = {},
                     const QString& a2 = {}, const QString& a3 = {}) {
        Box(window, "1011")->setPlainText(q);
        Box(window, "1012")->setPlainText(a1);
        Box(window, "1013")->setPlainText(a2);
        Box(window, "1014")->setPlainText(a3);
    }
    void AddThree() {
        script.AddKnowledge("价格", "每件十元", "批发另议", "欢迎询价");
        script.AddKnowledge("发货", "当天发货");
        script.AddKnowledge("退货", "七天无理由");
    }

    // Declared before `dialog`, so it is destroyed after it: the manager's destructor still calls
    // LFSaveAllDatas on a living engine.
    ScriptFixture script;
    std::unique_ptr<CDictMgrDlg> dialog;
};

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST_F(DictMgrDlgTest, EmptyBaseShowsNothingAndDeleteAndModifyDoNothing) {
    Open([&](CDictMgrWindow& window) {
        EXPECT_TRUE(Lines(window).isEmpty());
        EXPECT_EQ(Selected(window), -1);
        EXPECT_EQ(Boxes(window), QStringList({"", "", "", ""}));
        ClearCalls(script.Engine());
        // Keywords are filled in so that the missing selection, not an empty box, is what keeps
        // Delete and Modify from calling the script.
        Box(window, "1011")->setPlainText(U("新问题"));
        Click(window, "4");
        Click(window, "3");
        EXPECT_EQ(Calls(script.Engine()), "");
    });
}

TEST_F(DictMgrDlgTest, OpeningListsEveryRowAndShowsTheLastInItsColours) {
    AddThree();
    Open([&](CDictMgrWindow& window) {
        EXPECT_EQ(Lines(window), QStringList({U("1、价格"), U("2、发货"), U("3、退货")}));
        EXPECT_EQ(Selected(window), 2);
        EXPECT_EQ(Boxes(window), QStringList({U("退货"), U("七天无理由"), "", ""}));
        // The colour is read from the first piece of text in the first block, so the box must hold
        // text; the last record fills both boxes checked.
        const QTextCharFormat question =
            Box(window, "1011")->document()->begin().begin().fragment().charFormat();
        const QTextCharFormat answer =
            Box(window, "1012")->document()->begin().begin().fragment().charFormat();
        EXPECT_EQ(question.foreground().color(), QColor(0, 128, 64));
        EXPECT_EQ(answer.foreground().color(), QColor(0, 0, 225));
    });
    // One load, one count, one keyword reading for each of three rows, then the four fields of
    // selected row 3. Further readings would mean that signals from rebuilding the list had
    // reached the selection handler.
    EXPECT_EQ(Calls(script.Engine()),
              "LFLoadAllDatas()\n"
              "LFGetRecordRowCount()\n"
              "LFGetRecordValue(1,1)\nLFGetRecordValue(2,1)\nLFGetRecordValue(3,1)\n"
              "LFGetRecordValue(3,1)\nLFGetRecordValue(3,2)\nLFGetRecordValue(3,3)\n"
              "LFGetRecordValue(3,4)");
}

TEST_F(DictMgrDlgTest, SelectingALineShowsItsRecord) {
    AddThree();
    Open([&](CDictMgrWindow& window) {
        ClearCalls(script.Engine());
        ClickLine(window, 0);
        EXPECT_EQ(Boxes(window),
                  QStringList({U("价格"), U("每件十元"), U("批发另议"), U("欢迎询价")}));
        EXPECT_EQ(Calls(script.Engine()),
                  "LFGetRecordValue(1,1)\nLFGetRecordValue(1,2)\nLFGetRecordValue(1,3)\n"
                  "LFGetRecordValue(1,4)");
    });
}

TEST_F(DictMgrDlgTest, AddSendsTheFourBoxesOnlyWithKeywords) {
    AddThree();
    Open([&](CDictMgrWindow& window) {
        ClickLine(window, 0);
        // Empty keywords: nothing reaches the script, even with answers.
        Fill(window, "", U("回答一"), U("回答二"));
        // Cleared after the click above, which had noted four readings of its own.
        ClearCalls(script.Engine());
        Click(window, "5");
        EXPECT_EQ(Calls(script.Engine()), "");

        // Typed keywords and empty answers.
        Fill(window, "");
        // Typed key by key to cover real input as well as setPlainText. "vip" is ASCII, the same
        // bytes in GBK, so the check below needs no conversion.
        QTest::keyClicks(Box(window, "1011"), "vip");
        Box(window, "1012")->setPlainText(U("会员八折\n节假日九折"));
        Click(window, "5");
        EXPECT_EQ(CountCalls(script.Engine(), "LFAddNewRecord("), 1);
        EXPECT_EQ(Received(script.Engine(), "LFAddNewRecord", 1), "vip");
        EXPECT_EQ(Utf8(Received(script.Engine(), "LFAddNewRecord", 2)), "会员八折\n节假日九折");
        EXPECT_EQ(Received(script.Engine(), "LFAddNewRecord", 3), "");
        EXPECT_EQ(Lines(window).last(), U("4、vip"));
        // The line selected before stays selected.
        EXPECT_EQ(Selected(window), 0);
        EXPECT_EQ(Box(window, "1011")->toPlainText(), U("价格"));
    });
    // Empty answers still leave their bars, and the line break inside the vip answer splits that
    // one record over two lines of the expected text.
    EXPECT_EQ(script.KnowledgeRows(),
              "价格|每件十元|批发另议|欢迎询价\n发货|当天发货||\n退货|七天无理由||\n"
              "vip|会员八折\n节假日九折||");
}

TEST_F(DictMgrDlgTest, ModifySendsEvenEmptyKeywords) {
    AddThree();
    Open([&](CDictMgrWindow& window) {
        ClickLine(window, 1);
        Fill(window, "", U("明天发货"));
        ClearCalls(script.Engine());
        Click(window, "3");
        EXPECT_EQ(CountCalls(script.Engine(), "LFUpdateRecord("), 1);
        EXPECT_EQ(Received(script.Engine(), "LFUpdateRecord", 1), "2");
        EXPECT_EQ(Received(script.Engine(), "LFUpdateRecord", 2), "");
        EXPECT_EQ(Utf8(Received(script.Engine(), "LFUpdateRecord", 3)), "明天发货");
        EXPECT_EQ(Lines(window), QStringList({U("1、价格"), U("2、"), U("3、退货")}));
        EXPECT_EQ(Selected(window), 1);
        EXPECT_EQ(Boxes(window), QStringList({"", U("明天发货"), "", ""}));
    });
}

// Deleting keeps the selected line index where the list still has it, else
// selects the new last line.
struct DeleteCase {
    const char* name;
    int records;
    // Counted from 0 like the list; the row sent to the script is one higher.
    int selectLine;
    QStringList linesAfter;
    // -1 when no line is left.
    int selectedAfter;
    QStringList boxesAfter;
};

class DictMgrDeleteTest : public DictMgrDlgTest,
                          public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DictMgrDeleteTest, SelectionFollowsTheRule) {
    const DeleteCase& c = GetParam();
    const char* questions[] = {"价格", "发货", "退货"};
    // `records` may be at most 3, the size of the array above.
    for (int i = 0; i < c.records; ++i) script.AddKnowledge(questions[i], "答");
    Open([&](CDictMgrWindow& window) {
        ClickLine(window, c.selectLine);
        ClearCalls(script.Engine());
        Click(window, "4");
        // The closing bracket is part of the prefix, so that row 1 would not also match a call for
        // row 10.
        EXPECT_EQ(
            CountCalls(script.Engine(), "LFDelRecord(" + std::to_string(c.selectLine + 1) + ")"),
            1);
        EXPECT_EQ(Lines(window), c.linesAfter);
        EXPECT_EQ(Selected(window), c.selectedAfter);
        EXPECT_EQ(Boxes(window), c.boxesAfter);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DictMgrDeleteTest,
    ::testing::Values(
        DeleteCase{"LastLine", 3, 2, {U("1、价格"), U("2、发货")}, 1, {U("发货"), U("答"), "", ""}},
        DeleteCase{
            "MiddleLine", 3, 1, {U("1、价格"), U("2、退货")}, 1, {U("退货"), U("答"), "", ""}},
        DeleteCase{"OnlyLine", 1, 0, {}, -1, {"", "", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// One answer to the confirmation box, with the number of list lines and of LFClearAllRecords calls
// expected after it.
struct ClearCase {
    const char* name;
    int answer;
    int linesAfter;
    int clearCalls;
};

class DictMgrClearTest : public DictMgrDlgTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(DictMgrClearTest, AsksFirst) {
    const ClearCase& c = GetParam();
    AddThree();
    Open([&](CDictMgrWindow& window) {
        // The count is compared with its value before the click, so boxes counted earlier do not
        // matter.
        const int boxesBefore = MessageBoxCount();
        // Set before the click, because the click handler asks the question and uses the answer
        // before it returns.
        SetNextAnswer(c.answer);
        Click(window, "1015");
        EXPECT_EQ(MessageBoxCount(), boxesBefore + 1);
        EXPECT_EQ(LastMessageText(), U("确认要删除所有的知识库吗?"));
        EXPECT_EQ(LastMessageKind(), kMsgTypeQuestion);
        EXPECT_EQ(CountCalls(script.Engine(), "LFClearAllRecords"), c.clearCalls);
        EXPECT_EQ(Lines(window).size(), c.linesAfter);
        EXPECT_EQ(Selected(window), c.linesAfter - 1);
    });
    // Looks at the database as well as the list, so a refusal must leave the stored rows and a
    // consent must remove them.
    EXPECT_EQ(script.KnowledgeRows().empty(), c.linesAfter == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DictMgrClearTest,
                         ::testing::Values(ClearCase{"Declined", kMsgResultCancel, 3, 0},
                                           ClearCase{"Accepted", kMsgResultOk, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DictMgrDlgTest, ALongFieldIsCutAtACharacterBoundary) {
    // 600 two-byte characters: the 1024-byte buffer holds 511 of them and its
    // zero byte; byte 1023 would be the first half of the 512th.
    QString longText;
    // Each character takes three bytes in UTF-8 but two in GBK, and the cut is made on the GBK
    // bytes.
    for (int i = 0; i < 600; ++i) longText += QChar(0x4E2D);  // 中
    // In the question 511 characters take 1022 bytes, leaving one spare beside the zero byte. In
    // the answer "x" takes that spare: 1 + 1022 + 1 fills the 1024 exactly.
    script.AddKnowledge(longText.toStdString(), "x" + longText.toStdString());
    Open([&](CDictMgrWindow& window) {
        EXPECT_EQ(Lines(window), QStringList({U("1、") + longText.left(511)}));
        EXPECT_EQ(Box(window, "1011")->toPlainText(), longText.left(511));
        // One byte of "x": the cut keeps 511 characters after it as well.
        EXPECT_EQ(Box(window, "1012")->toPlainText(), "x" + longText.left(511));
    });
}

TEST_F(DictMgrDlgTest, ReopeningLoadsNoMoreAndShowsTheScriptsCurrentData) {
    AddThree();
    Open([&](CDictMgrWindow& window) { EXPECT_EQ(Lines(window).size(), 3); });
    // Another change the script takes in between, as it would from the host.
    int ignored = 0;
    // Called directly on the engine, so the texts are converted to GBK here, as the window does
    // for its own.
    script.Engine().CallFunction(ScriptContract::LFAddNewRecord, Gbk("营业时间"), Gbk("九点到六点"),
                                 "", "", &ignored);
    Open([&](CDictMgrWindow& window) {
        EXPECT_EQ(Lines(window).size(), 4);
        EXPECT_EQ(Lines(window).last(), U("4、营业时间"));
    });
    EXPECT_EQ(CountCalls(script.Engine(), "LFLoadAllDatas"), 1);
    // Destroys the manager while the engine is still alive, so that the save made by its
    // destructor can be counted.
    dialog.reset();
    EXPECT_EQ(CountCalls(script.Engine(), "LFSaveAllDatas"), 1);
}

TEST_F(DictMgrDlgTest, EnterInTheListAddsNothing) {
    AddThree();
    Open([&](CDictMgrWindow& window) {
        // In a QDialog, Enter can press a default button even when the focus is elsewhere. With
        // keywords filled in, an addition set off that way would show up as a call.
        Fill(window, U("新问题"));
        auto* list = window.findChild<QListWidget*>("1009");
        list->setFocus();
        ClearCalls(script.Engine());
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(Calls(script.Engine()), "");
        // Enter must not close the window either.
        EXPECT_TRUE(window.isVisible());
    });
}

}  // namespace
