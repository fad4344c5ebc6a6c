/*
 * Paints a frameless dialog and its push buttons from one shared set of skin images, and does by
 * hand what a native frame would do: moving, hover feedback and closing. Painting and hit testing
 * both take the close button's place from CloseButtonRect, so the picture and the clickable area
 * agree. The mouse handlers change m_closeState and ask for a repaint of that rectangle;
 * DrawDialog then picks the picture from the state. Releasing a pressed close button ends in
 * OnCloseButton, which a subclass can override.
 */
#include "SkinDialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// Borrowed, not owned. Each paint reads it afresh, but setting it repaints nothing: a window
// already on screen changes at its next paint.
const SkinImages* g_pSkinImages = nullptr;

constexpr int kStates = 4;
const QColor kPlainCaption(0x2f, 0x6f, 0xb5);
const QColor kPlainBody(0xee, 0xf3, 0xf9);

// Cell `state` of a strip of four states side by side.
QRect StateCell(const QPixmap& strip, int state) {
    // Integer division: a strip 150 px wide gives cells of 37 px, state 2 starts at x = 74, and
    // the last 2 px are not shown.
    const int w = strip.width() / kStates;
    return QRect(state * w, 0, w, strip.height());
}

void TileAcross(QPainter& p, const QPixmap& piece, int x0, int x1, int y) {
    if (piece.isNull() || piece.width() <= 0) return;
    // A window narrower than its two corner pieces gives x1 < x0; the width is then clamped to 0
    // and nothing is tiled.
    p.drawTiledPixmap(QRect(x0, y, std::max(0, x1 - x0), piece.height()), piece);
}

}  // namespace

void SetSkinImages(const SkinImages* images) {
    g_pSkinImages = images;
}

const SkinImages* CurrentSkinImages() {
    return g_pSkinImages;
}

CSkinButton::CSkinButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void CSkinButton::paintEvent(QPaintEvent* event) {
    const SkinImages* skin = g_pSkinImages;
    if (!skin || skin->buttonFace.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    // Tested in order of priority: a disabled button shows cell 3 even under the mouse, and a held
    // one shows cell 2 although it is hovered too. Keyboard focus shares the hover cell.
    int state = 0;
    if (!isEnabled()) {
        state = 3;
    } else if (isDown()) {
        state = 2;
    } else if (m_bHover || hasFocus()) {
        state = 1;
    }
    QPainter p(this);
    // The cell is stretched to the button's size, so the button need not match its picture.
    p.drawPixmap(rect(), skin->buttonFace, StateCell(skin->buttonFace, state));
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : QColor(0x80, 0x80, 0x80));
    p.drawText(rect(), Qt::AlignCenter, text());
}

void CSkinButton::enterEvent(QEnterEvent* event) {
    m_bHover = true;
    update();
    QPushButton::enterEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event) {
    m_bHover = false;
    update();
    QPushButton::leaveEvent(event);
}

CSkinDialog::CSkinDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    // Without tracking, Qt sends move events only while a button is held, and the close button
    // would not show its hover picture.
    setMouseTracking(true);
}

void CSkinDialog::SetSkinIcon(const QIcon& icon) {
    m_skinIcon = icon;
    setWindowIcon(icon);
    update();
}

QRect CSkinDialog::CloseButtonRect() const {
    const SkinImages* skin = g_pSkinImages;
    const QSize size = skin && !skin->closeButton.isNull()
                           ? StateCell(skin->closeButton, 0).size()
                           : QSize(37, 21);
    // Measured from the current width, so the button follows a resize: at the plain 37 x 21 size,
    // a window 400 px wide puts it at x = 359 with 4 px free on the right.
    return QRect(width() - size.width() - 4, 1, size.width(), size.height());
}

QRect CSkinDialog::ClientRect() const {
    // A 400 x 300 window leaves 396 x 267 at (2, 31). The bottom margin is the border width, not
    // kBottomHeight, so the area reaches over the skin's bottom pieces.
    return QRect(kBorderWidth, kCaptionHeight, width() - 2 * kBorderWidth,
                 height() - kCaptionHeight - kBorderWidth);
}

