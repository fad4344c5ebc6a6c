/*
 * Converts text between GBK and Qt by way of UTF-8, turns dialog units into pixels, and writes
 * coloured text into text boxes. CleanScreen sets the colour for later typing, while AppendText
 * colours just the text it inserts, so a box is cleaned first and then filled.
 */
#include "DialogSupport.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <cmath>

#include "base/Codec.h"

namespace kelvane::dialogs {

QString FromGbk(std::string_view gbk) {
    const std::string utf8 = GbkToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// Rounds to the nearest pixel, halves away from zero: 310 units give 465, 1 unit gives 2.
int DluX(int units) {
    return static_cast<int>(std::lround(units * 1.5));
}

int DluY(int units) {
    return static_cast<int>(std::lround(units * 1.625));
}

void CleanScreen(QTextEdit& box, const QColor& typing) {
    box.clear();
    // clear() resets the character format, so the typing colour is set
    // again after it.
    box.setTextColor(typing);
}

void AppendText(QTextEdit& box, const QString& text, const QColor& colour) {
    QTextCursor cursor(box.document());
    cursor.movePosition(QTextCursor::End);
    // Starts from the format at the end of the text, so the font stays and just the colour
    // changes. The insertion goes through a cursor of its own and not the box's.
    QTextCharFormat format = cursor.charFormat();
    format.setForeground(colour);
    cursor.insertText(text, format);
}

QPushButton* AddButton(QHBoxLayout& row, QDialog& owner, const char* id, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), &owner);
    button->setObjectName(QString::fromLatin1(id));
    button->setAutoDefault(false);
    row.addWidget(button);
    return button;
}

}  // namespace kelvane::dialogs
