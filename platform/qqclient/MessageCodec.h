// Message bodies as the OneBot v11 network carries them, and back.
//
// A received message is either an array of segments
//   [{"type":"text","data":{"text":"hi"}}, {"type":"face","data":{"id":"14"}}]
// or one string in CQ-code form
//   hi[CQ:face,id=14]
// where "[CQ:" opens a code, the function name runs to the first ',' or ']',
// parameters are split on ',' and each key ends at its first '='. Plain text
// escapes '&' '[' ']' as &amp; &#91; &#93;; parameter values also escape ','
// as &#44;. Decoding is one left-to-right pass, so "&amp;#91;" gives "&#91;".
//
// These functions touch no socket and no event loop; they accept any input
// and never fail: what they cannot read becomes plain text or is dropped.
#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::qqclient {

struct Segment {
    enum class Kind { kText, kFace, kOther };
    Kind kind = Kind::kText;
    std::string text;  // kText: the text, UTF-8; kOther: the segment type
    int faceId = 0;    // kFace
};

// Decodes the escapes of CQ-code text (and of parameter values).
std::string CqUnescape(std::string_view text);

// Splits a CQ-code string into segments, in order. Text runs are unescaped;
// a "[CQ:" without a closing ']' is kept as text; a face whose id is not a
// number becomes kOther.
std::vector<Segment> ParseCqString(std::string_view text);

// Reads a message value of an event: a CQ-code string, an array of segment
// objects, or a single segment object. Anything else gives no segments.
std::vector<Segment> ParseMessageValue(const QJsonValue& message);

// Reads a face id: a decimal string or an integral JSON number in the int
// range, at least 0. Returns false otherwise.
bool ParseFaceId(const QJsonValue& value, int* faceId);

// The outgoing form of a text: an array of segments. "[FaceId=n]" (the form
// in which a host writes faces into text) becomes a face segment, so faces
// received and echoed back go out as faces; everything else is text.
QJsonArray BuildOutgoingSegments(std::string_view utf8);

}  // namespace kelvane::qqclient
