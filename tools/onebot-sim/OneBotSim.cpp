/*
 * Serves a OneBot v11 peer on loopback by reading each client's HTTP upgrade request itself and
 * then letting QWebSocketServer finish the upgrade. An accepted socket waits in m_pending until
 * onHandshakeData has its headers, leaves its path and token verdict in m_upgrades, and becomes an
 * entry of m_connections in onWebSocketConnection. Text frames then go through onTextFrame to
 * processFrame, which records them and builds the answer, while events go out to the connections
 * whose path takes them. A socket must leave its list, or lose its handlers to this object, before
 * it is aborted, since its signals look into those same lists.
 */
#include "OneBotSim.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

#include <limits>
#include <optional>

#include "SimProtocol.h"

using namespace onebotsim;

namespace {

// An HTTP upgrade request larger than this, or slower than the timeout, is
// answered 431 / dropped: a client has no business sending more.
constexpr qsizetype kMaxHandshake = 16 * 1024;
constexpr int kHandshakeTimeoutMs = 5000;
// A client that opens connections in a loop must not exhaust the process.
constexpr std::size_t kMaxConnections = 64;

// Builds a reply without a body. extraHeaders lands directly in front of Content-Length, so each
// header in it must bring its own "\r\n", as "WWW-Authenticate: Bearer\r\n" does; otherwise the
// two would run together.
QString HttpReply(int code, const char* reason, const char* extraHeaders = "") {
    return QStringLiteral("HTTP/1.1 %1 %2\r\n%3Content-Length: 0\r\nConnection: close\r\n\r\n")
        .arg(code)
        .arg(QLatin1String(reason))
        .arg(QLatin1String(extraHeaders));
}

}  // namespace

// An accepted TCP connection whose HTTP upgrade request is still arriving.
struct COneBotSim::PendingHandshake {
    QTcpSocket* socket = nullptr;  // owned by m_tcpServer until handed on
    QTimer* timeout = nullptr;     // a child of socket
};

// A client after its upgrade. One with a bad token is kept here too, with authorized false, until
// its close completes; both events() and actions() are then false whatever its path.
struct COneBotSim::Connection {
    // Entries are erased from within signals of the socket they own, so a plain delete would
    // destroy the sender while it is still emitting.
    struct DeleteLater {
        void operator()(QObject* o) const { o->deleteLater(); }
    };
    // The text handler captures this number and not a pointer, so a frame arriving after the entry
    // is gone simply finds no match.
    int id = 0;
    std::unique_ptr<QWebSocket, DeleteLater> socket;
    QString path;  // "/", "/api" or "/event"
    bool authorized = false;
    bool events() const { return authorized && path != QLatin1String("/api"); }
    bool actions() const { return authorized && path != QLatin1String("/event"); }
};

// Works on its own copy of the fixture. The clock started here is the zero point of every
// elapsedMs, and the heartbeat timer is only connected: it first runs once listen() has a server.
COneBotSim::COneBotSim(const SimFixture& fixture, QObject* parent)
    : QObject(parent), m_fixture(fixture), m_heartbeatTimer(std::make_unique<QTimer>()) {
    m_clock.start();
    connect(m_heartbeatTimer.get(), &QTimer::timeout, this, &COneBotSim::sendHeartbeat);
}

COneBotSim::~COneBotSim() {
    // Unlike close(), delete the sockets now: no event loop may run after us
    // to carry out a deleteLater.
    for (auto& conn : m_connections) {
        // abort() can emit disconnected(), and onDisconnected would then erase from m_connections
        // while this loop walks it.
        conn->socket->disconnect(this);
        conn->socket->abort();
        // release() takes the pointer away from the deleter, which would otherwise schedule a
        // second deletion.
        delete conn->socket.release();
    }
    // The entries now hold null sockets, so they must be gone before close(), which dereferences
    // the socket of each one it finds.
    m_connections.clear();
    close();
}

// Begins with close(), so a second call moves the peer to another port. Only the TCP server
// listens; the WebSocket server never opens a port and gets its sockets through handleConnection.
// On failure both are dropped, which makes port() return 0 again.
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
    // Has to follow a successful listen, because the timer is started only while m_tcpServer
    // exists.
    setHeartbeatInterval(m_fixture.heartbeatIntervalMs);
    return true;
}

// Can be called with nothing open, which listen() and the destructor rely on. It detaches the
// handlers first, so unlike dropConnections() it emits no clientDisconnected.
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
    // Frees the WebSockets through deleteLater. The pending entries own nothing: their sockets are
    // children of m_tcpServer and go when it is reset below.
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

