// Renders each management dialog with Chinese sample data into PNG files,
// for the README:
//   dialogs_screenshots OUTPUT_FOLDER     (QT_QPA_PLATFORM=offscreen)
// The data go through the dialogs' test script (testdata/records.lua) into a
// temporary SQLite database, as a robot script would keep them. The offscreen
// platform draws no window frame, so each picture gets a plain title bar
// with the window's caption above the dialog's contents.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <string>

#include <lua.hpp>

#include "ChatMsgMgrDlg.h"
#include "DefaultAnswerDlg.h"
#include "DictMgrDlg.h"
#include "GlobalSettingDlg.h"
#include "GlobalSettingWindow.h"
#include "LuaInterface.h"
#include "base/Codec.h"

namespace {

// The sample texts are UTF-8 in the source, while the script is handed GBK, as the dialogs expect
// to get it back.
std::string Gbk(const char* utf8) {
    return kelvane::Utf8ToGbk(utf8);
}

void FillKnowledge(CLuaInterface& engine) {
    // Each record has four texts: the keywords, separated by spaces, and three answers. All four
    // are passed each time, so an unused answer is an empty string and not left out.
    const char* records[][4] = {
        {"价格 多少钱 报价", "您好，本店商品均为明码标价，每件 39 元，满 99 元包邮。",
         "批量采购请留言数量，我们会给您单独报价。", "价格如有变动，以下单页面为准。"},
        {"发货 什么时候发", "下午四点前付款的订单当天发货。", "节假日顺延到下一个工作日。", ""},
        {"快递 物流", "默认发中通快递，偏远地区发邮政。", "需要顺丰请备注，运费补差价。", ""},
        {"退货 退款 换货", "收货七天内支持无理由退换，商品需保持完好。",
         "质量问题来回运费由我们承担。", ""},
        {"发票", "可以开具电子普通发票，请在订单备注抬头和税号。", "", ""},
        {"营业时间 在吗", "客服在线时间：每天 9:00 至 22:00。",
         "其他时间请留言，上班后第一时间回复。", ""},
        {"优惠 活动 折扣", "本周全场满 200 减 30，会员再享九五折。", "", ""},
        {"人工 转人工", "正在为您转接人工客服，请稍候。", "", ""},
    };
    for (const auto& r : records)
        engine.CallFunction("TestAddKnowledge", "ssss", Gbk(r[0]), Gbk(r[1]), Gbk(r[2]), Gbk(r[3]));
}

void FillChats(CLuaInterface& engine) {
    // The last text is the message count the partner list shows. It is given by hand: the 27 of 阿杰
    // matches the records added below, and the other partners get no records here.
    const char* members[][4] = {
        {"10086001", "晴天小猪", "2024-05-02 09:12:40", "6"},
        {"23456789", "老王五金", "2024-05-03 14:05:13", "18"},
        {"31415926", "阿杰", "2024-05-04 20:31:02", "27"},
        {"27182818", "花开半夏", "2024-05-05 11:47:55", "9"},
    };
    for (const auto& m : members)
        engine.CallFunction("TestAddMember", "ssss", Gbk(m[0]), Gbk(m[1]), Gbk(m[2]), Gbk(m[3]));

    const char* dialogue[][2] = {
        {"c", "在吗？想问一下这款保温杯还有货吗"},
        {"r", "您好，有货的，下午四点前付款当天发货。"},
        {"c", "黑色 500 毫升的多少钱"},
        {"r", "每件 39 元，满 99 元包邮。"},
        {"c", "买三个能便宜点吗"},
        {"r", "本周全场满 200 减 30，会员再享九五折。"},
        {"c", "好的，那我先拍三个"},
        {"r", "好的，拍下后我们会尽快为您安排发货，谢谢支持！"},
    };
    // The eight lines repeat: 27 records are three full rounds and the first three lines again.
    // This is more than one page of twenty, so the picture shows a viewer with two pages.
    for (int i = 0; i < 27; ++i) {
        const auto& line = dialogue[i % std::size(dialogue)];
        const bool customer = line[0][0] == 'c';
        char time[32];
        // Minutes run from 02 to 28 and keep the records in time order whatever the seconds are: i
        // = 4 gives 68 % 60 = 8 and so 20:06:08. Raising the count past 58 would take the minutes
        // beyond 59.
        std::snprintf(time, sizeof time, "2024-05-04 20:%02d:%02d", 2 + i, (i * 17) % 60);
        // Numbers, direction, type and time are plain ASCII, which has the same bytes in GBK; just
        // the name and the text need converting.
        engine.CallFunction("TestAddChatBy", "sssssss", "31415926",
                            customer ? "31415926" : "800800", Gbk(customer ? "阿杰" : "客服小美"),
                            customer ? "in" : "out", "text", time, Gbk(line[1]));
    }
}

// The dialog's contents under a title bar with its caption.
QImage Framed(QWidget& window) {
    const QPixmap contents = window.grab();
    constexpr int kTitle = 26;
    // Leaves a border one pixel wide: a column on each side, row 0 on top and one row at the
    // bottom. The title bar fills rows 1 to 25 and the contents begin at row 26, so a change to
    // kTitle moves both.
    QImage image(contents.width() + 2, contents.height() + kTitle + 1, QImage::Format_RGB32);
    image.fill(QColor(120, 140, 170));
    QPainter painter(&image);
    painter.fillRect(QRect(1, 1, contents.width(), kTitle - 1), QColor(58, 110, 165));
    painter.setPen(Qt::white);
    QFont font = window.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(10, 1, contents.width() - 20, kTitle - 1),
                     Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    painter.drawPixmap(1, kTitle, contents);
    return image;
}

bool Save(QWidget& window, const QDir& folder, const char* name) {
    window.show();
    // Lets the pending show and layout events run, so the controls have their final places before
    // the window is grabbed.
    QApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name));
    const bool saved = Framed(window).save(path);
    // Prints the dialog's own size; the saved picture is 2 pixels wider and 27 higher.
    std::printf("%s %s (%dx%d)\n", saved ? "wrote" : "FAILED", qPrintable(path), window.width(),
                window.height());
    window.hide();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialogs_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    // Has to come before the QApplication is built, which picks its platform then. A platform the
    // caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    // Declared before the engine and the dialog objects, so the folder with the database is
    // removed after they have been destroyed.
    QTemporaryDir dir;
    CLuaInterface engine;
    lua_State* L = engine.GetLuaState();
    lua_pushstring(L, dir.filePath("records.db").toUtf8().constData());
    // Set before the script is loaded, so the path is there however early the script reads it.
    lua_setglobal(L, "DB_PATH");
    engine.LoadScriptFile(DIALOGS_TESTDATA "/records.lua");
    engine.CallFunction("TestBegin", nullptr);
    FillKnowledge(engine);
    FillChats(engine);
    engine.CallFunction(
        "TestSetReply", "s",
        Gbk("您好，客服暂时不在线。\n请留下您的问题和联系方式，我们上班后会第一时间回复您。\n"
            "客服在线时间：每天 9:00 至 22:00。"));
    // The sample data are complete before the first dialog object is built.
    engine.CallFunction("TestCommit", nullptr);

    bool ok = true;
    // Built first and destroyed last: it saves (and the script closes its
    // database) when it goes.
    CDictMgrDlg knowledge(engine);
    {
        CDictMgrWindow window(knowledge);
        // Selects the first record, so the picture is taken with an entry chosen.
        window.findChild<QListWidget*>("1009")->setCurrentRow(0);
        // `&=` still calls Save when an earlier picture failed, so one failure does not stop the
        // others.
        ok &= Save(window, folder, "knowledge-base.png");
    }
    {
        CChatMsgMgrDlg chats(engine);
        CChatMsgMgrWindow window(chats);
        auto* list = window.findChild<QTreeWidget*>("1007");
        list->topLevelItem(1)->setSelected(true);  // 阿杰, 27 records: page 2 of 2
        ok &= Save(window, folder, "chat-records.png");
    }
    {
        CDefaultAnswerDlg reply(engine);
        // Declared after the object it refers to, and so destroyed before it, as in the other
        // blocks.
        CDefaultAnswerWindow window(reply);
        ok &= Save(window, folder, "default-reply.png");
    }
    {
        CGlobalSettingDlg settings{CGlobalSettingDlg::NoLoad{}};
        // The three switches are set before the window is built on this object.
        settings.m_bAutoReconnect = 1;
        settings.m_bEnableLog = 1;
        settings.m_bExitPrompt = 1;
        CGlobalSettingWindow window(settings);
        ok &= Save(window, folder, "settings.png");
    }
    // The exit code is 0 only if all four pictures were written.
    return ok ? 0 : 1;
}
