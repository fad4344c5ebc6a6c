#include "OneBotSim.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

#include <limits>

#include "SimCqCode.h"

using onebotsim::ParseCqText;
using onebotsim::RenderCqText;

namespace {

// An HTTP upgrade request larger than this, or slower than the timeout, is
// answered 431 / dropped: a client has no business sending more.
constexpr qsizetype kMaxHandshake = 16 * 1024;
constexpr int kHandshakeTimeoutMs = 5000;
// A client that opens connections in a loop must not exhaust the process.
constexpr std::size_t kMaxConnections = 64;

// Retcodes of failed answers. 1400 is the standard's "bad request"; 100 is
// what the go-cqhttp lineage answers for a target that does not exist.
constexpr int kRetcodeBadRequest = 1400;
constexpr int kRetcodeNotFound = 100;

QJsonObject Ok(const QJsonValue& data = QJsonValue::Null) {
    return QJsonObject{{QLatin1String("status"), QLatin1String("ok")},
                       {QLatin1String("retcode"), 0},
                       {QLatin1String("data"), data},
                       {QLatin1String("message"), QString()},
                       {QLatin1String("wording"), QString()}};
}

QJsonObject Failed(int retcode, const QString& message) {
    return QJsonObject{{QLatin1String("status"), QLatin1String("failed")},
                       {QLatin1String("retcode"), retcode},
                       {QLatin1String("data"), QJsonValue::Null},
                       {QLatin1String("message"), message},
                       {QLatin1String("wording"), message}};
}

// Reads a positive identifier given as a JSON number or a decimal string, as
// implementations accept both.
bool ReadId(const QJsonObject& params, const char* key, qint64* out) {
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

bool ReadBool(const QJsonObject& params, const char* key) {
    const QJsonValue v = params.value(QLatin1String(key));
    if (v.isBool()) return v.toBool();
    if (v.isString()) return v.toString() == QLatin1String("true");
    return false;
}

QString HttpReply(int code, const char* reason, const char* extraHeaders = "") {
    return QStringLiteral("HTTP/1.1 %1 %2\r\n%3Content-Length: 0\r\nConnection: close\r\n\r\n")
        .arg(code)
        .arg(QLatin1String(reason))
        .arg(QLatin1String(extraHeaders));
}

qint64 Now() {
    return QDateTime::currentSecsSinceEpoch();
}

}  // namespace

// An accepted TCP connection whose HTTP upgrade request is still arriving.
struct COneBotSim::PendingHandshake {
    QTcpSocket* socket = nullptr;  // owned by m_tcpServer until handed on
    std::unique_ptr<QTimer> timeout;
};

struct COneBotSim::Connection {
    struct DeleteLater {
        void operator()(QObject* o) const { o->deleteLater(); }
    };
    int id = 0;
    std::unique_ptr<QWebSocket, DeleteLater> socket;
    QString path;  // "/", "/api" or "/event"
    bool authorized = false;
    bool events() const { return authorized && path != QLatin1String("/api"); }
    bool actions() const { return authorized && path != QLatin1String("/event"); }
};

COneBotSim::COneBotSim(const SimFixture& fixture, QObject* parent)
    : QObject(parent), m_fixture(fixture), m_heartbeatTimer(std::make_unique<QTimer>()) {
    m_clock.start();
    connect(m_heartbeatTimer.get(), &QTimer::timeout, this, &COneBotSim::sendHeartbeat);
}

COneBotSim::~COneBotSim() {
    // Unlike close(), delete the sockets now: no event loop may run after us
    // to carry out a deleteLater.
    for (auto& conn : m_connections) {
        conn->socket->disconnect(this);
        conn->socket->abort();
        delete conn->socket.release();
    }
    m_connections.clear();
    close();
}

bool COneBotSim::listen(quint16 port, QString* error) {
    close();
    m_tcpServer = std::make_unique<QTcpServer>();
    m_wsServer = std::make_unique<QWebSocketServer>(QStringLiteral("onebot-sim"),
                                                    QWebSocketServer::NonSecureMode);
    connect(m_tcpServer.get(), &QTcpServer::newConnection, this, &COneBotSim::onTcpConnection);
    connect(m_wsServer.get(), &QWebSocketServer::newConnection, this,
            &COneBotSim::onWebSocketConnection);
    if (!m_tcpServer->listen(QHostAddress::LocalHost, port)) {
        if (error) *error = m_tcpServer->errorString();
        m_tcpServer.reset();
        m_wsServer.reset();
        return false;
    }
    setHeartbeatInterval(m_fixture.heartbeatIntervalMs);
    return true;
}

void COneBotSim::close() {
    m_heartbeatTimer->stop();
    // Take the lists first: closing emits signals that look into them.
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto& conn : connections) {
        conn->socket->disconnect(this);
        conn->socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& p : pending) {
        p->socket->disconnect(this);
        p->socket->abort();
    }
    connections.clear();
    pending.clear();
    m_upgrades.clear();
    if (m_tcpServer) m_tcpServer->close();
    m_wsServer.reset();
    m_tcpServer.reset();
}

