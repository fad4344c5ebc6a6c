// onebot-sim: a OneBot v11 test peer and demo network.
//
// COneBotSim plays the implementation side (the program that keeps a QQ
// account logged in and serves OneBot v11 over a forward WebSocket) for the
// subset our messaging client uses. It listens on 127.0.0.1 only, serves the
// paths "/" (actions and events), "/api" (actions only) and "/event" (events
// only), answers actions from a fixture (SimFixture), pushes the lifecycle
// "connect" event and heartbeats, and lets a test or a person inject events
// and read back every action the client sent.
//
// It also implements a private verification step that NO real OneBot
// implementation has (see SimFixture::verificationPending): get_login_info
// fails with retcode 1461, "_get_verify_pic" returns a PNG with the code
// drawn, "_set_verify_code" {code} answers ok or failed with retcode 1462.
//
// Threading: a COneBotSim and everything it returns live on the thread that
// created it, which must run a Qt event loop (tests: QSignalSpy::wait or
// QTRY_*). A QCoreApplication is enough; nothing here needs fonts or a
// display.
#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtWebSockets/QWebSocketProtocol>

#include <deque>
#include <map>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

// How the peer turns away a client whose access token is missing or wrong.
enum class SimRefusalStyle {
    Lagrange,      // HTTP 403 answer to the upgrade request
    NapCat,        // upgrade, one failed frame with retcode 1403, close 1000
    LLBot,         // upgrade, one failed frame with retcode 1403, close 1008
    StandardHttp,  // HTTP 401 when the token is missing, 403 when it is wrong
};

// Where a temporary-session message event names its source group.
enum class SimTempSessionStyle {
    TopLevel,  // top-level "group_id" (NapCat), plus "temp_source": 0
    Sender,    // "sender.group_id" (LLBot), plus "temp_source": 0
    None,      // no group field at all (Lagrange)
};

// What the peer does with send_private_msg to someone who is not a friend
// when no group_id names the temporary session. The standard says nothing;
// real implementations differ (see README.md).
enum class SimTempWithoutGroup {
    Accept,  // sent and answered ok (as if an earlier session's group were reused)
    Refuse,  // failed with retcode 100: catches a client that forgets the group
};

// Which friend-list entry field carries the friend's category.
enum class SimFriendCategoryField {
    CategoryId,  // "category_id": <int> (NapCat)
    Group,       // "group": {group_id, group_name} (Lagrange)
    None,        // no category information in get_friend_list
};

enum class SimMessageFormat { Array, String };

struct SimCategory {
    int id = 0;
    QString name;
};

struct SimFriend {
    qint64 userId = 0;
    QString nickname;
    QString remark;
    int categoryId = 0;
    QString sex = QStringLiteral("unknown");
    int age = 0;
};

struct SimMember {
    qint64 userId = 0;
    QString nickname;
    QString card;
    QString role = QStringLiteral("member");  // "owner", "admin" or "member"
    QString sex = QStringLiteral("unknown");
    int age = 0;
    QString title;
};

struct SimGroup {
    qint64 groupId = 0;
    QString name;
    int maxMemberCount = 200;
    QList<SimMember> members;
};

struct SimStranger {
    qint64 userId = 0;
    QString nickname;
    QString sex = QStringLiteral("unknown");
    int age = 0;
};

// Everything the peer serves. A fixture file is JSON; see README.md for the
// schema. Every field has a default, so "{}" is a valid (empty) fixture.
struct SimFixture {
    qint64 selfId = 10000;  // the bot's own QQ number
    QString nickname = QStringLiteral("onebot-sim");
    bool online = true;  // get_status / heartbeat "online"
    QString token;       // access token; empty = no authentication
    SimRefusalStyle refusal = SimRefusalStyle::NapCat;
    SimTempSessionStyle tempSession = SimTempSessionStyle::TopLevel;
    SimTempWithoutGroup tempWithoutGroup = SimTempWithoutGroup::Accept;
    SimFriendCategoryField friendCategoryField = SimFriendCategoryField::CategoryId;
    SimMessageFormat messageFormat = SimMessageFormat::Array;
    int unknownActionRetcode = 1404;  // 1404 (NapCat, LLBot) or 404 (Lagrange)
    bool hasSetOnlineStatus = true;
    bool hasFriendsWithCategory = true;
    int heartbeatIntervalMs = 30000;  // 0 = no heartbeats
    int keptMessages = 10000;         // how many recent messages get_msg finds
    bool verificationPending = false;
    QString verificationCode;       // empty = a random code per picture
    QList<SimCategory> categories;  // in display order
    QList<SimFriend> friends;
    QList<SimGroup> groups;
    QList<SimStranger> strangers;

