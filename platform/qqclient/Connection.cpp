/*
 * Drives one QWebSocket from connect to end and turns its signals into the three handlers. Open
 * checks its input, builds a fresh socket and starts the connect timer. The socket's error and
 * disconnected signals and the two timers lead to Finish, which disposes of the connection and
 * then calls onClosed. m_bActive keeps that report to one: Dispose clears it, and the callbacks
 * return at once when it is clear. Close and a repeated Open use Dispose directly, so they report
 * nothing.
 */
#include "qqclient/Connection.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace kelvane::qqclient {
namespace {

// A CR or LF in the token would end the Authorization header line early, so control characters and
// DEL are refused. An empty token passes; Open then sends no header.
bool TokenUsable(const std::string& token) {
    // The bytes are read as unsigned: as negative chars, UTF-8 bytes from 0x80 up would compare
    // below 0x20 and be refused.
    for (unsigned char c : token) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// A control frame carries up to 125 bytes and the close code takes 2, which leaves 123. left()
// counts UTF-16 units, and 123 bytes of UTF-8 never make more units than that.
constexpr int kMaxCloseReasonChars = 123;  // a close frame holds no more

}  // namespace

int RefusedUpgradeStatus(const QString& text) {
    static const QRegularExpression status(QStringLiteral("status code: (\\d{3})"));
    const QRegularExpressionMatch m = status.match(text);
    if (m.hasMatch()) return m.captured(1).toInt();
    // This wording carries no number for the pattern above to capture, so the status is supplied
    // here.
    if (text.contains(QLatin1String("requires authentication"), Qt::CaseInsensitive)) return 401;
    return 0;
}

bool CloseReasonNamesToken(const std::string& reason) {
    const QString text = QString::fromStdString(reason);
    for (const char* word : {"token", "auth", "forbidden", "\xE4\xBB\xA4\xE7\x89\x8C" /* 令牌 */,
                             "\xE9\x89\xB4\xE6\x9D\x83" /* 鉴权 */}) {
        if (text.contains(QString::fromUtf8(word), Qt::CaseInsensitive)) return true;
    }
    return false;
}

COneBotConnection::COneBotConnection(Handlers handlers)
    : m_handlers(std::move(handlers)), m_pOwner(std::make_unique<QObject>()) {
    // Both timers are made once and reused by each Open; Dispose just stops them.
    m_pConnectTimer = new QTimer(m_pOwner.get());
    m_pConnectTimer->setSingleShot(true);
    QObject::connect(m_pConnectTimer, &QTimer::timeout, m_pOwner.get(), [this] {
        if (!m_bActive || m_bOpened) return;
        CloseInfo info;
        info.timedOut = true;
        info.reason = "connect timeout";
        Finish(info);
    });
    m_pSilenceTimer = new QTimer(m_pOwner.get());
    m_pSilenceTimer->setSingleShot(true);
    QObject::connect(m_pSilenceTimer, &QTimer::timeout, m_pOwner.get(), [this] {
        if (!m_bActive) return;
        CloseInfo info;
        // Read before Finish is called, because Dispose resets m_bOpened.
        info.wasOpen = m_bOpened;
        info.timedOut = true;
        info.reason = "no frame within the heartbeat limit";
        Finish(info);
    });
}

COneBotConnection::~COneBotConnection() {
    m_bActive = false;
    if (m_pSocket) {
        // Cut the signals before abort(), which can emit disconnected and would otherwise run a
        // handler during destruction.
        QObject::disconnect(m_pSocket, nullptr, m_pOwner.get(), nullptr);
        m_pSocket->abort();
    }
    // m_pOwner deletes the socket and the timers.
}

bool COneBotConnection::Open(const std::string& url, const std::string& token, int connectTimeoutMs,
                             long long maxFrameBytes) {
    // Runs before the checks below, so a call that returns false has still dropped the earlier
    // connection.
    Dispose();
    const QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
    if (!qurl.isValid() ||
        (qurl.scheme() != QLatin1String("ws") && qurl.scheme() != QLatin1String("wss"))) {
        return false;
    }
    if (!TokenUsable(token)) return false;

    QNetworkRequest request(qurl);
    if (!token.empty()) {
        request.setRawHeader("Authorization",
                             QByteArray("Bearer ") + QByteArray::fromStdString(token));
    }

    m_pSocket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, m_pOwner.get());
    // Both limits are needed: a message split into many frames could keep each frame small and
    // still grow without bound.
    m_pSocket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(maxFrameBytes));
    m_pSocket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(maxFrameBytes));
    ++m_nSerial;
    m_bActive = true;
    m_bOpened = false;
    m_nHttpStatus = 0;
    m_strError.clear();

    QWebSocket* socket = m_pSocket;
    QObject::connect(socket, &QWebSocket::connected, m_pOwner.get(), [this, socket] {
        if (socket != m_pSocket || !m_bActive) return;
        m_bOpened = true;
        m_pConnectTimer->stop();
        // The limit outlives a connection, so a value set earlier takes effect here on each new
        // one.
        if (m_nSilenceMs > 0) m_pSilenceTimer->start(m_nSilenceMs);
        if (m_handlers.onOpened) m_handlers.onOpened();
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, m_pOwner.get(),
                     [this, socket](const QString& message) {
                         if (socket != m_pSocket || !m_bActive) return;
                         // Restarted before onFrame, so a limit that the handler sets is the one
                         // that stays in force.
                         if (m_nSilenceMs > 0) m_pSilenceTimer->start(m_nSilenceMs);
                         if (m_handlers.onFrame) m_handlers.onFrame(message.toUtf8());
                     });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     m_pOwner.get(), [this, socket](QAbstractSocket::SocketError) {
                         if (socket != m_pSocket || !m_bActive) return;
                         const QString text = socket->errorString();
                         if (!m_nHttpStatus && !m_bOpened)
                             m_nHttpStatus = RefusedUpgradeStatus(text);
                         m_strError = text.left(200).toStdString();
                         // Not every error is followed by disconnected(); end
                         // the connection from the event loop either way. The
                         // serial, not the pointer, tells whether it is still
                         // this connection (a new socket may reuse the address).
                         const std::uint64_t serial = m_nSerial;
                         // If disconnected arrives before this runs, it finishes the connection
                         // with m_strError as the reason, and this call finds m_bActive clear or a
                         // newer serial.
                         QTimer::singleShot(0, m_pOwner.get(), [this, serial] {
                             if (serial != m_nSerial || !m_bActive || !m_pSocket) return;
                             CloseInfo info;
                             info.wasOpen = m_bOpened;
                             info.httpStatus = m_nHttpStatus;
                             info.closeCode =
                                 m_bOpened ? static_cast<int>(m_pSocket->closeCode()) : 0;
                             if (m_bOpened)
                                 info.closeReason = m_pSocket->closeReason()
                                                        .left(kMaxCloseReasonChars)
                                                        .toStdString();
                             info.reason = m_strError;
                             Finish(info);
                         });
                     });
    QObject::connect(socket, &QWebSocket::disconnected, m_pOwner.get(), [this, socket] {
        if (socket != m_pSocket || !m_bActive) return;
        CloseInfo info;
        info.wasOpen = m_bOpened;
        info.httpStatus = m_nHttpStatus;
        info.closeCode = m_bOpened ? static_cast<int>(socket->closeCode()) : 0;
        if (m_bOpened)
            info.closeReason = socket->closeReason().left(kMaxCloseReasonChars).toStdString();
        info.reason = m_strError.empty() ? "closed by the peer" : m_strError;
        Finish(info);
    });

    m_pConnectTimer->start(connectTimeoutMs);
    socket->open(request);
    return true;
}

