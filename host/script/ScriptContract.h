// The script contract: every global function a script provides and the host
// calls, with the format of its call (see CLuaInterface::CallFunction). Host
// code calls scripts only through these constants, e.g.
//   g_LuaInterface.CallFunction(ScriptContract::OnRecvBudyMsg, uin, time, text);
// so each name and format is written once.
//
// Numbers of the QQ network (UIN, QQ number, group identifiers) are unsigned
// 32-bit values, letter u. Texts are GBK. Row and field numbers of the data
// functions count from 1 in the script's own order.
#pragma once

#include <cstddef>

#include "LuaInterface.h"

namespace ScriptContract {

// Events, from the messaging client's notifications. No results.
inline constexpr ScriptFunction OnUpdateBuddyInfo{"OnUpdateBuddyInfo", "usu"};  // uin, nickname, qq
inline constexpr ScriptFunction OnUpdateGroup{"OnUpdateGroup", "uuu"};  // ids 3, 1, 2 of the record
inline constexpr ScriptFunction OnRecvBudyMsg{"OnRecvBudyMsg", "uss"};  // uin, time, text
inline constexpr ScriptFunction OnRecvGroupMsg{"OnRecvGroupMsg", "uss"};  // group code, time, text
inline constexpr ScriptFunction OnRecvSessMsg{"OnRecvSessMsg", "uuss"};   // group, uin, time, text
inline constexpr ScriptFunction OnUpdateBuddyNumber{"OnUpdateBuddyNumber", "uu"};      // uin, qq
inline constexpr ScriptFunction OnUpdateBuddyNickName{"OnUpdateBuddyNickName", "us"};  // uin, nick

// The tick: every 50 ms with the system tick count in milliseconds.
inline constexpr ScriptFunction LFRunOnce{"LFRunOnce", "u"};

// Knowledge base. A record has four text fields: 1 the question keywords,
// 2 to 4 the answers 1 to 3.
inline constexpr ScriptFunction LFLoadAllDatas{"LFLoadAllDatas", nullptr};
inline constexpr ScriptFunction LFSaveAllDatas{"LFSaveAllDatas", nullptr};
inline constexpr ScriptFunction LFGetRecordRowCount{"LFGetRecordRowCount", ">i"};
inline constexpr ScriptFunction LFGetRecordValue{"LFGetRecordValue", "ii>s"};  // row, field
inline constexpr ScriptFunction LFAddNewRecord{"LFAddNewRecord", "ssss>i"};    // result ignored
inline constexpr ScriptFunction LFDelRecord{"LFDelRecord", "i"};               // row
inline constexpr ScriptFunction LFUpdateRecord{"LFUpdateRecord", "issss"};     // row, 4 fields
inline constexpr ScriptFunction LFClearAllRecords{"LFClearAllRecords", nullptr};

// Chat records. A partner record has four fields (QQ number, nickname, time
// of the last conversation, number of messages); a chat record has six.
inline constexpr ScriptFunction LFLoadAllMembersInfo{"LFLoadAllMembersInfo", nullptr};
inline constexpr ScriptFunction LFGetMembersInfoRecordRowCount{"LFGetMembersInfoRecordRowCount",
                                                               ">i"};
inline constexpr ScriptFunction LFGetMembersInfoRecordValue{"LFGetMembersInfoRecordValue", "ii>s"};
inline constexpr ScriptFunction LFLoadAllChatMsgInfo{"LFLoadAllChatMsgInfo", "u"};  // partner's qq
inline constexpr ScriptFunction LFGetChatMsgInfoRecordRowCount{"LFGetChatMsgInfoRecordRowCount",
                                                               ">i"};
inline constexpr ScriptFunction LFGetChatMsgInfoRecordValue{"LFGetChatMsgInfoRecordValue", "ii>s"};

// Default reply.
inline constexpr ScriptFunction LFGetDefaultMessage{"LFGetDefaultMessage", ">s"};
inline constexpr ScriptFunction LFSetDefaultMessage{"LFSetDefaultMessage", "s"};

// The message handler the host defines at start-up; a script may replace it.
inline constexpr const char* kErrorHandler = "error_func";

// Sizes of the buffers the dialogs receive string results in.
inline constexpr std::size_t kRecordTextBytes = 1024;
inline constexpr std::size_t kDefaultMessageBytes = 4096;

}  // namespace ScriptContract
