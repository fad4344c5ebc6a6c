// Draws every image of the program's resources: the application and status
// icons, the banner, the tray-menu strip, the window skin pieces and the
// message-box symbols. The PNGs it writes are committed beside it, so the
// build needs nothing of this program; run it again after changing a drawing:
//
//   kv_draw_images <host/resources/images> [contact-sheet.png]
//
// Everything is drawn with QPainter paths in one blue palette; nothing is
// taken from elsewhere. The contact sheet shows every image enlarged on a
// checkerboard, for looking at them all at once.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The product palette.
const QColor kBlueLight(0x5c, 0xac, 0xff);
const QColor kBlue(0x2f, 0x80, 0xed);
const QColor kBlueDark(0x1a, 0x5c, 0xc4);
const QColor kBlueDeep(0x14, 0x45, 0x96);
const QColor kOutline(0x17, 0x4e, 0x9e);
const QColor kPanel(0xea, 0xf3, 0xfd);
const QColor kPanelDark(0xd3, 0xe4, 0xf7);
const QColor kRed(0xe0, 0x3c, 0x3c);
const QColor kRedDark(0xa8, 0x22, 0x22);
const QColor kGreen(0x2e, 0xb8, 0x4a);
const QColor kGreenDark(0x1c, 0x80, 0x30);
const QColor kOrange(0xf5, 0x9b, 0x23);
const QColor kYellow(0xff, 0xd2, 0x3f);

