/*
 * Wraps one QSystemTrayIcon, which exists only if a tray was there when Create ran. Until then
 * m_pIcon is null: balloons do nothing, and a window is minimised instead of hidden. Clicks enter
 * through OnActivated and leave as menuRequested.
 */
#include "SystemTray.h"

#include <QBitmap>
#include <QWidget>

CSystemTray::CSystemTray(QObject* parent) : QObject(parent) {}

CSystemTray::~CSystemTray() = default;

bool CSystemTray::IsAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool CSystemTray::Create(const QString& tooltip, const QIcon& icon) {
    m_icon = icon;
    m_strTooltip = tooltip;
    if (!IsAvailable()) return false;
    m_pIcon = std::make_unique<QSystemTrayIcon>(icon);
    m_pIcon->setToolTip(tooltip);
    connect(m_pIcon.get(), &QSystemTrayIcon::activated, this, &CSystemTray::OnActivated);
    m_pIcon->show();
    return true;
}

void CSystemTray::ShowBalloon(const QString& text, const QString& title, int timeoutSeconds) {
    if (!m_pIcon || !QSystemTrayIcon::supportsMessages()) return;
    m_pIcon->showMessage(title, text, QSystemTrayIcon::NoIcon, timeoutSeconds * 1000);
}

void CSystemTray::SetIcon(const QIcon& icon) {
    m_icon = icon;
    if (m_pIcon) m_pIcon->setIcon(icon);
}

void CSystemTray::MinimiseToTray(QWidget* window) const {
    if (m_pIcon && m_pIcon->isVisible()) {
        // Hidden only while a visible icon offers a way back.
        window->hide();
    } else {
        window->showMinimized();
    }
}

void CSystemTray::MaximiseFromTray(QWidget* window) {
    window->showNormal();
    window->raise();
    window->activateWindow();
}

bool CSystemTray::IsInTray(const QWidget* window) {
    // A window not shown yet counts too, since Qt treats it as hidden.
    return window->isHidden() || window->isMinimized();
}

void CSystemTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    // A click of either button opens the menu; double and middle clicks do
    // nothing.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) emit menuRequested();
}

QList<QIcon> CutImageStrip(const QPixmap& strip, int cell, const QColor& key) {
    QList<QIcon> icons;
    if (cell <= 0) return icons;
    // Only whole cells are cut: a strip 70 px wide with cells of 16 gives four icons, and the last
    // 6 px are dropped.
    for (int x = 0; x + cell <= strip.width(); x += cell) {
        QPixmap piece = strip.copy(x, 0, cell, std::min(cell, strip.height()));
        // A strip with its own alpha keeps it, and key is ignored.
        if (!piece.hasAlphaChannel()) piece.setMask(piece.createMaskFromColor(key));
        icons.push_back(QIcon(piece));
    }
    return icons;
}
