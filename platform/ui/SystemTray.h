// The tray icon: an icon with a tooltip and balloons, which asks for the
// program's menu when the operator clicks it, and the moves of a window into
// the tray and back.
//
// Where the desktop has no system tray (a bare X server, many window
// managers, the offscreen platform) nothing is shown there, and a window
// sent to the tray is minimised instead, so it can always be brought back.
// User-interface thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>
#include <memory>

class QWidget;

class CSystemTray : public QObject {
    Q_OBJECT
public:
    explicit CSystemTray(QObject* parent = nullptr);
    ~CSystemTray() override;

    // Whether the desktop shows tray icons now.
    static bool IsAvailable();

    // Creates the icon with `tooltip` and `icon` and shows it where a tray
    // exists. Returns false when there is no tray (the object still keeps
    // the icon and tooltip, so Icon() and the window moves work).
    bool Create(const QString& tooltip, const QIcon& icon);
    // A balloon message over the icon, for `timeoutSeconds`; nothing where
    // there is no tray or the tray shows no messages.
    void ShowBalloon(const QString& text, const QString& title, int timeoutSeconds);
    void SetIcon(const QIcon& icon);
    QIcon Icon() const { return m_icon; }

    // Hides `window` into the tray, or minimises it where there is no tray.
    void MinimiseToTray(QWidget* window) const;
    // Shows `window` again, raised and active.
    static void MaximiseFromTray(QWidget* window);
    // Whether `window` is in the tray (hidden) or, without a tray, minimised.
    static bool IsInTray(const QWidget* window);

signals:
    // A left or right click on the icon: the program's menu is wanted.
    void menuRequested();

private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QSystemTrayIcon> m_pIcon;
    QIcon m_icon;
    QString m_strTooltip;
};

// Cuts `strip` into square cells of `cell` pixels, left to right. Pixels of
// `key` become transparent when the strip has no alpha channel.
QList<QIcon> CutImageStrip(const QPixmap& strip, int cell, const QColor& key);
