-- The knowledge base: records of question keywords and up to three answers,
-- kept in the table `knowledge` and mirrored in memory in row order (the
-- order the operator's dialog numbers them, oldest first), with an index of
-- the keywords by their first character for matching.
--
-- Matching a question:
--  * every keyword of a record found in the question, starting at a
--    character boundary, scores its length in bytes (each keyword once);
--  * the longest word of the question, as the segmenter finds it
--    (getWordloom), scores half its length once for every record with a
--    keyword that holds it but is longer than it (so "退货" finds
--    "七天无理由退货"); half, because that word may be a common one such
--    as "怎么", and a keyword found whole says more;
--  * the record with the highest score wins, the earlier one on a tie; a
--    score below 2 (one ASCII letter) is no match.
-- ASCII letters are compared without case.
local gbk = require("robot.gbk")
local store = require("robot.store")

local knowledge = {}

local records = {}   -- row -> {id=, question=, answers={a1, a2, a3}}
local byFirst = {}   -- first character -> list of {word=, row=}
local wordCache = {} -- segmenter word -> rows whose longer keywords hold it
local wordCacheSize = 0

local sub, quote, int = string.sub, store.quote, store.int

knowledge.SCHEMA = [[
CREATE TABLE IF NOT EXISTS knowledge(
    id INTEGER PRIMARY KEY,
    question TEXT NOT NULL,
    answer1 TEXT NOT NULL,
    answer2 TEXT NOT NULL,
    answer3 TEXT NOT NULL);
]]

local function rebuildIndex()
    byFirst = {}
    wordCache = {}
    wordCacheSize = 0
    for row, rec in ipairs(records) do
        rec.keywords = gbk.keywords(rec.question)
        for _, word in ipairs(rec.keywords) do
            local first = sub(word, 1, gbk.width(word, 1))
            local list = byFirst[first]
            if not list then
                list = {}
                byFirst[first] = list
            end
            list[#list + 1] = {word = word, row = row}
        end
    end
end

-- Reads every record from the database into memory.
function knowledge.load()
    records = {}
    for _, r in ipairs(store.rows("SELECT id, question, answer1, answer2, answer3 FROM knowledge ORDER BY id")) do
        records[#records + 1] = {id = tonumber(r[1]), question = r[2], answers = {r[3], r[4], r[5]}}
    end
    rebuildIndex()
end

function knowledge.count() return #records end

-- Field 1 the question keywords, 2 to 4 the answers; "" outside the records.
function knowledge.field(row, field)
    local rec = records[row]
    if not rec then return "" end
    if field == 1 then return rec.question end
    return rec.answers[field - 1] or ""
end

-- Adds a record at the end. Returns its new row, or 0 when it could not be
-- stored.
function knowledge.add(question, a1, a2, a3)
    local text = store.text
    question, a1, a2, a3 = text(question), text(a1), text(a2), text(a3)
    local ok = store.transaction(
        "INSERT INTO knowledge(question, answer1, answer2, answer3) VALUES(" ..
        quote(question) .. "," .. quote(a1) .. "," .. quote(a2) .. "," .. quote(a3) .. ");")
    if not ok then return 0 end
    local id = tonumber(store.value("SELECT max(id) FROM knowledge"))
    records[#records + 1] = {id = id, question = question, answers = {a1, a2, a3}}
    rebuildIndex()
    return #records
end

-- Adds many records ({question, a1, a2, a3} each) in one transaction.
function knowledge.addAll(list)
    local sql = {}
    for _, r in ipairs(list) do
        sql[#sql + 1] = "INSERT INTO knowledge(question, answer1, answer2, answer3) VALUES(" ..
            quote(r[1]) .. "," .. quote(r[2] or "") .. "," .. quote(r[3] or "") .. "," .. quote(r[4] or "") .. ");"
    end
    local ok = store.transaction(table.concat(sql))
    knowledge.load()
    return ok
end

function knowledge.update(row, question, a1, a2, a3)
    local rec = records[row]
    if not rec then return false end
    local text = store.text
    question, a1, a2, a3 = text(question), text(a1), text(a2), text(a3)
    local ok = store.transaction(
        "UPDATE knowledge SET question=" .. quote(question) .. ", answer1=" .. quote(a1) ..
        ", answer2=" .. quote(a2) .. ", answer3=" .. quote(a3) .. " WHERE id=" .. int(rec.id) .. ";")
    if not ok then return false end
    rec.question, rec.answers = question, {a1, a2, a3}
    rebuildIndex()
    return true
end

function knowledge.delete(row)
    local rec = records[row]
    if not rec then return false end
    if not store.transaction("DELETE FROM knowledge WHERE id=" .. int(rec.id) .. ";") then return false end
    table.remove(records, row)
    rebuildIndex()
    return true
end

function knowledge.clear()
    if not store.transaction("DELETE FROM knowledge;") then return false end
    records = {}
    rebuildIndex()
    return true
end

-- The rows whose keywords hold `word` and are longer than it.
local function rowsHoldingWord(word)
    local rows = wordCache[word]
    if rows then return rows end
    rows = {}
    for row, rec in ipairs(records) do
        for _, kw in ipairs(rec.keywords) do
            if #kw > #word and gbk.contains(kw, word) then
                rows[#rows + 1] = row
                break
            end
        end
    end
    -- Questions are endless; the cache is not.
    if wordCacheSize >= 4096 then
        wordCache = {}
        wordCacheSize = 0
    end
    wordCache[word] = rows
    wordCacheSize = wordCacheSize + 1
    return rows
end

-- The row of the best record for `question`, or nil.
function knowledge.match(question)
    if #records == 0 or question == nil or question == "" then return nil end
    local text = gbk.fold(question)
    local scores, seen = {}, {}
    local starts, n = gbk.starts(text)
    for k = 1, n do
        local p = starts[k]
        local list = byFirst[sub(text, p, p + gbk.width(text, p) - 1)]
        if list then
            for _, entry in ipairs(list) do
                if not seen[entry] and sub(text, p, p + #entry.word - 1) == entry.word then
                    seen[entry] = true
                    scores[entry.row] = (scores[entry.row] or 0) + #entry.word
                end
            end
        end
    end
    -- The segmenter works on a sentence, not on a document.
    if #question <= 512 then
        local word = gbk.fold(getWordloom(question) or "")
        if #word >= 4 then
            local half = math.floor(#word / 2)
            for _, row in ipairs(rowsHoldingWord(word)) do
                scores[row] = (scores[row] or 0) + half
            end
        end
    end
    local best, bestScore = nil, 1
    for row, score in pairs(scores) do
        if score > bestScore or (score == bestScore and best and row < best) then
            best, bestScore = row, score
        end
    end
    return best
end

-- One of the non-empty answers of the best record, picked at random; nil
-- when no record matches or the matching one has no answer.
function knowledge.answer(question)
    local row = knowledge.match(question)
    if not row then return nil end
    local choices = {}
    for _, a in ipairs(records[row].answers) do
        if a ~= "" then choices[#choices + 1] = a end
    end
    if #choices == 0 then return nil end
    return choices[math.random(#choices)]
end

return knowledge
