-- Chat records: every message in and every answer out, per partner, and
-- the contacts' nicknames they are shown with.
--
-- A partner is a friend or a temporary-session partner (by UIN) or a group
-- (by group code). A chat record has the six fields of the record viewer:
--   1 the partner's number, 2 who spoke (the partner's name, or 机器人 for
--   the robot's answers), 3 "收到" or "回复", 4 the conversation ("好友",
--   "群 20001", "临时会话 (群 20001)"), 5 the time, 6 the text.
-- A partner record has: 1 the number, 2 the name, 3 the time of the last
-- message, 4 the number of messages in and out.
local store = require("robot.store")

local chatlog = {}

local quote, int = store.quote, store.int

chatlog.SCHEMA = [[
CREATE TABLE IF NOT EXISTS chat(
    id INTEGER PRIMARY KEY,
    partner INTEGER NOT NULL,
    outgoing INTEGER NOT NULL,
    speaker TEXT NOT NULL,
    conversation TEXT NOT NULL,
    time TEXT NOT NULL,
    body TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS chat_by_partner ON chat(partner, id);
CREATE TABLE IF NOT EXISTS partner(
    number INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    lasttime TEXT NOT NULL,
    count INTEGER NOT NULL,
    lastchat INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS contact(
    uin INTEGER PRIMARY KEY,
    nickname TEXT NOT NULL);
]]

chatlog.KIND_FRIEND, chatlog.KIND_GROUP, chatlog.KIND_SESSION = 1, 2, 3

local ROBOT_NAME = "机器人"
local IN, OUT = "收到", "回复"

-- Contacts: nicknames by UIN, written to the database in batches by flush().
local nicknames = {}
local pendingNames = {}
local pendingCount = 0

-- The partner set of the last loadPartners, and the record set of the last
-- loadChat: ids only; pages of full records are read as they are shown.
local partners = {}
local chatIds, chatPartner = {}, 0
local page = {first = 0, rows = {}}
local PAGE = 20

function chatlog.loadContacts()
    nicknames = {}
    for _, r in ipairs(store.rows("SELECT uin, nickname FROM contact")) do
        nicknames[tonumber(r[1])] = r[2]
    end
end

-- Remembers a nickname; written to the database at the next flush().
function chatlog.setNickname(uin, nickname)
    uin = tonumber(uin)
    if not uin or uin == 0 or nickname == nil or nickname == "" then return end
    if nicknames[uin] == nickname then return end
    nicknames[uin] = nickname
    if not pendingNames[uin] then pendingCount = pendingCount + 1 end
    pendingNames[uin] = nickname
end

function chatlog.nickname(uin) return nicknames[tonumber(uin)] end

-- Writes the nicknames remembered since the last flush, in one transaction.
function chatlog.flush()
    if pendingCount == 0 then return end
    local sql = {}
    for uin, nickname in pairs(pendingNames) do
        sql[#sql + 1] = "INSERT OR REPLACE INTO contact(uin, nickname) VALUES(" .. int(uin) .. "," .. quote(nickname) .. ");"
    end
    pendingNames, pendingCount = {}, 0
    store.transaction(table.concat(sql))
end

local function conversationText(kind, group)
    if kind == chatlog.KIND_GROUP then return "群 " .. int(group) end
    if kind == chatlog.KIND_SESSION then
        if group and group ~= 0 then return "临时会话 (群 " .. int(group) .. ")" end
        return "临时会话"
    end
    return "好友"
end

-- Records one message of `partner` and, when `reply` is given, the robot's
-- answer to it, in one transaction. `m` holds partner, kind, group, name
-- (who wrote), time, text, reply, replyTime.
function chatlog.record(m)
    local number = int(m.partner)
    local conv = quote(conversationText(m.kind, m.group))
    local sql = {
        "INSERT INTO chat(partner, outgoing, speaker, conversation, time, body) VALUES(",
        number, ",0,", quote(m.name), ",", conv, ",", quote(m.time), ",", quote(m.text), ");",
    }
    local count, last = 1, m.time
    if m.reply then
        sql[#sql + 1] = "INSERT INTO chat(partner, outgoing, speaker, conversation, time, body) VALUES("
        sql[#sql + 1] = number .. ",1," .. quote(ROBOT_NAME) .. "," .. conv .. "," ..
            quote(m.replyTime) .. "," .. quote(m.reply) .. ");"
        count, last = 2, m.replyTime
    end
    -- last_insert_rowid() is the id of the chat record just written: the
    -- partners are listed in the order of their last message.
    sql[#sql + 1] = "INSERT INTO partner(number, name, lasttime, count, lastchat) VALUES(" .. number .. "," ..
        quote(m.partnerName) .. "," .. quote(last) .. "," .. count .. ",last_insert_rowid()) " ..
        "ON CONFLICT(number) DO UPDATE SET name=excluded.name, lasttime=excluded.lasttime, " ..
        "count=count+excluded.count, lastchat=excluded.lastchat;"
    return store.transaction(table.concat(sql))
end

-- Partners, the one with the oldest last message first (the viewer shows
-- the newest on top).
function chatlog.loadPartners()
    chatlog.flush()
    partners = store.rows("SELECT number, name, lasttime, count FROM partner ORDER BY lastchat")
end

function chatlog.partnerCount() return #partners end

function chatlog.partnerField(row, field)
    local p = partners[row]
    return p and p[field] or ""
end

-- Prepares the records of one partner, oldest first. The set stays as it
-- is until the next loadChat, whatever arrives meanwhile.
function chatlog.loadChat(number)
    chatPartner = tonumber(number) or 0
    chatIds = {}
    for _, r in ipairs(store.rows("SELECT id FROM chat WHERE partner=" .. int(chatPartner) .. " ORDER BY id")) do
        chatIds[#chatIds + 1] = tonumber(r[1])
    end
    page = {first = 0, rows = {}}
end

function chatlog.chatCount() return #chatIds end

function chatlog.chatField(row, field)
    if not chatIds[row] or field < 1 or field > 6 then return "" end
    if row < page.first or row >= page.first + PAGE or page.first == 0 then
        -- The page of PAGE records that holds `row`, in one query.
        local first = row - (row - 1) % PAGE
        local last = math.min(first + PAGE - 1, #chatIds)
        local rows = store.rows(
            "SELECT id, partner, speaker, outgoing, conversation, time, body FROM chat WHERE partner=" ..
            int(chatPartner) .. " AND id BETWEEN " .. int(chatIds[first]) .. " AND " .. int(chatIds[last]) ..
            " ORDER BY id")
        local byId = {}
        for _, r in ipairs(rows) do byId[tonumber(r[1])] = r end
        page = {first = first, rows = {}}
        for k = first, last do
            local r = byId[chatIds[k]]
            if r then
                page.rows[k - first + 1] = {r[2], r[3], r[4] == "1" and OUT or IN, r[5], r[6], r[7]}
            end
        end
    end
    local rec = page.rows[row - page.first + 1]
    return rec and rec[field] or ""
end

return chatlog
