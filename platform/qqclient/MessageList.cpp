/*
 * Stores received messages by sender and finds them by id. CMessageList::Add hands out growing ids
 * and appends, so each sender's vector stays sorted, and the lookups in CMessageSender rely on
 * that order. The list and its senders share one message count, which each removal must lower,
 * because Add compares it with the capacity to decide when to drop the oldest message.
 */
#include "qqclient/MessageList.h"

#include <algorithm>

CMessageBase* CMessageSender::Find(unsigned int id) const {
    if (id == 0) return nullptr;
    // Ids increase within a sender, so a binary search finds the message.
    auto it = std::lower_bound(m_messages.begin(), m_messages.end(), id,
                               [](const auto& m, unsigned int v) { return m->msgId < v; });
    if (it == m_messages.end() || (*it)->msgId != id) return nullptr;
    return it->get();
}

CBuddyMessage* CMessageSender::GetBuddyMsgById(unsigned int id) const {
    // The kind check guards the downcast, which also relies on Add having been given a message of
    // the matching class.
    if (m_nType != QQ_MSG_TYPE_BUDDY) return nullptr;
    return static_cast<CBuddyMessage*>(Find(id));
}

CGroupMessage* CMessageSender::GetGroupMsgById(unsigned int id) const {
    if (m_nType != QQ_MSG_TYPE_GROUP) return nullptr;
    return static_cast<CGroupMessage*>(Find(id));
}

CSessMessage* CMessageSender::GetSessMsgById(unsigned int id) const {
    if (m_nType != QQ_MSG_TYPE_SESS) return nullptr;
    return static_cast<CSessMessage*>(Find(id));
}

bool CMessageSender::DelMsgById(unsigned int id) {
    auto it = std::lower_bound(m_messages.begin(), m_messages.end(), id,
                               [](const auto& m, unsigned int v) { return m->msgId < v; });
    if (id == 0 || it == m_messages.end() || (*it)->msgId != id) return false;
    m_messages.erase(it);
    // Updates the list's count through the shared pointer. The sender itself stays in the list
    // even when this was its last message.
    --*m_pTotal;
    return true;
}

CMessageSender* CMessageList::GetMsgSender(int type, unsigned int senderId) const {
    auto it = m_senders.find({type, senderId});
    return it == m_senders.end() ? nullptr : it->second.get();
}

bool CMessageList::DelMsgSender(int type, unsigned int senderId) {
    auto it = m_senders.find({type, senderId});
    if (it == m_senders.end()) return false;
    // The count has to be lowered before the erase, which destroys the sender and its messages.
    m_nTotal -= it->second->m_messages.size();
    m_senders.erase(it);
    return true;
}

unsigned int CMessageList::Add(int type, unsigned int senderId,
                               std::unique_ptr<CMessageBase> message) {
    if (TotalCount() >= m_nCapacity) DropOldest();
    // Ids only grow, so the order within a sender stays sorted. After a wrap
    // (four billion messages) ids restart above the ids still stored.
    ++m_nLastId;
    if (m_nLastId == 0) {
        // Restarting at 1 behind larger stored ids would break the sorted order that the binary
        // search needs.
        Clear();
        m_nLastId = 1;
    }
    message->msgId = m_nLastId;
    // Looked up only after DropOldest and Clear, since either may have destroyed this sender.
    auto& sender = m_senders[{type, senderId}];
    if (!sender) sender = std::make_unique<CMessageSender>(type, senderId, &m_nTotal);
    sender->m_messages.push_back(std::move(message));
    ++m_nTotal;
    return m_nLastId;
}

void CMessageList::DropOldest() {
    // Only reached when the host does not take messages out; a scan of the
    // senders is cheap next to that.
    CMessageSender* oldest = nullptr;
    for (const auto& [key, sender] : m_senders) {
        // DelMsgById can leave a sender without messages, and front() on an empty vector is
        // undefined.
        if (sender->m_messages.empty()) continue;
        if (!oldest || sender->m_messages.front()->msgId < oldest->m_messages.front()->msgId) {
            oldest = sender.get();
        }
    }
    if (!oldest) return;
    oldest->m_messages.erase(oldest->m_messages.begin());
    --m_nTotal;
    // The message was already counted off above, so DelMsgSender subtracts zero here; oldest
    // dangles afterwards.
    if (oldest->m_messages.empty()) DelMsgSender(oldest->m_nType, oldest->m_nSenderId);
}

void CMessageList::Clear() {
    // Pointers to senders and messages obtained earlier become invalid. m_nLastId is kept, so ids
    // go on growing after a clear.
    m_senders.clear();
    m_nTotal = 0;
}
