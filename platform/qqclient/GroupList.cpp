/*
 * Keeps the groups and their members as individually owned records, so a record's address survives
 * changes to the list around it. Lookups hand out raw pointers, or null when nothing matches.
 * Replace merges a fresh list into the old one and reports the differences by group code.
 */
#include "qqclient/GroupList.h"

#include <algorithm>

CBuddyInfo* CGroupInfo::GetMemberByUin(unsigned int uin) const {
    auto it = m_members.find(uin);
    return it == m_members.end() ? nullptr : it->second.get();
}

bool CGroupInfo::UpsertMember(const CBuddyInfo& member) {
    if (member.uinValue == 0) return false;
    // Creates an empty slot for an unknown member, and the null pointer in it marks the member as
    // new.
    auto& slot = m_members[member.uinValue];
    if (!slot) {
        slot = std::make_unique<CBuddyInfo>(member);
        return true;
    }
    if (slot->SameAs(member)) return false;
    *slot = member;
    return true;
}

void CGroupInfo::RemoveMember(unsigned int uin) {
    m_members.erase(uin);
}

CGroupInfo* CGroupList::GetGroup(int index) const {
    if (index < 0 || index >= GetGroupCount()) return nullptr;
    return m_groups[index].get();
}

CGroupInfo* CGroupList::GetGroupByCode(unsigned int code) const {
    if (code == 0) return nullptr;
    for (const auto& group : m_groups) {
        if (group->groupCode == code) return group.get();
    }
    return nullptr;
}

// Reuses the record of each group that stays, along with its members, and follows the order of the
// new list. With groups 1 and 2 held and 2, 3, 3 given, 2 is kept, 3 is added once and 1 is
// reported as removed.
CGroupList::ReplaceResult CGroupList::Replace(const std::vector<Entry>& groups) {
    ReplaceResult result;
    std::vector<std::unique_ptr<CGroupInfo>> next;
    for (const Entry& entry : groups) {
        if (entry.code == 0) continue;
        auto dup = std::find_if(next.begin(), next.end(),
                                [&](const auto& g) { return g->groupCode == entry.code; });
        if (dup != next.end()) continue;
        auto it = std::find_if(m_groups.begin(), m_groups.end(),
                               [&](const auto& g) { return g && g->groupCode == entry.code; });
        std::unique_ptr<CGroupInfo> record;
        if (it != m_groups.end()) {
            record = std::move(*it);
            // Compared before the new values are written below, or no change would be seen.
            if (record->GetGroupName() != entry.name || record->memberCount != entry.memberCount) {
                result.changed.push_back(entry.code);
            }
        } else {
            record = std::make_unique<CGroupInfo>();
            record->groupCode = record->groupId = record->groupNumber = entry.code;
            result.added.push_back(entry.code);
        }
        record->SetGroupName(entry.name);
        record->memberCount = entry.memberCount;
        next.push_back(std::move(record));
    }
    for (const auto& old : m_groups) {
        // Records moved into next left null behind, so what remains here was not in the new list.
        if (old) result.removed.push_back(old->groupCode);
    }
    m_groups = std::move(next);
    return result;
}

bool CGroupList::Remove(unsigned int code) {
    auto it = std::find_if(m_groups.begin(), m_groups.end(),
                           [&](const auto& g) { return g->groupCode == code; });
    if (it == m_groups.end()) return false;
    m_groups.erase(it);
    return true;
}

void CGroupList::Clear() {
    m_groups.clear();
}
