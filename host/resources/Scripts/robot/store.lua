-- The robot's database: one SQLite file, opened once, in WAL mode with
-- synchronous=NORMAL, so a process killed at any moment leaves a valid
-- database (at worst without its last few transactions).
--
-- The script API has no parameter binding: every text that goes into SQL is
-- written as a literal by store.quote, and every number by store.int.
local store = {}

local db = nil
local failures = 0

-- A text as an SQL string literal. Quotes are doubled; NUL bytes are
-- dropped, because the statement crosses into the host as a C string and
-- would end there. GBK trail bytes are never 0x27, so doubling every quote
-- byte never splits a character.
function store.quote(s)
    s = tostring(s or "")
    s = s:gsub("%z", "")
    return "'" .. (s:gsub("'", "''")) .. "'"
end

-- A text as the database will hold it: NUL bytes dropped (see quote).
function store.text(s)
    return (tostring(s or ""):gsub("%z", ""))
end

-- A number as an SQL integer literal (0 for anything that is not a number).
function store.int(n)
    n = tonumber(n) or 0
    if n ~= n then return "0" end
    return string.format("%d", n >= 0 and math.floor(n) or math.ceil(n))
end

-- Logs a failed statement. Only the first ten and then every thousandth go
-- to the log, so a full disk cannot make the log grow with every message.
local function reportFailure(what)
    failures = failures + 1
    if failures <= 10 or failures % 1000 == 0 then
        print("robot.db: " .. what .. " failed (" .. failures .. " so far)")
    end
end

-- Opens the database at `path` (the host's text; the API hands it on as
-- UTF-8). Returns true when it is open and writable.
function store.open(path)
    store.close()
    db = newCppSqlite()
    openSqlite(db, path)
    if not execSQL(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") then
        reportFailure("open " .. path)
        freeCppSqlite(db)
        db = nil
        return false
    end
    return true
end

function store.close()
    if db then
        close(db)
        freeCppSqlite(db)
        db = nil
    end
end

function store.isOpen() return db ~= nil end

-- Runs statements that yield no rows; true on success.
function store.exec(sql)
    if not db then return false end
    if execSQL(db, sql) then return true end
    reportFailure("statement")
    return false
end

-- Runs `sql` (a list of statements in one text) as one transaction: all
-- of it or nothing.
function store.transaction(sql)
    if not db then return false end
    if execSQL(db, "BEGIN;" .. sql .. "COMMIT;") then return true end
    execSQL(db, "ROLLBACK;")
    reportFailure("transaction")
    return false
end

-- The rows of a query, each an array of its field texts ("" for NULL), or
-- an empty list when the query fails.
function store.rows(sql)
    local out = {}
    if not db then return out end
    local t = getTable(db, sql)
    if not t then
        reportFailure("query")
        return out
    end
    local nRows, nFields = numRows(t), numFields(t)
    for r = 0, nRows - 1 do
        setRow(t, r)
        local row = {}
        for f = 0, nFields - 1 do row[f + 1] = fieldValueByID(t, f) or "" end
        out[r + 1] = row
    end
    freeCppSqliteTable(t)
    return out
end

-- The first field of the first row of a query, or nil.
function store.value(sql)
    local rows = store.rows(sql)
    if rows[1] then return rows[1][1] end
    return nil
end

return store
