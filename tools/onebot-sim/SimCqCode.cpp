#include "SimCqCode.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace onebotsim {
namespace {

QString Unescape(QString s) {
    s.replace(QLatin1String("&#91;"), QLatin1String("["));
    s.replace(QLatin1String("&#93;"), QLatin1String("]"));
    s.replace(QLatin1String("&#44;"), QLatin1String(","));
    // Last, so that "&amp;#91;" comes out as "&#91;" and not "[".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

QString EscapeText(QString s) {
    s.replace(QLatin1String("&"), QLatin1String("&amp;"));
    s.replace(QLatin1String("["), QLatin1String("&#91;"));
    s.replace(QLatin1String("]"), QLatin1String("&#93;"));
    return s;
}

QString EscapeValue(const QString& s) {
    QString out = EscapeText(s);
    out.replace(QLatin1String(","), QLatin1String("&#44;"));
    return out;
}

void AppendText(QJsonArray& segments, const QString& text) {
    if (text.isEmpty()) return;
    if (!segments.isEmpty()) {
        QJsonObject last = segments.last().toObject();
        if (last.value(QLatin1String("type")).toString() == QLatin1String("text")) {
            QJsonObject data = last.value(QLatin1String("data")).toObject();
            data[QLatin1String("text")] = data.value(QLatin1String("text")).toString() + text;
            last[QLatin1String("data")] = data;
            segments[segments.size() - 1] = last;
            return;
        }
    }
    segments.append(
        QJsonObject{{QLatin1String("type"), QLatin1String("text")},
                    {QLatin1String("data"), QJsonObject{{QLatin1String("text"), text}}}});
}

QString ValueText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull() || v.isUndefined()) return QString();
    const QJsonDocument doc =
        v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

}  // namespace

QJsonArray ParseCqText(const QString& text) {
    static const QString kOpen = QStringLiteral("[CQ:");
    QJsonArray segments;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(kOpen, pos);
        if (open < 0) break;
        const qsizetype close = text.indexOf(QLatin1Char(']'), open);
        if (close < 0) break;
        const QString body = text.mid(open + kOpen.size(), close - open - kOpen.size());
        const QStringList parts = body.split(QLatin1Char(','));
        const QString type = parts.value(0);
        if (type.isEmpty()) {
            // "[CQ:]" or "[CQ:,x=y]": not a code; keep it as text.
            AppendText(segments, Unescape(text.mid(pos, close + 1 - pos)));
            pos = close + 1;
            continue;
        }
        AppendText(segments, Unescape(text.mid(pos, open - pos)));
        QJsonObject data;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const qsizetype eq = parts[i].indexOf(QLatin1Char('='));
            if (eq <= 0) continue;  // no key: ignore the parameter
            data[parts[i].left(eq)] = Unescape(parts[i].mid(eq + 1));
        }
        // Text is plain text in this form; a "text" code is read as its text.
        if (type == QLatin1String("text"))
            AppendText(segments, data.value(QLatin1String("text")).toString());
        else
            segments.append(
                QJsonObject{{QLatin1String("type"), type}, {QLatin1String("data"), data}});
        pos = close + 1;
    }
    AppendText(segments, Unescape(text.mid(pos)));
    return segments;
}

QString RenderCqText(const QJsonArray& segments) {
    QString out;
    for (const QJsonValue& value : segments) {
        const QJsonObject seg = value.toObject();
        const QJsonValue type = seg.value(QLatin1String("type"));
        if (!type.isString()) continue;
        const QJsonObject data = seg.value(QLatin1String("data")).toObject();
        if (type.toString() == QLatin1String("text")) {
            out += EscapeText(ValueText(data.value(QLatin1String("text"))));
            continue;
        }
        out += QLatin1String("[CQ:") + type.toString();
        for (auto it = data.begin(); it != data.end(); ++it)
            out +=
                QLatin1Char(',') + it.key() + QLatin1Char('=') + EscapeValue(ValueText(it.value()));
        out += QLatin1Char(']');
    }
    return out;
}

}  // namespace onebotsim
