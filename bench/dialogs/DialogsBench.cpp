// Opening and paging times of the knowledge-base manager and the chat-record
// viewer over 10,000 knowledge records and a partner with 10,000 chat
// records, kept by the dialogs' test script (host/dialogs/testdata/records.lua)
// in SQLite. Prints the median of several runs of each step, and how much of
// the opening is the one-call-per-field protocol itself.
//
//   dialogs_bench [records]        (QT_QPA_PLATFORM=offscreen without a display)
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "ChatMsgMgrDlg.h"
#include "DictMgrDlg.h"
#include "LuaInterface.h"
#include "ScriptContract.h"
#include "base/Codec.h"
#include "log/Logger.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whatever the step creates locally is destroyed before the clock is read again, so a window built
// inside a step is timed from construction to destruction.
double Milliseconds(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of `runs` timings of `step`.
double Median(int runs, const std::function<void()>& step) {
    // runs must be at least 1. With 7 runs the result is sorted index 3, with 21 it is index 10,
    // both true middles. The step runs repeatedly on whatever state it left, so it must restore or
    // alternate that state itself.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(Milliseconds(step));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The target is printed for the reader and not compared with ms; zero, the default, leaves it out.
void Report(const char* what, double ms, double target = 0) {
    if (target > 0)
        std::printf("%-58s %9.1f ms   (target < %.0f ms)\n", what, ms, target);
    else
        std::printf("%-58s %9.1f ms\n", what, ms);
}

std::string Gbk(const std::string& utf8) {
    return kelvane::Utf8ToGbk(utf8);
}

// The rows go in between TestBegin and TestCommit, so keep additions between the two. The format
// string has one s for each string argument, and Chinese text is converted to GBK first.
void Fill(CLuaInterface& engine, int records) {
    engine.CallFunction("TestBegin", nullptr);
    for (int i = 1; i <= records; ++i) {
        const std::string n = std::to_string(i);
        engine.CallFunction("TestAddKnowledge", "ssss", Gbk("问题关键词" + n + " 价格 发货"),
                            Gbk("您好，第" + n + "条回答：每件十元，满百包邮。"), Gbk("回答二"),
                            Gbk("回答三"));
    }
    engine.CallFunction("TestAddMember", "ssss", "10001", Gbk("张三"), "2024-05-01 09:00:00", "3");
    // The last argument equals the number of chat rows the loop below adds for this partner;
    // change both together. This partner is added last, and the selection step in main relies on
    // where it ends up in the list.
    engine.CallFunction("TestAddMember", "ssss", "20002", Gbk("大客户"), "2024-05-02 18:00:00",
                        std::to_string(records));
    for (int i = 1; i <= records; ++i) {
        const std::string n = std::to_string(i);
        engine.CallFunction("TestAddChat", "ssssss", "20002", Gbk("大客户"), "in", "text",
                            "2024-05-02 10:00:00", Gbk("第" + n + "条消息：请问今天能发货吗？"));
    }
    engine.CallFunction("TestCommit", nullptr);
}

void Click(QWidget& window, const char* id) {
    // The id is the button's Qt object name and must exist in the window, since the result of
    // findChild is used unchecked.
    window.findChild<QPushButton*>(id)->click();
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, because that is when Qt chooses its platform.
    // A value already set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
    constexpr int kRuns = 7;

    // Declared before the engine and therefore destroyed after it, so the folder with the database
    // outlives the engine that uses it.
    QTemporaryDir dir;
    CLuaInterface engine;
    lua_State* L = engine.GetLuaState();
    const std::string db = dir.filePath("records.db").toStdString();
    // lua_setglobal pops the pushed string, leaving the Lua stack as it was. The path is set
    // before the script loads, so it is there even for code that runs during loading.
    lua_pushstring(L, db.c_str());
    lua_setglobal(L, "DB_PATH");
    engine.LoadScriptFile(DIALOGS_TESTDATA "/records.lua");
    Fill(engine, records);
    std::printf("%d knowledge records, one partner with %d chat records (SQLite, Lua script)\n\n",
                records, records);

    // Knowledge base.
    double firstUse = 0;
    CDictMgrDlg* knowledge = nullptr;
    std::unique_ptr<CDictMgrDlg> knowledgeOwner;
    // Timed once and not as a median, because a first use cannot be repeated on the same object.
    // The owner lives outside the lambda, so the dialog object survives for the steps below.
    firstUse = Milliseconds([&] {
        knowledgeOwner = std::make_unique<CDictMgrDlg>(engine);
        knowledge = knowledgeOwner.get();
    });
    Report("knowledge base: first use (script loads its records)", firstUse);
    // Each run builds a new window on the one dialog object made above, so the cost of making that
    // object is not in this figure.
    const double open = Median(kRuns, [&] {
        CDictMgrWindow window(*knowledge);
        window.show();
        QApplication::processEvents();
    });
    Report("knowledge base: open (list of every record)", open, 500);
    {
        CDictMgrWindow window(*knowledge);
        window.show();
        auto* list = window.findChild<QListWidget*>("1009");
        const double select = Median(kRuns, [&] {
            // Alternates so that the current row really changes, since setting it to the same row
            // would signal nothing: -1 goes to 0, 0 to 1, 1 to 0. This needs at least two records.
            list->setCurrentRow(list->currentRow() == 0 ? 1 : 0);
            QApplication::processEvents();
        });
        Report("knowledge base: select a record (4 fields)", select);
        const double refresh = Median(kRuns, [&] {
            window.RefreshRecordList();
            QApplication::processEvents();
        });
        Report("knowledge base: rebuild the list (after every change)", refresh);
    }

    // What the opening costs apart from the widgets: the calls alone, and
    // the calls with the log line each list line gets.
    const double calls = Median(kRuns, [&] {
        int count = 0;
        // The script's answer is written through the pointer. Rows and fields count from 1, and
        // the buffer is cleared afresh for each row, which is part of the time.
        engine.CallFunction(ScriptContract::LFGetRecordRowCount, &count);
        for (int row = 1; row <= count; ++row) {
            char buffer[ScriptContract::kRecordTextBytes] = {};
            engine.CallFunction(ScriptContract::LFGetRecordValue, row, 1, buffer);
        }
    });
    Report("  of which: one script call per line (LFGetRecordValue)", calls);
    const double logged = Median(kRuns, [&] {
        for (int row = 1; row <= records; ++row)
            CLogger::Instance().writeLog("%d\xA1\xA2%s", row, "question");
    });
    Report("  of which: one log line per list line", logged);
    const double converted = Median(kRuns, [&] {
        // The line is converted to GBK once per run, outside the loop, so nearly all the time goes
        // to the conversions back to UTF-8.
        const std::string line = Gbk("12345、问题关键词12345 价格 发货");
        for (int row = 1; row <= records; ++row) kelvane::GbkToUtf8(line);
    });
    Report("  of which: GBK to UTF-8 of each line", converted);

    // Chat records.
    CChatMsgMgrDlg chats(engine);
    const double openViewer = Median(kRuns, [&] {
        CChatMsgMgrWindow window(chats);
        window.show();
        QApplication::processEvents();
    });
    Report("chat records: open (partner list)", openViewer, 500);
    {
        CChatMsgMgrWindow window(chats);
        window.show();
        QApplication::processEvents();
        auto* list = window.findChild<QTreeWidget*>("1007");
        const double select = Median(kRuns, [&] {
            // Clearing first makes the selection below a real change in every run; an item that
            // stayed selected would signal nothing. The clearing itself is included in the time.
            list->clearSelection();
            list->topLevelItem(0)->setSelected(true);  // the big partner: the script's last row
            QApplication::processEvents();
        });
        Report("chat records: select the partner (load, count, last page)", select, 500);
        const char* steps[] = {"5", "3", "3", "1018", "4", "4"};
        // The counter i lives in the lambda and carries on between runs, so each click starts from
        // the page the previous one left. The 21 runs go through the six steps three times and
        // then repeat the first three.
        const double page = Median(kRuns * 3, [&, i = 0]() mutable {
            Click(window, steps[i++ % std::size(steps)]);
            QApplication::processEvents();
        });
        Report("chat records: one page (20 records, 120 calls)", page, 50);
        char buffer[ScriptContract::kRecordTextBytes] = {};
        // Makes 20 rows times 6 fields = 120 calls into one reused buffer, without touching any
        // widget, for comparison with the page time above.
        const double pageCalls = Median(kRuns * 3, [&] {
            for (int row = 1; row <= 20; ++row)
                for (int field = 1; field <= 6; ++field)
                    engine.CallFunction(ScriptContract::LFGetChatMsgInfoRecordValue, row, field,
                                        buffer);
        });
        Report("  of which: the 120 script calls", pageCalls);
    }
    // Destroys the manager while the engine it was built on and the QApplication still exist; the
    // plain pointer knowledge must not be used after this.
    knowledgeOwner.reset();
    return 0;
}
