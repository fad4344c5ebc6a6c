// The chat-record viewer over the test script: the partner list, paging by
// twenty and what the script is asked for.
#include "ChatMsgMgrDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <vector>

#include "DialogsTestSupport.h"

using namespace dialogtest;

namespace {

// Expected texts are written as UTF-8 literals; as QString they compare directly with what the
// widgets return.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Each test gets its own script and one lasting dialog object, while each Open call builds a new
// window on that same object. Whatever the object keeps, such as the record count and page,
// therefore carries over between the openings of one test but not from test to test.
class ChatMsgMgrDlgTest : public ::testing::Test {
protected:
    void Open(const std::function<void(CChatMsgMgrWindow&)>& steps) {
        // The window is built before its loop runs, so the script calls made while loading the
        // partner list are already logged when `steps` starts. It is destroyed on return, so
        // widgets can be checked only inside `steps`; the members of `dialog` can also be checked
        // afterwards.
        CChatMsgMgrWindow window(dialog);
        RunModal(window, [&] { steps(window); });
    }
    static QTreeWidget* List(CChatMsgMgrWindow& window) {
        return window.findChild<QTreeWidget*>("1007");
    }
    static QString Indicator(CChatMsgMgrWindow& window) {
        return window.findChild<QLabel*>("1017")->text();
    }
    static QString View(CChatMsgMgrWindow& window) {
        return window.findChild<QTextEdit*>("1006")->toPlainText();
    }
    // The record numbers shown, from the bodies "第n条".
    static std::vector<int> ShownRecords(CChatMsgMgrWindow& window) {
        std::vector<int> shown;
        for (const QString& line : View(window).split(u'\n')) {
            // A body line starts with two spaces and 第, a header line with the nickname, so
            // headers are passed over. mid(3) drops those three characters and chopped(1) the
            // closing 条: "  第41条" becomes "41", then 41.
            if (line.startsWith(U("  第"))) shown.push_back(line.mid(3).chopped(1).toInt());
        }
        return shown;
    }
    static void Click(CChatMsgMgrWindow& window, const char* id) {
        QTest::mouseClick(window.findChild<QPushButton*>(id), Qt::LeftButton);
    }
    static void SelectPartner(CChatMsgMgrWindow& window, int line) {
        QTreeWidget* list = List(window);
        // An item view takes mouse events on its viewport, and visualItemRect answers in viewport
        // coordinates, so the click has to be sent there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(line)).center());
    }

