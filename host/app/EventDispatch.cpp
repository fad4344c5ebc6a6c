/*
 * Carries the chat client's notifications to the Lua script. Dispatch uses the message number as
 * an index into a table built at compile time and calls the handler found there, which looks up
 * the record in the client and passes its fields to a script function. Message handlers keep a
 * fixed order: copy the content, delete the message from its sender, call the script, then look
 * the sender up again and drop it if it has no messages left. Info handlers end in ReportBuddy or
 * ReportGroup, so a loaded list and a single change reach the script through the same calls.
 */
#include "EventDispatch.h"

#include <array>
#include <cstdio>

#include "KString.h"
#include "ScriptContract.h"

namespace {

using Handler = long (CEventDispatch::*)(WPARAM, LPARAM);

// Both ends belong to the range, hence the + 1.
constexpr unsigned kNotificationCount = kLastClientNotification - kFirstClientNotification + 1;

// The one table from notification to handler; null where another part of
// the host answers (login, offline, status) or nobody does (+120, +121).
constexpr std::array<Handler, kNotificationCount> MakeHandlerTable() {
    std::array<Handler, kNotificationCount> table{};
    // The default goes in first and the set calls below overwrite it. A number in the range that
    // is not listed is therefore consumed with result 0 rather than handed back to the caller.
    for (Handler& h : table) h = &CEventDispatch::OnIgnoredClientMessage;
    // The table is evaluated at compile time, so a message outside the range stops the build
    // instead of writing past the array.
    const auto set = [&table](unsigned message, Handler h) {
        table[message - kFirstClientNotification] = h;
    };
    set(kLoginResult, nullptr);
    set(kClientOffline, nullptr);
    set(kStatusChanged, nullptr);
    set(WM_USER + 120, nullptr);
    set(WM_USER + 121, nullptr);
    set(kBuddyListLoaded, &CEventDispatch::OnUpdateBuddyList);
    set(kGroupListLoaded, &CEventDispatch::OnUpdateGroupList);
    set(kBuddyMessage, &CEventDispatch::OnBuddyMessage);
    set(kGroupMessage, &CEventDispatch::OnGroupMessage);
    set(kSessionMessage, &CEventDispatch::OnSessionMessage);
    set(kBuddyInfoChanged, &CEventDispatch::OnBuddyInfoChanged);
    set(kMemberInfoChanged, &CEventDispatch::OnMemberInfoChanged);
    set(kGroupInfoChanged, &CEventDispatch::OnGroupInfoChanged);
    set(kUserInfoChanged, &CEventDispatch::OnUserInfoChanged);
    set(kBuddyNumberChanged, &CEventDispatch::OnBuddyNumberChanged);
    set(kBuddyNickNameChanged, &CEventDispatch::OnBuddyNickNameChanged);
    return table;
}

constexpr std::array<Handler, kNotificationCount> kHandlers = MakeHandlerTable();

// Identifiers travel in the notification's parameters; they are 32-bit.
unsigned int Id(std::uintptr_t value) {
    return static_cast<unsigned int>(value);
}
// The signed overload lets WPARAM and LPARAM both be passed without a cast. On 64-bit builds the
// upper half is dropped.
unsigned int Id(std::intptr_t value) {
    return static_cast<unsigned int>(value);
}

std::string ToGbk(const std::string& utf8) {
    // The conversion works in place, so it is done on a local copy and the caller's UTF-8 text
    // stays unchanged.
    KString text(utf8);
    text.Utf8ToAnsi();
    return text;
}

}  // namespace

// Joins the items in their order into one line of script text: the text "hi" followed by face 14
// gives "hi[FaceId=14]". Items of other kinds add nothing, so a message made only of those has an
// empty messageText, and the handlers then do not call the script.
FlatMessage FlattenMessage(const CMessageBase& message) {
    FlatMessage flat;
    flat.timeText = FormatTime(message.sentTime);
    for (const auto& item : message.contentItems) {
        if (!item) continue;
        if (item->itemKind == CONTENT_TYPE_TEXT) {
            flat.messageText += ToGbk(item->GetTextContent());
        } else if (item->itemKind == CONTENT_TYPE_FACE) {
            // The longest result is 8 characters of prefix, 11 for the lowest 32-bit number, the
            // bracket and the terminator: 21 bytes.
            char face[32];
            std::snprintf(face, sizeof(face), "[FaceId=%d]", item->faceNumber);
            flat.messageText += face;
        }
    }
    return flat;
}

CEventDispatch::CEventDispatch(CQQClient& client, CLuaInterface& script)
    : m_client(client), m_script(script) {}

