// The program's own window look: a frameless window whose frame, caption and
// close button are drawn from the skin images, with a caption the operator
// drags the window by.
//
// The skin images are set once for the program with SetSkinImages and stay
// owned by the caller, who keeps them alive while windows exist. Without
// images the frame is drawn in plain colours. User-interface thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>

// The pictures a skinned window is drawn from.
struct SkinImages {
    // Caption left, middle, right (31 px high); left and right border
    // (tiled down); bottom left, middle, right (37 px high). Middles are
    // tiled across.
    QPixmap captionLeft, captionMiddle, captionRight;
    QPixmap borderLeft, borderRight;
    QPixmap bottomLeft, bottomMiddle, bottomRight;
    // Close button: four states side by side (normal, hover, pressed,
    // disabled).
    QPixmap closeButton;
    // Push-button face: four states side by side, as the close button.
    QPixmap buttonFace;
};

// Makes `images` the skin of every window drawn from now on (null: plain
// colours). The caller keeps the object alive until it sets another.
void SetSkinImages(const SkinImages* images);
const SkinImages* CurrentSkinImages();

// A push button painted with the skin's button face (its states following
// the button's), with its text centred on it.
class CSkinButton : public QPushButton {
public:
    explicit CSkinButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_bHover = false;
};

class CSkinDialog : public QDialog {
public:
    static constexpr int kCaptionHeight = 31;
    static constexpr int kBottomHeight = 37;
    static constexpr int kBorderWidth = 2;

    explicit CSkinDialog(QWidget* parent = nullptr);

    // The icon drawn at the left of the caption (also the window icon).
    void SetSkinIcon(const QIcon& icon);

    // The close button's rectangle, in window coordinates.
    QRect CloseButtonRect() const;
    // The area inside the frame: below the caption, inside the borders.
    QRect ClientRect() const;

protected:
    // Draws the frame, the caption with icon and title, and the close button
    // over the whole window. Subclasses that paint call it first.
    void DrawDialog(QPainter& painter) const;
    // The close button was clicked. The default hides the window like
    // Escape does (reject()).
    virtual void OnCloseButton();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class CloseState { kNormal = 0, kHover = 1, kPressed = 2 };

    QIcon m_skinIcon;
    CloseState m_closeState = CloseState::kNormal;
    bool m_bDragging = false;
    QPoint m_dragOffset;
};
