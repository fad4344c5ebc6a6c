// The verification picture. Characters are drawn as line strokes from a tiny
// built-in stroke font instead of with QPainter::drawText: text needs a
// QGuiApplication and an installed font (a CI machine may have none), lines
// need neither, so the picture looks the same everywhere, even under a plain
// QCoreApplication.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include "OneBotSim.h"

namespace {

// Strokes on a 4 x 6 grid (x right, y down): "x,y x,y ..." polylines
// separated by "|".
const char* Glyph(QChar c) {
    static const char* const kDigits[10] = {
        "0,0 4,0 4,6 0,6 0,0|4,0 0,6",
        "1,1 2,0 2,6|1,6 3,6",
        "0,1 1,0 3,0 4,1 4,2 0,6 4,6",
        "0,0 4,0 2,2 3,2 4,3 4,5 3,6 1,6 0,5",
        "3,6 3,0 0,4 4,4",
        "4,0 0,0 0,3 3,3 4,4 4,5 3,6 0,6",
        "4,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3",
        "0,0 4,0 1,6",
        "1,0 3,0 4,1 4,2 3,3 1,3 0,2 0,1 1,0|1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3",
        "4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 0,6",
    };
    static const char* const kLetters[26] = {
        "0,6 2,0 4,6|1,3 3,3",                              // A
        "0,0 0,6 3,6 4,5 4,4 3,3 0,3|0,0 3,0 4,1 4,2 3,3",  // B
        "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5",                  // C
        "0,0 0,6 3,6 4,5 4,1 3,0 0,0",                      // D
        "4,0 0,0 0,6 4,6|0,3 3,3",                          // E
        "4,0 0,0 0,6|0,3 3,3",                              // F
        "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3 2,3",          // G
        "0,0 0,6|4,0 4,6|0,3 4,3",                          // H
        "1,0 3,0|2,0 2,6|1,6 3,6",                          // I
        "1,0 4,0|3,0 3,5 2,6 1,6 0,5",                      // J
        "0,0 0,6|4,0 0,4|1,3 4,6",                          // K
        "0,0 0,6 4,6",                                      // L
        "0,6 0,0 2,3 4,0 4,6",                              // M
        "0,6 0,0 4,6 4,0",                                  // N
        "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0",              // O
        "0,6 0,0 3,0 4,1 4,2 3,3 0,3",                      // P
        "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2,4 4,6",      // Q
        "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6",              // R
        "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5",  // S
        "0,0 4,0|2,0 2,6",                                  // T
        "0,0 0,5 1,6 3,6 4,5 4,0",                          // U
        "0,0 2,6 4,0",                                      // V
        "0,0 1,6 2,3 3,6 4,0",                              // W
        "0,0 4,6|4,0 0,6",                                  // X
        "0,0 2,3 4,0|2,3 2,6",                              // Y
        "0,0 4,0 0,6 4,6",                                  // Z
    };
    const QChar u = c.toUpper();
    if (u >= QLatin1Char('0') && u <= QLatin1Char('9')) return kDigits[u.unicode() - '0'];
    if (u >= QLatin1Char('A') && u <= QLatin1Char('Z')) return kLetters[u.unicode() - 'A'];
    return "";
}

QPainterPath GlyphPath(QChar c) {
    QPainterPath path;
    const QList<QByteArray> strokes = QByteArray(Glyph(c)).split('|');
    for (const QByteArray& stroke : strokes) {
        const QList<QByteArray> points = stroke.split(' ');
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QList<QByteArray> xy = points[i].split(',');
            if (xy.size() != 2) continue;
            const QPointF p(xy[0].toDouble(), xy[1].toDouble());
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
    }
    return path;
}

}  // namespace

QByteArray COneBotSim::RenderVerifyPicture(const QString& code) {
    constexpr int kCell = 26;
    constexpr int kHeight = 53;
    const int width = 14 + kCell * std::max<int>(4, static_cast<int>(code.size()));
    QImage image(width, kHeight, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF1, 0xE8));
    QRandomGenerator* rng = QRandomGenerator::global();
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Speckles and two stray lines, so the picture is fresh each time.
        for (int i = 0; i < width * kHeight / 12; ++i)
            image.setPixel(
                rng->bounded(width), rng->bounded(kHeight),
                qRgb(150 + rng->bounded(90), 150 + rng->bounded(90), 150 + rng->bounded(90)));
        for (int i = 0; i < 2; ++i) {
            painter.setPen(QPen(QColor(120 + rng->bounded(80), 120, 160), 1.2));
            painter.drawLine(QPointF(0, rng->bounded(kHeight)),
                             QPointF(width, rng->bounded(kHeight)));
        }
        for (qsizetype i = 0; i < code.size(); ++i) {
            QTransform t;
            t.translate(9 + kCell * i + kCell / 2.0 + rng->bounded(5) - 2,
                        kHeight / 2.0 + rng->bounded(7) - 3);
            t.rotate(rng->bounded(31) - 15);
            t.scale(4.5, 5.6);
            t.translate(-2, -3);
            painter.setPen(QPen(QColor(30 + rng->bounded(60), 40, 90 + rng->bounded(60)), 3.0,
                                Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(t.map(GlyphPath(code[i])));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
