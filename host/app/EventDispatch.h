// Hands the messaging client's notifications to the script.
//
// CEventDispatch reads what a notification names from the client (a stored
// message, a buddy, a group, a member), turns it into unsigned numbers and
// GBK text, and calls the script's event function through CallFunction.
// Received messages are deleted from the client's store as they are handed
// on, so each reaches the script at most once. It owns no window: the main
// window and a console host both feed it the notifications they receive.
//
// Everything runs on the user-interface thread, one notification at a time.
#pragma once

#include <string>

#include "LuaInterface.h"
#include "qqclient/QQClient.h"

// A received message as the script sees it: the time text of FormatTime and
// the content as one GBK text.
struct FlatMessage {
    std::string timeText;
    std::string messageText;
};

// Flattens `message`: text items converted from UTF-8 to GBK, faces as
// "[FaceId=%d]" with the face number (signed decimal), null items and items
// of other kinds left out, all appended in order with no separator.
FlatMessage FlattenMessage(const CMessageBase& message);

class CEventDispatch {
public:
    // Both are borrowed and must outlive this object.
    CEventDispatch(CQQClient& client, CLuaInterface& script);

    CEventDispatch(const CEventDispatch&) = delete;
    CEventDispatch& operator=(const CEventDispatch&) = delete;

    // Runs the handler of `message` (a ClientNotification number) and stores
    // its result in `result`. Returns false, leaving `result` alone, for the
    // notifications this class does not handle: kLoginResult,
    // kClientOffline and kStatusChanged belong to the login and the tray,
    // WM_USER+120 and +121 to nobody, and numbers outside WM_USER+100 ...
    // +127 are no client notification.
    bool Dispatch(unsigned message, WPARAM wParam, LPARAM lParam, long& result);

    // The handlers. Each returns 0 when it went through, and otherwise the
    // value of the early stop noted with it; a failed script call changes
    // nothing (the engine logs it).

    // wParam sender UIN, lParam message id: OnRecvBudyMsg(uin, time, text).
    // 1 for a zero id or no message list; 0 for an unknown sender.
    long OnBuddyMessage(WPARAM wParam, LPARAM lParam);
    // wParam group code, lParam message id: OnRecvGroupMsg(code, time, text).
    // 1 for a zero id; 0 for no message list or an unknown group.
    long OnGroupMessage(WPARAM wParam, LPARAM lParam);
    // wParam sender UIN, lParam message id:
    // OnRecvSessMsg(sessionGroup, uin, time, text). 1 for a zero id, no
    // message list, an unknown sender or an unknown message id.
    long OnSessionMessage(WPARAM wParam, LPARAM lParam);

    // lParam non-zero: OnUpdateBuddyInfo for every buddy of every team (1 for
    // lParam 0 or no buddy list).
    long OnUpdateBuddyList(WPARAM wParam, LPARAM lParam);
    // OnUpdateGroup for every group (1 when there is no group list).
    long OnUpdateGroupList(WPARAM wParam, LPARAM lParam);
    // lParam UIN: OnUpdateBuddyInfo for that buddy (1 for 0, no list or no
    // such buddy).
    long OnBuddyInfoChanged(WPARAM wParam, LPARAM lParam);
    // wParam group code, lParam UIN: OnUpdateBuddyInfo for the member (1 for
    // a zero value or no group list; 0 for an unknown group or member, or a
    // member whose number is still 0, who is not reported).
    long OnMemberInfoChanged(WPARAM wParam, LPARAM lParam);
    // lParam group code: OnUpdateGroup for it (1 for 0, no list or no such
    // group).
    long OnGroupInfoChanged(WPARAM wParam, LPARAM lParam);
    // lParam UIN: OnUpdateBuddyInfo for the own account (1 for 0; 0 when not
    // logged in or the UIN is another's).
    long OnUserInfoChanged(WPARAM wParam, LPARAM lParam);
    // OnUpdateBuddyNumber(wParam, lParam), both as they came.
    long OnBuddyNumberChanged(WPARAM wParam, LPARAM lParam);
    // lParam a UTF-8 nickname owned by the client (null reads as empty):
    // OnUpdateBuddyNickName(wParam, GBK nickname).
    long OnBuddyNickNameChanged(WPARAM wParam, LPARAM lParam);
    // The client's other numbers: 0, nothing else.
    long OnIgnoredClientMessage(WPARAM wParam, LPARAM lParam);

private:
    void ReportBuddy(const CBuddyInfo& buddy);
    void ReportGroup(const CGroupInfo& group);

    CQQClient& m_client;
    CLuaInterface& m_script;
};