quint16 COneBotSim::port() const {
    return m_tcpServer ? m_tcpServer->serverPort() : 0;
}

QUrl COneBotSim::url() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port()));
}

void COneBotSim::setHeartbeatInterval(int ms) {
    m_fixture.heartbeatIntervalMs = ms;
    m_heartbeatTimer->stop();
    if (ms > 0 && m_tcpServer) m_heartbeatTimer->start(ms);
}

void COneBotSim::setNextMessageId(qint32 id) {
    m_nNextMessageId = id;
}

qint32 COneBotSim::takeMessageId() {
    const qint32 id = m_nNextMessageId;
    m_nNextMessageId = id == std::numeric_limits<qint32>::max() ? 1 : id + 1;
    return id;
}

int COneBotSim::connectionCount() const {
    return static_cast<int>(m_connections.size());
}

// --- handshake ---------------------------------------------------------------

void COneBotSim::onTcpConnection() {
    while (QTcpSocket* socket = m_tcpServer->nextPendingConnection()) {
        if (m_pending.size() + m_connections.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto p = std::make_unique<PendingHandshake>();
        p->socket = socket;
        p->timeout = std::make_unique<QTimer>();
        p->timeout->setSingleShot(true);
        connect(p->timeout.get(), &QTimer::timeout, this, [this, socket] {
            std::erase_if(m_pending, [socket](const auto& q) { return q->socket == socket; });
            socket->abort();
            socket->deleteLater();
        });
        p->timeout->start(kHandshakeTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onHandshakeData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto before = m_pending.size();
            std::erase_if(m_pending, [socket](const auto& q) { return q->socket == socket; });
            if (m_pending.size() != before) socket->deleteLater();
        });
        m_pending.push_back(std::move(p));
    }
}

void COneBotSim::onHandshakeData(QTcpSocket* socket) {
    // Only peek: a request we accept is handed to QWebSocketServer, which
    // must read it again itself.
    const QByteArray head = socket->peek(kMaxHandshake + 1);
    const qsizetype end = head.indexOf("\r\n\r\n");
    auto finish = [this, socket](const QString& reply) {
        socket->disconnect(this);
        std::erase_if(m_pending, [socket](const auto& q) { return q->socket == socket; });
        if (!reply.isEmpty()) {
            socket->write(reply.toLatin1());
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
        }
    };
    if (end < 0) {
        if (head.size() > kMaxHandshake) finish(HttpReply(431, "Request Header Fields Too Large"));
        return;
    }
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QByteArray authorization;
    bool upgrade = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "authorization") authorization = value;
        if (name == "upgrade" && value.toLower() == "websocket") upgrade = true;
    }
    if (requestLine.size() != 3 || requestLine[0] != "GET" || !upgrade) {
        finish(HttpReply(400, "Bad Request"));
        return;
    }
    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(requestLine[1]));
    QString path = target.path();
    if (path.endsWith(QLatin1Char('/')) && path.size() > 1) path.chop(1);
    if (path != QLatin1String("/api") && path != QLatin1String("/event"))
        path = QStringLiteral("/");

    // The header wins over the query; a non-Bearer header is a wrong token.
    bool given = false;
    QString token;
    if (!authorization.isEmpty()) {
        given = true;
        if (authorization.toLower().startsWith("bearer "))
            token = QString::fromUtf8(authorization.mid(7).trimmed());
    } else {
        const QUrlQuery query(target);
        if (query.hasQueryItem(QStringLiteral("access_token"))) {
            token = query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
            given = !token.isEmpty();
        }
    }
    const bool authorized = m_fixture.token.isEmpty() || (given && token == m_fixture.token);
    if (!authorized && (m_fixture.refusal == SimRefusalStyle::Lagrange ||
                        m_fixture.refusal == SimRefusalStyle::StandardHttp)) {
        ++m_nRefused;
        const bool http401 = m_fixture.refusal == SimRefusalStyle::StandardHttp && !given;
        finish(http401 ? HttpReply(401, "Unauthorized", "WWW-Authenticate: Bearer\r\n")
                       : HttpReply(403, "Forbidden"));
        emit clientRefused(http401 ? QStringLiteral("http-401") : QStringLiteral("http-403"));
        return;
    }
    finish(QString());
    // The upgraded QWebSocket does not tell which TCP socket it came from;
    // the client's port does, as every loopback connection has its own.
    m_upgrades[socket->peerPort()] = UpgradeInfo{path, authorized};
    // From here the WebSocket side owns the socket; it must not also die
    // with m_tcpServer.
    socket->setParent(nullptr);
    m_wsServer->handleConnection(socket);
}

