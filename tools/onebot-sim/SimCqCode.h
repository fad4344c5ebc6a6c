// CQ-code text <-> OneBot array segments, for the test peer's own use.
//
// Text form: plain text with media as "[CQ:type,key=value,...]". Escapes in
// plain text: & -> &amp;  [ -> &#91;  ] -> &#93;; inside a value also
// , -> &#44;. A "[CQ:" without a closing "]" or without a type is plain text,
// and a "text" code is read as its text.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>

namespace onebotsim {

struct CqSegment {
    QString type;
    QList<QPair<QString, QString>> data;  // in the order written; no key twice
};

// Parses CQ-code text into segments; adjacent text is merged into one "text"
// segment with data {text}. A key given twice keeps its last value. Never fails.
QList<CqSegment> ParseCqSegments(const QString& text);
// The same as array segments ({type, data}), every data value a string.
QJsonArray ParseCqText(const QString& text);

// Renders segments as CQ-code text. Non-string data values are written as
// JSON would write them; segments without a string "type" are skipped.
QString RenderCqText(const QJsonArray& segments);
QString RenderCqText(const QList<CqSegment>& segments);

// Appends s to out as a JSON string literal (UTF-8, quotes included).
void AppendJsonString(QByteArray& out, const QString& s);
// Appends segments to out as a JSON array of {type, data} objects.
void AppendJsonSegments(QByteArray& out, const QList<CqSegment>& segments);

}  // namespace onebotsim