    // Parses a fixture. On failure returns false, leaves *out untouched and,
    // when error is not null, says what and where ("friends[2].user_id: ...").
    static bool FromJson(const QByteArray& json, SimFixture* out, QString* error);
    static bool FromFile(const QString& path, SimFixture* out, QString* error);
};

// One action frame the client sent, in arrival order.
struct SimAction {
    QString action;      // "" when the frame had no valid "action"
    QJsonObject params;  // {} when absent
    QJsonValue echo;     // Undefined when absent
    QString path;        // the connection's path: "/", "/api" or "/event"
    int connectionId = 0;
    qint64 elapsedMs = 0;  // since the COneBotSim was constructed (monotonic)
    bool answered = false;
    QString status;  // status of the answer sent ("ok", "failed"), "" if none
    int retcode = 0;
};

// One message the client asked the peer to send (send_private_msg,
// send_group_msg, send_msg) and the peer accepted.
struct SimSentMessage {
    QString messageType;   // "private" or "group"
    qint64 userId = 0;     // private: the receiver
    qint64 groupId = 0;    // group: the group; private: the temp-session group, 0 if none
    QJsonArray segments;   // the message as array segments, whatever form it came in
    QString text;          // the same as CQ-code text, e.g. "你好[CQ:face,id=14]"
    int messageId = 0;     // the message_id the peer answered
    qint64 elapsedMs = 0;  // since the COneBotSim was constructed (monotonic)
};

class COneBotSim : public QObject {
    Q_OBJECT
public:
    // Largest frame and message accepted from a client; a longer one closes
    // that connection with close code 1009.
    static constexpr qint64 kMaxIncomingMessage = 1 << 20;
    // Private retcodes of the verification extension.
    static constexpr int kRetcodeVerifyPending = 1461;
    static constexpr int kRetcodeVerifyWrongCode = 1462;

    explicit COneBotSim(const SimFixture& fixture, QObject* parent = nullptr);
    ~COneBotSim() override;
    COneBotSim(const COneBotSim&) = delete;
    COneBotSim& operator=(const COneBotSim&) = delete;

    // Starts listening on 127.0.0.1:port (0 = a free port the system picks).
    // Returns false, with a reason in *error when given, if the port is taken.
    bool listen(quint16 port = 0, QString* error = nullptr);
    // Stops listening and closes every connection (close code 1001).
    void close();
    quint16 port() const;  // 0 before listen()
    QUrl url() const;      // "ws://127.0.0.1:<port>/"
    QString token() const { return m_fixture.token; }

    // The live fixture. Changes apply to what the peer does from now on (the
    // next answer, event, heartbeat or connection), e.g. set token to make
    // the next reconnect be refused, online = false, messageFormat. The
    // heartbeat interval is the exception: use setHeartbeatInterval().
    SimFixture& fixture() { return m_fixture; }
    const SimFixture& fixture() const { return m_fixture; }
    void setToken(const QString& token) { m_fixture.token = token; }
    void setOnline(bool online) { m_fixture.online = online; }
    // Restarts the heartbeat timer with a new interval (0 = stop).
    void setHeartbeatInterval(int ms);
    // When false, action frames are still recorded but never answered (to
    // exercise the client's request timeouts). Default true.
    void setAnswerActions(bool answer) { m_bAnswerActions = answer; }
    // The next `times` requests of `action` are answered {status, retcode,
    // data null} instead of their own answer: a passing failure ("failed",
    // 1200) or a request only queued ("async", 1). 0 times ends it.
    void overrideNextAnswers(const QString& action, int times, const QString& status, int retcode);
    // The message_id used by the next injected message event (default: an
    // increasing sequence starting at 1001). Lets a test inject id 0 or a
    // negative id, as real implementations produce.
    void setNextMessageId(qint32 id);

