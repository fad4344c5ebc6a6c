/*
 * Converts between CQ-code text and segment lists, and writes those lists as JSON. ParseCqSegments
 * does the reading, and ParseCqText only repackages its result as a QJsonArray; the two
 * RenderCqText overloads go the other way. Escapes are undone after the text has been cut at
 * brackets and commas and put back while rendering, so a segment holds plain characters. The JSON
 * writers append to a caller's buffer, which lets a larger frame be built in place. No state is
 * kept between calls.
 */
#include "SimCqCode.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace onebotsim {
namespace {

// Turns the four escapes back into characters and leaves any other "&..." sequence as it stands.
// Must run on a piece that has already been cut out, or a restored "," or "]" would be taken for
// syntax.
QString Unescape(QString s) {
    if (!s.contains(QLatin1Char('&'))) return s;
    s.replace(QLatin1String("&#91;"), QLatin1String("["));
    s.replace(QLatin1String("&#93;"), QLatin1String("]"));
    s.replace(QLatin1String("&#44;"), QLatin1String(","));
    // Last, so that "&amp;#91;" comes out as "&#91;" and not "[".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// Works character by character, so the "&" of an escape just written is not escaped again. "a,[b"
// becomes "a&#44;&#91;b" with value set and "a,&#91;b" without it.
void AppendEscaped(QString& out, const QString& s, bool value) {
    for (const QChar c : s) {
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '[':
                out += QLatin1String("&#91;");
                break;
            case ']':
                out += QLatin1String("&#93;");
                break;
            case ',':
                // A comma separates parameters inside a code but means nothing in plain text, so
                // there it stays readable.
                if (value)
                    out += QLatin1String("&#44;");
                else
                    out += c;
                break;
            default:
                out += c;
        }
    }
}

// Expects text that is already unescaped. Merging keeps two "text" segments from ever standing
// side by side in the parsed list.
void AppendText(QList<CqSegment>& segments, const QString& text) {
    if (text.isEmpty()) return;
    if (!segments.isEmpty() && segments.last().type == QLatin1String("text")) {
        // first() is valid because a "text" segment is created only below, with exactly one pair;
        // ParseCqSegments does not append a "text" code as a segment of its own.
        segments.last().data.first().second += text;
        return;
    }
    segments.append(CqSegment{QStringLiteral("text"), {{QStringLiteral("text"), text}}});
}

// Null and missing values give an empty string, so a key with a null value is rendered as "key=".
QString ValueText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers go through qint64, because QString::number(double) keeps six significant
        // digits: 1234567890 would come out as "1.23457e+09". The range test comes first, since
        // casting a double that does not fit into qint64 is undefined.
        if (d >= -9007199254740991.0 && d <= 9007199254740991.0 &&
            d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull() || v.isUndefined()) return QString();
    // Nested arrays and objects become compact JSON; the caller then escapes their commas and
    // brackets like those in other values.
    const QJsonDocument doc =
        v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

}  // namespace

QList<CqSegment> ParseCqSegments(const QString& text) {
    static const QString kOpen = QStringLiteral("[CQ:");
    QList<CqSegment> segments;
    qsizetype pos = 0;
    // Everything before pos has already been turned into segments. Both breaks leave pos where it
    // is, so the unread rest, including an unclosed "[CQ:", is added as text after the loop.
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(kOpen, pos);
        if (open < 0) break;
        const qsizetype close = text.indexOf(QLatin1Char(']'), open);
        if (close < 0) break;
        const QString body = text.mid(open + kOpen.size(), close - open - kOpen.size());
        // Splitting comes before unescaping, so "&#44;" inside a value does not start a new
        // parameter.
        const QStringList parts = body.split(QLatin1Char(','));
        const QString type = parts.value(0);
        if (type.isEmpty()) {
            // "[CQ:]" or "[CQ:,x=y]": not a code; keep it as text.
            AppendText(segments, Unescape(text.mid(pos, close + 1 - pos)));
            pos = close + 1;
            continue;
        }
        AppendText(segments, Unescape(text.mid(pos, open - pos)));
        CqSegment seg{type, {}};
        for (qsizetype i = 1; i < parts.size(); ++i) {
            // Only the first "=" separates key and value: "url=a=b" gives key "url" and value
            // "a=b".
            const qsizetype eq = parts[i].indexOf(QLatin1Char('='));
            if (eq <= 0) continue;  // no key: ignore the parameter
            const QString key = parts[i].left(eq);
            const QString value = Unescape(parts[i].mid(eq + 1));
            bool replaced = false;
            // A repeated key keeps its first position and takes the later value: "a=1,b=2,a=3"
            // gives a=3, b=2.
            for (auto& kv : seg.data) {
                if (kv.first == key) {
                    kv.second = value;
                    replaced = true;
                }
            }
            if (!replaced) seg.data.append({key, value});
        }
        // Text is plain text in this form; a "text" code is read as its text.
        if (type == QLatin1String("text")) {
            // Other parameters of a "text" code are dropped, and one without a "text" key adds
            // nothing.
            for (const auto& kv : seg.data)
                if (kv.first == QLatin1String("text")) AppendText(segments, kv.second);
        } else {
            segments.append(seg);
        }
        pos = close + 1;
    }
    if (pos < text.size()) AppendText(segments, Unescape(text.mid(pos)));
    return segments;
}