// The interval is stored even when not listening, so the next listen() picks it up. Zero or a
// negative value leaves the timer stopped.
void COneBotSim::setHeartbeatInterval(int ms) {
    m_fixture.heartbeatIntervalMs = ms;
    m_heartbeatTimer->stop();
    if (ms > 0 && m_tcpServer) m_heartbeatTimer->start(ms);
}

void COneBotSim::setNextMessageId(qint32 id) {
    m_nNextMessageId = id;
}

// Hands out the current id and steps on. After 2147483647 comes 1, which avoids signed overflow;
// after setNextMessageId(-1) the ids are -1, 0, 1.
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
        // Half-open and upgraded clients share one limit: with 40 pending and 24 connected, the
        // next one is aborted. Refused clients count until their close completes.
        if (m_pending.size() + m_connections.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // As real implementations do (Node's ws, for one): with Nagle's
        // algorithm an event written right after a small answer waits for
        // the client's delayed acknowledgement, some 40 ms.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto p = std::make_unique<PendingHandshake>();
        p->socket = socket;
        // A child of the socket, so that it dies with it; finish() deletes it
        // when the socket is handed on.
        p->timeout = new QTimer(socket);
        p->timeout->setSingleShot(true);
        // Removes the entry before aborting, and detaches the disconnected handler, so the
        // deletion is scheduled here. It must be deleteLater, because the running timer is a child
        // of the socket.
        connect(p->timeout, &QTimer::timeout, this, [this, socket] {
            std::erase_if(m_pending, [socket](const auto& q) { return q->socket == socket; });
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        });
        p->timeout->start(kHandshakeTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onHandshakeData(socket); });
        // The size comparison ties the deletion to having removed an entry, so a socket that is no
        // longer pending is left to whoever has it now.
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
    // Ends the pending stage either way. With a reply, the socket is answered and closed once the
    // text is written; with an empty one it is left open and unread for the WebSocket server.
    auto finish = [this, socket](const QString& reply) {
        socket->disconnect(this);
        // socket->disconnect(this) does not cover the timer's own signal. Left alive, the timer
        // would abort an accepted client five seconds after it connected.
        for (const auto& p : m_pending)
            if (p->socket == socket) delete p->timeout;
        std::erase_if(m_pending, [socket](const auto& q) { return q->socket == socket; });
        if (!reply.isEmpty()) {
            socket->write(reply.toLatin1());
            // Connected before disconnectFromHost(), which may emit disconnected() at once. The
            // socket itself is the receiver, since the handlers of this object are already gone.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
        }
    };
    if (end < 0) {
        // The peek asks for one byte beyond the limit to tell full from too long: 16384 bytes
        // without a blank line keep waiting, 16385 are refused. Each readyRead starts again from
        // the first byte, as nothing was consumed.
        if (head.size() > kMaxHandshake) finish(HttpReply(431, "Request Header Fields Too Large"));
        return;
    }
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QByteArray authorization;
    bool upgrade = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Skips lines without a colon and lines with an empty name. If a header is repeated, the
        // last authorization value counts.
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
    // The prefix makes the target a full URL, so that path and query separate:
    // "/api/?access_token=x" gives "/api/", shortened to "/api" below. An unknown path such as
    // "/foo" is served as "/".
    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(requestLine[1]));
    QString path = target.path();
    if (path.endsWith(QLatin1Char('/')) && path.size() > 1) path.chop(1);
    if (path != QLatin1String("/api") && path != QLatin1String("/event"))
        path = QStringLiteral("/");

    // The header wins over the query; a non-Bearer header is a wrong token.
    bool given = false;
    QString token;
    // given records whether a token was offered at all, which decides between 401 and 403.
    // "Authorization: Basic x" gives true with an empty token; "?access_token=" in the query
    // counts as not offered.
    if (!authorization.isEmpty()) {
        given = true;
        // The scheme is compared in lower case, but the token is cut from the original bytes at
        // offset 7, the length of "bearer ", so its own case is kept.
        if (authorization.toLower().startsWith("bearer "))
            token = QString::fromUtf8(authorization.mid(7).trimmed());
    } else {
        const QUrlQuery query(target);
        if (query.hasQueryItem(QStringLiteral("access_token"))) {
            token = query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
            given = !token.isEmpty();
        }
    }
    // An empty fixture token admits everyone, including a client that sends some token.
    const bool authorized = m_fixture.token.isEmpty() || (given && token == m_fixture.token);
    // Only these two styles refuse before the upgrade. For the others the request goes on with
    // authorized false, and refuseUpgradedSocket turns the client away.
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
    // The m_upgrades entry must already be stored, because onWebSocketConnection looks it up as
    // soon as the server announces the upgraded socket.
    m_wsServer->handleConnection(socket);
}

