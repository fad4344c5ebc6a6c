/*
 * Turns received message bodies into a flat list of segments, and host text back into a JSON
 * segment array. ParseMessageValue picks the reader by JSON type: a string goes to ParseCqString,
 * which cuts out each code and hands its body to ParseCqBody, while objects go to
 * ParseSegmentObject. Both readers add text through AppendText, so two text segments never stand
 * side by side in a result. Face numbers written as text pass the same ParseDecimalInt check in
 * both directions. No state is kept between calls.
 */
#include "qqclient/MessageCodec.h"

#include <QJsonObject>
#include <QString>
#include <charconv>
#include <cmath>
#include <limits>

namespace kelvane::qqclient {
namespace {

constexpr std::string_view kCqOpen = "[CQ:";
constexpr std::string_view kFaceOpen = "[FaceId=";

// Accepts digits only, so a sign, a space or an empty string fails, and *out is written only on
// success. Ten characters are enough for 2147483647; leading zeros count towards the ten.
// 2147483648 passes the length and digit checks, but from_chars reports it as out of range.
bool ParseDecimalInt(std::string_view digits, int* out) {
    if (digits.empty() || digits.size() > 10) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    *out = value;
    return true;
}

// Empty text adds nothing, and text that follows a text segment is joined to it: "a" then "b"
// gives one segment "ab".
void AppendText(std::vector<Segment>* out, std::string text) {
    if (text.empty()) return;
    if (!out->empty() && out->back().kind == Segment::Kind::kText) {
        out->back().text += text;
        return;
    }
    Segment seg;
    seg.kind = Segment::Kind::kText;
    seg.text = std::move(text);
    out->push_back(std::move(seg));
}

// One code's body, between "[CQ:" and "]".
Segment ParseCqBody(std::string_view body) {
    Segment seg;
    size_t nameEnd = body.find(',');
    std::string_view name = body.substr(0, nameEnd);
    std::string_view params =
        nameEnd == std::string_view::npos ? std::string_view() : body.substr(nameEnd + 1);
    std::string idValue, textValue;
    bool haveId = false, haveText = false;
    // The nameEnd test lets a body such as "face," or one with a trailing comma make a pass over
    // empty parameters; the break on a missing comma then ends the loop.
    while (!params.empty() || nameEnd != std::string_view::npos) {
        size_t comma = params.find(',');
        std::string_view param = params.substr(0, comma);
        size_t eq = param.find('=');
        if (eq != std::string_view::npos) {
            std::string_view key = param.substr(0, eq);
            std::string_view value = param.substr(eq + 1);
            if (key == "id" && !haveId) {
                // Values are unescaped only after the split, so an escaped comma in a value cannot
                // be taken for a separator. The haveId flag makes the first id win.
                idValue = CqUnescape(value);
                haveId = true;
            } else if (key == "text" && !haveText) {
                textValue = CqUnescape(value);
                haveText = true;
            }
        }
        if (comma == std::string_view::npos) break;
        params.remove_prefix(comma + 1);
    }
    int faceId = 0;
    if (name == "face" && haveId && ParseDecimalInt(idValue, &faceId)) {
        seg.kind = Segment::Kind::kFace;
        seg.faceId = faceId;
    } else if (name == "text" && haveText) {
        seg.kind = Segment::Kind::kText;
        seg.text = std::move(textValue);
    } else {
        seg.kind = Segment::Kind::kOther;
        seg.text = std::string(name);
    }
    return seg;
}

}  // namespace

// All four escapes are five characters long, and i steps over the whole escape, so a decoded '&'
// is never read again as the start of another one. An '&' that begins none of them is copied
// unchanged.
std::string CqUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            std::string_view rest = text.substr(i);
            if (rest.starts_with("&amp;")) {
                out += '&';
                i += 5;
                continue;
            }
            if (rest.starts_with("&#91;")) {
                out += '[';
                i += 5;
                continue;
            }
            if (rest.starts_with("&#93;")) {
                out += ']';
                i += 5;
                continue;
            }
            if (rest.starts_with("&#44;")) {
                out += ',';
                i += 5;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::vector<Segment> ParseCqString(std::string_view text) {
    std::vector<Segment> out;
    while (!text.empty()) {
        size_t open = text.find(kCqOpen);
        if (open == std::string_view::npos) {
            AppendText(&out, CqUnescape(text));
            break;
        }
        // The first raw ']' ends the code. A bracket inside a value arrives as &#93; and is still
        // in that form here, because decoding comes later.
        size_t close = text.find(']', open);
        if (close == std::string_view::npos) {
            // An unterminated code is not a code: keep everything as text.
            AppendText(&out, CqUnescape(text));
            break;
        }
        AppendText(&out, CqUnescape(text.substr(0, open)));
        Segment seg =
            ParseCqBody(text.substr(open + kCqOpen.size(), close - open - kCqOpen.size()));
        // A text code is ordinary text once decoded, so it joins its neighbours:
        // "[CQ:text,text=a&#44;b]c" gives the single segment "a,bc".
        if (seg.kind == Segment::Kind::kText) {
            AppendText(&out, std::move(seg.text));
        } else {
            out.push_back(std::move(seg));
        }
        text.remove_prefix(close + 1);
    }
    return out;
}

bool ParseFaceId(const QJsonValue& value, int* faceId) {
    if (value.isString()) return ParseDecimalInt(value.toString().toStdString(), faceId);
    if (value.isDouble()) {
        double d = value.toDouble();
        // The range test has to precede the cast, since converting a double outside the int range
        // is undefined. The floor comparison refuses 1.5 and lets 5.0 through.
        if (!std::isfinite(d) || d < 0 || d > std::numeric_limits<int>::max() ||
            d != std::floor(d)) {
            return false;
        }
        *faceId = static_cast<int>(d);
        return true;
    }
    return false;
}

namespace {

void ParseSegmentObject(const QJsonObject& object, std::vector<Segment>* out) {
    const QString type = object.value(QLatin1String("type")).toString();
    const QJsonObject data = object.value(QLatin1String("data")).toObject();
    if (type == QLatin1String("text")) {
        const QJsonValue text = data.value(QLatin1String("text"));
        // A text segment whose value is not a string adds nothing, not even a kOther entry.
        if (text.isString()) AppendText(out, text.toString().toStdString());
        return;
    }
    Segment seg;
    int faceId = 0;
    if (type == QLatin1String("face") && ParseFaceId(data.value(QLatin1String("id")), &faceId)) {
        seg.kind = Segment::Kind::kFace;
        seg.faceId = faceId;
    } else {
        seg.kind = Segment::Kind::kOther;
        // Keeps at most 64 UTF-16 units of a type name that comes from the network; a missing type
        // leaves the text empty.
        seg.text = type.left(64).toStdString();
    }
    out->push_back(std::move(seg));
}

}  // namespace

std::vector<Segment> ParseMessageValue(const QJsonValue& message) {
    std::vector<Segment> out;
    if (message.isString()) return ParseCqString(message.toString().toStdString());
    if (message.isObject()) {
        ParseSegmentObject(message.toObject(), &out);
    } else if (message.isArray()) {
        for (const QJsonValue& item : message.toArray()) {
            // Array items that are not objects are skipped, so text segments on either side of one
            // still merge.
            if (item.isObject()) ParseSegmentObject(item.toObject(), &out);
        }
    }
    return out;
}

QJsonArray BuildOutgoingSegments(std::string_view utf8) {
    QJsonArray out;
    std::string pending;
    // Text gathers in pending until a valid marker or the end of the input flushes it, which keeps
    // a rejected marker and the text around it in one segment.
    auto flushText = [&] {
        if (pending.empty()) return;
        out.append(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                        {QStringLiteral("data"),
                         QJsonObject{{QStringLiteral("text"), QString::fromStdString(pending)}}}});
        pending.clear();
    };
    while (!utf8.empty()) {
        size_t open = utf8.find(kFaceOpen);
        if (open == std::string_view::npos) {
            pending += utf8;
            break;
        }
        pending += utf8.substr(0, open);
        // From here utf8 starts with the opener, which contains no ']', so a found close is never
        // less than the opener's length and the subtraction below cannot wrap.
        utf8.remove_prefix(open);
        size_t close = utf8.find(']');
        int faceId = 0;
        if (close != std::string_view::npos &&
            ParseDecimalInt(utf8.substr(kFaceOpen.size(), close - kFaceOpen.size()), &faceId)) {
            flushText();
            out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("face")},
                                   {QStringLiteral("data"),
                                    QJsonObject{{QStringLiteral("id"), QString::number(faceId)}}}});
            utf8.remove_prefix(close + 1);
        } else {
            // Only the opener moves to the text and the scan resumes right behind it, so
            // "[FaceId=[FaceId=3]" gives the text "[FaceId=" followed by face 3.
            pending += utf8.substr(0, kFaceOpen.size());
            utf8.remove_prefix(kFaceOpen.size());
        }
    }
    flushText();
    return out;
}

}  // namespace kelvane::qqclient
