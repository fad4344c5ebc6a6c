-- GBK text helpers for the default robot script.
--
-- The host hands every text to the script as GBK: a byte from 0x81 to 0xFE
-- starts a two-byte character, every other byte is a character of its own.
-- A trail byte can look like an ASCII letter or punctuation, so nothing here
-- looks at a byte without knowing where its character starts.
local gbk = {}

local byte, sub, char, concat = string.byte, string.sub, string.char, table.concat

-- The width in bytes of the character starting at byte `i` of `s`. A lead
-- byte at the very end (a cut text) counts as one byte.
local function width(s, i)
    local b = byte(s, i)
    if b >= 0x81 and b <= 0xFE and i < #s then return 2 end
    return 1
end
gbk.width = width

-- The start positions of the characters of `s`, and their number.
function gbk.starts(s)
    local starts, n, i, len = {}, 0, 1, #s
    while i <= len do
        n = n + 1
        starts[n] = i
        local b = byte(s, i)
        if b >= 0x81 and b <= 0xFE and i < len then i = i + 2 else i = i + 1 end
    end
    return starts, n
end

-- `s` with the ASCII letters that are characters of their own made
-- lower-case; two-byte characters stay as they are.
function gbk.fold(s)
    if not s:find("[A-Z]") then return s end
    local out, n, i, len = {}, 0, 1, #s
    while i <= len do
        local w = width(s, i)
        local c = sub(s, i, i + w - 1)
        if w == 1 then
            local b = byte(c)
            if b >= 0x41 and b <= 0x5A then c = char(b + 32) end
        end
        n = n + 1
        out[n] = c
        i = i + w
    end
    return concat(out)
end

-- Characters that separate the keywords of a question: ASCII blanks and
-- , ; | / and the GBK full-width comma, enumeration comma, semicolon,
-- vertical bar and ideographic space.
local separators = {
    [" "] = true, ["\t"] = true, ["\r"] = true, ["\n"] = true,
    [","] = true, [";"] = true, ["|"] = true, ["/"] = true,
    ["\163\172"] = true, ["\161\162"] = true, ["\163\187"] = true,
    ["\163\252"] = true, ["\161\161"] = true,
}

-- The keywords of a question text, folded, each once, in order.
function gbk.keywords(s)
    local words, seen, current = {}, {}, {}
    local function finish()
        if #current > 0 then
            local w = gbk.fold(concat(current))
            current = {}
            if not seen[w] then
                seen[w] = true
                words[#words + 1] = w
            end
        end
    end
    local i, len = 1, #s
    while i <= len do
        local w = width(s, i)
        local c = sub(s, i, i + w - 1)
        if separators[c] then finish() else current[#current + 1] = c end
        i = i + w
    end
    finish()
    return words
end

-- Whether `word` occurs in `text` starting at a character boundary of
-- `text` (and so ending at one: both are read from the same boundary).
function gbk.contains(text, word)
    if word == "" then return false end
    local starts, n = gbk.starts(text)
    local wl = #word
    for k = 1, n do
        local p = starts[k]
        if sub(text, p, p + wl - 1) == word then return true end
    end
    return false
end

return gbk
