// The messaging client: one QQ account, reached through a OneBot v11
// implementation over one WebSocket.
//
// The QQ account is logged in inside the implementation (NapCat, LLOneBot,
// Lagrange.OneBot, ...) beforehand. Login() connects to it, checks that it
// serves the account given to SetQQUser, and from then on keeps the lists of
// buddies and groups and stores received messages until the host takes them
// out. The "password" is the implementation's access token.
//
// Threading: every call comes from the thread that ran Init() (the user-
// interface thread); the client works from that thread's event loop and
// reports only by posting CClientEvent notifications (ClientEvent.h) to the
// object given to SetCallBackWnd. So a receiver never runs inside a client
// call, and no record the receiver reads changes while it handles one event.
//
// Notifications (ClientNotification in ClientEvent.h; wParam, lParam):
//   kLoginResult          -, login result: 0 ok, 1 failed, 2 token refused,
//                         3 verification code needed (GetVerifyCodePic has
//                         the picture), 4 wrong code
//   kClientOffline        -, - : the connection was lost while online
//                         (IsOffline() turns true)
//   kBuddyListLoaded      -, 1 : buddy list loaded after login
//   kGroupListLoaded      -, - : group list loaded after login, or a group
//                         was left
//   kBuddyMessage         sender UIN, message id : buddy message stored
//   kGroupMessage         group code, message id : group message stored
//   kSessionMessage       sender UIN, message id : temporary-session message
//   kBuddyInfoChanged     -, UIN : a buddy was added or changed
//   kMemberInfoChanged    group code, UIN : a group member was added or changed
//   kGroupInfoChanged     -, group code : a group was joined or changed
//   kUserInfoChanged      -, own UIN : own record loaded or changed
//   kStatusChanged        1, QQ_STATUS : status now in effect
//   kBuddyNumberChanged   UIN, number : answer to UpdateStrangerNum
//   kBuddyNickNameChanged UIN, const char* UTF-8 nickname : answer to
//                         UpdateStrangerInfo; the text stays valid until the
//                         client is destroyed
//
// Settings come from client.ini in the program folder (ClientSettings.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "qqclient/BuddyList.h"
#include "qqclient/ClientEvent.h"
#include "qqclient/ClientSettings.h"
#include "qqclient/ClientTypes.h"
#include "qqclient/GroupList.h"
#include "qqclient/MessageList.h"

class QObject;

namespace kelvane::qqclient {
class CClientCore;
}

class CQQClient {
public:
    // Creates no Qt object, so a CQQClient may exist before the application
    // object; Init() creates them.
    CQQClient();
    // Calls UnInit() if needed; should run while the Qt application exists.
    ~CQQClient();
    CQQClient(const CQQClient&) = delete;
    CQQClient& operator=(const CQQClient&) = delete;

    // Reads client.ini and creates the connection objects. Returns false if
    // already initialised. Needs the Qt application.
    bool Init();
    // Logs out and frees the connection objects and the lists.
    void UnInit();

    // Account: the QQ number served by the implementation, in decimal.
    // Password: the implementation's access token.
    void SetQQUser(const std::u16string& account, const std::u16string& password);
    // The status to take once logged in (QQ_STATUS, 10 to 80).
    void SetLoginStatus(int status);
    // Where notifications go; may be null (then nothing is posted).
    void SetCallBackWnd(QObject* wnd);

    // Starts a login and returns at once; the outcome comes as kLoginResult.
    // A login or connection in progress is dropped first. Returns false
    // before Init().
    bool Login();
    // Drops the connection (no kClientOffline); IsOffline() is false afterwards
    // and the lists and stored messages are emptied.
    bool Logout();

    // The verification picture (PNG) of the last login that answered 3.
    // Returns false when there is none. The bytes stay the client's and valid
    // until the next Login(), Logout() or UnInit().
    bool GetVerifyCodePic(const void*& data, std::size_t& size) const;
    // The code the operator read; the next Login() submits it.
    void SetVerifyCode(const std::u16string& code);

    // True only while a connection that was online is lost. While it holds,
    // ChangeStatus(QQ_STATUS_ONLINE) reconnects: one attempt at a time, with
    // a back-off between failed attempts.
    bool IsOffline() const;

    // Online: asks for the status; success comes as kStatusChanged. Lost:
    // starts a reconnect attempt (if none is running and the back-off has
    // passed) and remembers a status other than 10 for after it. Returns
    // false for a status outside 10, 30, 50, 60, 70, 80 or when idle.
    bool ChangeStatus(int status);

    // Queues a message: kind 1 to a buddy, 2 to a group, 3 to a temporary-
    // session partner (through the group the session came from, when known).
    // Messages leave no faster than the configured send interval. Text
    // "[FaceId=n]" goes out as a face.
    void SendMineMsg(unsigned int kind, unsigned int to, const std::u16string& text);
    // Posts kBuddyNumberChanged (uin, uin): the UIN is the QQ number.
    void UpdateStrangerNum(unsigned int uin);
    // Asks for the nickname; the answer comes as kBuddyNickNameChanged.
    void UpdateStrangerInfo(unsigned int uin);

    // The client's lists; never null, owned by the client, empty until a
    // login fills them.
    CBuddyList* GetBuddyList();
    CGroupList* GetGroupList();
    CMessageList* GetMessageList();
    // The own account's record, or nullptr when not logged in.
    CBuddyInfo* GetUserInfo();

    // Replaces the settings read from client.ini (tests, embedding). Applies
    // from the next connection on.
    void ApplySettings(const kelvane::qqclient::ClientSettings& settings);

private:
    std::unique_ptr<kelvane::qqclient::CClientCore> m_pCore;
};

// The time text of a message: local time as "YYYY-MM-DD HH:MM:SS" (ASCII,
// hence also GBK). Empty when `t` cannot be represented.
std::string FormatTime(long t);
