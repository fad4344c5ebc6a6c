// The store of received messages, grouped by sender, until the host takes
// them out.
//
// A sender is a (message kind, identifier) pair: the writer's UIN for buddy
// and temporary-session messages, the group code for group messages. Message
// ids are assigned by the store: non-zero, increasing, unique among stored
// messages. The store holds at most a fixed number of messages; when a host
// does not take them out, the oldest are dropped first.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "qqclient/ClientTypes.h"

class CMessageBase {
public:
    virtual ~CMessageBase() = default;

    unsigned int msgId = 0;      // the store's id, never 0
    long sentTime = 0;           // seconds since 1970-01-01 UTC
    long long networkMsgId = 0;  // the id the network gave the message (may be 0)
    std::vector<std::unique_ptr<CContent>> contentItems;  // in message order
};

class CBuddyMessage : public CMessageBase {
public:
    unsigned int senderUin = 0;
};

class CGroupMessage : public CMessageBase {
public:
    unsigned int groupCode = 0;
    unsigned int senderUin = 0;  // the member who wrote it
};

class CSessMessage : public CMessageBase {
public:
    unsigned int senderUin = 0;
    unsigned int sessionGroup = 0;  // group the session started from; 0 when unknown
};

// The messages of one sender, oldest first.
class CMessageSender {
public:
    CMessageSender(int type, unsigned int senderId, std::size_t* total)
        : m_nType(type), m_nSenderId(senderId), m_pTotal(total) {}
    CMessageSender(const CMessageSender&) = delete;
    CMessageSender& operator=(const CMessageSender&) = delete;

    int GetMsgType() const { return m_nType; }
    unsigned int GetSenderId() const { return m_nSenderId; }
    int GetMsgCount() const { return static_cast<int>(m_messages.size()); }

    // The message with this id, or nullptr when there is none of that kind.
    CBuddyMessage* GetBuddyMsgById(unsigned int id) const;
    CGroupMessage* GetGroupMsgById(unsigned int id) const;
    CSessMessage* GetSessMsgById(unsigned int id) const;

    // Deletes the message; returns false when there was none with that id.
    bool DelMsgById(unsigned int id);

private:
    friend class CMessageList;
    CMessageBase* Find(unsigned int id) const;

    int m_nType;
    unsigned int m_nSenderId;
    std::size_t* m_pTotal;  // the list's message count, kept in step
    std::vector<std::unique_ptr<CMessageBase>> m_messages;
};

class CMessageList {
public:
    static constexpr std::size_t kDefaultCapacity = 10000;

    explicit CMessageList(std::size_t capacity = kDefaultCapacity) : m_nCapacity(capacity) {}
    CMessageList(const CMessageList&) = delete;
    CMessageList& operator=(const CMessageList&) = delete;

    // The sender, or nullptr.
    CMessageSender* GetMsgSender(int type, unsigned int senderId) const;
    // Removes the sender and its messages; false when there was none.
    bool DelMsgSender(int type, unsigned int senderId);

    // Stores a message under (type, senderId), assigning its msgId; the
    // message's dynamic type must match `type`. Returns the id. After four
    // billion messages the ids wrap; the store is emptied then so that ids
    // stay unique and increasing.
    unsigned int Add(int type, unsigned int senderId, std::unique_ptr<CMessageBase> message);

    std::size_t TotalCount() const { return m_nTotal; }
    void Clear();

private:
    void DropOldest();

    std::size_t m_nCapacity;
    std::size_t m_nTotal = 0;
    unsigned int m_nLastId = 0;
    std::map<std::pair<int, unsigned int>, std::unique_ptr<CMessageSender>> m_senders;
};
