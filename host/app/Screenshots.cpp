// Renders the screenshots of the README from the real windows on the
// offscreen platform: the main window before login, the same with a message
// box up, and the tray menu.
//   kelvane-screenshots <output folder>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <cstdio>

#include "GlobalSettingDlg.h"
#include "KelvaneDlg.h"
#include "LuaInterface.h"
#include "resources/Resources.h"
#include "ui/MessageBox.h"

namespace {

// Runs `show` (which opens a modal window) and grabs the first top-level
// window of type T that appears, then closes it.
template <typename T>
QImage GrabModal(const std::function<void()>& show) {
    QImage image;
    QTimer::singleShot(200, [&image] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<T*>(w); window && window->isVisible()) {
                image = window->grab().toImage();
                window->close();
                return;
            }
        }
    });
    show();
    return image;
}

bool Save(const QImage& image, const QString& path) {
    const bool ok = image.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), image.width(), image.height());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8("Lirra客服机器人"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    InitKelvaneResources();
    const std::unique_ptr<SkinImages> skin = LoadKelvaneSkin();
    SetSkinImages(skin.get());

    CQQClient client;
    CGlobalSettingDlg settings{CGlobalSettingDlg::NoLoad{}};
    settings.m_strAccount = "10000";
    settings.m_strPassword = "kelvane-demo";
    CLuaInterface script;
    bool ok = true;
    {
        CKelvaneDlg dlg(client, settings, script);
        dlg.OnInitDialog();
        dlg.show();
        QApplication::processEvents();
        const QImage window = dlg.grab().toImage();
        ok &= Save(window, out + "/main-window.png");

        // The window with a message box over it, as the operator sees it.
        const QImage box = GrabModal<QMessageBox>([&dlg] {
            SkinMessageBox(QString::fromUtf8("密码错误!"), kMsgTypeInformation, 0, &dlg);
        });
        QImage both(std::max(window.width(), box.width()) + 40, window.height() + 40, QImage::Format_ARGB32);
        both.fill(QColor(0x3a, 0x3f, 0x47));
        {
            QPainter p(&both);
            p.drawImage(20, 20, window);
            p.drawImage((both.width() - box.width()) / 2, 20 + (window.height() - box.height()) / 2, box);
        }
        ok &= Save(both, out + "/main-window-message.png");

        // The program's menu.
        std::unique_ptr<QMenu> menu = dlg.BuildTrayMenu();
        QMenu* status = menu->findChild<QMenu*>("status");
        menu->popup(QPoint(0, 0));
        QApplication::processEvents();
        menu->setActiveAction(status->menuAction());
        status->popup(QPoint(menu->width() - 4, menu->actionGeometry(status->menuAction()).top()));
        QApplication::processEvents();
        const QImage main = menu->grab().toImage();
        const QImage sub = status->grab().toImage();
        QImage menus(main.width() + sub.width() + 36, std::max(main.height(), sub.height() + main.height() / 2) + 32,
                     QImage::Format_ARGB32);
        menus.fill(QColor(0x3a, 0x3f, 0x47));
        {
            QPainter p(&menus);
            p.drawImage(16, 16, main);
            p.drawImage(16 + main.width() - 4, 16 + menu->actionGeometry(status->menuAction()).top(), sub);
        }
        ok &= Save(menus, out + "/tray-menu.png");
        status->hide();
        menu->hide();
    }
    SetSkinImages(nullptr);
    return ok ? 0 : 1;
}