    // Declared before `dialog`, which holds a reference to this script's engine: members are built
    // in this order and destroyed in reverse, so the engine outlives its user.
    ScriptFixture script;
    CChatMsgMgrDlg dialog{script.Engine()};
};

// Both ends are included: Range(41, 45) gives five numbers and Range(21, 21) one.
std::vector<int> Range(int first, int last) {
    std::vector<int> rows;
    for (int i = first; i <= last; ++i) rows.push_back(i);
    return rows;
}

TEST_F(ChatMsgMgrDlgTest, ListsThePartnersLastRowFirstEachWithTheImage) {
    script.AddMember("10001", "张三", "2024-05-01 09:00:00", "12");
    script.AddMember("10002", "李四", "2024-05-02 10:30:00", "3");
    script.AddMember("10003", "王五", "2024-05-03 18:45:10", "40");
    Open([&](CChatMsgMgrWindow& window) {
        QTreeWidget* list = List(window);
        // A failed ASSERT leaves only this lambda, which keeps topLevelItem() below from returning
        // null; the call-log check after Open still runs.
        ASSERT_EQ(list->topLevelItemCount(), 3);
        // The loudspeaker is cell 5 of the program's 16 x 16 menu-image strip.
        const QImage loudspeaker = QPixmap(":/bitmaps/174.png")
                                       .copy(5 * 16, 0, 16, 16)
                                       .toImage()
                                       .convertToFormat(QImage::Format_ARGB32);
        // A bitmap that failed to load would give a null image, and a null icon image could then
        // compare equal to it. Checking the size first rules out such an empty match.
        ASSERT_EQ(loudspeaker.size(), QSize(16, 16));
        const char* expected[][4] = {{"10003", "王五", "2024-05-03 18:45:10", "40"},
                                     {"10002", "李四", "2024-05-02 10:30:00", "3"},
                                     {"10001", "张三", "2024-05-01 09:00:00", "12"}};
        for (int line = 0; line < 3; ++line) {
            QTreeWidgetItem* item = list->topLevelItem(line);
            // Column 0 carries just the picture, so the script's four fields sit in columns 1 to 4
            // and `expected` is read at column - 1.
            EXPECT_TRUE(item->text(0).isEmpty());
            // Both images are brought to one pixel format, so the comparison turns on the pixels
            // and not on how each image is stored.
            EXPECT_EQ(item->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                      loudspeaker)
                << "line " << line;
            for (int column = 1; column <= 4; ++column)
                EXPECT_EQ(item->text(column), U(expected[line][column - 1]))
                    << line << "," << column;
        }
        EXPECT_EQ(list->headerItem()->text(3), U("最后对话时间"));
        // No partner has been selected and the object's count is still 0, so this text does not
        // come from PageCount(). It also differs in wording from the indicator of a shown page.
        EXPECT_EQ(Indicator(window), U("当前页: 8/8"));
        EXPECT_TRUE(View(window).isEmpty());
    });
    // The script is asked in its own order, rows 1 to 3 with fields 1 to 4, although the list
    // shows row 3 first. The whole log is compared, so an extra, missing or reordered call fails
    // the test: 2 calls, then 3 x 4 = 12.
    std::string expectedCalls = "LFLoadAllMembersInfo()\nLFGetMembersInfoRecordRowCount()";
    for (int row = 1; row <= 3; ++row)
        for (int field = 1; field <= 4; ++field)
            expectedCalls += "\nLFGetMembersInfoRecordValue(" + std::to_string(row) + "," +
                             std::to_string(field) + ")";
    EXPECT_EQ(Calls(script.Engine()), expectedCalls);
}

TEST_F(ChatMsgMgrDlgTest, ARecordShowsNameNumberAndTimeOverItsText) {
    script.AddMember("10001", "张三", "2024-05-01", "1");
    script.AddChats("10001", "张三", 1);
    Open([&](CChatMsgMgrWindow& window) {
        // Drops the calls made while the partner list was loaded, so the exact log below covers
        // the selection alone.
        ClearCalls(script.Engine());
        SelectPartner(window, 0);
        EXPECT_EQ(View(window), U("张三(10001)  2024-05-01 10:00:1\n  第1条\n"));
        QTextDocument* page = window.findChild<QTextEdit*>("1006")->document();
        // The first text block is the header line and the next one the body; the first fragment of
        // each gives the colour it was written in.
        EXPECT_EQ(page->begin().begin().fragment().charFormat().foreground().color(),
                  QColor(0, 0, 255));
        EXPECT_EQ(page->begin().next().begin().fragment().charFormat().foreground().color(),
                  QColor(0, 0, 0));
        // All six fields of the record are fetched, in order, though the text above uses just
        // fields 1, 2, 5 and 6.
        EXPECT_EQ(Calls(script.Engine()),
                  "LFLoadAllChatMsgInfo(10001)\nLFGetChatMsgInfoRecordRowCount()\n"
                  "LFGetChatMsgInfoRecordValue(1,1)\nLFGetChatMsgInfoRecordValue(1,2)\n"
                  "LFGetChatMsgInfoRecordValue(1,3)\nLFGetChatMsgInfoRecordValue(1,4)\n"
                  "LFGetChatMsgInfoRecordValue(1,5)\nLFGetChatMsgInfoRecordValue(1,6)");
    });
}

// One step of a paging case: a button to press ("" selects the partner), and
// the page indicator and the records shown after it.
struct PageStep {
    const char* button;
    const char* indicator;
    std::vector<int> shown;
    bool asksScript;  // whether the step fetched records
};

struct PagingCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // characters googletest accepts there.
    const char* name;
    int records;
    std::vector<PageStep> steps;
};

// Each case runs on a fresh fixture and so starts with no records counted and page 0.
class ChatPagingTest : public ChatMsgMgrDlgTest,
                       public ::testing::WithParamInterface<PagingCase> {};

// The steps of a case run in one window and build on each other: a button's expected page depends
// on the page the step before it left, so steps can't be reordered or removed on their own.
TEST_P(ChatPagingTest, PagesByTwenty) {
    const PagingCase& c = GetParam();
    script.AddMember("20001", "客户甲", "2024-05-01", std::to_string(c.records));
    script.AddChats("20001", "客户甲", c.records);
    Open([&](CChatMsgMgrWindow& window) {
        for (const PageStep& step : c.steps) {
            // Cleared before each step, so `fetched` counts the calls of this step alone.
            ClearCalls(script.Engine());
            if (*step.button == '\0')
                SelectPartner(window, 0);
            else
                Click(window, step.button);
            // An empty button name would leave the failure message without a hint of the step,
            // hence the word for it.
            const std::string label = *step.button ? step.button : "select";
            EXPECT_EQ(Indicator(window), U(step.indicator)) << label;
            EXPECT_EQ(ShownRecords(window), step.shown) << label;
            const int fetched = CountCalls(script.Engine(), "LFGetChatMsgInfoRecordValue(");
            // Six calls are due for each record shown: 5 records on the last page of 45 make 30
            // calls, a full page 120. A step that leaves the page as it was must make none, even
            // though records are still on view.
            EXPECT_EQ(fetched, step.asksScript ? static_cast<int>(step.shown.size()) * 6 : 0)
                << label;
        }
    });
}

