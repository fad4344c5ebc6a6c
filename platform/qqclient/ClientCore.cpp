/*
 * Runs one account's session with a OneBot server: login, reconnect, status, incoming frames and
 * paced sending. An attempt goes from StartAttempt through the connection's handlers and a chain
 * of requests to AttemptSucceeded or AttemptFailed, and an online session that breaks goes through
 * GoLost. Replies find their callback by the echo from m_tracker, and m_nGeneration silences
 * callbacks that belong to a dropped connection. Init must come before Login, and results reach
 * the host as posted events, not as return values.
 */
#include "qqclient/ClientCore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "base/Codec.h"
#include "log/Logger.h"
#include "qqclient/ClientEvent.h"
#include "qqclient/Connection.h"
#include "qqclient/MessageCodec.h"

namespace kelvane::qqclient {
namespace {

// Retcodes of the verification step some test peers add to get_login_info
// (no real implementation has it): a code is needed / the code was wrong.
constexpr long long kRetcodeVerifyPending = 1461;
constexpr long long kRetcodeVerifyWrong = 1462;

// At its limit the send queue gives up its oldest message, whereas the list of early events
// refuses the newest.
constexpr std::size_t kMaxQueuedSends = 1000;
constexpr std::size_t kMaxEarlyEvents = 1000;
// Timeouts are looked for at this interval, so one may be noticed about 50 ms late.
constexpr int kRequestTickMs = 50;

// Offline is not among these: a session is ended with Logout, not by a status change.
bool IsSettableStatus(int status) {
    switch (status) {
        case QQ_STATUS_ONLINE:
        case QQ_STATUS_AWAY:
        case QQ_STATUS_BUSY:
        case QQ_STATUS_CALLME:
        case QQ_STATUS_DND:
        case QQ_STATUS_INVISIBLE:
            return true;
        default:
            return false;
    }
}

// Peer text for a log line: GBK, short.
std::string PeerText(const std::string& utf8) {
    return Utf8ToGbk(utf8.substr(0, 200));
}

// An empty token passes, and so do bytes from 0x80 up, because the lambda takes them as unsigned.
bool TokenUsable(const std::string& token) {
    return std::none_of(token.begin(), token.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

CClientCore::CClientCore() = default;

CClientCore::~CClientCore() {
    UnInit();
}

// Builds the connection and the timers but does not connect; that is left to Login. A second call
// returns false and leaves the settings and any running session alone. The handlers capture this,
// so the connection and timers must not outlive the object, which the destructor ensures through
// UnInit.
bool CClientCore::Init() {
    if (IsInitialised()) return false;
    m_settings.Load(ClientSettings::DefaultPath());
    m_clock.start();
    COneBotConnection::Handlers handlers;
    handlers.onOpened = [this] { OnOpened(); };
    handlers.onFrame = [this](const QByteArray& utf8) { OnFrame(utf8); };
    handlers.onClosed = [this](const CloseInfo& info) { OnClosed(info); };
    m_pConnection = std::make_unique<COneBotConnection>(std::move(handlers));

    m_pRequestTimer = std::make_unique<QTimer>();
    m_pRequestTimer->setInterval(kRequestTickMs);
    QObject::connect(m_pRequestTimer.get(), &QTimer::timeout, [this] { OnRequestTick(); });
    // Single-shot, so an active timer means that PumpSendQueue is already waiting for the next
    // slot.
    m_pSendTimer = std::make_unique<QTimer>();
    m_pSendTimer->setSingleShot(true);
    // A coarse timer may fire early; the interval is a minimum.
    m_pSendTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_pSendTimer.get(), &QTimer::timeout, [this] { PumpSendQueue(); });
    m_pRefreshTimer = std::make_unique<QTimer>();
    QObject::connect(m_pRefreshTimer.get(), &QTimer::timeout, [this] { RefreshAll(false); });
    return true;
}

// Logout has to come first, because it closes the connection and stops the timers through the
// pointers that are reset afterwards.
void CClientCore::UnInit() {
    if (!IsInitialised()) return;
    Logout();
    m_pRefreshTimer.reset();
    m_pSendTimer.reset();
    m_pRequestTimer.reset();
    m_pConnection.reset();
}

// The account is trimmed but the password is taken as it is, since it serves as the access token
// when the settings hold none. An account that ReadId rejects is stored as 0, which StartAttempt
// reports as a failed login. A running connection is not affected.
void CClientCore::SetUser(const std::u16string& account, const std::u16string& password) {
    const std::string number = QString::fromStdU16String(account).trimmed().toStdString();
    unsigned int id = 0;
    m_nAccount = ReadId(QJsonValue(QString::fromStdString(number)), &id) ? id : 0;
    m_strToken = QString::fromStdU16String(password).toStdString();
}

// Merely remembers the wish; AttemptSucceeded applies it once the account is online.
void CClientCore::SetLoginStatus(int status) {
    if (IsSettableStatus(status)) m_nWishedStatus = status;
}

// Starts over from any state and drops a running session or attempt. True means that an attempt
// was begun, not that it worked: even an invalid account is reported through kLoginResult. A
// stored verification code is kept on purpose of this call, as the attempt may need it.
bool CClientCore::Login() {
    if (!IsInitialised()) return false;
    DropConnection();
    m_bAttempting = false;
    m_state = State::kConnecting;
    m_verifyPicture.clear();
    m_earlyEvents.clear();
    StartAttempt(AttemptKind::kLogin);
    return true;
}

// Forgets the session and its data and posts no event. It also works before Init, when there is no
// connection or timer to stop.
bool CClientCore::Logout() {
    if (IsInitialised()) {
        DropConnection();
        m_pRefreshTimer->stop();
    }
    m_state = State::kIdle;
    m_bAttempting = false;
    m_nStatus = QQ_STATUS_OFFLINE;
    m_sendQueue.clear();
    m_earlyEvents.clear();
    m_verifyPicture.clear();
    m_verifyCode.reset();
    m_buddies.Clear();
    m_groups.Clear();
    m_messages.Clear();
    m_sessionGroups.clear();
    m_self = CBuddyInfo();
    return true;
}

// The pointer leads into m_verifyPicture, so it is good until the next Login or Logout clears the
// picture.
bool CClientCore::GetVerifyPicture(const void*& data, std::size_t& size) const {
    if (m_verifyPicture.isEmpty()) return false;
    data = m_verifyPicture.constData();
    size = static_cast<std::size_t>(m_verifyPicture.size());
    return true;
}

// Takes effect with the next attempt that is asked for a code, so the host sets it and then calls
// Login again.
void CClientCore::SetVerifyCode(const std::u16string& code) {
    m_verifyCode = QString::fromStdU16String(code).toStdString();
}

bool CClientCore::ChangeStatus(int status) {
    if (!IsSettableStatus(status) || !IsInitialised()) return false;
    switch (m_state) {
        case State::kOnline:
            ApplyStatus(status);
            return true;
        case State::kConnecting:
            m_nWishedStatus = status;
            return true;
        case State::kLost:
            // The host asks for "online" on every tick while lost; that must
            // not overwrite a status the operator chose before the loss.
            if (status != QQ_STATUS_ONLINE) m_nWishedStatus = status;
            // A lost session is retried from this call, so the host has to keep calling. Calls
            // during an attempt or before the waiting time is over change nothing here and still
            // return true.
            if (!m_bAttempting && Now() >= m_nNextAttemptMs) StartAttempt(AttemptKind::kReconnect);
            return true;
        case State::kIdle:
            return false;
    }
    return false;
}

// Kind and generation are set before the first check, because AttemptFailed reads the kind to
// decide between giving up and trying again.
void CClientCore::StartAttempt(AttemptKind kind) {
    m_attemptKind = kind;
    m_bAttempting = true;
    m_bAnswered = false;
    ++m_nGeneration;
    if (m_nAccount == 0) {
        AttemptFailed(1, "the account is not a QQ number");
        return;
    }
    // A token in the settings takes precedence over the password given to SetUser.
    const std::string& token = m_settings.accessToken.empty() ? m_strToken : m_settings.accessToken;
    if (!TokenUsable(token)) {
        AttemptFailed(2, "the access token holds control characters");
        return;
    }
    // Heartbeat timing is learned per connection; the next peer may differ.
    m_pConnection->SetSilenceLimit(0);
    if (!m_pConnection->Open(m_settings.url, token, m_settings.connectTimeoutMs,
                             m_settings.maxFrameBytes)) {
        AttemptFailed(1, "the server URL is not usable");
        return;
    }
    // An operator may have put a token into the URL after all: log the URL
    // without its query and user part.
    const std::string shown =
        QUrl(QString::fromStdString(m_settings.url))
            .toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment)
            .toStdString();
    CLogger::Instance().writeLog("[qqclient] connecting to %s (%s)", shown.c_str(),
                                 kind == AttemptKind::kLogin ? "login" : "reconnect");
}

// The opened connection proves nothing about the account yet; the request chain that starts here
// does.
void CClientCore::OnOpened() {
    if (m_bAttempting) RequestLoginInfo();
}

void CClientCore::OnFrame(const QByteArray& utf8) {
    Frame frame = ParseFrame(utf8);
    switch (frame.kind) {
        case Frame::Kind::kInvalid:
            LogDropped(frame.error);
            return;
        case Frame::Kind::kResponse:
            // Pending requests are tried first, so a refusal that answers a request reaches that
            // request's own callback.
            if (m_tracker.Resolve(frame.response)) return;
            // NapCat and LLOneBot refuse a token with one failed frame that
            // answers no request.
            if (m_bAttempting && frame.response.TokenRefused()) {
                AttemptFailed(2, "the access token was refused");
                return;
            }
            LogDropped("a response that matches no request");
            return;
        case Frame::Kind::kEvent:
            // Events may arrive before the login checks are done. They are held back and replayed
            // by AttemptSucceeded, while those arriving outside an attempt and not online are
            // discarded.
            if (m_state == State::kOnline) {
                HandleEvent(frame.event);
            } else if (m_bAttempting && m_earlyEvents.size() < kMaxEarlyEvents) {
                m_earlyEvents.push_back(std::move(frame.event));
            }
            return;
    }
}

void CClientCore::OnClosed(const CloseInfo& info) {
    // The peer's close reason goes to the log; a token it might quote does not.
    std::string closeReason = info.closeReason;
    for (const std::string* token : {&m_strToken, &m_settings.accessToken}) {
        for (std::size_t at;
             !token->empty() && (at = closeReason.find(*token)) != std::string::npos;)
            closeReason.replace(at, token->size(), "***");
    }
    std::string why = info.reason;
    if (info.closeCode != 0) {
        why += " (close code " + std::to_string(info.closeCode);
        if (!closeReason.empty()) why += ": " + closeReason;
        why += ")";
    }
    // During an attempt a close decides its result: 2 for a refused token, 1 for the rest. Once a
    // request was answered on this connection, code 1008 no longer counts as a refusal.
    if (m_bAttempting) {
        // Lagrange answers the upgrade with 403; LLOneBot closes with 1008
        // and says why. A 1008 for any other reason (a policy of a proxy, a
        // rate limit) is no verdict on the token.
        const bool refused =
            info.httpStatus == 401 || info.httpStatus == 403 ||
            (info.closeCode == 1008 && !m_bAnswered && CloseReasonNamesToken(info.closeReason));
        if (refused) {
            AttemptFailed(2, "the access token was refused");
        } else {
            why = "the connection failed: " + why;
            AttemptFailed(1, why.c_str());
        }
        return;
    }
    // In the idle and lost states a close needs no reaction, as the session has already ended.
    if (m_state == State::kOnline) {
        why = "the connection ended: " + why;
        GoLost(why.c_str());
    }
}

void CClientCore::RequestLoginInfo() {
    Request("get_login_info", {}, [this](const Response* r) { OnLoginInfo(r); });
}

// First check of the chain, reached after opening and again after an accepted verification code. A
// null response stands for a timeout, here and in the other callbacks.
void CClientCore::OnLoginInfo(const Response* r) {
    if (!r) return AttemptFailed(1, "get_login_info timed out");
    if (!r->Ok()) {
        if (r->TokenRefused()) return AttemptFailed(2, "the access token was refused");
        // The verification step is followed for a login alone. On a reconnect the same code falls
        // through to the general failure, and the attempt is repeated later.
        if (r->retcode == kRetcodeVerifyPending && m_attemptKind == AttemptKind::kLogin) {
            return m_verifyCode ? SubmitVerifyCode() : FetchVerifyPicture();
        }
        return AttemptFailed(1, "get_login_info failed");
    }
    const QJsonObject data = r->data.toObject();
    unsigned int id = 0;
    // The server may be logged in to another account, so m_self is filled in after the numbers
    // have been found equal.
    if (!ReadId(data.value(QLatin1String("user_id")), &id) || id != m_nAccount) {
        return AttemptFailed(1, "the account does not match the implementation's account");
    }
    m_self.uinValue = m_self.qqNumber = id;
    m_self.SetMineNickName(
        data.value(QLatin1String("nickname")).toString().left(256).toStdString());
    CheckStatus();
}

void CClientCore::SubmitVerifyCode() {
    const std::string code = *m_verifyCode;
    m_verifyCode.reset();  // a code is good for one try
    Request("_set_verify_code", QJsonObject{{QStringLiteral("code"), QString::fromStdString(code)}},
            [this](const Response* r) {
                if (!r) return AttemptFailed(1, "_set_verify_code timed out");
                // Asks for the login info again. Should the peer still want a code, m_verifyCode
                // is empty by now and a new picture is fetched.
                if (r->Ok()) return RequestLoginInfo();
                if (r->retcode == kRetcodeVerifyWrong) {
                    return AttemptFailed(4, "the verification code was wrong");
                }
                if (r->TokenRefused()) return AttemptFailed(2, "the access token was refused");
                AttemptFailed(1, "_set_verify_code failed");
            });
}

// Ends the attempt even when it works: the picture is stored, then result 3 tells the host to show
// it. The host passes the answer to SetVerifyCode and calls Login, which opens a new connection.
// The picture must be stored before AttemptFailed, so that it is there when the event arrives.
void CClientCore::FetchVerifyPicture() {
    Request("_get_verify_pic", {}, [this](const Response* r) {
        if (!r || !r->Ok()) return AttemptFailed(1, "no verification picture");
        QByteArray text = r->data.toObject().value(QLatin1String("image")).toString().toLatin1();
        if (text.startsWith("base64://")) text.remove(0, 9);
        // With this option a foreign character makes decoding fail; by default Qt would skip it
        // and return damaged data.
        auto decoded =
            QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty()) {
            return AttemptFailed(1, "the verification picture is not base64");
        }
        m_verifyPicture = std::move(decoded.decoded);
        AttemptFailed(3, "a verification code is needed");
    });
}

// Last check of the chain. A timeout fails the attempt, as does an explicit false for "online"; a
// missing or non-boolean value is let through.
void CClientCore::CheckStatus() {
    Request("get_status", {}, [this](const Response* r) {
        if (!r) return AttemptFailed(1, "get_status timed out");
        if (r->Ok()) {
            const QJsonValue online = r->data.toObject().value(QLatin1String("online"));
            if (online.isBool() && !online.toBool()) {
                return AttemptFailed(1, "the implementation is not logged in to QQ");
            }
        }
        // get_status failing says nothing about the account: go on.
        AttemptSucceeded();
    });
}

// Turns the attempt into an online session. The state is set before anything else, since sending
// and the replay of events depend on it. A login also reports its result and the user's data,
// while a reconnect announces just the status, the host having kept the rest.
void CClientCore::AttemptSucceeded() {
    const AttemptKind kind = m_attemptKind;
    m_bAttempting = false;
    m_state = State::kOnline;
    m_nStatus = QQ_STATUS_ONLINE;
    m_nBackoffMs = 0;
    // What one peer could not do is tried again on each new connection; ApplyStatus below would
    // otherwise return early.
    m_bStatusUnsupported = false;
    m_bCategoriesUnsupported = false;
    CLogger::Instance().writeLog("[qqclient] online as %u", m_self.uinValue);
    if (kind == AttemptKind::kLogin) Post(kLoginResult, 0, 0);
    Post(kStatusChanged, 1, QQ_STATUS_ONLINE);
    if (kind == AttemptKind::kLogin) {
        Post(kUserInfoChanged, 0, m_self.uinValue);
        m_friendsDue = ListDue{true};
        m_groupsDue = ListDue{true};
    }
    RefreshAll(kind == AttemptKind::kLogin);
    // With a wish for "away" the host first sees online, then away once the server has confirmed
    // it.
    if (m_nWishedStatus != QQ_STATUS_ONLINE) ApplyStatus(m_nWishedStatus);
    if (m_settings.refreshPeriodS > 0) m_pRefreshTimer->start(m_settings.refreshPeriodS * 1000);
    std::vector<Event> early;
    // The list is emptied before the loop, so the loop does not depend on changes to
    // m_earlyEvents. The state is checked before each event, because the session may end while
    // they are handled.
    early.swap(m_earlyEvents);
    for (const Event& event : early) {
        if (m_state != State::kOnline) break;
        HandleEvent(event);
    }
    // Messages queued while connecting or lost start going out now.
    PumpSendQueue();
}

// The results given to the host are 1 for a general failure, 2 for a refused token, 3 for a code
// that is needed and 4 for a wrong code; success posts 0. A failed login ends in the idle state. A
// failed reconnect stays lost and posts nothing unless the token was refused.
void CClientCore::AttemptFailed(int result, const char* why) {
    const AttemptKind kind = m_attemptKind;
    CLogger::Instance().writeLog("[qqclient] %s failed (%d): %s",
                                 kind == AttemptKind::kLogin ? "login" : "reconnect", result, why);
    DropConnection();
    m_bAttempting = false;
    m_earlyEvents.clear();
    if (kind == AttemptKind::kLogin || result == 2) {
        // A refused token on reconnect stops reconnecting: the operator must
        // log in again.
        m_state = State::kIdle;
        m_nStatus = QQ_STATUS_OFFLINE;
        if (kind == AttemptKind::kLogin) m_self = CBuddyInfo();
        Post(kLoginResult, 0, result);
        return;
    }
    m_state = State::kLost;
    // The wait doubles with each failure up to the limit. With a minimum of 1000 and a maximum of
    // 5000 the waits are 1000, 2000, 4000, 5000 and 5000 ms.
    m_nBackoffMs = m_nBackoffMs == 0 ? m_settings.reconnectMinMs
                                     : std::min(m_nBackoffMs * 2, m_settings.reconnectMaxMs);
    m_nNextAttemptMs = Now() + m_nBackoffMs;
}

// Keeps the send queue, the lists and m_self, so that a reconnect can carry on where the session
// stopped.
void CClientCore::GoLost(const char* why) {
    if (m_state != State::kOnline) return;
    CLogger::Instance().writeLog("[qqclient] offline: %s", why);
    DropConnection();
    m_pRefreshTimer->stop();
    m_state = State::kLost;
    m_nStatus = QQ_STATUS_OFFLINE;
    // Makes the first failed reconnect wait the minimum time again.
    m_nBackoffMs = 0;
    m_nNextAttemptMs = Now();  // the first attempt may start at once
    Post(kClientOffline, 0, 0);
}

// The generation changes before the requests are cancelled and the connection is closed, so any
// callback run by those steps finds itself outdated and does nothing. The pointer checks allow a
// call without a connection or timers.
void CClientCore::DropConnection() {
    ++m_nGeneration;
    m_tracker.CancelAll();
    if (m_pConnection) m_pConnection->Close();
    if (m_pRequestTimer) m_pRequestTimer->stop();
    if (m_pSendTimer) m_pSendTimer->stop();
}

// Sends one action and has the callback run with its response, or with null after the timeout.
// Without an open connection it returns at once and the callback never runs. The request is
// registered before the frame is sent, so its answer finds an entry.
void CClientCore::Request(const char* action, QJsonObject params, Callback callback) {
    if (!m_pConnection || !m_pConnection->IsOpen()) return;
    const std::uint64_t generation = m_nGeneration;
    const std::string echo =
        m_tracker.Add(action, Now() + m_settings.requestTimeoutMs,
                      [this, generation, callback = std::move(callback)](const Response* r) {
                          if (generation != m_nGeneration) return;
                          // A failed response counts as well: the peer took the request, which
                          // OnClosed weighs when it judges a later close.
                          if (r) m_bAnswered = true;
                          if (callback) callback(r);
                      });
    const QJsonObject frame{{QStringLiteral("action"), QLatin1String(action)},
                            {QStringLiteral("params"), params},
                            {QStringLiteral("echo"), QString::fromStdString(echo)}};
    m_pConnection->Send(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    if (!m_pRequestTimer->isActive()) m_pRequestTimer->start();
}

void CClientCore::OnRequestTick() {
    m_tracker.Expire(Now());
    // Checked after Expire, since an expired callback may have sent a new request. Request starts
    // the timer again when needed.
    if (m_tracker.Pending() == 0 && m_pRequestTimer) m_pRequestTimer->stop();
}

// The event is queued and handled later by the receiver's event loop, so the host never runs in
// the middle of a state change here. Qt takes ownership of the event. Without a receiver the
// notification is lost.
void CClientCore::Post(ClientNotification n, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!m_pReceiver) return;
    QCoreApplication::postEvent(m_pReceiver.data(), new CClientEvent(n, wParam, lParam));
}

// The wish is stored even when the peer cannot change the status, so the next connection tries it
// again. m_nStatus and the host follow after the server has agreed, which leaves the old status in
// place on a timeout or failure.
void CClientCore::ApplyStatus(int status) {
    m_nWishedStatus = status;
    if (m_bStatusUnsupported) return;
    // The network's invisible status is 40; 80 is the host's number for it.
    const int wire = status == QQ_STATUS_INVISIBLE ? 40 : status;
    Request("set_online_status",
            QJsonObject{{QStringLiteral("status"), wire},
                        {QStringLiteral("ext_status"), 0},
                        {QStringLiteral("battery_status"), 0}},
            [this, status](const Response* r) {
                if (!r) {
                    CLogger::Instance().writeLog("[qqclient] set_online_status timed out");
                } else if (r->Ok()) {
                    m_nStatus = status;
                    Post(kStatusChanged, 1, status);
                } else if (r->Unsupported()) {
                    m_bStatusUnsupported = true;
                    CLogger::Instance().writeLog(
                        "[qqclient] the implementation cannot change the online status");
                } else {
                    CLogger::Instance().writeLog("[qqclient] set_online_status failed (%lld): %s",
                                                 r->retcode, PeerText(r->message).c_str());
                }
            });
}

// Accepts messages while connecting or lost too and queues them for the next online session; in
// the idle state they are logged and dropped. Empty text is ignored without a log entry.
void CClientCore::SendMessage(unsigned int kind, unsigned int to, const std::u16string& text) {
    if (m_state == State::kIdle || !IsInitialised()) {
        CLogger::Instance().writeLog("[qqclient] not logged in: message to %u dropped", to);
        return;
    }
    if (to == 0 || kind < QQ_MSG_TYPE_BUDDY || kind > QQ_MSG_TYPE_SESS) {
        CLogger::Instance().writeLog("[qqclient] message of kind %u to %u dropped", kind, to);
        return;
    }
    const std::string utf8 = QString::fromStdU16String(text).toStdString();
    if (utf8.empty()) return;
    QJsonObject params;
    QString action = QStringLiteral("send_private_msg");
    if (kind == QQ_MSG_TYPE_GROUP) {
        action = QStringLiteral("send_group_msg");
        params[QStringLiteral("group_id")] = static_cast<qint64>(to);
    } else {
        params[QStringLiteral("user_id")] = static_cast<qint64>(to);
        if (kind == QQ_MSG_TYPE_SESS) {
            // A session message goes through a shared group. If none is known for this user, it is
            // sent without group_id.
            auto it = m_sessionGroups.find(to);
            if (it != m_sessionGroups.end()) {
                params[QStringLiteral("group_id")] = static_cast<qint64>(it->second);
            }
        }
    }
    params[QStringLiteral("message")] = BuildOutgoingSegments(utf8);
    // Making room first keeps the queue at no more than 1000 messages.
    if (m_sendQueue.size() >= kMaxQueuedSends) {
        m_sendQueue.pop_front();
        LogDropped("send queue full: the oldest message was dropped");
    }
    m_sendQueue.push_back(
        QJsonObject{{QStringLiteral("action"), action}, {QStringLiteral("params"), params}});
    PumpSendQueue();
}

// Sends queued messages at least sendIntervalMs apart. It may be called at any time: it does
// nothing unless online, with messages waiting and no wait running.
void CClientCore::PumpSendQueue() {
    while (m_state == State::kOnline && !m_sendQueue.empty() && !m_pSendTimer->isActive()) {
        const std::int64_t now = Now();
        if (m_nLastSendMs >= 0) {
            // With the last send at 5000, an interval of 1000 and now at 5400, the timer is set to
            // 600 ms and calls this method again. An interval of 0 lets the whole queue go out in
            // one pass.
            const std::int64_t wait = m_nLastSendMs + m_settings.sendIntervalMs - now;
            if (wait > 0) {
                m_pSendTimer->start(static_cast<int>(wait));
                return;
            }
        }
        // A copy, because pop_front destroys the queue's element. The message leaves the queue
        // before its result is known, so a failed one is logged and not sent again.
        const QJsonObject item = m_sendQueue.front();
        m_sendQueue.pop_front();
        m_nLastSendMs = now;
        const std::string action = item.value(QLatin1String("action")).toString().toStdString();
        Request(action.c_str(), item.value(QLatin1String("params")).toObject(),
                [action](const Response* r) {
                    if (!r) {
                        CLogger::Instance().writeLog("[qqclient] %s timed out", action.c_str());
                    } else if (!r->Accepted()) {
                        CLogger::Instance().writeLog("[qqclient] %s failed (%lld): %s",
                                                     action.c_str(), r->retcode,
                                                     PeerText(r->message).c_str());
                    }
                });
    }
}

// Needs no request: the UIN itself is reported as the number, even while offline.
void CClientCore::UpdateStrangerNum(unsigned int uin) {
    if (uin != 0) Post(kBuddyNumberChanged, uin, static_cast<std::intptr_t>(uin));
}

void CClientCore::UpdateStrangerInfo(unsigned int uin) {
    if (uin == 0 || m_state != State::kOnline) return;
    Request("get_stranger_info",
            QJsonObject{{QStringLiteral("user_id"), static_cast<qint64>(uin)},
                        {QStringLiteral("no_cache"), false}},
            [this, uin](const Response* r) {
                if (!r || !r->Ok()) {
                    CLogger::Instance().writeLog("[qqclient] no details for %u", uin);
                    return;
                }
                std::string name = r->data.toObject()
                                       .value(QLatin1String("nickname"))
                                       .toString()
                                       .left(256)
                                       .toStdString();
                auto& versions = m_strangerNames[uin];
                // The event carries a bare pointer to the stored text. A changed name is therefore
                // added behind the older ones, which events still in the queue may point to, and
                // an unchanged name reuses its entry. The container must keep its elements in
                // place as it grows.
                if (versions.empty() || versions.back() != name)
                    versions.push_back(std::move(name));
                Post(kBuddyNickNameChanged, uin, reinterpret_cast<std::intptr_t>(versions.back().c_str()));
            });
}

}  // namespace kelvane::qqclient
