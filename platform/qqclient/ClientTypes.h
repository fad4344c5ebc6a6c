// Value types of the messaging client: statuses, message kinds, content
// items and contact records.
//
// Identifiers (UIN, QQ number, group code) are unsigned 32-bit. Text is
// UTF-8. Records are owned by the client's lists; a pointer the client hands
// out stays valid until the client next handles a network event or is called
// again, which on the one user-interface thread means: for the whole of the
// host's handler that received the pointer.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Online statuses. ChangeStatus accepts 10 to 80; 90 is reported, never set.
enum QQ_STATUS {
    QQ_STATUS_ONLINE = 10,
    QQ_STATUS_AWAY = 30,
    QQ_STATUS_BUSY = 50,
    QQ_STATUS_CALLME = 60,
    QQ_STATUS_DND = 70,
    QQ_STATUS_INVISIBLE = 80,
    QQ_STATUS_OFFLINE = 90,
};

// The three kinds of received messages, also the kinds SendMineMsg takes.
enum QQ_MSG_TYPE {
    QQ_MSG_TYPE_BUDDY = 1,
    QQ_MSG_TYPE_GROUP = 2,
    QQ_MSG_TYPE_SESS = 3,
};

// Kinds of content items.
enum CONTENT_TYPE {
    CONTENT_TYPE_TEXT = 2,
    CONTENT_TYPE_FACE = 3,
};

// One item of a message: a run of text or a built-in face.
class CContent {
public:
    int itemKind = CONTENT_TYPE_TEXT;
    int faceNumber = 0;  // the face's number when itemKind is CONTENT_TYPE_FACE

    // The text of a text item, UTF-8; empty for a face.
    const std::string& GetTextContent() const { return m_strText; }
    void SetTextContent(std::string text) { m_strText = std::move(text); }

private:
    std::string m_strText;
};

// A contact: a buddy, a group member or the own account. The UIN and the QQ
// number are the same number here and never 0 in a record the client keeps.
class CBuddyInfo {
public:
    unsigned int uinValue = 0;
    unsigned int qqNumber = 0;
    int teamIndex = 0;      // buddies: index of the team the buddy is in
    std::string remark;     // buddies: the owner's remark, UTF-8, may be empty
    std::string groupCard;  // group members: the card in that group, UTF-8
    std::string role;       // group members: "owner", "admin" or "member"

    // The nickname, UTF-8.
    const std::string& GetMineNickName() const { return m_strNickName; }
    void SetMineNickName(std::string name) { m_strNickName = std::move(name); }

    bool SameAs(const CBuddyInfo& other) const {
        return uinValue == other.uinValue && qqNumber == other.qqNumber &&
               teamIndex == other.teamIndex && remark == other.remark &&
               groupCard == other.groupCard && role == other.role &&
               m_strNickName == other.m_strNickName;
    }

private:
    std::string m_strNickName;
};
