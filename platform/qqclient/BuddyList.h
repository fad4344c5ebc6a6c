// The own account's buddies, in teams.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qqclient/ClientTypes.h"

class CBuddyList {
public:
    CBuddyList() = default;
    CBuddyList(const CBuddyList&) = delete;
    CBuddyList& operator=(const CBuddyList&) = delete;

    int GetBuddyTeamCount() const { return static_cast<int>(m_teams.size()); }
    // Buddies in team `team`; 0 for a team that does not exist.
    int GetBuddyCount(int team) const;
    // The buddy at `index` of team `team`, or nullptr when either is out of range.
    CBuddyInfo* GetBuddy(int team, int index) const;
    // The buddy with this UIN, or nullptr.
    CBuddyInfo* GetBuddy(unsigned int uin) const;
    // The name of team `team`, UTF-8; empty when out of range.
    std::string GetTeamName(int team) const;

    // One team as read from the network, for Replace().
    struct Team {
        std::string name;
        std::vector<CBuddyInfo> buddies;
    };

    // Replaces the whole list with `teams`. Records of buddies that stay keep
    // their address. A buddy listed twice keeps its first place. Returns the
    // UINs of buddies that are new or whose record changed.
    std::vector<unsigned int> Replace(const std::vector<Team>& teams);

    void Clear();

private:
    struct TeamEntry {
        std::string name;
        std::vector<CBuddyInfo*> members;  // owned by m_buddies
    };
    std::vector<TeamEntry> m_teams;
    std::vector<std::unique_ptr<CBuddyInfo>> m_buddies;
    std::unordered_map<unsigned int, CBuddyInfo*> m_byUin;
};