void CSkinDialog::DrawDialog(QPainter& p) const {
    const int w = width();
    const int h = height();
    p.fillRect(rect(), kPlainBody);
    const SkinImages* skin = g_pSkinImages;
    // captionMiddle decides for the whole frame: without it the plain frame is drawn, whatever
    // other frame pictures are set.
    if (skin && !skin->captionMiddle.isNull()) {
        p.drawPixmap(0, 0, skin->captionLeft);
        TileAcross(p, skin->captionMiddle, skin->captionLeft.width(), w - skin->captionRight.width(), 0);
        p.drawPixmap(w - skin->captionRight.width(), 0, skin->captionRight);
        // The side borders fill the gap between caption and bottom: at a height of 300, bottomTop
        // is 263 and the borders are 232 px tall.
        const int bottomTop = h - kBottomHeight;
        if (!skin->borderLeft.isNull()) {
            p.drawTiledPixmap(QRect(0, kCaptionHeight, skin->borderLeft.width(), bottomTop - kCaptionHeight),
                              skin->borderLeft);
        }
        if (!skin->borderRight.isNull()) {
            p.drawTiledPixmap(QRect(w - skin->borderRight.width(), kCaptionHeight,
                                    skin->borderRight.width(), bottomTop - kCaptionHeight),
                              skin->borderRight);
        }
        p.drawPixmap(0, bottomTop, skin->bottomLeft);
        TileAcross(p, skin->bottomMiddle, skin->bottomLeft.width(), w - skin->bottomRight.width(), bottomTop);
        p.drawPixmap(w - skin->bottomRight.width(), bottomTop, skin->bottomRight);
    } else {
        p.fillRect(QRect(0, 0, w, kCaptionHeight), kPlainCaption);
        p.setPen(kPlainCaption);
        // drawRect puts its right and bottom lines one pixel past the rectangle's size; the -1
        // keeps them inside the window.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    // Icon and title.
    int textLeft = 8;
    // The icon covers x = 8 to 23, so the title moves from 8 to 30 to clear it.
    if (!m_skinIcon.isNull()) {
        m_skinIcon.paint(&p, QRect(8, (kCaptionHeight - 16) / 2, 16, 16));
        textLeft = 30;
    }
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRect close = CloseButtonRect();
    p.drawText(QRect(textLeft, 0, close.left() - textLeft - 4, kCaptionHeight),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, windowTitle());
    // Subclasses go on painting with this painter, so the weight is put back. The pen is not: it
    // stays white.
    font.setBold(false);
    p.setFont(font);

    // Close button.
    if (skin && !skin->closeButton.isNull()) {
        // The enum's values serve as cell numbers, so they must keep the order of the pictures in
        // the strip.
        p.drawPixmap(close, skin->closeButton, StateCell(skin->closeButton, static_cast<int>(m_closeState)));
    } else {
        p.fillRect(close, m_closeState == CloseState::kNormal ? kPlainCaption.lighter(120) : QColor(0xc8, 0x3c, 0x3c));
        p.setPen(QPen(Qt::white, 2));
        const QPoint c = close.center();
        p.drawLine(c + QPoint(-4, -4), c + QPoint(4, 4));
        p.drawLine(c + QPoint(4, -4), c + QPoint(-4, 4));
    }
}

void CSkinDialog::OnCloseButton() {
    reject();
}

void CSkinDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawDialog(p);
}

void CSkinDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    // The button overlaps the caption, so it is tested first; otherwise a press on it would start
    // a move.
    if (CloseButtonRect().contains(at)) {
        m_closeState = CloseState::kPressed;
        update(CloseButtonRect());
        return;
    }
    if (at.y() < kCaptionHeight) {
        // The window manager moves the window where it can (Wayland allows
        // nothing else); elsewhere the window follows the mouse itself.
        if (windowHandle() && windowHandle()->startSystemMove()) return;
        m_bDragging = true;
        // The distance from the window's corner to the mouse. Pressed at (510, 310) with the
        // corner at (500, 300) it is (10, 10); a move to (530, 320) then puts the corner at (520,
        // 310).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event) {
    if (m_bDragging) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    const bool over = CloseButtonRect().contains(event->position().toPoint());
    // Sliding off the button with the left button held shows it normal, and coming back shows it
    // pressed again, so the click can still be completed.
    const CloseState state = over ? (event->buttons() & Qt::LeftButton ? CloseState::kPressed : CloseState::kHover)
                                  : CloseState::kNormal;
    if (state != m_closeState) {
        m_closeState = state;
        update(CloseButtonRect());
    }
    QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bDragging = false;
        // Read before the state is overwritten below; the click test needs the old value.
        const bool wasPressed = m_closeState == CloseState::kPressed;
        const bool over = CloseButtonRect().contains(event->position().toPoint());
        m_closeState = over ? CloseState::kHover : CloseState::kNormal;
        update(CloseButtonRect());
        // Runs last, when drag and button state are already settled, because OnCloseButton may
        // hide the window.
        if (wasPressed && over) OnCloseButton();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void CSkinDialog::leaveEvent(QEvent* event) {
    if (m_closeState != CloseState::kNormal) {
        m_closeState = CloseState::kNormal;
        update(CloseButtonRect());
    }
    QDialog::leaveEvent(event);
}

void CSkinDialog::changeEvent(QEvent* event) {
    // The title is painted by DrawDialog, so a new one shows only after the caption is redrawn.
    if (event->type() == QEvent::WindowTitleChange) update(QRect(0, 0, width(), kCaptionHeight));
    QDialog::changeEvent(event);
}
