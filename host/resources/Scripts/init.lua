-- Kelvane's default robot script.
--
-- Answers friends and temporary sessions from the knowledge base, else from
-- the AIML demo set, else with the default reply; answers groups from the
-- knowledge base only, so the robot stays quiet there unless it knows the
-- answer. Keeps the knowledge base, every message in and out, the contacts'
-- nicknames and the default reply in one SQLite file, robot.db, in the
-- program folder (or in the folder named by the global KELVANE_DATA_DIR when
-- it is set before this file runs: kelvane-console --data).
--
-- The host calls the functions below (the script contract); all text is
-- GBK. Nothing here blocks: every database write is one short transaction
-- in WAL mode, and the tick does nothing but write the contacts learned
-- since the last tick.

-- The folder of this file: its modules (robot/*.lua) and the AIML set
-- (aiml/) live beside it.
local here = debug.getinfo(1, "S").source:match("^@(.*)[/\\][^/\\]*$") or "."
if not package.path:find(here .. "/?.lua", 1, true) then
    package.path = here .. "/?.lua;" .. package.path
end
-- A second load of this file starts afresh.
for _, name in ipairs({"robot.gbk", "robot.store", "robot.knowledge", "robot.chatlog"}) do
    package.loaded[name] = nil
end

local store = require("robot.store")
local knowledge = require("robot.knowledge")
local chatlog = require("robot.chatlog")

local MSG_FRIEND, MSG_GROUP, MSG_SESSION = 1, 2, 3

local DEFAULT_REPLY = "您好，我是小凯数码的客服机器人。这个问题我暂时回答不了，" ..
    "您可以换个说法，或者留下联系方式，人工客服会尽快联系您。"
-- The AIML files of the demo set that answer; its catch-all (fallback.aiml)
-- is left out so that the default reply is the last word.
local AIML_FILES = {"greetings.aiml", "service.aiml"}

local defaultReply = DEFAULT_REPLY
local askedStranger = {}

local function dataDir()
    local dir = KELVANE_DATA_DIR
    if type(dir) == "string" and dir ~= "" then return dir end
    return getRootPath()
end

local function setting(key)
    return store.value("SELECT value FROM setting WHERE key=" .. store.quote(key))
end

local function setSetting(key, value)
    return store.transaction("INSERT OR REPLACE INTO setting(key, value) VALUES(" ..
        store.quote(key) .. "," .. store.quote(value) .. ");")
end

local function openDatabase()
    if not store.open(dataDir() .. "/robot.db") then return end
    store.transaction(knowledge.SCHEMA .. chatlog.SCHEMA ..
        "CREATE TABLE IF NOT EXISTS setting(key TEXT PRIMARY KEY, value TEXT NOT NULL);")
    knowledge.load()
    -- The demo shop's records go into the first database only: once loaded
    -- (or once the database had records of its own), an operator who clears
    -- the knowledge base keeps it empty.
    if not setting("demo_loaded") then
        if knowledge.count() == 0 then
            knowledge.addAll(require("robot.demo_kb"))
        end
        setSetting("demo_loaded", "1")
    end
    local reply = setting("default_reply")
    if reply then defaultReply = reply end
    chatlog.loadContacts()
end

local function loadAimlSet()
    for _, file in ipairs(AIML_FILES) do
        if not loadAiml(here .. "/aiml/" .. file) then
            print("init.lua: AIML file not loaded: " .. file)
        end
    end
end

math.randomseed(os.time())
openDatabase()
loadAimlSet()

-- The answer to `text`: the knowledge base's; then, when `chatty`, the AIML
-- set's, then the default reply. nil when there is none.
local function answerFor(text, chatty)
    local answer = knowledge.answer(text)
    if answer then return answer end
    if not chatty then return nil end
    answer = getResponse(text)
    if answer and answer ~= "" then return answer end
    if defaultReply ~= "" then return defaultReply end
    return nil
end

local function nameOf(uin)
    return chatlog.nickname(uin) or tostring(store.int(uin))
end

-- Answers one message and records it and the answer.
local function handle(kind, partner, group, time, text)
    local reply = answerFor(text, kind ~= MSG_GROUP)
    if reply then sendMsg(kind, partner, reply) end
    local name
    if kind == MSG_GROUP then name = "群 " .. store.int(partner) else name = nameOf(partner) end
    chatlog.record({partner = partner, kind = kind, group = group, name = name, partnerName = name,
                    time = time, text = text, reply = reply, replyTime = reply and getCurrentTime()})
end

-- Events -------------------------------------------------------------------

function OnRecvBudyMsg(uin, time, text)
    handle(MSG_FRIEND, uin, 0, time, text)
end

function OnRecvGroupMsg(group, time, text)
    handle(MSG_GROUP, group, group, time, text)
end

function OnRecvSessMsg(group, uin, time, text)
    if not chatlog.nickname(uin) and not askedStranger[uin] then
        askedStranger[uin] = true
        updateStrangerInfo(uin)
    end
    handle(MSG_SESSION, uin, group, time, text)
end

function OnUpdateBuddyInfo(uin, nickname, number)
    chatlog.setNickname(uin, nickname)
end

function OnUpdateBuddyNickName(uin, nickname)
    chatlog.setNickname(uin, nickname)
end

function OnUpdateBuddyNumber(uin, number) end

function OnUpdateGroup(a, b, c) end

-- The tick: writes the nicknames learned since the last one (a buddy list
-- of hundreds arrives as hundreds of events, and becomes one transaction).
function LFRunOnce(tick)
    chatlog.flush()
end

-- Knowledge base ---------------------------------------------------------

function LFLoadAllDatas() knowledge.load() end

-- Every change is stored when it is made; at exit the write-ahead log is
-- folded back into the database file.
function LFSaveAllDatas()
    chatlog.flush()
    store.exec("PRAGMA wal_checkpoint(PASSIVE);")
end

function LFGetRecordRowCount() return knowledge.count() end

function LFGetRecordValue(row, field) return knowledge.field(row, field) end

function LFAddNewRecord(question, a1, a2, a3) return knowledge.add(question, a1, a2, a3) end

function LFDelRecord(row) knowledge.delete(row) end

function LFUpdateRecord(row, question, a1, a2, a3) knowledge.update(row, question, a1, a2, a3) end

function LFClearAllRecords() knowledge.clear() end

-- Chat records -----------------------------------------------------------

function LFLoadAllMembersInfo() chatlog.loadPartners() end

function LFGetMembersInfoRecordRowCount() return chatlog.partnerCount() end

function LFGetMembersInfoRecordValue(row, field) return chatlog.partnerField(row, field) end

function LFLoadAllChatMsgInfo(number) chatlog.loadChat(number) end

function LFGetChatMsgInfoRecordRowCount() return chatlog.chatCount() end

function LFGetChatMsgInfoRecordValue(row, field) return chatlog.chatField(row, field) end

-- Default reply ----------------------------------------------------------

function LFGetDefaultMessage() return defaultReply end

function LFSetDefaultMessage(text)
    text = store.text(text)
    if setSetting("default_reply", text) then defaultReply = text end
end
