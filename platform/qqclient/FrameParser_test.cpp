/*
 * Feeds literal JSON through ParseFrame and, for the bounds of identifiers, straight into ReadId.
 * The tests cover responses, each kind of event, the places where a temporary session's group may
 * stand, and input that must come back invalid. The table-driven ones print the JSON of a failing
 * case. No socket or event loop is needed, because the parser works on bytes alone.
 */
#include "qqclient/FrameParser.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

namespace kelvane::qqclient {
namespace {

Frame Parse(const char* json) {
    return ParseFrame(QByteArray(json));
}

TEST(FrameParserTest, Responses) {
    Frame f = Parse(R"({"status":"ok","retcode":0,"data":{"user_id":10000},"echo":"kv1"})");
    ASSERT_EQ(f.kind, Frame::Kind::kResponse);
    EXPECT_TRUE(f.response.Ok());
    EXPECT_EQ(f.response.echo.value_or(""), "kv1");

    // The null echo counts as none even though the key is present, and the explanation is taken
    // from "wording".
    f = Parse(
        R"({"status":"failed","retcode":1403,"data":null,"wording":"token验证失败","echo":null})");
    ASSERT_EQ(f.kind, Frame::Kind::kResponse);
    EXPECT_FALSE(f.response.echo.has_value());
    EXPECT_TRUE(f.response.TokenRefused());
    EXPECT_EQ(f.response.message, "token验证失败");

    // A numeric echo comes back as text, and a plain 404 counts as unsupported just as 1404 does.
    f = Parse(R"({"status":"failed","retcode":404,"echo":7})");
    EXPECT_EQ(f.response.echo.value_or(""), "7");
    EXPECT_TRUE(f.response.Unsupported());

    // One key, retcode, makes this a response. Its echo is an object and so is dropped, and the
    // missing status means Ok() is false although retcode is 1.
    f = Parse(R"({"retcode":1,"echo":{"a":1}})");
    ASSERT_EQ(f.kind, Frame::Kind::kResponse);
    EXPECT_FALSE(f.response.echo.has_value());
    EXPECT_FALSE(f.response.Ok());
}

TEST(FrameParserTest, TemporarySessionGroupFromEachConvention) {
    struct Case {
        const char* json;
        unsigned int group;
    } cases[] = {
        // NapCat: top level.
        {R"({"post_type":"message","message_type":"private","sub_type":"group","user_id":10002,)"
         R"("group_id":20001,"temp_source":0,"message":"hi","sender":{"user_id":10002}})",
         20001},
        // LLOneBot: inside the sender.
        {R"({"post_type":"message","message_type":"private","sub_type":"group","user_id":10002,)"
         R"("message":"hi","sender":{"user_id":10002,"group_id":20002}})",
         20002},
        // Lagrange: nowhere.
        {R"({"post_type":"message","message_type":"private","sub_type":"group","user_id":10002,)"
         R"("message":"hi","sender":{"user_id":10002}})",
         0},
        // Top level wins over the sender's.
        {R"({"post_type":"message","message_type":"private","sub_type":"group","user_id":10002,)"
         R"("group_id":20001,"message":"hi","sender":{"group_id":20002}})",
         20001},
        // An unusable top-level field falls back to the sender's.
        {R"({"post_type":"message","message_type":"private","sub_type":"group","user_id":10002,)"
         R"("group_id":"x","message":"hi","sender":{"group_id":"20003"}})",
         20003},
        {R"({"post_type":"message","message_type":"private","sub_type":"group","user_id":10002,)"
         R"("group_id":99999999999,"message":"hi","sender":{"group_id":-5}})",
         0},
    };
    // Each case must remain an event whatever its group fields hold. In the last one 99999999999
    // is above the range and -5 below it, so the group is 0 and the message is still delivered.
    for (const Case& c : cases) {
        Frame f = Parse(c.json);
        // Stops the test at a frame that is no event, since the event fields checked next would
        // mean nothing.
        ASSERT_EQ(f.kind, Frame::Kind::kEvent) << c.json;
        EXPECT_EQ(f.event.type, Event::Type::kPrivateMessage);
        EXPECT_EQ(f.event.sessionGroup, c.group) << c.json;
    }
}

TEST(FrameParserTest, EventsOfEveryKind) {
    Frame f =
        Parse(R"({"time":1700000000,"self_id":10000,"post_type":"message",)"
              R"("message_type":"group","sub_type":"normal","message_id":-3,)"
              R"("group_id":20001,"user_id":10002,"message":[{"type":"face","data":{"id":"1"}}]})");
    ASSERT_EQ(f.kind, Frame::Kind::kEvent);
    EXPECT_EQ(f.event.type, Event::Type::kGroupMessage);
    EXPECT_EQ(f.event.time, 1700000000);
    EXPECT_EQ(f.event.groupId, 20001u);
    EXPECT_EQ(f.event.userId, 10002u);
    // Message numbers are signed 64-bit values, not identifiers, so a negative one is kept as it
    // is.
    EXPECT_EQ(f.event.networkMsgId, -3);
    ASSERT_EQ(f.event.segments.size(), 1u);

    // This frame has a "status" object as well, so it also shows that post_type decides before the
    // response keys are looked at.
    f = Parse(R"({"post_type":"meta_event","meta_event_type":"heartbeat","interval":5000,)"
              R"("status":{"online":false,"good":true}})");
    EXPECT_EQ(f.event.type, Event::Type::kHeartbeat);
    EXPECT_EQ(f.event.intervalMs, 5000);
    EXPECT_EQ(f.event.online, std::optional<bool>(false));

    // A null online must stay empty and not turn into false, which would read as a report of being
    // offline.
    f = Parse(
        R"({"post_type":"meta_event","meta_event_type":"heartbeat","status":{"online":null}})");
    EXPECT_FALSE(f.event.online.has_value());

    // The notice has no user_id, which is allowed: the field stays 0 and the event is still valid.
    f = Parse(R"({"post_type":"notice","notice_type":"notify","sub_type":"group_name",)"
              R"("group_id":20001,"name_new":"新名字"})");
    EXPECT_EQ(f.event.type, Event::Type::kNotice);
    EXPECT_EQ(f.event.noticeType, "notify");
    EXPECT_EQ(f.event.nameNew, "新名字");

    EXPECT_EQ(
        Parse(R"({"post_type":"message_sent","message_type":"private","user_id":1})").event.type,
        Event::Type::kOwnMessage);
    EXPECT_EQ(Parse(R"({"post_type":"request","request_type":"friend"})").event.type,
              Event::Type::kRequest);
    EXPECT_EQ(Parse(R"({"post_type":"what"})").event.type, Event::Type::kUnknown);
}

TEST(FrameParserTest, RejectsWhatItCannotUse) {
    // The first five entries fail before any field is read: they are not JSON, not an object, or
    // an object with none of the expected keys. The others have a post_type and fail on an
    // identifier that is missing, out of range, fractional or of the wrong type. The last shows
    // that a bad self_id is refused before the kind of meta event is examined.
    const char* bad[] = {
        "",
        "not json",
        "[]",
        "{}",
        "12",
        R"({"post_type":"message","message_type":"private","message":"hi"})",
        R"({"post_type":"message","message_type":"private","user_id":4294967296,"message":"x"})",
        R"({"post_type":"message","message_type":"private","user_id":-1,"message":"x"})",
        R"({"post_type":"message","message_type":"private","user_id":0,"message":"x"})",
        R"({"post_type":"message","message_type":"private","user_id":1.5,"message":"x"})",
        R"({"post_type":"message","message_type":"private","user_id":"12ab","message":"x"})",
        R"({"post_type":"message","message_type":"private","user_id":[1],"message":"x"})",
        R"({"post_type":"message","message_type":"group","user_id":1,"message":"x"})",
        R"({"post_type":"message","message_type":"group","user_id":1,"group_id":1e300})",
        R"({"post_type":"notice","notice_type":"group_card","group_id":-7})",
        R"({"post_type":"meta_event","self_id":"x"})",
    };
    for (const char* json : bad) {
        Frame f = Parse(json);
        EXPECT_EQ(f.kind, Frame::Kind::kInvalid) << json;
        // An invalid frame must also carry a reason, because the kind alone says nothing about the
        // cause.
        EXPECT_FALSE(f.error.empty()) << json;
    }
}

// The pairs sit on both sides of each bound: 4294967295 is 2^32-1 and passes, 4294967296 does not.
// 9.2e18 still fits a signed 64-bit integer, so it is the range check in ReadId that refuses it.
// "0x10" fails because parsing stops at the 'x'.
TEST(FrameParserTest, IdentifierRange) {
    struct Case {
        const char* json;
        bool ok;
        unsigned int id;
    } cases[] = {
        {"1", true, 1},           {"4294967295", true, 4294967295u},
        {"4294967296", false, 0}, {"0", false, 0},
        {"-1", false, 0},         {R"("123")", true, 123},
        {R"("")", false, 0},      {R"("0x10")", false, 0},
        {"true", false, 0},       {"9.2e18", false, 0},
    };
    for (const Case& c : cases) {
        // Wrapped in an array so that a bare value becomes a document Qt can parse; at(0) then
        // takes it out again.
        const QByteArray doc = QByteArray("[") + c.json + "]";
        unsigned int id = 0;
        const bool ok = ReadId(QJsonDocument::fromJson(doc).array().at(0), &id);
        EXPECT_EQ(ok, c.ok) << c.json;
        // ReadId leaves id untouched when it fails, so there is a value to compare on success
        // alone.
        if (ok) {
            EXPECT_EQ(id, c.id) << c.json;
        }
    }
}

}  // namespace
}  // namespace kelvane::qqclient