// Selecting a partner opens the last page: 45 records give (45 + 19) / 20 = 3 pages, the last
// holding 41 to 45. 20 and 21 records sit on either side of a page boundary, with 1 and 2 pages.
// Pressing 上一页 on the first page or 下一页 on the last changes nothing and fetches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatPagingTest,
    ::testing::Values(PagingCase{"FortyFive",
                                 45,
                                 {{"", "当前面：3 / 3", Range(41, 45), true},
                                  {"5", "当前面：1 / 3", Range(1, 20), true},
                                  {"4", "当前面：1 / 3", Range(1, 20), false},
                                  {"3", "当前面：2 / 3", Range(21, 40), true},
                                  {"1018", "当前面：3 / 3", Range(41, 45), true},
                                  {"3", "当前面：3 / 3", Range(41, 45), false},
                                  {"4", "当前面：2 / 3", Range(21, 40), true}}},
                      PagingCase{"Twenty", 20, {{"", "当前面：1 / 1", Range(1, 20), true}}},
                      PagingCase{"TwentyOne",
                                 21,
                                 {{"", "当前面：2 / 2", Range(21, 21), true},
                                  {"4", "当前面：1 / 2", Range(1, 20), true}}},
                      PagingCase{"None",
                                 0,
                                 {{"", "当前面：0 / 0", {}, false},
                                  {"5", "当前面：1 / 0", {}, false},
                                  {"1018", "当前面：0 / 0", {}, false},
                                  {"3", "当前面：0 / 0", {}, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatMsgMgrDlgTest, ReopeningKeepsThePartnersCountAndPage) {
    script.AddMember("20001", "客户甲", "2024-05-01", "45");
    script.AddChats("20001", "客户甲", 45);
    Open([&](CChatMsgMgrWindow& window) {
        SelectPartner(window, 0);
        Click(window, "5");
    });
    // The window is gone by now; the count and page are read from the object that outlives it.
    EXPECT_EQ(dialog.m_nMsgCount, 45);
    EXPECT_EQ(dialog.m_nCurPage, 1);
    Open([&](CChatMsgMgrWindow& window) {
        EXPECT_EQ(Indicator(window), U("当前页: 8/8"));
        EXPECT_TRUE(View(window).isEmpty());
        // No partner is selected in this second window, yet the button moves on from the kept page
        // 1 of 3 to page 2, using the kept count and the records the script still has loaded.
        Click(window, "3");
        EXPECT_EQ(Indicator(window), U("当前面：2 / 3"));
        EXPECT_EQ(ShownRecords(window), Range(21, 40));
    });
}

TEST_F(ChatMsgMgrDlgTest, SwitchingPartnersLoadsTheNewOnesRecords) {
    script.AddMember("20001", "客户甲", "2024-05-01", "45");
    // The largest unsigned 32-bit number: passing it through a signed 32-bit integer would turn it
    // into -1, so the load call and the header line below show that it stays whole.
    script.AddMember("4294967295", "客户乙", "2024-05-02", "2");
    script.AddChats("20001", "客户甲", 45);
    script.AddChats("4294967295", "客户乙", 2);
    Open([&](CChatMsgMgrWindow& window) {
        SelectPartner(window, 1);
        EXPECT_EQ(Indicator(window), U("当前面：3 / 3"));
        ClearCalls(script.Engine());
        SelectPartner(window, 0);
        EXPECT_EQ(CountCalls(script.Engine(), "LFLoadAllChatMsgInfo(4294967295)"), 1);
        // 客户甲 was on page 3; the new partner's page comes from its own 2 records, not from the
        // page shown before.
        EXPECT_EQ(Indicator(window), U("当前面：1 / 1"));
        EXPECT_EQ(ShownRecords(window), Range(1, 2));
        EXPECT_TRUE(View(window).startsWith(U("客户乙(4294967295)  ")));
    });
}

}  // namespace