    // --- events; each goes to every open "/" and "/event" connection -------
    // Message text is CQ-code text ("你好[CQ:face,id=14]!"); it is sent as
    // array segments or as a string per fixture().messageFormat. Each returns
    // the message_id used. The sender's nickname, card and role come from the
    // fixture when the user is known there.
    qint32 injectFriendMessage(qint64 userId, const QString& cqText);
    // A private message with sub_type "other" (neither friend nor group).
    qint32 injectOtherPrivateMessage(qint64 userId, const QString& cqText);
    // A temporary session started from groupId; the group is named per
    // fixture().tempSession.
    qint32 injectTempMessage(qint64 userId, qint64 groupId, const QString& cqText);
    qint32 injectGroupMessage(qint64 groupId, qint64 userId, const QString& cqText);

    // Notices. Those that change the peer's data change the fixture first,
    // so a later list request agrees with the notice.
    void injectFriendAdd(qint64 userId, const QString& nickname);  // adds the friend
    void injectGroupIncrease(qint64 groupId, qint64 userId, const QString& nickname);
    void injectGroupDecrease(qint64 groupId, qint64 userId);  // sub_type "leave"
    void injectKickMe(qint64 groupId);  // group_decrease kick_me; removes the group
    void injectGroupCard(qint64 groupId, qint64 userId, const QString& newCard);
    void injectGroupName(qint64 groupId, const QString& newName);  // notify/group_name
    void injectFriendRequest(qint64 userId, const QString& comment, const QString& flag);
    // notice bot_offline (NapCat, Lagrange); also sets fixture().online = false.
    void injectBotOffline(const QString& message = QStringLiteral("账号已在别处登录"));
    // A heartbeat now, with the current fixture().online.
    void sendHeartbeat();
    // Any event; "time" and "self_id" are added when missing.
    void injectEvent(const QJsonObject& event);
    // A raw text frame, unchecked (malformed JSON, wrong types...), to every
    // connection that passed the token check, whatever its path.
    void sendRawFrame(const QString& text);

    // --- connections -------------------------------------------------------
    int connectionCount() const;
    // Abrupt loss: aborts every connection without a close frame.
    void dropConnections();
    // Orderly close of every connection with the given code and reason.
    void closeConnections(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
                          const QString& reason = QString());

    // --- what the client did -----------------------------------------------
    const QList<SimAction>& receivedActions() const { return m_actions; }
    // Actions named `action`, in arrival order.
    QList<SimAction> actionsNamed(const QString& action) const;
    const QList<SimSentMessage>& sentMessages() const { return m_sentMessages; }
    // The last event sent to clients ({} if none).
    const QJsonObject& lastEvent() const;
    // Frames that were not a JSON object with a string "action" (and binary frames).
    int invalidFrameCount() const { return m_nInvalidFrames; }
    // Upgrades or frames refused for a wrong or missing token.
    int refusedCount() const { return m_nRefused; }
    // Current online status set by set_online_status (10 until then).
    int onlineStatus() const { return m_nOnlineStatus; }
    // The code the last verification picture shows ("" before the first one).
    QString currentVerifyCode() const { return m_strVerifyCode; }
    void clearRecords();

