/*
 * Table-driven tests for the message codec in both directions. The two reading tests turn their
 * result into one line with Show and compare that with the expected string, while the outgoing
 * test compares compact JSON. Each failure prints the input of its row, so a new case needs only a
 * new row.
 */
#include "qqclient/MessageCodec.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvane::qqclient {
namespace {

// Segments as one readable line: text as is, faces as {n}, others as <type>.
std::string Show(const std::vector<Segment>& segments) {
    // The '|' after every segment makes boundaries visible: merged text shows as "a,bc|", whereas
    // two separate segments would show as "a,|bc|". No segments at all give an empty string.
    std::string out;
    for (const Segment& s : segments) {
        if (s.kind == Segment::Kind::kText) out += s.text;
        if (s.kind == Segment::Kind::kFace) out += "{" + std::to_string(s.faceId) + "}";
        if (s.kind == Segment::Kind::kOther) out += "<" + s.text + ">";
        out += "|";
    }
    return out;
}

// The rejected face ids fail for different reasons: 99999999999 has eleven digits, over the limit
// of ten, and -1 has a character that is not a digit. The xid row shows that keys are compared
// whole, not by their ending.
TEST(CqStringTest, ParsesCodesAndText) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"", ""},
        {"hello", "hello|"},
        {"你好[CQ:face,id=14]!", "你好|{14}|!|"},
        {"[CQ:face,id=1][CQ:face,id=2]", "{1}|{2}|"},
        {"a&#91;b&#93;c&amp;d", "a[b]c&d|"},
        {"&amp;#91;", "&#91;|"},  // &amp; decodes last
        {"&#44;", ",|"},
        {"&unknown;", "&unknown;|"},
        {"[CQ:face,id=abc]", "<face>|"},  // a face without a numeric id is not a face
        {"[CQ:face,id=99999999999]", "<face>|"},
        {"[CQ:face,id=-1]", "<face>|"},
        {"[CQ:face]", "<face>|"},
        {"[CQ:face,]", "<face>|"},
        {"[CQ:image,file=a.jpg,url=http://x/?a=1&amp;b=2]ok", "<image>|ok|"},
        {"[CQ:at,qq=10001] hi", "<at>| hi|"},
        {"[CQ:text,text=a&#44;b]c", "a,bc|"},
        {"x[CQ:face,id=14", "x[CQ:face,id=14|"},  // unterminated: text
        {"[CQ:]", "<>|"},
        {"[CQ:face,id=14,id=15]", "{14}|"},  // first key wins
        {"[CQ:face,xid=3,id=7]", "{7}|"},
        {"]]][[[", "]]][[[|"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Show(ParseCqString(c.in)), c.want) << "input: " << c.in;
    }
}

// An expected "" means that no segment came out, as for a numeric text value or a message that is
// neither string, object nor array. An unreadable face still leaves "<face>|".
TEST(MessageValueTest, ReadsArraysObjectsAndStrings) {
    struct Case {
        const char* json;  // {"m": <message value>}
        const char* want;
    } cases[] = {
        {R"({"m":[{"type":"text","data":{"text":"你好"}},{"type":"face","data":{"id":"14"}},)"
         R"({"type":"text","data":{"text":"!"}}]})",
         "你好|{14}|!|"},
        {R"({"m":"你好[CQ:face,id=14]!"})", "你好|{14}|!|"},
        {R"({"m":{"type":"face","data":{"id":5}}})", "{5}|"},
        {R"({"m":[{"type":"face","data":{"id":"x"}}]})", "<face>|"},
        {R"({"m":[{"type":"face","data":{"id":1.5}}]})", "<face>|"},
        {R"({"m":[{"type":"image","data":{"file":"a"}},{"type":"text","data":{"text":"t"}}]})",
         "<image>|t|"},
        {R"({"m":[{"type":"text","data":{"text":5}}]})", ""},
        {R"({"m":[{"type":"text","data":null}, 7, "s", null]})", ""},
        {R"({"m":[{"type":"text","data":{"text":"a"}},{"type":"text","data":{"text":"b"}}]})",
         "ab|"},
        {R"({"m":12})", ""},
        {R"({"m":null})", ""},
    };
    for (const Case& c : cases) {
        // The value under test sits inside an object because QJsonDocument takes only an object or
        // an array at the top level, and some rows test a bare string, number or null.
        const QJsonObject o = QJsonDocument::fromJson(c.json).object();
        EXPECT_EQ(Show(ParseMessageValue(o.value(QLatin1String("m")))), c.want) << c.json;
    }
}

// Incoming CQ syntax has no meaning on the way out, so "[CQ:face,id=1]" stays text. Markers with a
// bad number or no closing bracket come back whole as one text segment.
TEST(OutgoingTest, FaceMarkersBecomeFaceSegments) {
    struct Case {
        const char* in;
        const char* want;  // compact JSON
    } cases[] = {
        {"hi", R"([{"data":{"text":"hi"},"type":"text"}])"},
        {"你好[FaceId=14]!",
         R"([{"data":{"text":"你好"},"type":"text"},{"data":{"id":"14"},"type":"face"},)"
         R"({"data":{"text":"!"},"type":"text"}])"},
        {"[FaceId=1][FaceId=2]",
         R"([{"data":{"id":"1"},"type":"face"},{"data":{"id":"2"},"type":"face"}])"},
        {"[FaceId=x]", R"([{"data":{"text":"[FaceId=x]"},"type":"text"}])"},
        {"[FaceId=12", R"([{"data":{"text":"[FaceId=12"},"type":"text"}])"},
        {"[CQ:face,id=1]", R"([{"data":{"text":"[CQ:face,id=1]"},"type":"text"}])"},
    };
    for (const Case& c : cases) {
        // Comparing JSON as text works because QJsonObject keeps its keys sorted, which is why
        // "data" stands before "type" in the expected strings.
        const QByteArray got =
            QJsonDocument(BuildOutgoingSegments(c.in)).toJson(QJsonDocument::Compact);
        EXPECT_EQ(got.toStdString(), c.want) << c.in;
    }
}

}  // namespace
}  // namespace kelvane::qqclient