void COneBotSim::onWebSocketConnection() {
    while (QWebSocket* raw = m_wsServer->nextPendingConnection()) {
        auto conn = std::make_unique<Connection>();
        conn->id = m_nNextConnectionId++;
        conn->socket.reset(raw);
        const auto it = m_upgrades.find(raw->peerPort());
        if (it != m_upgrades.end()) {
            conn->path = it->second.path;
            conn->authorized = it->second.authorized;
            m_upgrades.erase(it);
        } else {
            conn->path = QStringLiteral("/");
            conn->authorized = false;
        }
        raw->setMaxAllowedIncomingFrameSize(kMaxIncomingMessage);
        raw->setMaxAllowedIncomingMessageSize(kMaxIncomingMessage);
        const int id = conn->id;
        connect(raw, &QWebSocket::textMessageReceived, this, [this, id](const QString& text) {
            for (auto& c : m_connections)
                if (c->id == id) return onTextFrame(c.get(), text);
        });
        connect(raw, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray&) {
            ++m_nInvalidFrames;
            emit invalidFrame(QStringLiteral("binary frame"));
        });
        connect(raw, &QWebSocket::disconnected, this, [this, raw] { onDisconnected(raw); });
        Connection* c = conn.get();
        m_connections.push_back(std::move(conn));
        if (!c->authorized) {
            refuseUpgradedSocket(c);
            continue;
        }
        emit clientConnected(id, c->path);
        if (c->events()) {
            QJsonObject lifecycle{{QLatin1String("time"), Now()},
                                  {QLatin1String("self_id"), m_fixture.selfId},
                                  {QLatin1String("post_type"), QLatin1String("meta_event")},
                                  {QLatin1String("meta_event_type"), QLatin1String("lifecycle")},
                                  {QLatin1String("sub_type"), QLatin1String("connect")}};
            c->socket->sendTextMessage(
                QString::fromUtf8(QJsonDocument(lifecycle).toJson(QJsonDocument::Compact)));
        }
    }
}

void COneBotSim::refuseUpgradedSocket(Connection* conn) {
    ++m_nRefused;
    QJsonObject frame = Failed(1403, QStringLiteral("token验证失败"));
    frame[QLatin1String("echo")] = QJsonValue::Null;
    conn->socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    if (m_fixture.refusal == SimRefusalStyle::LLBot) {
        conn->socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                            QStringLiteral("invalid access token"));
        emit clientRefused(QStringLiteral("frame-1403-close-1008"));
    } else {
        conn->socket->close(QWebSocketProtocol::CloseCodeNormal);
        emit clientRefused(QStringLiteral("frame-1403"));
    }
}

void COneBotSim::onDisconnected(QWebSocket* socket) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if ((*it)->socket.get() != socket) continue;
        const int id = (*it)->id;
        const bool authorized = (*it)->authorized;
        socket->disconnect(this);
        m_connections.erase(it);  // deleteLater: we are inside the socket's signal
        if (authorized) emit clientDisconnected(id);
        return;
    }
}

void COneBotSim::dropConnections() {
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto& conn : connections) {
        conn->socket->disconnect(this);
        conn->socket->abort();
        if (conn->authorized) emit clientDisconnected(conn->id);
    }
}

void COneBotSim::closeConnections(QWebSocketProtocol::CloseCode code, const QString& reason) {
    // The sockets leave m_connections when their disconnected() arrives.
    for (auto& conn : m_connections) conn->socket->close(code, reason);
}

// --- frames from the client -----------------------------------------------------

void COneBotSim::onTextFrame(Connection* conn, const QString& text) {
    if (!conn->authorized) return;
    SimAction record;
    record.path = conn->path;
    record.connectionId = conn->id;
    record.elapsedMs = m_clock.elapsed();

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    const QJsonObject request = doc.object();
    const QJsonValue action = request.value(QLatin1String("action"));
    record.echo = request.value(QLatin1String("echo"));
    const QJsonValue params = request.value(QLatin1String("params"));
    QString why;
    if (!doc.isObject())
        why = doc.isNull() ? QStringLiteral("malformed JSON: ") + parseError.errorString()
                           : QStringLiteral("frame is not a JSON object");
    else if (!action.isString() || action.toString().isEmpty())
        why = QStringLiteral("missing or non-string action");
    else if (!params.isUndefined() && !params.isNull() && !params.isObject())
        why = QStringLiteral("params is not an object");

    if (!why.isEmpty()) {
        ++m_nInvalidFrames;
        emit invalidFrame(why);
        // A frame that was not even an object gets no echo back.
        if (conn->actions()) answer(conn, record, Failed(kRetcodeBadRequest, why));
        m_actions.append(record);
        return;
    }
    record.action = action.toString();
    record.params = params.toObject();
    if (conn->actions()) {
        const qsizetype sentBefore = m_sentMessages.size();
        answer(conn, record, handleAction(record.action, record.params));
        m_actions.append(record);
        emit actionReceived(record.action, record.params);
        if (m_sentMessages.size() > sentBefore) {
            const SimSentMessage& sent = m_sentMessages.last();
            emit messageSent(
                sent.messageType,
                sent.messageType == QLatin1String("group") ? sent.groupId : sent.userId, sent.text);
        }
    } else {
        m_actions.append(record);  // "/event" answers nothing
        emit actionReceived(record.action, record.params);
    }
}

