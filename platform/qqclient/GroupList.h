// The groups the own account is in, and the members the client knows of.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qqclient/ClientTypes.h"

// A group. The network has one identifier per group, so the three leading
// identifiers all hold it: a host may use whichever it likes, and a reply
// addressed with any of them reaches the group.
class CGroupInfo {
public:
    unsigned int groupCode = 0;
    unsigned int groupId = 0;
    unsigned int groupNumber = 0;
    int memberCount = 0;

    CGroupInfo() = default;
    CGroupInfo(const CGroupInfo&) = delete;
    CGroupInfo& operator=(const CGroupInfo&) = delete;

    // The group's name, UTF-8.
    const std::string& GetGroupName() const { return m_strName; }
    void SetGroupName(std::string name) { m_strName = std::move(name); }

    // The member with this UIN, or nullptr when the client has not learned
    // of that member.
    CBuddyInfo* GetMemberByUin(unsigned int uin) const;
    int GetMemberCount() const { return static_cast<int>(m_members.size()); }

    // Adds or updates a member. Returns true when the record is new or changed.
    bool UpsertMember(const CBuddyInfo& member);
    void RemoveMember(unsigned int uin);

private:
    std::string m_strName;
    std::unordered_map<unsigned int, std::unique_ptr<CBuddyInfo>> m_members;
};

class CGroupList {
public:
    CGroupList() = default;
    CGroupList(const CGroupList&) = delete;
    CGroupList& operator=(const CGroupList&) = delete;

    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    // The group at `index`, or nullptr when out of range.
    CGroupInfo* GetGroup(int index) const;
    // The group with this code, or nullptr.
    CGroupInfo* GetGroupByCode(unsigned int code) const;

    // One group as read from the network, for Replace().
    struct Entry {
        unsigned int code = 0;
        std::string name;
        int memberCount = 0;
    };
    struct ReplaceResult {
        std::vector<unsigned int> added;    // new groups
        std::vector<unsigned int> changed;  // known groups whose name or size changed
        std::vector<unsigned int> removed;  // groups no longer listed
    };
    // Replaces the list. Groups that stay keep their record (and members).
    ReplaceResult Replace(const std::vector<Entry>& groups);

    // Removes one group; returns false when it was not listed.
    bool Remove(unsigned int code);
    void Clear();

private:
    std::vector<std::unique_ptr<CGroupInfo>> m_groups;
};
