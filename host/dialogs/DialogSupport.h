// What the management dialogs share: the text conversions at the widgets'
// edge (the host and its scripts speak GBK, Qt speaks UTF-16), the colours
// the dialogs give as 0x00BBGGRR values, the dialog-unit sizes of their
// layouts, and coloured text in a text box.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QTextEdit;

namespace kelvane::dialogs {

// GBK bytes as Qt text; bytes that are no GBK become U+FFFD.
QString FromGbk(std::string_view gbk);

// Qt text as GBK bytes; a character GBK cannot hold becomes '?'.
std::string ToGbk(const QString& text);

// A colour given as 0x00BBGGRR (red in the low byte).
constexpr QColor FromColorRef(std::uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

// Pixels for dialog units of the templates the layouts follow (the 8-point
// dialog font at 96 dpi: 1.5 px per horizontal unit, 1.625 per vertical).
int DluX(int units);
int DluY(int units);

// Empties `box` and makes `typing` the colour of text typed into it.
void CleanScreen(QTextEdit& box, const QColor& typing);

// Appends `text` at the end of `box` in `colour`, leaving the typing colour
// as it was.
void AppendText(QTextEdit& box, const QString& text, const QColor& colour);

// A push button of `owner` with the object name `id` and a UTF-8 `caption`,
// added to `row`. It never becomes the default button, so Enter in the
// window's lists and boxes presses nothing.
QPushButton* AddButton(QHBoxLayout& row, QDialog& owner, const char* id, const char* caption);

}  // namespace kelvane::dialogs
