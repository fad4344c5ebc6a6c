// Pieces of the OneBot v11 envelope shared by the peer's source files.
#pragma once

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace onebotsim {

// Retcodes of failed answers. 1400 is the standard's "bad request"; 100 is
// what the go-cqhttp lineage answers for a target that does not exist.
constexpr int kRetcodeBadRequest = 1400;
constexpr int kRetcodeNotFound = 100;

inline QJsonObject Ok(const QJsonValue& data = QJsonValue::Null) {
    return QJsonObject{{QLatin1String("status"), QLatin1String("ok")},
                       {QLatin1String("retcode"), 0},
                       {QLatin1String("data"), data},
                       {QLatin1String("message"), QString()},
                       {QLatin1String("wording"), QString()}};
}

inline QJsonObject Failed(int retcode, const QString& message) {
    return QJsonObject{{QLatin1String("status"), QLatin1String("failed")},
                       {QLatin1String("retcode"), retcode},
                       {QLatin1String("data"), QJsonValue::Null},
                       {QLatin1String("message"), message},
                       {QLatin1String("wording"), message}};
}

// Reads a positive identifier given as a JSON number or a decimal string, as
// implementations accept both.
inline bool ReadId(const QJsonObject& params, const char* key, qint64* out) {
    const QJsonValue v = params.value(QLatin1String(key));
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d < 1 || d > 9007199254740991.0 || d != static_cast<double>(static_cast<qint64>(d)))
            return false;
        *out = static_cast<qint64>(d);
        return true;
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (!ok || n < 1) return false;
        *out = n;
        return true;
    }
    return false;
}

inline bool ReadBool(const QJsonObject& params, const char* key) {
    const QJsonValue v = params.value(QLatin1String(key));
    if (v.isBool()) return v.toBool();
    if (v.isString()) return v.toString() == QLatin1String("true");
    return false;
}

inline qint64 Now() {
    return QDateTime::currentSecsSinceEpoch();
}

inline QString Compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace onebotsim
