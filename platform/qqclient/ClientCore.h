// The engine behind CQQClient: the login and connection state machine, the
// request/response traffic, the send queue, and the handling of events.
//
// States:  idle --Login--> connecting --ok--> online --loss--> lost
//          connecting --failure--> idle (result 1..4 posted)
//          lost --ChangeStatus, after back-off--> reconnect attempt:
//               ok -> online (+125), token refused -> idle (+100 2),
//               other failure -> lost, back-off doubled
//          Logout from any state -> idle, without +101.
// Every request callback carries the connection generation it was made in;
// a callback from an earlier generation is ignored, so nothing of an
// abandoned connection acts on a newer one.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qqclient/ClientEvent.h"
#include "qqclient/BuddyList.h"
#include "qqclient/ClientSettings.h"
#include "qqclient/ClientTypes.h"
#include "qqclient/FrameParser.h"
#include "qqclient/GroupList.h"
#include "qqclient/MessageList.h"
#include "qqclient/RequestTracker.h"

class QObject;
class QTimer;

namespace kelvane::qqclient {

class COneBotConnection;
struct CloseInfo;

class CClientCore {
public:
    CClientCore();
    ~CClientCore();
    CClientCore(const CClientCore&) = delete;
    CClientCore& operator=(const CClientCore&) = delete;

    bool Init();
    void UnInit();
    bool IsInitialised() const { return m_pConnection != nullptr; }

    void SetUser(const std::u16string& account, const std::u16string& password);
    void SetLoginStatus(int status);
    void SetCallback(QObject* receiver) { m_pReceiver = receiver; }
    bool Login();
    bool Logout();
    bool GetVerifyPicture(const void*& data, std::size_t& size) const;
    void SetVerifyCode(const std::u16string& code);
    bool IsOffline() const { return m_state == State::kLost; }
    bool ChangeStatus(int status);
    void SendMessage(unsigned int kind, unsigned int to, const std::u16string& text);
    void UpdateStrangerNum(unsigned int uin);
    void UpdateStrangerInfo(unsigned int uin);

    CBuddyList* Buddies() { return &m_buddies; }
    CGroupList* Groups() { return &m_groups; }
    CMessageList* Messages() { return &m_messages; }
    CBuddyInfo* Self() { return m_self.uinValue ? &m_self : nullptr; }

    void ApplySettings(const ClientSettings& settings) { m_settings = settings; }

private:
    enum class State { kIdle, kConnecting, kOnline, kLost };
    enum class AttemptKind { kLogin, kReconnect };
    using Callback = std::function<void(const Response*)>;

    // Connection and login (ClientCore.cpp).
    void StartAttempt(AttemptKind kind);
    void OnOpened();
    void OnFrame(const QByteArray& utf8);
    void OnClosed(const CloseInfo& info);
    void RequestLoginInfo();
    void OnLoginInfo(const Response* r);
    void SubmitVerifyCode();
    void FetchVerifyPicture();
    void CheckStatus();
    void AttemptSucceeded();
    void AttemptFailed(int result, const char* why);
    void GoLost(const char* why);
    void DropConnection();
    void Request(const char* action, QJsonObject params, Callback callback);
    void OnRequestTick();
    void Post(ClientNotification n, std::uintptr_t wParam, std::intptr_t lParam);
    void ApplyStatus(int status);
    void PumpSendQueue();
    std::int64_t Now() const { return m_clock.elapsed(); }

    // Events and lists (ClientEvents.cpp).
    void HandleEvent(const Event& event);
    void StoreMessage(const Event& event);
    void HandleNotice(const Event& event);
    void RefreshAll(bool initial);
    void RefreshFriends(bool initial, std::function<void()> then);
    void ReadFriendList(bool initial, std::function<void()> then);
    void ApplyFriendTeams(const std::vector<CBuddyList::Team>& teams, bool initial);
    void RefreshGroups(bool initial, std::function<void()> then);
    void RefreshSelf();
    // Asks again, with back-off, for a list whose notification is still due
    // (kBuddyListLoaded or kGroupListLoaded) after it could not be read.
    void RetryList(bool friends);
    void FetchMember(unsigned int group, unsigned int uin);
    void LogDropped(const std::string& why);

    ClientSettings m_settings;
    State m_state = State::kIdle;
    AttemptKind m_attemptKind = AttemptKind::kLogin;
    bool m_bAttempting = false;  // a connection attempt (login or reconnect) runs
    bool m_bAnswered = false;    // the peer has answered something on this connection
    std::uint64_t m_nGeneration = 0;

    unsigned int m_nAccount = 0;  // 0 when the account text is not a valid number
    std::string m_strToken;
    int m_nWishedStatus = QQ_STATUS_ONLINE;
    int m_nStatus = QQ_STATUS_OFFLINE;
    bool m_bStatusUnsupported = false;
    bool m_bCategoriesUnsupported = false;
    std::optional<std::string> m_verifyCode;
    QByteArray m_verifyPicture;

    // The lists whose notification (kBuddyListLoaded, kGroupListLoaded) is
    // still due since the login; a failed read is retried until it comes.
    struct ListDue {
        bool due = false;
        int backoffMs = 0;
        std::uint64_t retryGeneration = 0;  // a retry is scheduled for this connection
    };
    ListDue m_friendsDue;
    ListDue m_groupsDue;

    std::int64_t m_nNextAttemptMs = 0;
    int m_nBackoffMs = 0;

    QPointer<QObject> m_pReceiver;
    QElapsedTimer m_clock;
    std::unique_ptr<COneBotConnection> m_pConnection;
    std::unique_ptr<QTimer> m_pRequestTimer;
    std::unique_ptr<QTimer> m_pSendTimer;
    std::unique_ptr<QTimer> m_pRefreshTimer;
    CRequestTracker m_tracker;

    std::deque<QJsonObject> m_sendQueue;  // {"action", "params"} of queued messages
    std::int64_t m_nLastSendMs = -1;

    std::vector<Event> m_earlyEvents;  // events that came while logging in

    CBuddyList m_buddies;
    CGroupList m_groups;
    CMessageList m_messages;
    CBuddyInfo m_self;
    std::unordered_map<unsigned int, unsigned int> m_sessionGroups;  // UIN -> group
    // Nicknames handed out with kBuddyNickNameChanged. A list keeps every text at a
    // fixed address until the client is destroyed.
    std::map<unsigned int, std::list<std::string>> m_strangerNames;
    int m_nDroppedLogged = 0;
};

}  // namespace kelvane::qqclient