// Disposing first means IsOpen is already false inside onClosed, and the handler may call Open
// without its new connection being torn down here.
void COneBotConnection::Finish(CloseInfo info) {
    if (!m_bActive) return;
    Dispose();
    if (m_handlers.onClosed) m_handlers.onClosed(info);
}

void COneBotConnection::Dispose() {
    m_bActive = false;
    m_bOpened = false;
    m_pConnectTimer->stop();
    m_pSilenceTimer->stop();
    if (!m_pSocket) return;
    QWebSocket* socket = m_pSocket;
    m_pSocket = nullptr;
    // close() and abort() below can lead to disconnected, which must not reach the handlers of a
    // connection already given up.
    QObject::disconnect(socket, nullptr, m_pOwner.get(), nullptr);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->close(QWebSocketProtocol::CloseCodeNormal);
    } else {
        socket->abort();
    }
    // We may be inside one of the socket's own signals: delete it later.
    socket->deleteLater();
}

void COneBotConnection::Close() {
    Dispose();
}

bool COneBotConnection::IsOpen() const {
    return m_bActive && m_bOpened && m_pSocket;
}

bool COneBotConnection::Send(const QByteArray& utf8) {
    if (!IsOpen()) return false;
    m_pSocket->sendTextMessage(QString::fromUtf8(utf8));
    return true;
}

void COneBotConnection::SetSilenceLimit(int ms) {
    m_nSilenceMs = ms > 0 ? ms : 0;
    if (m_nSilenceMs == 0) {
        m_pSilenceTimer->stop();
    } else if (IsOpen()) {
        // Gives the peer a full new period from now; when not open, the value waits for the
        // connected handler.
        m_pSilenceTimer->start(m_nSilenceMs);
    }
}

}  // namespace kelvane::qqclient
