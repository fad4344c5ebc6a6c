// One WebSocket connection to a OneBot v11 implementation.
//
// Opens the universal endpoint with the access token in an
// "Authorization: Bearer" header, hands every text frame on, caps frame size,
// and reports the end of the connection exactly once with what is known
// about why (HTTP status of a refused upgrade, close code, timeout). Lives on
// the thread that created it; every handler runs there, from the event loop.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTimer;
class QWebSocket;

namespace kelvane::qqclient {

struct CloseInfo {
    bool wasOpen = false;   // the upgrade had succeeded
    int httpStatus = 0;     // status of a refused upgrade, else 0
    int closeCode = 0;      // WebSocket close code from the peer, else 0
    std::string closeReason;  // the peer's close reason (UTF-8, capped), else empty
    bool timedOut = false;  // connect timeout or heartbeat silence
    std::string reason;     // a short text for the log (never the token)
};

// The HTTP status with which the peer refused the upgrade, read from Qt's
// error text (0 when it tells of no such refusal). Qt 6.4 offers no stable
// signal: no accessor for the handshake's status and no socket error code
// of its own for it. Both of Qt's wordings are read: "Unhandled http status
// code: 403 (Forbidden)" and, for a 401 where Qt handles authentication
// itself, "Host requires authentication".
int RefusedUpgradeStatus(const QString& errorText);

// Whether a close reason says the access token was refused, as
// implementations that close with 1008 for it write ("invalid access token").
bool CloseReasonNamesToken(const std::string& reason);

class COneBotConnection {
public:
    struct Handlers {
        std::function<void()> onOpened;
        std::function<void(const QByteArray& utf8)> onFrame;
        std::function<void(const CloseInfo& info)> onClosed;
    };

    explicit COneBotConnection(Handlers handlers);
    ~COneBotConnection();
    COneBotConnection(const COneBotConnection&) = delete;
    COneBotConnection& operator=(const COneBotConnection&) = delete;

    // Starts connecting; any earlier connection is dropped silently first.
    // `token` empty sends no Authorization header. Returns false (and reports
    // nothing) when the URL or the token cannot be used.
    bool Open(const std::string& url, const std::string& token, int connectTimeoutMs,
              long long maxFrameBytes);

    // Drops the connection (close code 1000) without calling onClosed.
    void Close();

    bool IsOpen() const;
    bool IsActive() const { return m_bActive; }

    // Sends one text frame; false when not open.
    bool Send(const QByteArray& utf8);

    // Ends the connection as timed out when no frame arrives for `ms`
    // milliseconds; 0 turns the watch off. Every frame restarts the watch.
    void SetSilenceLimit(int ms);

private:
    void Finish(CloseInfo info);
    void Dispose();

    Handlers m_handlers;
    std::unique_ptr<QObject> m_pOwner;  // parent of the socket and the timers
    QWebSocket* m_pSocket = nullptr;    // child of m_pOwner
    QTimer* m_pConnectTimer = nullptr;
    QTimer* m_pSilenceTimer = nullptr;
    std::uint64_t m_nSerial = 0;  // counts Open() calls
    bool m_bActive = false;       // between Open and the end of the connection
    bool m_bOpened = false;
    int m_nSilenceMs = 0;
    int m_nHttpStatus = 0;
    std::string m_strError;
};

}  // namespace kelvane::qqclient