// A new QImage holds undefined memory, so it is cleared before anything is drawn. What no drawing
// covers stays transparent in the PNG.
QImage NewImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Render hints belong to the painter, not to the image, so each drawing function that opens a
// painter for smooth shapes calls this first.
void Begin(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The gradient is fixed to the coordinates of `r`, not to the shape painted with it. Above and
// below `r` the end colours continue.
QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// The emblem: a white speech bubble with a robot's face on a blue rounded
// square. `simple` leaves out the small details that blur at 16 px.
void DrawEmblem(QPainter& p, const QRectF& r, bool grey, bool simple) {
    // All measures below are fractions of this width, so one drawing serves every size from 16 to
    // 256 px. `r` is taken to be square.
    const double s = r.width();
    // Turns a colour into the grey of the same brightness and keeps its alpha. kBlueDark (26, 92,
    // 196) becomes (11 * 26 + 16 * 92 + 5 * 196) / 32 = 85 in each channel.
    auto tone = [grey](const QColor& c) {
        if (!grey)
            return c;
        const int v = qGray(c.rgb());
        return QColor(v, v, v, c.alpha());
    };
    // The inset leaves room for the half of the outline that falls outside the path. At 256 px it
    // is 7.7 px, against 2.7 px of outline.
    QRectF sq = r.adjusted(s * 0.03, s * 0.03, -s * 0.03, -s * 0.03);
    QLinearGradient bg(sq.topLeft(), sq.bottomRight());
    bg.setColorAt(0, tone(kBlueLight));
    bg.setColorAt(1, tone(kBlueDark));
    // The outline is at least 1 px: 16 / 48 would be a third of a pixel and fade away, while 256 /
    // 48 gives 5.3 px.
    p.setPen(QPen(tone(kBlueDeep), std::max(1.0, s / 48)));
    p.setBrush(bg);
    p.drawRoundedRect(sq, s * 0.22, s * 0.22);

    // Glossy top half.
    if (!simple) {
        QPainterPath gloss;
        // The lower edge is raised by half the square's height, so the light area ends near the
        // middle.
        gloss.addRoundedRect(sq.adjusted(s * 0.04, s * 0.04, -s * 0.04, -sq.height() * 0.5), s * 0.18,
                             s * 0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawPath(gloss);
    }

    // Speech bubble with a tail at its lower left.
    QRectF bubble(r.left() + s * 0.17, r.top() + s * 0.22, s * 0.66, s * 0.48);
    QPainterPath path;
    path.addRoundedRect(bubble, s * 0.14, s * 0.14);
    QPainterPath tail;
    tail.moveTo(bubble.left() + s * 0.14, bubble.bottom() - s * 0.02);
    tail.lineTo(bubble.left() + s * 0.08, bubble.bottom() + s * 0.15);
    tail.lineTo(bubble.left() + s * 0.30, bubble.bottom() - s * 0.02);
    tail.closeSubpath();
    // Joined into one path so that the outline runs round bubble and tail together. The tail's
    // base lies 2% inside the bubble; if the two only touched, a seam could show.
    path = path.united(tail);
    p.setPen(simple ? Qt::NoPen : QPen(tone(QColor(0xd6, 0xe8, 0xff)), s / 64));
    p.setBrush(Qt::white);
    p.drawPath(path);

    // Antenna.
    if (!simple) {
        p.setPen(QPen(Qt::white, s * 0.035, Qt::SolidLine, Qt::RoundCap));
        const QPointF top(r.left() + s * 0.5, r.top() + s * 0.12);
        // From the bubble's upper edge at 22% of the height up to the tip at 12%, where the yellow
        // ball is centred.
        p.drawLine(QPointF(top.x(), bubble.top()), top);
        p.setPen(Qt::NoPen);
        p.setBrush(tone(kYellow));
        p.drawEllipse(top, s * 0.045, s * 0.045);
    }

    // Eyes and smile.
    p.setPen(Qt::NoPen);
    p.setBrush(tone(kBlueDark));
    // The small version has larger eyes: at 16 px they are 1.9 px wide, where the normal
    // proportion would give 1.4 px.
    const double eyeW = s * (simple ? 0.12 : 0.09);
    const double eyeH = s * (simple ? 0.16 : 0.13);
    const double eyeY = bubble.top() + bubble.height() * (simple ? 0.25 : 0.22);
    p.drawRoundedRect(QRectF(r.left() + s * 0.36 - eyeW / 2, eyeY, eyeW, eyeH), eyeW / 2, eyeW / 2);
    p.drawRoundedRect(QRectF(r.left() + s * 0.64 - eyeW / 2, eyeY, eyeW, eyeH), eyeW / 2, eyeW / 2);
    if (!simple) {
        p.setPen(QPen(tone(kBlueDark), s * 0.04, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QRectF smile(r.left() + s * 0.38, bubble.top() + bubble.height() * 0.36, s * 0.24, s * 0.18);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. From 200
        // over 140 degrees is the lower part of the ellipse, hence a smile.
        p.drawArc(smile, 200 * 16, 140 * 16);
    }
}

// Sizes up to 16 px take the simple version, without gloss, antenna and mouth.
QImage Emblem(int size, bool grey = false) {
    QImage img = NewImage(size, size);
    QPainter p(&img);
    Begin(p);
    DrawEmblem(p, QRectF(0, 0, size, size), grey, size <= 16);
    return img;
}

// Small symbols, each drawn into a square `r` (16 px in the menu, smaller as
// a badge on the status icons).
void DrawDisk(QPainter& p, const QRectF& r, const QColor& light, const QColor& dark) {
    // The centre of the gradient lies up and to the left of the disk's centre, which gives a
    // highlight on that side.
    QRadialGradient g(r.center() - QPointF(r.width() * 0.2, r.height() * 0.25), r.width() * 0.75);
    g.setColorAt(0, light.lighter(125));
    g.setColorAt(1, light);
    // The lower limit matters for the 9 px badges: 9 / 16 is 0.56 px, so 0.8 is used. At 16 px the
    // outline is 1 px wide.
    p.setPen(QPen(dark, std::max(0.8, r.width() / 16)));
    p.setBrush(g);
    // Half a pixel of inset keeps an outline of 1 px inside `r`.
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

void DrawMinusDisk(QPainter& p, const QRectF& r) {
    DrawDisk(p, r, kRed, kRedDark);
    const double w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(r.left() + w * 0.22, r.center().y() - w * 0.09, w * 0.56, w * 0.18), w * 0.05,
                      w * 0.05);
}

void DrawNoEntry(QPainter& p, const QRectF& r) {
    // An octagon, so it does not read as the minus disk.
    QPainterPath oct;
    const QPointF c = r.center();
    const double rad = r.width() / 2 - 0.5;
    for (int i = 0; i < 8; ++i) {
        // Starting at 22.5 degrees puts the corners on either side of the axes, so the sign has
        // flat edges at the top, bottom and sides.
        const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
        const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
        if (i == 0)
            oct.moveTo(pt);
        else
            oct.lineTo(pt);
    }
    oct.closeSubpath();
    p.setPen(QPen(kRedDark, std::max(0.8, r.width() / 16)));
    p.setBrush(Vertical(r, kRed.lighter(120), kRed));
    p.drawPath(oct);
    const double w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.left() + w * 0.2, c.y() - w * 0.1, w * 0.6, w * 0.2));
}

void DrawClock(QPainter& p, const QRectF& r, const QColor& ring) {
    const double w = r.width();
    p.setPen(QPen(ring.darker(130), std::max(0.8, w / 16)));
    p.setBrush(ring);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(r.adjusted(w * 0.16, w * 0.16, -w * 0.16, -w * 0.16));
    // The hands are at least 1 px wide. At 9 px the division gives 0.8.
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), std::max(1.0, w / 11), Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center();
    // One hand goes straight up and a slightly shorter one to the right, so the clock reads three.
    p.drawLine(c, QPointF(c.x(), c.y() - w * 0.25));
    p.drawLine(c, QPointF(c.x() + w * 0.2, c.y()));
}

// Do not disturb on the tray: a moon, which reads apart from the busy disk
// even at 9 px.
void DrawMoon(QPainter& p, const QRectF& r) {
    DrawDisk(p, r, QColor(0x3b, 0x3f, 0x8c), QColor(0x22, 0x24, 0x5a));
    const double w = r.width();
    QPainterPath moon;
    moon.addEllipse(r.adjusted(w * 0.2, w * 0.2, -w * 0.2, -w * 0.2));
    QPainterPath bite;
    // The bite is a circle as large as the moon, 0.6 of the width, moved right by 0.18 and up by
    // 0.12. Subtracting it leaves a crescent at the lower left.
    bite.addEllipse(r.adjusted(w * 0.38, w * 0.08, -w * 0.02, -w * 0.32));
    p.setPen(Qt::NoPen);
    p.setBrush(kYellow);
    p.drawPath(moon.subtracted(bite));
}

void DrawSmile(QPainter& p, const QRectF& r) {
    const double w = r.width();
    DrawDisk(p, r, kYellow, QColor(0xc8, 0x8a, 0x10));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5a, 0x3a, 0x08));
    p.drawEllipse(QPointF(r.left() + w * 0.35, r.top() + w * 0.38), w * 0.07, w * 0.09);
    p.drawEllipse(QPointF(r.left() + w * 0.65, r.top() + w * 0.38), w * 0.07, w * 0.09);
    p.setPen(QPen(QColor(0x5a, 0x3a, 0x08), std::max(1.0, w / 13), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(r.left() + w * 0.27, r.top() + w * 0.3, w * 0.46, w * 0.44), 200 * 16, 140 * 16);
}

