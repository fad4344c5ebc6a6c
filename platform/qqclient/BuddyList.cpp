/*
 * Keeps the buddy records and two ways to reach them: by team and position, and by UIN. m_buddies
 * owns the records, while the teams and m_byUin hold plain pointers into it, so the three must be
 * changed together. Replace rebuilds all three from a fresh list but reuses the records of buddies
 * that remain.
 */
#include "qqclient/BuddyList.h"

int CBuddyList::GetBuddyCount(int team) const {
    if (team < 0 || team >= GetBuddyTeamCount()) return 0;
    return static_cast<int>(m_teams[team].members.size());
}

CBuddyInfo* CBuddyList::GetBuddy(int team, int index) const {
    if (team < 0 || team >= GetBuddyTeamCount()) return nullptr;
    const auto& members = m_teams[team].members;
    if (index < 0 || index >= static_cast<int>(members.size())) return nullptr;
    return members[index];
}

CBuddyInfo* CBuddyList::GetBuddy(unsigned int uin) const {
    auto it = m_byUin.find(uin);
    return it == m_byUin.end() ? nullptr : it->second;
}

std::string CBuddyList::GetTeamName(int team) const {
    if (team < 0 || team >= GetBuddyTeamCount()) return {};
    return m_teams[team].name;
}

std::vector<unsigned int> CBuddyList::Replace(const std::vector<Team>& teams) {
    std::unordered_map<unsigned int, std::unique_ptr<CBuddyInfo>> old;
    // Moves every record aside by UIN, so that those still listed can be taken back below.
    for (auto& buddy : m_buddies) old.emplace(buddy->uinValue, std::move(buddy));
    m_buddies.clear();
    m_teams.clear();
    m_byUin.clear();

    std::vector<unsigned int> changed;
    std::unordered_map<unsigned int, bool> seen;
    for (const Team& team : teams) {
        TeamEntry entry;
        entry.name = team.name;
        const int teamIndex = static_cast<int>(m_teams.size());
        for (const CBuddyInfo& incoming : team.buddies) {
            // Skips UIN 0 and any UIN already placed, in this team or an earlier one.
            if (incoming.uinValue == 0 || !seen.emplace(incoming.uinValue, true).second) continue;
            CBuddyInfo fresh = incoming;
            fresh.teamIndex = teamIndex;
            auto it = old.find(fresh.uinValue);
            std::unique_ptr<CBuddyInfo> record;
            if (it != old.end()) {
                record = std::move(it->second);
                // Assigning into the existing record keeps its address, so pointers handed out by
                // GetBuddy stay valid.
                if (!record->SameAs(fresh)) {
                    *record = fresh;
                    changed.push_back(fresh.uinValue);
                }
            } else {
                record = std::make_unique<CBuddyInfo>(fresh);
                changed.push_back(fresh.uinValue);
            }
            // The raw pointer outlives the move into m_buddies below, which moves ownership and
            // not the record.
            entry.members.push_back(record.get());
            m_byUin.emplace(record->uinValue, record.get());
            m_buddies.push_back(std::move(record));
        }
        m_teams.push_back(std::move(entry));
    }
    // Records still in the old map are destroyed on return, so pointers to buddies no longer
    // listed end here.
    return changed;
}

void CBuddyList::Clear() {
    m_teams.clear();
    m_buddies.clear();
    m_byUin.clear();
}