// Returns false, with `result` untouched, when the number is out of range or its slot is null, so
// the caller can let another part of the host answer. True means a handler ran, even if it did
// nothing.
bool CEventDispatch::Dispatch(unsigned message, WPARAM wParam, LPARAM lParam, long& result) {
    // Must come before the subtraction below, which is used as an unchecked index.
    if (message < kFirstClientNotification || message > kLastClientNotification) return false;
    const Handler handler = kHandlers[message - kFirstClientNotification];
    if (!handler) return false;
    result = (this->*handler)(wParam, lParam);
    return true;
}

// wParam is the sender's uin and lParam the message id. Missing parameters or a missing message
// list give 1; an unknown sender or message gives 0.
long CEventDispatch::OnBuddyMessage(WPARAM wParam, LPARAM lParam) {
    if (wParam == 0 || lParam == 0) return 1;
    CMessageList* list = m_client.GetMessageList();
    if (!list) return 1;
    const unsigned int uin = Id(wParam);
    CMessageSender* sender = list->GetMsgSender(QQ_MSG_TYPE_BUDDY, uin);
    if (!sender) return 0;
    if (const CBuddyMessage* message = sender->GetBuddyMsgById(Id(lParam))) {
        // Takes its own copy of the text, since `message` must not be used once DelMsgById has
        // run.
        const FlatMessage flat = FlattenMessage(*message);
        // Deleted before the script call and whether or not there is text, so a message is not
        // delivered twice.
        sender->DelMsgById(Id(lParam));
        if (!flat.messageText.empty()) {
            // Result ignored: a failed call is logged by the engine.
            m_script.CallFunction(ScriptContract::OnRecvBudyMsg, uin, flat.timeText,
                                  flat.messageText);
        }
    }
    // The script ran in between: look the sender up again rather than trust
    // the pointer.
    sender = list->GetMsgSender(QQ_MSG_TYPE_BUDDY, uin);
    // Also reached when the message was not found, so a sender without messages is still cleared
    // away.
    if (sender && sender->GetMsgCount() <= 0) list->DelMsgSender(QQ_MSG_TYPE_BUDDY, uin);
    return 0;
}

// Follows OnBuddyMessage with the group code as the sender's key; here a missing message list
// gives 0, not 1.
long CEventDispatch::OnGroupMessage(WPARAM wParam, LPARAM lParam) {
    if (wParam == 0 || lParam == 0) return 1;
    CMessageList* list = m_client.GetMessageList();
    if (!list) return 0;
    const unsigned int code = Id(wParam);
    CMessageSender* sender = list->GetMsgSender(QQ_MSG_TYPE_GROUP, code);
    if (!sender) return 0;
    if (const CGroupMessage* message = sender->GetGroupMsgById(Id(lParam))) {
        const FlatMessage flat = FlattenMessage(*message);
        sender->DelMsgById(Id(lParam));
        if (!flat.messageText.empty()) {
            m_script.CallFunction(ScriptContract::OnRecvGroupMsg, code, flat.timeText,
                                  flat.messageText);
        }
    }
    sender = list->GetMsgSender(QQ_MSG_TYPE_GROUP, code);
    if (sender && sender->GetMsgCount() <= 0) list->DelMsgSender(QQ_MSG_TYPE_GROUP, code);
    return 0;
}

// Unlike the buddy and group handlers, an unknown sender or message returns 1 at once, before the
// clean-up at the end.
long CEventDispatch::OnSessionMessage(WPARAM wParam, LPARAM lParam) {
    if (wParam == 0 || lParam == 0) return 1;
    CMessageList* list = m_client.GetMessageList();
    if (!list) return 1;
    const unsigned int uin = Id(wParam);
    CMessageSender* sender = list->GetMsgSender(QQ_MSG_TYPE_SESS, uin);
    if (!sender) return 1;
    const CSessMessage* message = sender->GetSessMsgById(Id(lParam));
    if (!message) return 1;
    // Read out before DelMsgById, because the script call below still needs it.
    const unsigned int sessionGroup = message->sessionGroup;
    const FlatMessage flat = FlattenMessage(*message);
    sender->DelMsgById(Id(lParam));
    if (!flat.messageText.empty()) {
        m_script.CallFunction(ScriptContract::OnRecvSessMsg, sessionGroup, uin, flat.timeText,
                              flat.messageText);
    }
    sender = list->GetMsgSender(QQ_MSG_TYPE_SESS, uin);
    if (sender && sender->GetMsgCount() <= 0) list->DelMsgSender(QQ_MSG_TYPE_SESS, uin);
    return 0;
}