QJsonArray ParseCqText(const QString& text) {
    QJsonArray out;
    for (const CqSegment& seg : ParseCqSegments(text)) {
        QJsonObject data;
        // QJsonObject sorts its keys, so the written order of the parameters is lost here; callers
        // that need it use ParseCqSegments.
        for (const auto& kv : seg.data) data.insert(kv.first, kv.second);
        out.append(QJsonObject{{QLatin1String("type"), seg.type}, {QLatin1String("data"), data}});
    }
    return out;
}

QString RenderCqText(const QJsonArray& segments) {
    QString out;
    for (const QJsonValue& value : segments) {
        const QJsonObject seg = value.toObject();
        const QJsonValue type = seg.value(QLatin1String("type"));
        // An element that is not an object turns into an empty object above and is skipped here as
        // well.
        if (!type.isString()) continue;
        const QJsonObject data = seg.value(QLatin1String("data")).toObject();
        if (type.toString() == QLatin1String("text")) {
            AppendEscaped(out, ValueText(data.value(QLatin1String("text"))), false);
            continue;
        }
        // Type and keys are written as they are, just as the parser reads them without unescaping;
        // only values and text are escaped.
        out += QLatin1String("[CQ:") + type.toString();
        for (auto it = data.begin(); it != data.end(); ++it) {
            out += QLatin1Char(',') + it.key() + QLatin1Char('=');
            AppendEscaped(out, ValueText(it.value()), true);
        }
        out += QLatin1Char(']');
    }
    return out;
}

// Writes parameters in list order, whereas the QJsonArray overload follows the sorted keys of
// QJsonObject.
QString RenderCqText(const QList<CqSegment>& segments) {
    QString out;
    for (const CqSegment& seg : segments) {
        if (seg.type == QLatin1String("text")) {
            for (const auto& kv : seg.data)
                if (kv.first == QLatin1String("text")) AppendEscaped(out, kv.second, false);
            continue;
        }
        out += QLatin1String("[CQ:") + seg.type;
        for (const auto& kv : seg.data) {
            out += QLatin1Char(',') + kv.first + QLatin1Char('=');
            AppendEscaped(out, kv.second, true);
        }
        out += QLatin1Char(']');
    }
    return out;
}

void AppendJsonString(QByteArray& out, const QString& s) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : s.toUtf8()) {
        // char may be signed, so a UTF-8 byte from 0x80 up could be negative and pass for a
        // control character; the unsigned copy prevents that.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Keeps the parameters in list order and writes each value as a JSON string. An empty list gives
// "[]".
void AppendJsonSegments(QByteArray& out, const QList<CqSegment>& segments) {
    out += '[';
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i) out += ',';
        out += "{\"type\":";
        AppendJsonString(out, segments[i].type);
        out += ",\"data\":{";
        const auto& data = segments[i].data;
        for (qsizetype k = 0; k < data.size(); ++k) {
            if (k) out += ',';
            AppendJsonString(out, data[k].first);
            out += ':';
            AppendJsonString(out, data[k].second);
        }
        out += "}}";
    }
    out += ']';
}

}  // namespace onebotsim