void COneBotSim::answer(Connection* conn, SimAction& record, const QJsonObject& response) {
    if (!m_bAnswerActions) return;
    QJsonObject frame = response;
    if (!record.echo.isUndefined()) frame[QLatin1String("echo")] = record.echo;
    record.answered = true;
    record.status = frame.value(QLatin1String("status")).toString();
    record.retcode = frame.value(QLatin1String("retcode")).toInt();
    conn->socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

QJsonObject COneBotSim::handleAction(const QString& action, const QJsonObject& params) {
    const SimFixture& f = m_fixture;
    auto friendObject = [&f](const SimFriend& b) {
        QJsonObject o{{QLatin1String("user_id"), b.userId},
                      {QLatin1String("nickname"), b.nickname},
                      {QLatin1String("remark"), b.remark},
                      {QLatin1String("sex"), b.sex},
                      {QLatin1String("age"), b.age}};
        if (f.friendCategoryField == SimFriendCategoryField::CategoryId) {
            o[QLatin1String("category_id")] = b.categoryId;
        } else if (f.friendCategoryField == SimFriendCategoryField::Group) {
            QString name;
            for (const SimCategory& c : f.categories)
                if (c.id == b.categoryId) name = c.name;
            o[QLatin1String("group")] = QJsonObject{{QLatin1String("group_id"), b.categoryId},
                                                    {QLatin1String("group_name"), name}};
        }
        return o;
    };
    auto groupObject = [](const SimGroup& g) {
        return QJsonObject{{QLatin1String("group_id"), g.groupId},
                           {QLatin1String("group_name"), g.name},
                           {QLatin1String("member_count"), g.members.size()},
                           {QLatin1String("max_member_count"), g.maxMemberCount}};
    };
    auto memberObject = [](const SimGroup& g, const SimMember& m) {
        return QJsonObject{{QLatin1String("group_id"), g.groupId},
                           {QLatin1String("user_id"), m.userId},
                           {QLatin1String("nickname"), m.nickname},
                           {QLatin1String("card"), m.card},
                           {QLatin1String("sex"), m.sex},
                           {QLatin1String("age"), m.age},
                           {QLatin1String("area"), QString()},
                           {QLatin1String("join_time"), 0},
                           {QLatin1String("last_sent_time"), 0},
                           {QLatin1String("level"), QLatin1String("1")},
                           {QLatin1String("role"), m.role},
                           {QLatin1String("unfriendly"), false},
                           {QLatin1String("title"), m.title},
                           {QLatin1String("title_expire_time"), 0},
                           {QLatin1String("card_changeable"), false}};
    };
    auto findGroup = [this](qint64 id) -> SimGroup* {
        for (SimGroup& g : m_fixture.groups)
            if (g.groupId == id) return &g;
        return nullptr;
    };

    if (action == QLatin1String("get_login_info")) {
        if (f.verificationPending)
            return Failed(kRetcodeVerifyPending,
                          QStringLiteral("verification required (onebot-sim extension)"));
        return Ok(QJsonObject{{QLatin1String("user_id"), f.selfId},
                              {QLatin1String("nickname"), f.nickname}});
    }
    if (action == QLatin1String("get_status"))
        return Ok(QJsonObject{{QLatin1String("online"), f.online}, {QLatin1String("good"), true}});
    if (action == QLatin1String("get_version_info"))
        return Ok(QJsonObject{{QLatin1String("app_name"), QLatin1String("onebot-sim")},
                              {QLatin1String("app_version"), QLatin1String("1.0.0")},
                              {QLatin1String("protocol_version"), QLatin1String("v11")}});
    if (action == QLatin1String("get_friend_list")) {
        QJsonArray list;
        for (const SimFriend& b : f.friends) list.append(friendObject(b));
        return Ok(list);
    }
    if (action == QLatin1String("get_friends_with_category") && f.hasFriendsWithCategory) {
        QJsonArray list;
        int sortId = 0;
        for (const SimCategory& c : f.categories) {
            QJsonArray buddies;
            for (const SimFriend& b : f.friends)
                if (b.categoryId == c.id) buddies.append(friendObject(b));
            list.append(QJsonObject{{QLatin1String("categoryId"), c.id},
                                    {QLatin1String("categorySortId"), sortId++},
                                    {QLatin1String("categoryName"), c.name},
                                    {QLatin1String("categoryMbCount"), buddies.size()},
                                    {QLatin1String("onlineCount"), 0},
                                    {QLatin1String("buddyList"), buddies}});
        }
        return Ok(list);
    }
    if (action == QLatin1String("get_group_list")) {
        QJsonArray list;
        for (const SimGroup& g : f.groups) list.append(groupObject(g));
        return Ok(list);
    }
    if (action == QLatin1String("get_group_info") ||
        action == QLatin1String("get_group_member_list") ||
        action == QLatin1String("get_group_member_info")) {
        qint64 groupId = 0;
        if (!ReadId(params, "group_id", &groupId))
            return Failed(kRetcodeBadRequest, QStringLiteral("group_id missing or invalid"));
        const SimGroup* g = findGroup(groupId);
        if (!g) return Failed(kRetcodeNotFound, QStringLiteral("group not found"));
        if (action == QLatin1String("get_group_info")) return Ok(groupObject(*g));
        if (action == QLatin1String("get_group_member_list")) {
            QJsonArray list;
            for (const SimMember& m : g->members) list.append(memberObject(*g, m));
            return Ok(list);
        }
        qint64 userId = 0;
        if (!ReadId(params, "user_id", &userId))
            return Failed(kRetcodeBadRequest, QStringLiteral("user_id missing or invalid"));
        for (const SimMember& m : g->members)
            if (m.userId == userId) return Ok(memberObject(*g, m));
        return Failed(kRetcodeNotFound, QStringLiteral("member not found"));
    }
    if (action == QLatin1String("get_stranger_info")) {
        qint64 userId = 0;
        if (!ReadId(params, "user_id", &userId))
            return Failed(kRetcodeBadRequest, QStringLiteral("user_id missing or invalid"));
        auto person = [userId](const QString& nick, const QString& sex, int age) {
            return Ok(QJsonObject{{QLatin1String("user_id"), userId},
                                  {QLatin1String("nickname"), nick},
                                  {QLatin1String("sex"), sex},
                                  {QLatin1String("age"), age}});
        };
        for (const SimStranger& s : f.strangers)
            if (s.userId == userId) return person(s.nickname, s.sex, s.age);
        for (const SimFriend& b : f.friends)
            if (b.userId == userId) return person(b.nickname, b.sex, b.age);
        for (const SimGroup& g : f.groups)
            for (const SimMember& m : g.members)
                if (m.userId == userId) return person(m.nickname, m.sex, m.age);
        return Failed(kRetcodeNotFound, QStringLiteral("user not found"));
    }
    if (action == QLatin1String("send_private_msg"))
        return handleSend(QStringLiteral("private"), params);
    if (action == QLatin1String("send_group_msg"))
        return handleSend(QStringLiteral("group"), params);
    if (action == QLatin1String("send_msg")) {
        QString type = params.value(QLatin1String("message_type")).toString();
        if (type.isEmpty())
            type = params.contains(QLatin1String("group_id")) ? QStringLiteral("group")
                                                              : QStringLiteral("private");
        if (type != QLatin1String("private") && type != QLatin1String("group"))
            return Failed(kRetcodeBadRequest, QStringLiteral("unknown message_type"));
        return handleSend(type, params);
    }
    if (action == QLatin1String("set_online_status") && f.hasSetOnlineStatus) {
        const QJsonValue v = params.value(QLatin1String("status"));
        const int status = v.isString() ? v.toString().toInt() : v.toInt(-1);
        static constexpr int kStatuses[] = {10, 30, 40, 50, 60, 70};
        if (std::find(std::begin(kStatuses), std::end(kStatuses), status) == std::end(kStatuses))
            return Failed(kRetcodeBadRequest, QStringLiteral("unknown status"));
        m_nOnlineStatus = status;
        return Ok();
    }
    if (action == QLatin1String("delete_msg")) {
        if (!params.value(QLatin1String("message_id")).isDouble())
            return Failed(kRetcodeBadRequest, QStringLiteral("message_id missing"));
        return Ok();
    }
    if (action == QLatin1String("set_friend_add_request") ||
        action == QLatin1String("set_group_add_request")) {
        if (!params.value(QLatin1String("flag")).isString())
            return Failed(kRetcodeBadRequest, QStringLiteral("flag missing"));
        return Ok();
    }
    if (action == QLatin1String("_get_verify_pic")) {
        if (!m_fixture.verificationPending)
            return Failed(kRetcodeBadRequest, QStringLiteral("no verification pending"));
        if (!m_fixture.verificationCode.isEmpty()) {
            m_strVerifyCode = m_fixture.verificationCode.toUpper();
        } else {
            // No 0/O, 1/I and the like: a person has to read it.
            static const QString kAlphabet = QStringLiteral("2345678ABCDEFHJKLMNPRTUVWXY");
            m_strVerifyCode.clear();
            for (int i = 0; i < 4; ++i)
                m_strVerifyCode += kAlphabet[QRandomGenerator::global()->bounded(kAlphabet.size())];
        }
        const QByteArray png = RenderVerifyPicture(m_strVerifyCode);
        return Ok(QJsonObject{{QLatin1String("image"), QString::fromLatin1(png.toBase64())}});
    }
    if (action == QLatin1String("_set_verify_code")) {
        const QJsonValue code = params.value(QLatin1String("code"));
        if (!code.isString()) return Failed(kRetcodeBadRequest, QStringLiteral("code missing"));
        if (!m_fixture.verificationPending) return Ok();
        if (m_strVerifyCode.isEmpty() ||
            code.toString().trimmed().compare(m_strVerifyCode, Qt::CaseInsensitive) != 0)
            return Failed(kRetcodeVerifyWrongCode, QStringLiteral("wrong verification code"));
        m_fixture.verificationPending = false;
        return Ok();
    }
    return Failed(f.unknownActionRetcode, QStringLiteral("不支持的API: ") + action);
}

QJsonObject COneBotSim::handleSend(const QString& type, const QJsonObject& params) {
    SimSentMessage sent;
    sent.messageType = type;
    sent.elapsedMs = m_clock.elapsed();
    const bool isGroup = type == QLatin1String("group");
    if (isGroup) {
        if (!ReadId(params, "group_id", &sent.groupId))
            return Failed(kRetcodeBadRequest, QStringLiteral("group_id missing or invalid"));
        bool known = false;
        for (const SimGroup& g : std::as_const(m_fixture.groups))
            known = known || g.groupId == sent.groupId;
        if (!known) return Failed(kRetcodeNotFound, QStringLiteral("group not found"));
    } else {
        if (!ReadId(params, "user_id", &sent.userId))
            return Failed(kRetcodeBadRequest, QStringLiteral("user_id missing or invalid"));
        if (params.contains(QLatin1String("group_id")) &&
            !ReadId(params, "group_id", &sent.groupId))
            return Failed(kRetcodeBadRequest, QStringLiteral("group_id invalid"));
    }
    const QJsonValue message = params.value(QLatin1String("message"));
    if (message.isString()) {
        sent.segments = ReadBool(params, "auto_escape")
                            ? QJsonArray{QJsonObject{
                                  {QLatin1String("type"), QLatin1String("text")},
                                  {QLatin1String("data"),
                                   QJsonObject{{QLatin1String("text"), message.toString()}}}}}
                            : ParseCqText(message.toString());
    } else if (message.isObject()) {
        sent.segments = QJsonArray{message};
    } else if (message.isArray()) {
        sent.segments = message.toArray();
    } else {
        return Failed(kRetcodeBadRequest, QStringLiteral("message missing"));
    }
    for (const QJsonValue& seg : std::as_const(sent.segments)) {
        const QJsonObject o = seg.toObject();
        const QJsonValue data = o.value(QLatin1String("data"));
        if (!seg.isObject() || !o.value(QLatin1String("type")).isString() ||
            !(data.isObject() || data.isNull() || data.isUndefined()))
            return Failed(kRetcodeBadRequest, QStringLiteral("malformed message segment"));
    }
    if (sent.segments.isEmpty()) return Failed(kRetcodeBadRequest, QStringLiteral("empty message"));
    sent.text = RenderCqText(sent.segments);
    sent.messageId = m_nNextSentId;
    m_nNextSentId = m_nNextSentId == std::numeric_limits<qint32>::max() ? 1 : m_nNextSentId + 1;
    m_sentMessages.append(sent);
    return Ok(QJsonObject{{QLatin1String("message_id"), sent.messageId}});
}

// --- events -----------------------------------------------------------------

void COneBotSim::broadcastEvent(QJsonObject event) {
    if (!event.contains(QLatin1String("time"))) event[QLatin1String("time")] = Now();
    if (!event.contains(QLatin1String("self_id")))
        event[QLatin1String("self_id")] = m_fixture.selfId;
    const QString frame = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    m_lastEvent = std::move(event);
    for (auto& conn : m_connections)
        if (conn->events()) conn->socket->sendTextMessage(frame);
}

void COneBotSim::injectEvent(const QJsonObject& event) {
    broadcastEvent(event);
}

void COneBotSim::sendRawFrame(const QString& text) {
    for (auto& conn : m_connections)
        if (conn->authorized) conn->socket->sendTextMessage(text);
}

void COneBotSim::sendHeartbeat() {
    broadcastEvent(QJsonObject{
        {QLatin1String("post_type"), QLatin1String("meta_event")},
        {QLatin1String("meta_event_type"), QLatin1String("heartbeat")},
        {QLatin1String("status"),
         QJsonObject{{QLatin1String("online"), m_fixture.online}, {QLatin1String("good"), true}}},
        {QLatin1String("interval"),
         m_fixture.heartbeatIntervalMs > 0 ? m_fixture.heartbeatIntervalMs : 30000}});
}

QJsonObject COneBotSim::senderFor(qint64 userId, qint64 groupId) const {
    QJsonObject sender{{QLatin1String("user_id"), userId},
                       {QLatin1String("nickname"), QString()},
                       {QLatin1String("sex"), QLatin1String("unknown")},
                       {QLatin1String("age"), 0}};
    auto fill = [&sender](const QString& nick, const QString& sex, int age) {
        sender[QLatin1String("nickname")] = nick;
        sender[QLatin1String("sex")] = sex;
        sender[QLatin1String("age")] = age;
    };
    for (const SimStranger& s : m_fixture.strangers)
        if (s.userId == userId) fill(s.nickname, s.sex, s.age);
    for (const SimFriend& b : m_fixture.friends)
        if (b.userId == userId) fill(b.nickname, b.sex, b.age);
    for (const SimGroup& g : m_fixture.groups) {
        if (g.groupId != groupId) continue;
        for (const SimMember& m : g.members) {
            if (m.userId != userId) continue;
            fill(m.nickname, m.sex, m.age);
            sender[QLatin1String("card")] = m.card;
            sender[QLatin1String("role")] = m.role;
            sender[QLatin1String("title")] = m.title;
        }
    }
    return sender;
}

QJsonObject COneBotSim::buildMessageEvent(const QString& messageType, const QString& subType,
                                          qint64 userId, qint64 groupId, const QString& cqText,
                                          qint32* messageId) {
    const QJsonArray segments = ParseCqText(cqText);
    const QString raw = RenderCqText(segments);
    const bool array = m_fixture.messageFormat == SimMessageFormat::Array;
    *messageId = takeMessageId();
    QJsonObject event{{QLatin1String("post_type"), QLatin1String("message")},
                      {QLatin1String("message_type"), messageType},
                      {QLatin1String("sub_type"), subType},
                      {QLatin1String("message_id"), *messageId},
                      {QLatin1String("user_id"), userId},
                      {QLatin1String("message"), array ? QJsonValue(segments) : QJsonValue(raw)},
                      {QLatin1String("raw_message"), raw},
                      {QLatin1String("font"), 0},
                      {QLatin1String("message_format"),
                       array ? QLatin1String("array") : QLatin1String("string")}};
    QJsonObject sender = senderFor(userId, groupId);
    if (messageType == QLatin1String("group")) {
        event[QLatin1String("group_id")] = groupId;
        event[QLatin1String("anonymous")] = QJsonValue::Null;
        for (const char* key : {"card", "role", "title"})
            if (!sender.contains(QLatin1String(key))) sender[QLatin1String(key)] = QString();
        if (sender.value(QLatin1String("role")).toString().isEmpty())
            sender[QLatin1String("role")] = QLatin1String("member");
        sender[QLatin1String("area")] = QString();
        sender[QLatin1String("level")] = QLatin1String("1");
    } else {
        sender.remove(QLatin1String("card"));
        sender.remove(QLatin1String("role"));
        sender.remove(QLatin1String("title"));
        if (subType == QLatin1String("group")) {
            switch (m_fixture.tempSession) {
                case SimTempSessionStyle::TopLevel:
                    event[QLatin1String("group_id")] = groupId;
                    event[QLatin1String("temp_source")] = 0;
                    break;
                case SimTempSessionStyle::Sender:
                    sender[QLatin1String("group_id")] = groupId;
                    event[QLatin1String("temp_source")] = 0;
                    break;
                case SimTempSessionStyle::None:
                    break;
            }
        }
    }
    event[QLatin1String("sender")] = sender;
    return event;
}

qint32 COneBotSim::injectFriendMessage(qint64 userId, const QString& cqText) {
    qint32 id = 0;
    broadcastEvent(buildMessageEvent(QStringLiteral("private"), QStringLiteral("friend"), userId, 0,
                                     cqText, &id));
    return id;
}

qint32 COneBotSim::injectOtherPrivateMessage(qint64 userId, const QString& cqText) {
    qint32 id = 0;
    broadcastEvent(buildMessageEvent(QStringLiteral("private"), QStringLiteral("other"), userId, 0,
                                     cqText, &id));
    return id;
}

qint32 COneBotSim::injectTempMessage(qint64 userId, qint64 groupId, const QString& cqText) {
    qint32 id = 0;
    broadcastEvent(buildMessageEvent(QStringLiteral("private"), QStringLiteral("group"), userId,
                                     groupId, cqText, &id));
    return id;
}

qint32 COneBotSim::injectGroupMessage(qint64 groupId, qint64 userId, const QString& cqText) {
    qint32 id = 0;
    broadcastEvent(buildMessageEvent(QStringLiteral("group"), QStringLiteral("normal"), userId,
                                     groupId, cqText, &id));
    return id;
}

namespace {
QJsonObject Notice(const char* type) {
    return QJsonObject{{QLatin1String("post_type"), QLatin1String("notice")},
                       {QLatin1String("notice_type"), QLatin1String(type)}};
}
}  // namespace

void COneBotSim::injectFriendAdd(qint64 userId, const QString& nickname) {
    bool known = false;
    for (const SimFriend& b : std::as_const(m_fixture.friends)) known = known || b.userId == userId;
    if (!known) {
        SimFriend b;
        b.userId = userId;
        b.nickname = nickname;
        b.categoryId = m_fixture.categories.isEmpty() ? 0 : m_fixture.categories.first().id;
        if (m_fixture.categories.isEmpty())
            m_fixture.categories.append(SimCategory{0, QStringLiteral("我的好友")});
        m_fixture.friends.append(b);
    }
    QJsonObject n = Notice("friend_add");
    n[QLatin1String("user_id")] = userId;
    broadcastEvent(n);
}

void COneBotSim::injectGroupIncrease(qint64 groupId, qint64 userId, const QString& nickname) {
    for (SimGroup& g : m_fixture.groups) {
        if (g.groupId != groupId) continue;
        bool known = false;
        for (const SimMember& m : std::as_const(g.members)) known = known || m.userId == userId;
        if (!known) {
            SimMember m;
            m.userId = userId;
            m.nickname = nickname;
            g.members.append(m);
        }
    }
    QJsonObject n = Notice("group_increase");
    n[QLatin1String("sub_type")] = QLatin1String("approve");
    n[QLatin1String("group_id")] = groupId;
    n[QLatin1String("operator_id")] = m_fixture.selfId;
    n[QLatin1String("user_id")] = userId;
    broadcastEvent(n);
}

void COneBotSim::injectGroupDecrease(qint64 groupId, qint64 userId) {
    for (SimGroup& g : m_fixture.groups)
        if (g.groupId == groupId)
            g.members.removeIf([userId](const SimMember& m) { return m.userId == userId; });
    QJsonObject n = Notice("group_decrease");
    n[QLatin1String("sub_type")] = QLatin1String("leave");
    n[QLatin1String("group_id")] = groupId;
    n[QLatin1String("operator_id")] = userId;
    n[QLatin1String("user_id")] = userId;
    broadcastEvent(n);
}

void COneBotSim::injectKickMe(qint64 groupId) {
    qint64 operatorId = 0;
    for (const SimGroup& g : std::as_const(m_fixture.groups))
        if (g.groupId == groupId)
            for (const SimMember& m : g.members)
                if (m.role == QLatin1String("owner")) operatorId = m.userId;
    m_fixture.groups.removeIf([groupId](const SimGroup& g) { return g.groupId == groupId; });
    QJsonObject n = Notice("group_decrease");
    n[QLatin1String("sub_type")] = QLatin1String("kick_me");
    n[QLatin1String("group_id")] = groupId;
    n[QLatin1String("operator_id")] = operatorId;
    n[QLatin1String("user_id")] = m_fixture.selfId;
    broadcastEvent(n);
}

void COneBotSim::injectGroupCard(qint64 groupId, qint64 userId, const QString& newCard) {
    QString oldCard;
    for (SimGroup& g : m_fixture.groups)
        if (g.groupId == groupId)
            for (SimMember& m : g.members)
                if (m.userId == userId) {
                    oldCard = m.card;
                    m.card = newCard;
                }
    QJsonObject n = Notice("group_card");
    n[QLatin1String("group_id")] = groupId;
    n[QLatin1String("user_id")] = userId;
    n[QLatin1String("card_new")] = newCard;
    n[QLatin1String("card_old")] = oldCard;
    broadcastEvent(n);
}

void COneBotSim::injectGroupName(qint64 groupId, const QString& newName) {
    for (SimGroup& g : m_fixture.groups)
        if (g.groupId == groupId) g.name = newName;
    QJsonObject n = Notice("notify");
    n[QLatin1String("sub_type")] = QLatin1String("group_name");
    n[QLatin1String("group_id")] = groupId;
    n[QLatin1String("user_id")] = m_fixture.selfId;
    n[QLatin1String("name_new")] = newName;
    broadcastEvent(n);
}

void COneBotSim::injectFriendRequest(qint64 userId, const QString& comment, const QString& flag) {
    broadcastEvent(QJsonObject{{QLatin1String("post_type"), QLatin1String("request")},
                               {QLatin1String("request_type"), QLatin1String("friend")},
                               {QLatin1String("user_id"), userId},
                               {QLatin1String("comment"), comment},
                               {QLatin1String("flag"), flag}});
}

void COneBotSim::injectBotOffline(const QString& message) {
    m_fixture.online = false;
    QJsonObject n = Notice("bot_offline");
    n[QLatin1String("user_id")] = m_fixture.selfId;
    n[QLatin1String("tag")] = QLatin1String("BotOfflineEvent");
    n[QLatin1String("message")] = message;
    broadcastEvent(n);
}

// --- records ----------------------------------------------------------------

QList<SimAction> COneBotSim::actionsNamed(const QString& action) const {
    QList<SimAction> out;
    for (const SimAction& a : m_actions)
        if (a.action == action) out.append(a);
    return out;
}

void COneBotSim::clearRecords() {
    m_actions.clear();
    m_sentMessages.clear();
    m_lastEvent = QJsonObject();
    m_nInvalidFrames = 0;
    m_nRefused = 0;
}