void COneBotSim::onWebSocketConnection() {
    while (QWebSocket* raw = m_wsServer->nextPendingConnection()) {
        auto conn = std::make_unique<Connection>();
        conn->id = m_nNextConnectionId++;
        conn->socket.reset(raw);
        // The entry is erased once used, so a later client on the same port cannot inherit its
        // verdict. Without an entry the client is treated as unauthorized, even if the fixture has
        // no token.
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
        // Returns right after the call: a slot run by onTextFrame may change m_connections, and
        // the loop must not go on with its iterators.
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
        // Refused only after it was added to m_connections, so that onDisconnected finds the entry
        // and frees the socket.
        if (!c->authorized) {
            refuseUpgradedSocket(c);
            continue;
        }
        emit clientConnected(id, c->path);
        if (c->events()) {
            // Sent to this client alone and not through broadcastEvent, so other clients do not
            // see it and lastEvent() stays as it was.
            QJsonObject lifecycle{{QLatin1String("time"), Now()},
                                  {QLatin1String("self_id"), m_fixture.selfId},
                                  {QLatin1String("post_type"), QLatin1String("meta_event")},
                                  {QLatin1String("meta_event_type"), QLatin1String("lifecycle")},
                                  {QLatin1String("sub_type"), QLatin1String("connect")}};
            c->socket->sendTextMessage(Compact(lifecycle));
        }
    }
}

// Sends the failed frame first and then closes, so the client can read the reason. The echo is
// null because no request is being answered. LLBot closes with 1008, the other styles with 1000.
void COneBotSim::refuseUpgradedSocket(Connection* conn) {
    ++m_nRefused;
    QJsonObject frame = Failed(1403, QStringLiteral("token验证失败"));
    frame[QLatin1String("echo")] = QJsonValue::Null;
    conn->socket->sendTextMessage(Compact(frame));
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
        // Copied before the erase below destroys the entry. clientDisconnected is emitted only for
        // authorized clients, the ones clientConnected was emitted for.
        const int id = (*it)->id;
        const bool authorized = (*it)->authorized;
        socket->disconnect(this);
        m_connections.erase(it);  // deleteLater: we are inside the socket's signal
        if (authorized) emit clientDisconnected(id);
        return;
    }
}

// The list is emptied before any signal goes out, so a slot on clientDisconnected already sees
// connectionCount() as 0. The signal is emitted here because the handlers have been detached.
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

bool COneBotSim::processFrame(const QString& text, const QString& path, int connectionId,
                              QJsonObject* response, QString* invalidReason) {
    // Every frame gets exactly one record, valid or not; onTextFrame depends on this when it takes
    // the last entry of m_actions.
    SimAction record;
    record.path = path;
    record.connectionId = connectionId;
    record.elapsedMs = m_clock.elapsed();
    const bool actions = path != QLatin1String("/event");  // "/event" answers nothing

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // If parsing failed, this is an empty object and the values read from it are Undefined, so the
    // checks below need no special case.
    const QJsonObject request = doc.object();
    const QJsonValue action = request.value(QLatin1String("action"));
    const QJsonValue params = request.value(QLatin1String("params"));
    record.echo = request.value(QLatin1String("echo"));
    // The first failed check names the reason: "[1]" is not an object, {"action":5} has a
    // non-string action, and "params":[] is not an object. Absent or null params pass and become
    // {}.
    if (!doc.isObject())
        *invalidReason = doc.isNull()
                             ? QStringLiteral("malformed JSON: ") + parseError.errorString()
                             : QStringLiteral("frame is not a JSON object");
    else if (!action.isString() || action.toString().isEmpty())
        *invalidReason = QStringLiteral("missing or non-string action");
    else if (!params.isUndefined() && !params.isNull() && !params.isObject())
        *invalidReason = QStringLiteral("params is not an object");

    // Relies on the caller passing in an empty *invalidReason. A bad frame is still answered, with
    // kRetcodeBadRequest, unless it came in on "/event".
    if (!invalidReason->isEmpty()) {
        ++m_nInvalidFrames;
        if (actions) *response = Failed(kRetcodeBadRequest, *invalidReason);
    } else {
        record.action = action.toString();
        record.params = params.toObject();
        if (actions) *response = handleAction(record.action, record.params);
    }
    // handleAction has already run by now, so turning answers off withholds only the reply, not
    // what the action did. On "/event" it was not called at all.
    const bool reply = actions && m_bAnswerActions;
    if (reply) {
        // A frame that was not even an object has no echo to give back.
        if (!record.echo.isUndefined()) (*response)[QLatin1String("echo")] = record.echo;
        record.answered = true;
        record.status = response->value(QLatin1String("status")).toString();
        record.retcode = response->value(QLatin1String("retcode")).toInt();
    }
    m_actions.append(record);
    return reply;
}