void DrawTick(QPainter& p, const QRectF& r) {
    const double w = r.width();
    QPainterPath tick;
    tick.moveTo(r.left() + w * 0.14, r.top() + w * 0.52);
    tick.lineTo(r.left() + w * 0.40, r.top() + w * 0.78);
    tick.lineTo(r.left() + w * 0.88, r.top() + w * 0.22);
    p.setBrush(Qt::NoBrush);
    // The tick is drawn twice along the same path, wide and dark, then narrow and bright. What
    // remains visible of the first is a rim of 0.05 of the width, 0.8 px at 16 px.
    p.setPen(QPen(kGreenDark, w * 0.26, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    p.setPen(QPen(kGreen, w * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
}

void DrawProhibition(QPainter& p, const QRectF& r) {
    const double w = r.width();
    const QRectF ring = r.adjusted(w * 0.1, w * 0.1, -w * 0.1, -w * 0.1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRed, w * 0.16));
    p.drawEllipse(ring);
    // 0.7071 is the cosine of 45 degrees, so the bar ends on the ring's centre line. In a 16 px
    // cell the ring is 12.8 px wide and k is 4.5.
    const double k = ring.width() / 2 * 0.7071;
    const QPointF c = r.center();
    p.drawLine(QPointF(c.x() - k, c.y() - k), QPointF(c.x() + k, c.y() + k));
}

void DrawGear(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    const double outer = r.width() * 0.48, inner = r.width() * 0.34;
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i) {
        // 32 points at 11.25 degrees, four for each tooth: two on the outer radius, two on the
        // inner. Turning by -6 degrees puts the first tooth from -6 to 5.25, nearly centred on the
        // axis.
        const double a = (i * 360.0 / (teeth * 4) - 6) * M_PI / 180.0;
        const double rad = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, r.width() * 0.14, r.width() * 0.14);
    // The hole is cut out of the shape, not painted over it, so the background shows through.
    gear = gear.subtracted(hole);
    p.setPen(QPen(QColor(0x3d, 0x4f, 0x66), 0.8));
    p.setBrush(Vertical(r, QColor(0xb8, 0xc6, 0xd8), QColor(0x6d, 0x80, 0x99)));
    p.drawPath(gear);
}

void DrawHouse(QPainter& p, const QRectF& r) {
    const double w = r.width();
    QPainterPath body;
    body.addRect(QRectF(r.left() + w * 0.2, r.top() + w * 0.45, w * 0.6, w * 0.47));
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(Vertical(r, Qt::white, kPanelDark));
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawRect(QRectF(r.left() + w * 0.42, r.top() + w * 0.62, w * 0.18, w * 0.3));
    // The roof comes last because it overlaps the walls: its base is at 0.52 of the height, while
    // the walls start at 0.45.
    QPainterPath roof;
    roof.moveTo(r.left() + w * 0.04, r.top() + w * 0.52);
    roof.lineTo(r.left() + w * 0.5, r.top() + w * 0.08);
    roof.lineTo(r.left() + w * 0.96, r.top() + w * 0.52);
    roof.closeSubpath();
    p.setPen(QPen(kBlueDeep, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Vertical(r, kBlueLight, kBlueDark));
    p.drawPath(roof);
}

// The figure ends at 0.74 of the width. DrawPersonArrow relies on the free space to its right for
// the arrow.
void DrawPerson(QPainter& p, const QRectF& r, const QColor& colour) {
    const double w = r.width();
    p.setPen(QPen(colour.darker(140), 0.8));
    p.setBrush(Vertical(r, colour.lighter(130), colour));
    p.drawEllipse(QPointF(r.left() + w * 0.38, r.top() + w * 0.27), w * 0.19, w * 0.2);
    QPainterPath shoulders;
    shoulders.moveTo(r.left() + w * 0.02, r.top() + w * 0.95);
    shoulders.cubicTo(r.left() + w * 0.02, r.top() + w * 0.5, r.left() + w * 0.74, r.top() + w * 0.5,
                      r.left() + w * 0.74, r.top() + w * 0.95);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
}

void DrawPersonArrow(QPainter& p, const QRectF& r) {
    DrawPerson(p, r, kBlue);
    const double w = r.width();
    // A bent arrow: the account changes hands.
    QPainterPath arrow;
    // The outline starts at the upper corner of the shaft and goes clockwise round the head, whose
    // tip touches the right edge of `r`. It overlaps the shoulders, so it has to be drawn after
    // the person.
    arrow.moveTo(r.left() + w * 0.52, r.top() + w * 0.62);
    arrow.lineTo(r.left() + w * 0.72, r.top() + w * 0.62);
    arrow.lineTo(r.left() + w * 0.72, r.top() + w * 0.46);
    arrow.lineTo(r.left() + w, r.top() + w * 0.72);
    arrow.lineTo(r.left() + w * 0.72, r.top() + w * 0.98);
    arrow.lineTo(r.left() + w * 0.72, r.top() + w * 0.82);
    arrow.lineTo(r.left() + w * 0.52, r.top() + w * 0.82);
    arrow.closeSubpath();
    p.setPen(QPen(kGreenDark, 0.8));
    p.setBrush(kGreen);
    p.drawPath(arrow);
}

void DrawSpeaker(QPainter& p, const QRectF& r) {
    const double w = r.width();
    QPainterPath cone;
    cone.moveTo(r.left() + w * 0.06, r.top() + w * 0.36);
    cone.lineTo(r.left() + w * 0.26, r.top() + w * 0.36);
    cone.lineTo(r.left() + w * 0.54, r.top() + w * 0.1);
    cone.lineTo(r.left() + w * 0.54, r.top() + w * 0.9);
    cone.lineTo(r.left() + w * 0.26, r.top() + w * 0.64);
    cone.lineTo(r.left() + w * 0.06, r.top() + w * 0.64);
    cone.closeSubpath();
    p.setPen(QPen(QColor(0x3d, 0x4f, 0x66), 0.8, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(Vertical(r, QColor(0xc8, 0xd4, 0xe4), QColor(0x7a, 0x8c, 0xa4)));
    p.drawPath(cone);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBlue, w * 0.09, Qt::SolidLine, Qt::RoundCap));
    // Both arcs cover 100 degrees centred on three o'clock, so they open towards the cone. The
    // second has a larger ellipse and lies further out.
    p.drawArc(QRectF(r.left() + w * 0.38, r.top() + w * 0.3, w * 0.36, w * 0.4), -50 * 16, 100 * 16);
    p.drawArc(QRectF(r.left() + w * 0.3, r.top() + w * 0.12, w * 0.62, w * 0.76), -50 * 16, 100 * 16);
}

void DrawBars(QPainter& p, const QRectF& r) {
    const double w = r.width();
    p.setPen(QPen(QColor(0xb8, 0x64, 0x0a), 0.8));
    p.setBrush(Vertical(r, QColor(0xff, 0xc2, 0x5c), kOrange));
    // The bars start at 0.12, 0.40 and 0.68 of the width and are 0.2 high, which leaves gaps of
    // 0.08.
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(r.left() + w * 0.1, r.top() + w * (0.12 + 0.28 * i), w * 0.8, w * 0.2), w * 0.06,
                          w * 0.06);
}

void DrawBubbles(QPainter& p, const QRectF& r) {
    const double w = r.width();
    auto bubble = [&](const QRectF& b, bool tailLeft, const QColor& fill) {
        QPainterPath path;
        path.addRoundedRect(b, b.height() * 0.35, b.height() * 0.35);
        QPainterPath tail;
        // The tail is mirrored by `tailLeft`: its root lies 22% in from the chosen side and its
        // tip leans a further 16% towards that side.
        const double x = tailLeft ? b.left() + b.width() * 0.22 : b.right() - b.width() * 0.22;
        const double dx = tailLeft ? -b.width() * 0.16 : b.width() * 0.16;
        // The root starts half a pixel inside the bubble so that the two shapes overlap and unite
        // into one outline.
        tail.moveTo(x - b.width() * 0.1, b.bottom() - 0.5);
        tail.lineTo(x + dx, b.bottom() + b.height() * 0.35);
        tail.lineTo(x + b.width() * 0.1, b.bottom() - 0.5);
        tail.closeSubpath();
        p.setPen(QPen(fill.darker(150), 0.8));
        p.setBrush(fill);
        p.drawPath(path.united(tail));
    };
    // The paler bubble is drawn first, and the blue one then covers part of it and appears in
    // front.
    bubble(QRectF(r.left() + w * 0.3, r.top() + w * 0.3, w * 0.66, w * 0.46), false, QColor(0xbf, 0xe3, 0xff));
    bubble(QRectF(r.left() + w * 0.04, r.top() + w * 0.06, w * 0.66, w * 0.46), true, kBlue);
}

void DrawStar(QPainter& p, const QRectF& r) {
    QPainterPath star;
    // A star reaches 0.48 of the width upwards but 0.48 * cos 36, about 0.39, downwards. Moving
    // the centre down by 0.04 nearly evens out the space above and below.
    const QPointF c = r.center() + QPointF(0, r.height() * 0.04);
    for (int i = 0; i < 10; ++i) {
        // Angles start at -90 degrees, which is straight up because y grows downwards. Even points
        // are tips and odd ones the notches between them.
        const double a = (-90 + 36.0 * i) * M_PI / 180.0;
        const double rad = (i % 2 == 0 ? 0.48 : 0.2) * r.width();
        const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    p.setPen(QPen(QColor(0xc8, 0x8a, 0x10), 0.8, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(Vertical(r, kYellow.lighter(115), kOrange));
    p.drawPath(star);
}

// The 208 x 16 strip of the tray menu's images, 13 cells from the left.
QImage MenuStrip() {
    // The position in this list is the position in the strip, so inserting or reordering entries
    // changes the picture at the index a user asks for.
    const std::vector<std::function<void(QPainter&, const QRectF&)>> cells = {
        DrawProhibition,                                                 // 0 safe exit
        DrawGear,                                                        // 1 settings
        DrawStar,                                                        // 2 spare
        DrawHouse,                                                       // 3 about
        DrawPersonArrow,                                                 // 4 change account
        DrawSpeaker,                                                     // 5 chat records
        [](QPainter& p, const QRectF& r) { DrawClock(p, r, kOrange); },  // 6 away
        DrawMinusDisk,                                                   // 7 busy
        DrawTick,                                                        // 8 online
        DrawBars,                                                        // 9 invisible
        DrawNoEntry,                                                     // 10 do not disturb
        DrawSmile,                                                       // 11 call me
        DrawBubbles,                                                     // 12 default reply
    };
    // The width follows from the number of entries: 13 * 16 = 208.
    QImage img = NewImage(16 * int(cells.size()), 16);
    QPainter p(&img);
    Begin(p);
    for (size_t i = 0; i < cells.size(); ++i) {
        // The drawing functions leave their own pen and brush behind. Saving and restoring gives
        // each cell the same starting state.
        p.save();
        cells[i](p, QRectF(16.0 * i, 0, 16, 16));
        p.restore();
    }
    return img;
}

// A 16 x 16 tray icon: the emblem, with a status badge at the lower right.
QImage TrayIcon(const std::function<void(QPainter&, const QRectF&)>& badge, bool faint) {
    QImage img = NewImage(16, 16);
    QPainter p(&img);
    Begin(p);
    // The opacity is for the emblem alone and is set back to 1 before a badge is drawn.
    if (faint)
        p.setOpacity(0.4);
    DrawEmblem(p, QRectF(0, 0, 16, 16), false, true);
    p.setOpacity(1);
    // An empty function means an icon without a badge, as for icon 177.
    if (badge) {
        // The badge runs from 7 to 16 and so ends exactly at the icon's edge. The white disk
        // behind it is 0.8 px larger on each side and separates it from the emblem; on the right
        // and below, that rim is cut off.
        const QRectF b(7, 7, 9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(b.adjusted(-0.8, -0.8, 0.8, 0.8));
        badge(p, b);
    }
    return img;
}

QImage Banner() {
    const int w = 318, h = 176;
    // This image is not cleared first. The gradient covers the whole of it before anything else is
    // drawn, so no undefined pixel remains.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    Begin(p);
    const QRectF all(0, 0, w, h);
    p.fillRect(all, Vertical(all, QColor(0x3d, 0x93, 0xf5), QColor(0xbf, 0xdf, 0xff)));

    // Soft light circles.
    p.setPen(Qt::NoPen);
    const struct {
        double x, y, r;
        int alpha;
    } dots[] = {{40, 30, 34, 28}, {280, 40, 50, 22}, {210, 20, 14, 40}, {120, 150, 60, 18}, {300, 150, 26, 30}};
    for (const auto& d : dots) {
        QRadialGradient g(QPointF(d.x, d.y), d.r);
        // The centre has twice the listed alpha, 80 for the strongest circle, and fades to nothing
        // at the rim, so no edge shows. Doubled values must stay within 255.
        g.setColorAt(0, QColor(255, 255, 255, d.alpha * 2));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(g);
        p.drawEllipse(QPointF(d.x, d.y), d.r, d.r);
    }

    // Two waves along the bottom.
    QPainterPath wave1;
    wave1.moveTo(0, 138);
    wave1.cubicTo(80, 118, 170, 160, 318, 128);
    // The curve is closed along the lower corners of the banner, so the whole area beneath it is
    // filled.
    wave1.lineTo(318, 176);
    wave1.lineTo(0, 176);
    wave1.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawPath(wave1);
    // The second wave lies lower and is more opaque. Where the two overlap the white adds up, so
    // the banner grows lighter towards the bottom.
    QPainterPath wave2;
    wave2.moveTo(0, 156);
    wave2.cubicTo(100, 140, 200, 176, 318, 150);
    wave2.lineTo(318, 176);
    wave2.lineTo(0, 176);
    wave2.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawPath(wave2);

    // The robot with a headset, on the left.
    const QRectF head(34, 34, 104, 86);
    // The robot is built from back to front: head, antenna, visor, eyes, then the headset. Parts
    // drawn later cover the earlier ones, so the order matters.
    p.setPen(QPen(QColor(0x9c, 0xc3, 0xee), 2));
    p.setBrush(Vertical(head, Qt::white, QColor(0xdd, 0xeb, 0xfb)));
    p.drawRoundedRect(head, 30, 30);
    // Antenna.
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(86, 34), QPointF(86, 16));
    p.setPen(QPen(QColor(0xc8, 0x8a, 0x10), 1.5));
    p.setBrush(kYellow);
    p.drawEllipse(QPointF(86, 14), 6, 6);
    // Visor and eyes.
    const QRectF visor(48, 54, 76, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(Vertical(visor, kBlueDeep, kBlueDark));
    p.drawRoundedRect(visor, 18, 18);
    QRadialGradient eye(QPointF(0, 0), 9);
    for (double x : {70.0, 102.0}) {
        // Each eye needs a gradient of its own, because a gradient is fixed to a place in the
        // image.
        QRadialGradient g(QPointF(x, 72), 9);
        g.setColorAt(0, QColor(0xc8, 0xff, 0xff));
        g.setColorAt(1, QColor(0x3c, 0xd6, 0xff));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(x - 7, 64, 14, 17), 7, 7);
    }
    p.setPen(QPen(QColor(0x3c, 0xd6, 0xff), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(76, 74, 20, 12), 200 * 16, 140 * 16);
    // Headset: band over the head, ear cups, microphone.
    p.setPen(QPen(QColor(0x33, 0x3d, 0x4d), 5, Qt::SolidLine, Qt::RoundCap));
    // From 20 over 140 degrees is the upper part of the ellipse, so the band passes over the head
    // and comes down towards the ear cups at both sides.
    p.drawArc(QRectF(28, 26, 116, 96), 20 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x3d, 0x4d));
    p.drawRoundedRect(QRectF(24, 62, 14, 30), 6, 6);
    p.drawRoundedRect(QRectF(134, 62, 14, 30), 6, 6);
    p.setPen(QPen(QColor(0x33, 0x3d, 0x4d), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath mic;
    mic.moveTo(31, 90);
    mic.cubicTo(31, 112, 52, 114, 66, 110);
    p.drawPath(mic);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(68, 110), 5, 4);

    // Chat bubbles on the right, text as rounded bars.
    auto chat = [&p](const QRectF& b, const QColor& fill, const QColor& line, bool tailLeft, int lines) {
        // Draws one speech bubble with `lines` bars for its text. It changes the pen and brush of
        // the banner's painter and leaves them without an outline.
        QPainterPath path;
        path.addRoundedRect(b, 12, 12);
        QPainterPath tail;
        const double x = tailLeft ? b.left() + 14 : b.right() - 14;
        tail.moveTo(x - 6, b.bottom() - 1);
        tail.lineTo(x + (tailLeft ? -10 : 10), b.bottom() + 10);
        tail.lineTo(x + 8, b.bottom() - 1);
        tail.closeSubpath();
        p.setPen(QPen(fill.darker(115), 1));
        p.setBrush(fill);
        p.drawPath(path.united(tail));
        p.setPen(Qt::NoPen);
        p.setBrush(line);
        for (int i = 0; i < lines; ++i) {
            // The last bar has 60% of the length, like the end of a paragraph. In the 124 px
            // bubble the bars are 96 and 57.6 px long; a single bar counts as the last.
            const double len = (b.width() - 28) * (i == lines - 1 ? 0.6 : 1.0);
            p.drawRoundedRect(QRectF(b.left() + 14, b.top() + 12 + i * 11, len, 5), 2.5, 2.5);
        }
    };
    chat(QRectF(170, 28, 124, 42), Qt::white, QColor(0x9c, 0xc3, 0xee), true, 2);
    chat(QRectF(196, 86, 96, 32), QColor(0x2f, 0x80, 0xed), QColor(0xbf, 0xdf, 0xff), false, 1);
    // Typing dots.
    p.setBrush(Qt::white);
    // The dots have no outline because the last chat bubble left the painter without a pen.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(164 + i * 9, 104), 3, 3);
    // The banner is opaque, and this format has no alpha channel, so the PNG gets none either.
    return img.convertToFormat(QImage::Format_RGB888);
}

// Window skin. The caption is 31 px high, the bottom bar 37 px; the outer
// outline is 1 px of kOutline and the corners are rounded (transparent
// outside the corner).
const int kCaptionH = 31;
// Both heights set the size of the skin pieces and are used again by SampleWindow to place them.
// The resource test expects 31 and 37.
const int kBottomH = 37;

QLinearGradient CaptionGradient() {
    // The gradient is fixed to the image's own rows, 0 to 31, so pieces cut from different columns
    // match at their joints.
    QLinearGradient g(0, 0, 0, kCaptionH);
    g.setColorAt(0, QColor(0x4f, 0xa3, 0xff));
    g.setColorAt(0.5, kBlue);
    g.setColorAt(1, kBlueDark);
    return g;
}

// Draws a caption 3 x 10 px wider than needed and cuts the piece out.
QImage CaptionPiece(int which) {
    const int w = 40;
    QImage whole = NewImage(w, kCaptionH);
    QPainter p(&whole);
    Begin(p);
    QPainterPath shape;
    // The shape is 10 px taller than the image, so its lower rounded corners fall outside and the
    // caption has straight sides where the borders join. The offset of 0.5 makes the 1 px outline
    // fill whole pixels.
    shape.addRoundedRect(QRectF(0.5, 0.5, w - 1, kCaptionH + 10), 6, 6);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(CaptionGradient());
    p.drawPath(shape);
    // A highlight line under the top edge.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawLine(QPointF(6, 1.5), QPointF(w - 6, 1.5));
    p.end();
    if (which == 0)
        return whole.copy(0, 0, 10, kCaptionH);
    // Columns 17 to 21 lie well away from both corners and are all alike, so the piece can be
    // repeated for any window width.
    if (which == 1)
        return whole.copy(17, 0, 5, kCaptionH);
    return whole.copy(w - 10, 0, 10, kCaptionH);
}

QImage BorderPiece(bool left) {
    QImage img = NewImage(2, 3);
    // All three rows are the same, so the piece can be repeated downwards without a visible joint.
    // The dark outline is on the outer side: column 0 on the left, column 1 on the right.
    for (int y = 0; y < 3; ++y) {
        img.setPixelColor(left ? 0 : 1, y, kOutline);
        img.setPixelColor(left ? 1 : 0, y, QColor(0x9c, 0xc3, 0xee));
    }
    return img;
}

QImage BottomPiece(int which) {
    const int w = 40;
    QImage whole = NewImage(w, kBottomH);
    QPainter p(&whole);
    Begin(p);
    QPainterPath shape;
    // Here the upper corners fall outside, as the shape starts 10 px above the image. It ends at
    // -10 + 46.5 = 36.5, so the outline fills the last row, 36.
    shape.addRoundedRect(QRectF(0.5, -10, w - 1, kBottomH + 9.5), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(Vertical(QRectF(0, 0, w, kBottomH), kPanel, kPanelDark));
    p.drawPath(shape);
    // The inner light border continues down from the side pieces.
    p.setPen(QPen(QColor(0x9c, 0xc3, 0xee), 1));
    // The light lines stop 5 px above the lower edge, where the corner begins to curve.
    p.drawLine(QPointF(1.5, 0), QPointF(1.5, kBottomH - 5));
    p.drawLine(QPointF(w - 1.5, 0), QPointF(w - 1.5, kBottomH - 5));
    // Separator between the window body and the bar.
    p.setPen(QPen(QColor(0xb8, 0xd2, 0xee), 1));
    p.drawLine(QPointF(2, 0.5), QPointF(w - 2, 0.5));
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(QPointF(2, 1.5), QPointF(w - 2, 1.5));
    p.setPen(QPen(kOutline, 1));
    // The same shape again, now as outline only. Drawn last, it lies over the ends of the lines
    // above.
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.end();
    if (which == 0)
        return whole.copy(0, 0, 10, kBottomH);
    if (which == 1)
        return whole.copy(17, 0, 5, kBottomH);
    return whole.copy(w - 10, 0, 10, kBottomH);
}

// The close button: normal, hover, pressed, disabled; each 37 x 21.
QImage CloseButton() {
    QImage img = NewImage(148, 21);
    QPainter p(&img);
    Begin(p);
    for (int state = 0; state < 4; ++state) {
        const QRectF cell(37.0 * state, 0, 37, 21);
        const QRectF face = cell.adjusted(1.5, 0.5, -1.5, -1.5);
        // Just the hover and pressed states have a red face. In the other two the area round the
        // cross stays transparent and the caption shows through.
        if (state == 1 || state == 2) {
            const QColor top = state == 1 ? QColor(0xf2, 0x6b, 0x6b) : QColor(0xb8, 0x28, 0x28);
            const QColor bottom = state == 1 ? QColor(0xd4, 0x36, 0x36) : QColor(0xd4, 0x44, 0x44);
            p.setPen(QPen(QColor(0x8c, 0x1c, 0x1c), 1));
            p.setBrush(Vertical(face, top, bottom));
            p.drawRoundedRect(face, 4, 4);
        }
        // The disabled cross is white at 110 of 255, so the caption's blue shows through and it
        // looks faded.
        const QColor cross = state == 3 ? QColor(255, 255, 255, 110) : Qt::white;
        p.setPen(QPen(cross, 2.2, Qt::SolidLine, Qt::RoundCap));
        // The pressed cross sits 1 px lower. Together with the gradient that is darker at the top,
        // this makes the button look pushed in.
        const QPointF c = face.center() + QPointF(0, state == 2 ? 1 : 0);
        p.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
        p.drawLine(c + QPointF(-4.5, 4.5), c + QPointF(4.5, -4.5));
    }
    return img;
}

// The push-button face: normal, hover, pressed, disabled; each 63 x 21.
// Stretched by its user, so the middle is plain and the corners small.
QImage ButtonFace() {
    QImage img = NewImage(252, 21);
    QPainter p(&img);
    Begin(p);
    // One entry for each state, in the order of the cells. The pressed entry is darker at the top
    // than at the bottom, the reverse of the others.
    const struct {
        QColor top, bottom, border;
    } states[] = {
        {QColor(0xff, 0xff, 0xff), QColor(0xd6, 0xe8, 0xfc), QColor(0x5b, 0x93, 0xd6)},
        {QColor(0xf4, 0xfa, 0xff), QColor(0xb9, 0xd8, 0xfb), QColor(0x2f, 0x80, 0xed)},
        {QColor(0xb4, 0xd2, 0xf5), QColor(0xe2, 0xee, 0xfc), QColor(0x1a, 0x5c, 0xc4)},
        {QColor(0xf4, 0xf5, 0xf7), QColor(0xe1, 0xe4, 0xe8), QColor(0xb0, 0xb8, 0xc4)},
    };
    for (int state = 0; state < 4; ++state) {
        // With its 1 px outline the face covers exactly the 63 columns of its cell: from 0.5 to
        // 62.5 for the first. Nothing reaches into the next state, which matters when a user cuts
        // out one cell.
        const QRectF face(63.0 * state + 0.5, 0.5, 62, 20);
        p.setPen(QPen(states[state].border, 1));
        p.setBrush(Vertical(face, states[state].top, states[state].bottom));
        p.drawRoundedRect(face, 3, 3);
        // The pressed face has no highlight under its upper edge, as it should look sunken.
        if (state != 2) {
            p.setPen(QPen(QColor(255, 255, 255, 160), 1));
            p.drawLine(QPointF(face.left() + 3, 1.5), QPointF(face.right() - 3, 1.5));
        }
    }
    return img;
}

// Message-box symbols, 40 x 40.
QImage Symbol(int kind) {
    // Kind 0 is the warning triangle, 1 the error cross, 2 the information sign, and any other
    // value the question mark. The last three share one disk.
    QImage img = NewImage(40, 40);
    QPainter p(&img);
    Begin(p);
    const QRectF r(2, 2, 36, 36);
    p.setPen(Qt::NoPen);
    // A faint shadow under each symbol.
    p.setBrush(QColor(0, 0, 0, 30));
    if (kind == 0) {
        QPainterPath tri;
        tri.moveTo(20, 3);
        tri.lineTo(38, 35);
        tri.lineTo(2, 35);
        tri.closeSubpath();
        // Uniting the triangle with its own 4 px stroke rounds the corners and makes it 2 px
        // larger all round: from 2 to 38 across it grows to the full 0 to 40.
        QPainterPathStroker round;
        round.setWidth(4);
        round.setJoinStyle(Qt::RoundJoin);
        const QPainterPath shape = tri.united(round.createStroke(tri));
        p.drawPath(shape.translated(0, 1.5));
        p.setPen(QPen(QColor(0xb8, 0x74, 0x00), 1));
        p.setBrush(Vertical(r, QColor(0xff, 0xe0, 0x6a), QColor(0xf5, 0xa6, 0x1a)));
        p.drawPath(shape);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3a, 0x2a, 0x00));
        p.drawRoundedRect(QRectF(18, 13, 4, 13), 2, 2);
        p.drawEllipse(QPointF(20, 30.5), 2.4, 2.4);
        return img;
    }
    // The shadow uses the faint black brush set before the triangle's branch and lies 1.5 px
    // lower, so only its lower rim shows once the disk covers it.
    p.drawEllipse(r.translated(0, 1.5));
    const QColor light = kind == 1 ? QColor(0xf2, 0x6b, 0x6b) : kBlueLight;
    const QColor dark = kind == 1 ? kRedDark : kBlueDark;
    // The light centre lies at the upper left, and the radius of 30 is large enough for the colour
    // to change slowly across the whole disk.
    QRadialGradient g(QPointF(15, 12), 30);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.setPen(QPen(dark.darker(130), 1));
    p.setBrush(g);
    p.drawEllipse(r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 50));
    p.drawEllipse(QRectF(8, 4, 24, 14));
    if (kind == 1) {
        p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 13), QPointF(27, 27));
        p.drawLine(QPointF(13, 27), QPointF(27, 13));
    } else if (kind == 2) {
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(20, 11.5), 2.8, 2.8);
        p.drawRoundedRect(QRectF(17.5, 17, 5, 15), 1.5, 1.5);
    } else {
        QPainterPath q;
        q.moveTo(14, 15.5);
        // A negative sweep goes clockwise: from the left side at 180 degrees over the top to -45,
        // the lower right. The line after it leads back to the middle as the stem; the dot is
        // drawn separately.
        q.arcTo(QRectF(14, 8, 12, 12), 180, -225);
        q.lineTo(20, 23);
        p.setPen(QPen(Qt::white, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(q);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(20, 30), 2.6, 2.6);
    }
    return img;
}

// One finished image with the file it is to be written to. main saves from this list, and the
// contact sheet uses the same entries for its labels and for lookups.
struct Output {
    QString path;  // relative to the images folder
    QImage image;
};

// Draws every image in memory, before anything is written. ContactSheet takes the menu strip by
// its index here, 11, so an entry added or removed ahead of it has to be matched there.
std::vector<Output> AllImages() {
    std::vector<Output> out;
    out.push_back({"icons/128.png", Emblem(256)});
    out.push_back({"icons/128-16.png", Emblem(16)});
    out.push_back({"icons/128-32.png", Emblem(32)});
    out.push_back({"icons/128-48.png", Emblem(48)});
    out.push_back({"icons/175.png", TrayIcon([](QPainter& p, const QRectF& r) { DrawClock(p, r, kOrange); }, false)});
    out.push_back({"icons/176.png", TrayIcon(DrawMinusDisk, false)});
    // Invisible is shown by the faint emblem alone, without a badge.
    out.push_back({"icons/177.png", TrayIcon(nullptr, true)});
    out.push_back({"icons/178.png", TrayIcon(DrawMoon, false)});
    // Offline is the same emblem in grey at full strength, so it differs from the faint blue of
    // invisible.
    out.push_back({"icons/179.png", Emblem(16, true)});
    out.push_back({"icons/180.png", TrayIcon(DrawSmile, false)});
    out.push_back({"bitmaps/129.png", Banner()});
    out.push_back({"bitmaps/174.png", MenuStrip()});
    out.push_back({"bitmaps/147.png", CaptionPiece(0)});
    out.push_back({"bitmaps/146.png", CaptionPiece(1)});
    out.push_back({"bitmaps/139.png", CaptionPiece(2)});
    out.push_back({"bitmaps/149.png", BorderPiece(true)});
    out.push_back({"bitmaps/148.png", BorderPiece(false)});
    out.push_back({"bitmaps/131.png", BottomPiece(0)});
    out.push_back({"bitmaps/144.png", BottomPiece(1)});
    out.push_back({"bitmaps/151.png", BottomPiece(2)});
    out.push_back({"bitmaps/150.png", CloseButton()});
    out.push_back({"bitmaps/145.png", ButtonFace()});
    out.push_back({"png/130.png", Symbol(0)});
    out.push_back({"png/141.png", Symbol(1)});
    out.push_back({"png/142.png", Symbol(2)});
    out.push_back({"png/143.png", Symbol(3)});
    return out;
}

// A sample window assembled from the skin pieces, to judge them together.
QImage SampleWindow(const std::vector<Output>& images) {
    // Looks an image up by its path. A wrong name gives a null image, which draws nothing, so a
    // gap in the sample points to a misspelt path.
    auto find = [&images](const char* name) {
        for (const auto& o : images)
            if (o.path == QLatin1String(name))
                return o.image;
        return QImage();
    };
    const int w = 326, h = 354;
    QImage img = NewImage(w, h);
    QPainter p(&img);
    // The body is filled first, between the two 2 px borders and from the caption to the bottom
    // bar.
    p.fillRect(QRect(2, kCaptionH, w - 4, h - kCaptionH - kBottomH), kPanel);
    p.drawImage(0, 0, find("bitmaps/147.png"));
    // The 5 px tiles do not fit evenly into 326 - 20 = 306. The last one starts at 315 and reaches
    // past 316, where the right corner begins; the corner is drawn afterwards and covers the
    // excess.
    for (int x = 10; x < w - 10; x += 5)
        p.drawImage(x, 0, find("bitmaps/146.png"));
    p.drawImage(w - 10, 0, find("bitmaps/139.png"));
    // The same holds downwards: the last border piece starts at 316 and covers rows up to 318, and
    // the bottom bar, drawn next, begins at 317.
    for (int y = kCaptionH; y < h - kBottomH; y += 3) {
        p.drawImage(0, y, find("bitmaps/149.png"));
        p.drawImage(w - 2, y, find("bitmaps/148.png"));
    }
    p.drawImage(0, h - kBottomH, find("bitmaps/131.png"));
    for (int x = 10; x < w - 10; x += 5)
        p.drawImage(x, h - kBottomH, find("bitmaps/144.png"));
    p.drawImage(w - 10, h - kBottomH, find("bitmaps/151.png"));
    // Cuts out the first of the four states, the normal one. The button face below is treated the
    // same way.
    p.drawImage(w - 42, 0, find("bitmaps/150.png").copy(0, 0, 37, 21));
    p.drawImage(4, 33, find("bitmaps/129.png"));
    p.drawImage(238, 323, find("bitmaps/145.png").copy(0, 0, 63, 21));
    p.drawImage(6, 7, find("icons/128-16.png"));
    return img;
}

QImage ContactSheet(const std::vector<Output>& images) {
    const int scale = 3, pad = 14, labelH = 14, width = 1100;
    // Lay out row by row.
    struct Placed {
        QPoint at;
        const Output* o;
        int s;
    };
    std::vector<Placed> placed;
    int x = pad, y = pad, rowH = 0;
    for (const auto& o : images) {
        // Images wider than 200 px are shown at their own size and the rest three times enlarged.
        // The banner at three times 318 px would nearly fill a row alone.
        const int s = o.image.width() > 200 ? 1 : scale;
        const int w = o.image.width() * s, h = o.image.height() * s + labelH;
        // An image that would pass the right margin starts a new row, which is placed below the
        // tallest image of the row before it.
        if (x + w > width - pad) {
            x = pad;
            y += rowH + pad;
            rowH = 0;
        }
        // Keeps a pointer into `images`. The caller's list outlives this function and is not
        // changed here, so the pointer stays valid.
        placed.push_back({QPoint(x, y), &o, s});
        // At least 60 px are reserved for each image so that its name fits: a border piece is just
        // 6 px wide even when enlarged.
        x += std::max(w, 60) + pad;
        rowH = std::max(rowH, h);
    }
    const QImage sample = SampleWindow(images);
    // The height of the sheet is known only now that all positions are fixed. That is why placing
    // and drawing are two separate passes.
    const int sampleTop = y + rowH + pad;
    QImage sheet(width, sampleTop + sample.height() + pad, QImage::Format_RGB32);
    sheet.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter p(&sheet);
    QImage checker(16, 16, QImage::Format_RGB32);
    checker.fill(Qt::white);
    // Two grey squares of 8 px on a diagonal, over white. Used as a brush, the 16 px tile repeats
    // into a checkerboard.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            checker.setPixelColor(i, j, QColor(0xcc, 0xcc, 0xcc));
            checker.setPixelColor(i + 8, j + 8, QColor(0xcc, 0xcc, 0xcc));
        }
    for (const auto& pl : placed) {
        const QSize sz = pl.o->image.size() * pl.s;
        const QRect box(pl.at + QPoint(0, labelH), sz);
        p.fillRect(box, QBrush(checker));
        // The painter has no smoothing hint here, so enlarged images keep hard-edged pixels that
        // can be judged one by one.
        p.drawImage(box, pl.o->image);
        p.setPen(Qt::black);
        p.drawText(pl.at + QPoint(0, labelH - 3), QFileInfo(pl.o->path).completeBaseName());
    }
    const QRect box(pad, sampleTop, sample.width(), sample.height());
    p.fillRect(box, QBrush(checker));
    p.drawImage(box.topLeft(), sample);
    // The menu strip's cells on a white menu background, as they appear.
    const QImage& strip = images[11].image;
    p.fillRect(QRect(box.right() + pad, sampleTop, strip.width() * 3, strip.height() * 3), Qt::white);
    p.drawImage(QRect(box.right() + pad, sampleTop, strip.width() * 3, strip.height() * 3), strip);
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before the contact sheet writes its labels, because drawing text needs the
    // application's fonts.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <images folder> [contact-sheet.png]\n", argv[0]);
        // Exit code 2 stands for a wrong call and 1 for a file that could not be written.
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const std::vector<Output> images = AllImages();
    for (const auto& o : images) {
        const QString path = dir.filePath(o.path);
        // Creates the icons, bitmaps and png folders when they are missing; a folder that already
        // exists is not an error.
        QDir().mkpath(QFileInfo(path).path());
        if (!o.image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            // Stops at the first failure. Images written before it stay in the folder, so a failed
            // run can leave a mix of new and old files.
            return 1;
        }
    }
    // The sheet is built only when a second argument is given, and after the images themselves
    // have been written.
    if (argc > 2 && !ContactSheet(images).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
