// CQ-code text <-> OneBot array segments, for the test peer's own use.
//
// Text form: plain text with media as "[CQ:type,key=value,...]". Escapes in
// plain text: & -> &amp;  [ -> &#91;  ] -> &#93;; inside a value also
// , -> &#44;. A "[CQ:" without a closing "]" or without a type is plain text.
#pragma once

#include <QJsonArray>
#include <QString>

namespace onebotsim {

// Parses CQ-code text into segments ({type, data}); adjacent text is merged
// into one text segment and every data value is a string. Never fails.
QJsonArray ParseCqText(const QString& text);

// Renders segments as CQ-code text. Non-string data values are written as
// JSON would write them; segments without a string "type" are skipped.
QString RenderCqText(const QJsonArray& segments);

}  // namespace onebotsim
