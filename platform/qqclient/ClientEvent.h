// Notifications of the messaging client, delivered as posted Qt events.
//
// The client tells its host about logins, messages and contact changes with
// window-message numbers WM_USER+100 ... WM_USER+127, each carrying a WPARAM
// and an LPARAM. Here one event type carries all of them: the receiver (the
// QObject given to CQQClient::SetCallBackWnd) sees a CClientEvent of type
// kClientEventType in its event()/customEvent() and dispatches on message().
// Events are always posted, never sent, so a receiver never runs inside a
// client call.
#pragma once

#include <QEvent>
#include <cstdint>

// The window-message numbers and parameter types the host's message table is
// written in.
// (A layer that already has the Windows macro keeps it.)
#ifndef WM_USER
inline constexpr unsigned int WM_USER = 0x0400;
#endif
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

// The client's notifications, by the message number each is posted with.
// Numbers WM_USER+100 ... +127 not named here are never posted; a host's
// message table still covers the whole range.
enum ClientNotification : unsigned int {
    kFirstClientNotification = WM_USER + 100,
    kLoginResult = WM_USER + 100,           // lParam: login result 0 ... 4
    kClientOffline = WM_USER + 101,         // the connection of an online account is lost
    kBuddyListLoaded = WM_USER + 103,       // lParam non-zero: the buddy list is ready
    kGroupListLoaded = WM_USER + 104,       // the group list is ready (again)
    kBuddyMessage = WM_USER + 106,          // wParam sender UIN, lParam message id
    kGroupMessage = WM_USER + 107,          // wParam group code, lParam message id
    kSessionMessage = WM_USER + 108,        // wParam sender UIN, lParam message id
    kBuddyInfoChanged = WM_USER + 112,      // lParam buddy UIN
    kMemberInfoChanged = WM_USER + 113,     // wParam group code, lParam member UIN
    kGroupInfoChanged = WM_USER + 114,      // lParam group code
    kUserInfoChanged = WM_USER + 117,       // lParam own UIN
    kStatusChanged = WM_USER + 125,         // wParam non-zero, lParam the new QQ_STATUS
    kBuddyNumberChanged = WM_USER + 126,    // wParam UIN, lParam number
    kBuddyNickNameChanged = WM_USER + 127,  // wParam UIN, lParam UTF-8 nickname, the client's
    kLastClientNotification = WM_USER + 127,
};

// The one event type of every client notification.
inline constexpr QEvent::Type kClientEventType = static_cast<QEvent::Type>(QEvent::User + WM_USER);

class CClientEvent : public QEvent {
public:
    CClientEvent(unsigned int message, WPARAM wParam, LPARAM lParam)
        : QEvent(kClientEventType), m_nMessage(message), m_wParam(wParam), m_lParam(lParam) {}

    // WM_USER + n.
    unsigned int message() const { return m_nMessage; }
    WPARAM wParam() const { return m_wParam; }
    LPARAM lParam() const { return m_lParam; }

private:
    unsigned int m_nMessage;
    WPARAM m_wParam;
    LPARAM m_lParam;
};