void COneBotSim::onTextFrame(Connection* conn, const QString& text) {
    // A refused client may still send before its close completes; such frames are dropped without
    // a record.
    if (!conn->authorized) return;
    // processFrame does not report whether a message was sent, so the growth of this list shows
    // it.
    const qsizetype sentBefore = m_sentMessages.size();
    QJsonObject response;
    QString invalidReason;
    if (processFrame(text, conn->path, conn->id, &response, &invalidReason))
        conn->socket->sendTextMessage(Compact(response));
    // Copies: a slot may clear the records or close the connection.
    const SimAction record = m_actions.last();
    if (!invalidReason.isEmpty()) {
        emit invalidFrame(invalidReason);
        return;
    }
    const std::optional<SimSentMessage> sent =
        m_sentMessages.size() > sentBefore ? std::optional(m_sentMessages.last()) : std::nullopt;
    emit actionReceived(record.action, record.params);
    // A temporary session is "private" even if it carries a group id, so its target is the user.
    if (sent)
        emit messageSent(sent->messageType,
                         sent->messageType == QLatin1String("group") ? sent->groupId : sent->userId,
                         sent->text);
}

// --- sending to clients ---------------------------------------------------

void COneBotSim::broadcastEvent(QJsonObject event) {
    // Only missing fields are filled in, so an injected event may carry its own time or self_id.
    if (!event.contains(QLatin1String("time"))) event[QLatin1String("time")] = Now();
    if (!event.contains(QLatin1String("self_id")))
        event[QLatin1String("self_id")] = m_fixture.selfId;
    const QString frame = Compact(event);
    m_lastEvent = std::move(event);
    // A leftover text frame would make lastEvent() parse the older event over this one.
    m_lastEventFrame.clear();
    for (auto& conn : m_connections)
        if (conn->events()) conn->socket->sendTextMessage(frame);
}

// Adds nothing to the event, so the text must already hold time and self_id. Parsing is put off
// until lastEvent() is called.
void COneBotSim::broadcastFrame(const QByteArray& utf8) {
    m_lastEventFrame = utf8;
    const QString frame = QString::fromUtf8(utf8);
    for (auto& conn : m_connections)
        if (conn->events()) conn->socket->sendTextMessage(frame);
}

// Non-empty text means m_lastEvent is out of date; it is parsed once and then cleared. The
// reference points at a member, so the next event changes what it shows.
const QJsonObject& COneBotSim::lastEvent() const {
    if (!m_lastEventFrame.isEmpty()) {
        m_lastEvent = QJsonDocument::fromJson(m_lastEventFrame).object();
        m_lastEventFrame.clear();
    }
    return m_lastEvent;
}

// Reaches "/api" clients too, and does not touch lastEvent().
void COneBotSim::sendRawFrame(const QString& text) {
    for (auto& conn : m_connections)
        if (conn->authorized) conn->socket->sendTextMessage(text);
}

// --- records ----------------------------------------------------------------

QList<SimAction> COneBotSim::actionsNamed(const QString& action) const {
    // Invalid frames are recorded with an empty action, so asking for "" lists them.
    QList<SimAction> out;
    for (const SimAction& a : m_actions)
        if (a.action == action) out.append(a);
    return out;
}

// Clears only what was observed: connections, the fixture, the id counters and the clock carry on.
// Both forms of the last event must go, or lastEvent() would bring it back from the text.
void COneBotSim::clearRecords() {
    m_actions.clear();
    m_sentMessages.clear();
    m_lastEvent = QJsonObject();
    m_lastEventFrame.clear();
    m_nInvalidFrames = 0;
    m_nRefused = 0;
}
