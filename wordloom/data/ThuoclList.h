// The open domain word lists of Tsinghua University's NLP group (THUOCL):
// one `word<TAB>document frequency` a line, UTF-8, with blanks around the tab
// in most files. One list (place names) starts with a byte-order mark and
// ends its lines with a bare carriage return. The frequencies count
// documents of each domain's own collection: they mean nothing across lists
// until scaled (see CDataBuilder::AddThuocl).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace segdata {

struct ThuoclEntry {
    std::string word;  // GBK, hanzi only
    long frequency = 0;
};

struct ThuoclStats {
    long lines = 0;
    long kept = 0;
    std::map<std::string, long> dropped;  // reason -> count
};

// The list's domain as its file name gives it: "IT" for THUOCL_IT.txt; ""
// for a name of another shape.
std::string ThuoclDomainOf(const std::string& path);

// The segmenter's tag for the words of a domain: ns for place names, nr for
// historical persons, i for idioms, l for lines of poetry, n otherwise.
std::string ThuoclTagOf(const std::string& domain);

// Reads the list in `text` (a whole file). Lines end with \n, \r\n or a bare
// \r. Entries holding anything but GB2312/GBK hanzi (Latin letters, digits,
// marks: `微信SDK`), words GBK cannot spell, and lines whose frequency is not
// a plain number are dropped and counted by reason.
std::vector<ThuoclEntry> ParseThuoclList(const std::string& text, ThuoclStats* stats);

// Reads the file at `path` with ParseThuoclList.
bool ReadThuoclList(const std::string& path, std::vector<ThuoclEntry>* entries,
                    ThuoclStats* stats, std::string* error);

}  // namespace segdata
