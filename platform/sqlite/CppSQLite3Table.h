// The whole result of one query, held in memory.
//
// Rows and fields count from 0. The value operations read the current row,
// chosen with setRow (row 0 at first). Every index outside the result, and a
// current row outside it, gives null rather than failing. Texts are the
// database's bytes unchanged. Not thread-safe; nothing here throws.
#pragma once

#include <string>
#include <vector>

class CppSQLite3Table {
public:
    // An empty result: no fields, no rows.
    CppSQLite3Table();
    virtual ~CppSQLite3Table();

    CppSQLite3Table(const CppSQLite3Table&) = delete;
    CppSQLite3Table& operator=(const CppSQLite3Table&) = delete;

    int numFields() const;
    int numRows() const;

    // The name of field `field`, or null when there is no such field.
    const char* fieldName(int field) const;

    // The text of field `field` (or of the first field called `name`,
    // compared byte for byte) in the current row; null when the field or the
    // current row does not exist, or the value is SQL NULL. The pointer stays
    // valid as long as the table lives.
    const char* fieldValue(int field) const;
    const char* fieldValue(const char* name) const;

    // Makes `row` the current row. A row outside the result is accepted; the
    // value operations then give null until a valid row is set.
    void setRow(int row);

private:
    friend class CppSQLite3DB;

    struct Cell {
        std::string text;
        bool isNull = true;
    };

    std::vector<std::string> m_fieldNames;
    std::vector<Cell> m_cells;  // row by row, numFields() cells each
    int m_nRows = 0;
    int m_nCurrentRow = 0;
};