// Serves buddies, group members and the user's own record alike; the script gets the same function
// for all three.
void CEventDispatch::ReportBuddy(const CBuddyInfo& buddy) {
    m_script.CallFunction(ScriptContract::OnUpdateBuddyInfo, buddy.uinValue,
                          ToGbk(buddy.GetMineNickName()), buddy.qqNumber);
}

void CEventDispatch::ReportGroup(const CGroupInfo& group) {
    // The script takes the record's three identifiers third, first, second.
    m_script.CallFunction(ScriptContract::OnUpdateGroup, group.groupNumber, group.groupCode,
                          group.groupId);
}

// lParam only has to be nonzero here; its value is not used.
long CEventDispatch::OnUpdateBuddyList(WPARAM, LPARAM lParam) {
    if (lParam == 0) return 1;
    const CBuddyList* buddies = m_client.GetBuddyList();
    if (!buddies) return 1;
    // Buddies are stored by team, so the walk goes team by team and makes one script call for each
    // record found.
    for (int team = 0; team < buddies->GetBuddyTeamCount(); ++team) {
        for (int index = 0; index < buddies->GetBuddyCount(team); ++index) {
            if (const CBuddyInfo* buddy = buddies->GetBuddy(team, index)) ReportBuddy(*buddy);
        }
    }
    return 0;
}

// Neither parameter is looked at: the notification alone triggers a report of each group.
long CEventDispatch::OnUpdateGroupList(WPARAM, LPARAM) {
    const CGroupList* groups = m_client.GetGroupList();
    if (!groups) return 1;
    for (int index = 0; index < groups->GetGroupCount(); ++index) {
        if (const CGroupInfo* group = groups->GetGroup(index)) ReportGroup(*group);
    }
    return 0;
}

// lParam is the uin to look up; an unknown one gives 1 and no script call.
long CEventDispatch::OnBuddyInfoChanged(WPARAM, LPARAM lParam) {
    if (lParam == 0) return 1;
    const CBuddyList* buddies = m_client.GetBuddyList();
    if (!buddies) return 1;
    const CBuddyInfo* buddy = buddies->GetBuddy(Id(lParam));
    if (!buddy) return 1;
    ReportBuddy(*buddy);
    return 0;
}

// wParam is the group code and lParam the member's uin.
long CEventDispatch::OnMemberInfoChanged(WPARAM wParam, LPARAM lParam) {
    if (wParam == 0 || lParam == 0) return 1;
    const CGroupList* groups = m_client.GetGroupList();
    if (!groups) return 1;
    const CGroupInfo* group = groups->GetGroupByCode(Id(wParam));
    if (!group) return 0;
    const CBuddyInfo* member = group->GetMemberByUin(Id(lParam));
    // A member whose number is still 0 is not reported, yet the notification counts as handled.
    if (!member || member->qqNumber == 0) return 0;
    ReportBuddy(*member);
    return 0;
}

// lParam is looked up as a group code, not as a group id or number.
long CEventDispatch::OnGroupInfoChanged(WPARAM, LPARAM lParam) {
    if (lParam == 0) return 1;
    const CGroupList* groups = m_client.GetGroupList();
    if (!groups) return 1;
    const CGroupInfo* group = groups->GetGroupByCode(Id(lParam));
    if (!group) return 1;
    ReportGroup(*group);
    return 0;
}

long CEventDispatch::OnUserInfoChanged(WPARAM, LPARAM lParam) {
    if (lParam == 0) return 1;
    const CBuddyInfo* self = m_client.GetUserInfo();
    // Only a notification about the user's own uin is passed on.
    if (!self || self->uinValue != Id(lParam)) return 0;
    ReportBuddy(*self);
    return 0;
}

// Both values go straight to the script without a lookup or a zero check.
long CEventDispatch::OnBuddyNumberChanged(WPARAM wParam, LPARAM lParam) {
    m_script.CallFunction(ScriptContract::OnUpdateBuddyNumber, Id(wParam), Id(lParam));
    return 0;
}

long CEventDispatch::OnBuddyNickNameChanged(WPARAM wParam, LPARAM lParam) {
    // The text stays the client's; it is copied before anything else runs.
    const char* utf8 = reinterpret_cast<const char*>(lParam);
    // Building a std::string from a null pointer is undefined, so null becomes an empty nickname,
    // and the script is still called with it.
    const std::string nickname = ToGbk(utf8 ? std::string(utf8) : std::string());
    m_script.CallFunction(ScriptContract::OnUpdateBuddyNickName, Id(wParam), nickname);
    return 0;
}

// Fills the slots without a handler of their own. Dispatch still returns true for them, which is
// what sets them apart from the null slots.
long CEventDispatch::OnIgnoredClientMessage(WPARAM, LPARAM) {
    return 0;
}