    // Renders `code` as a PNG (about 130x53 pixels, dark strokes on a light
    // noisy background). Drawn with plain lines, so it needs no font and no
    // QGuiApplication. Letters are drawn upper-case; characters outside
    // [0-9A-Za-z] are drawn as blanks.
    static QByteArray RenderVerifyPicture(const QString& code);

signals:
    void clientConnected(int connectionId, const QString& path);
    void clientDisconnected(int connectionId);
    // A connection turned away for its token; `how` names the style used.
    void clientRefused(const QString& how);
    // Emitted after the action was recorded (and answered, if answering).
    void actionReceived(const QString& action, const QJsonObject& params);
    // Emitted after a send action was accepted and recorded in sentMessages().
    void messageSent(const QString& messageType, qint64 target, const QString& text);
    void invalidFrame(const QString& reason);

private:
    friend struct SimFuzzAccess;  // the frame fuzzer drives processFrame without sockets
    struct Connection;
    struct PendingHandshake;
    // What the upgrade request said, until its QWebSocket comes out of the
    // server (keyed by the client's port).
    struct UpgradeInfo {
        QString path;
        bool authorized = false;
    };

    void onTcpConnection();
    void onHandshakeData(QTcpSocket* socket);
    void onWebSocketConnection();
    void onTextFrame(Connection* conn, const QString& text);
    // Records one frame that arrived on `path` and builds its answer in
    // *response. Returns whether the answer is to be sent; *invalidReason is
    // set when the frame was not a valid action request.
    bool processFrame(const QString& text, const QString& path, int connectionId,
                      QJsonObject* response, QString* invalidReason);
    void onDisconnected(QWebSocket* socket);
    QJsonObject handleAction(const QString& action, const QJsonObject& params);
    QJsonObject handleSend(const QString& type, const QJsonObject& params);
    // Builds one message event, keeps it for get_msg and sends it to every
    // event connection. Returns the message_id used.
    qint32 injectMessage(const QString& messageType, const QString& subType, qint64 userId,
                         qint64 groupId, const QString& cqText);
    // The JSON text (UTF-8) of one message event.
    QByteArray buildMessageEvent(const QString& messageType, const QString& subType, qint64 userId,
                                 qint64 groupId, const QString& cqText, qint32* messageId);
    void broadcastEvent(QJsonObject event);
    // Sends an event already written as JSON text (UTF-8) to every event connection.
    void broadcastFrame(const QByteArray& utf8);
    void refuseUpgradedSocket(Connection* conn);
    // Whether userId is anyone the peer knows: a friend, a stranger or a
    // member of a group.
    bool isKnownUser(qint64 userId) const;
    bool isFriend(qint64 userId) const;
    // Keeps a message (a message object as JSON text) for get_msg; the
    // oldest goes once the fixture's keptMessages are kept. A reused id finds the latest.
    void keepMessage(qint32 messageId, const QByteArray& json);
    // get_msg: the kept message as the event it was, plus "real_id".
    QJsonObject handleGetMsg(const QJsonObject& params) const;
    qint32 takeMessageId();

    SimFixture m_fixture;
    std::unique_ptr<QTcpServer> m_tcpServer;
    std::unique_ptr<QWebSocketServer> m_wsServer;
    std::unique_ptr<QTimer> m_heartbeatTimer;
    std::vector<std::unique_ptr<PendingHandshake>> m_pending;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::map<quint16, UpgradeInfo> m_upgrades;
    struct AnswerOverride {
        int times = 0;
        QString status;
        int retcode = 0;
    };
    std::map<QString, AnswerOverride> m_answerOverrides;
    QElapsedTimer m_clock;
    QList<SimAction> m_actions;
    QList<SimSentMessage> m_sentMessages;
    // Messages get_msg finds, by message_id; each with the number it was
    // kept under, so that evicting an old id spares a newer message with it.
    struct KeptMessage {
        quint64 serial = 0;
        QByteArray json;
    };
    std::map<qint32, KeptMessage> m_keptMessages;
    std::deque<std::pair<qint32, quint64>> m_keptOrder;
    quint64 m_nKeptSerial = 0;
    // The last event, kept as text and parsed only when asked for.
    mutable QJsonObject m_lastEvent;
    mutable QByteArray m_lastEventFrame;
    bool m_bAnswerActions = true;
    int m_nInvalidFrames = 0;
    int m_nRefused = 0;
    int m_nOnlineStatus = 10;
    int m_nNextConnectionId = 1;
    qint32 m_nNextMessageId = 1001;
    qint32 m_nNextSentId = 5001;
    QString m_strVerifyCode;
};
