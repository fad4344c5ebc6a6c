-- A robot script for the management dialogs' tests and benchmark. It keeps
-- the knowledge base, the chat records and the default reply in one SQLite
-- database, whose path the host sets in the global DB_PATH before loading
-- this file, and notes every data call the host makes in the global `calls`
-- ("LFGetRecordValue(3,1)"), so that a test can see what the script received.
-- The texts are GBK bytes, stored and returned unchanged.

calls = {}
received = {}  -- the last text arguments of each call, by function name

local function note(name, ...)
    local parts = {}
    for i = 1, select("#", ...) do
        parts[#parts + 1] = tostring((select(i, ...)))
    end
    calls[#calls + 1] = name .. "(" .. table.concat(parts, ",") .. ")"
    received[name] = {...}
end

local db = newCppSqlite()
openSqlite(db, DB_PATH)
execSQL(db, "BEGIN")
execSQL(db, "CREATE TABLE IF NOT EXISTS knowledge(" ..
            "id INTEGER PRIMARY KEY, question TEXT, answer1 TEXT, answer2 TEXT, answer3 TEXT)")
execSQL(db, "CREATE TABLE IF NOT EXISTS members(" ..
            "id INTEGER PRIMARY KEY, qq TEXT, nick TEXT, last TEXT, count TEXT)")
-- A chat record belongs to a partner; its six fields name who wrote it.
execSQL(db, "CREATE TABLE IF NOT EXISTS chat(id INTEGER PRIMARY KEY, partner TEXT, " ..
            "qq TEXT, nick TEXT, direction TEXT, kind TEXT, time TEXT, body TEXT)")
execSQL(db, "CREATE TABLE IF NOT EXISTS reply(id INTEGER PRIMARY KEY, body TEXT)")
execSQL(db, "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, name TEXT, detail TEXT)")
execSQL(db, "COMMIT")

-- A text as an SQL literal. GBK trail bytes never take the value of a quote.
local function lit(text)
    return "'" .. string.gsub(text or "", "'", "''") .. "'"
end

-- The rows of a query as Lua arrays of `width` texts.
local function query(sql, width)
    local rows = {}
    local t = getTable(db, sql)
    if t == nil then return rows end
    for r = 0, numRows(t) - 1 do
        setRow(t, r)
        local row = {}
        for f = 0, width - 1 do row[f + 1] = fieldValueByID(t, f) or "" end
        rows[#rows + 1] = row
    end
    freeCppSqliteTable(t)
    return rows
end

local function event(name, detail)
    execSQL(db, "INSERT INTO events(name, detail) VALUES(" .. lit(name) .. "," .. lit(detail) .. ")")
end

-- Knowledge base: `kb` holds the rows in id order; every change goes to the
-- database at once and `kb` follows it.
local kb = {}

local function reloadKnowledge()
    kb = query("SELECT id, question, answer1, answer2, answer3 FROM knowledge ORDER BY id", 5)
end

function LFLoadAllDatas()
    note("LFLoadAllDatas")
    event("load")
    reloadKnowledge()
end

-- The contract makes this the last call of a run (the host makes it while
-- the program ends), so the database is closed here as well.
function LFSaveAllDatas()
    note("LFSaveAllDatas")
    event("save", tostring(#kb))
    TestClose()
end

function LFGetRecordRowCount()
    note("LFGetRecordRowCount")
    return #kb
end

function LFGetRecordValue(row, field)
    note("LFGetRecordValue", row, field)
    local record = kb[row]
    if record == nil then return "" end
    return record[field + 1] or ""
end

function LFAddNewRecord(question, a1, a2, a3)
    note("LFAddNewRecord", question, a1, a2, a3)
    execSQL(db, "INSERT INTO knowledge(question, answer1, answer2, answer3) VALUES(" ..
                lit(question) .. "," .. lit(a1) .. "," .. lit(a2) .. "," .. lit(a3) .. ")")
    reloadKnowledge()
    return #kb
end

function LFDelRecord(row)
    note("LFDelRecord", row)
    local record = kb[row]
    if record == nil then return end
    execSQL(db, "DELETE FROM knowledge WHERE id=" .. record[1])
    reloadKnowledge()
end

function LFUpdateRecord(row, question, a1, a2, a3)
    note("LFUpdateRecord", row, question, a1, a2, a3)
    local record = kb[row]
    if record == nil then return end
    execSQL(db, "UPDATE knowledge SET question=" .. lit(question) .. ", answer1=" .. lit(a1) ..
                ", answer2=" .. lit(a2) .. ", answer3=" .. lit(a3) .. " WHERE id=" .. record[1])
    reloadKnowledge()
end

function LFClearAllRecords()
    note("LFClearAllRecords")
    execSQL(db, "DELETE FROM knowledge")
    reloadKnowledge()
end

-- Chat records: each load function prepares a set that stays as it is until
-- the same function runs again.
local members = {}
local messages = {}

function LFLoadAllMembersInfo()
    note("LFLoadAllMembersInfo")
    members = query("SELECT qq, nick, last, count FROM members ORDER BY id", 4)
end

function LFGetMembersInfoRecordRowCount()
    note("LFGetMembersInfoRecordRowCount")
    return #members
end

function LFGetMembersInfoRecordValue(row, field)
    note("LFGetMembersInfoRecordValue", row, field)
    local member = members[row]
    return member and member[field] or ""
end

function LFLoadAllChatMsgInfo(qq)
    note("LFLoadAllChatMsgInfo", string.format("%.0f", qq))
    messages = query("SELECT qq, nick, direction, kind, time, body FROM chat WHERE partner=" ..
                     lit(string.format("%.0f", qq)) .. " ORDER BY id", 6)
end

function LFGetChatMsgInfoRecordRowCount()
    note("LFGetChatMsgInfoRecordRowCount")
    return #messages
end

function LFGetChatMsgInfoRecordValue(row, field)
    note("LFGetChatMsgInfoRecordValue", row, field)
    local message = messages[row]
    return message and message[field] or ""
end

-- Default reply: the newest row of `reply`.
function LFGetDefaultMessage()
    note("LFGetDefaultMessage")
    local rows = query("SELECT body FROM reply ORDER BY id DESC LIMIT 1", 1)
    return rows[1] and rows[1][1] or ""
end

function LFSetDefaultMessage(text)
    note("LFSetDefaultMessage", text)
    execSQL(db, "INSERT INTO reply(body) VALUES(" .. lit(text) .. ")")
end

-- For tests: fill the tables in one transaction.
function TestBegin() execSQL(db, "BEGIN") end
function TestCommit() execSQL(db, "COMMIT") end
function TestAddKnowledge(q, a1, a2, a3)
    execSQL(db, "INSERT INTO knowledge(question, answer1, answer2, answer3) VALUES(" ..
                lit(q) .. "," .. lit(a1) .. "," .. lit(a2) .. "," .. lit(a3) .. ")")
end
function TestAddMember(qq, nick, last, count)
    execSQL(db, "INSERT INTO members(qq, nick, last, count) VALUES(" ..
                lit(qq) .. "," .. lit(nick) .. "," .. lit(last) .. "," .. lit(count) .. ")")
end
function TestAddChatBy(partner, qq, nick, direction, kind, time, body)
    execSQL(db, "INSERT INTO chat(partner, qq, nick, direction, kind, time, body) VALUES(" ..
                lit(partner) .. "," .. lit(qq) .. "," .. lit(nick) .. "," .. lit(direction) .. "," ..
                lit(kind) .. "," .. lit(time) .. "," .. lit(body) .. ")")
end
-- A record the partner wrote.
function TestAddChat(qq, nick, direction, kind, time, body)
    TestAddChatBy(qq, qq, nick, direction, kind, time, body)
end
function TestSetReply(text) execSQL(db, "INSERT INTO reply(body) VALUES(" .. lit(text) .. ")") end
-- The knowledge rows as the database holds them, "q|a1|a2|a3" joined by "\n".
function TestKnowledgeRows()
    local lines = {}
    for _, r in ipairs(query("SELECT question, answer1, answer2, answer3 FROM knowledge ORDER BY id", 4)) do
        lines[#lines + 1] = table.concat(r, "|")
    end
    return table.concat(lines, "\n")
end
function TestEvents()
    local lines = {}
    for _, r in ipairs(query("SELECT name, detail FROM events ORDER BY id", 2)) do
        lines[#lines + 1] = r[1] .. ":" .. r[2]
    end
    return table.concat(lines, ",")
end
-- Closes the database and frees its object; the functions above then find
-- no records and store nothing.
function TestClose()
    if db == nil then return end
    close(db)
    freeCppSqlite(db)
    db = nil
end
