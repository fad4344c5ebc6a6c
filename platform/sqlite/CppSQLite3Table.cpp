/*
 * Gives read access to a result that CppSQLite3DB has filled in. Cells lie in one flat vector, row
 * after row, and setRow picks the row that both fieldValue forms read; the form taking a name
 * finds the index and hands over to the other.
 */
#include "sqlite/CppSQLite3Table.h"

#include <cstring>

CppSQLite3Table::CppSQLite3Table() = default;
CppSQLite3Table::~CppSQLite3Table() = default;

int CppSQLite3Table::numFields() const {
    return static_cast<int>(m_fieldNames.size());
}

int CppSQLite3Table::numRows() const {
    return m_nRows;
}

const char* CppSQLite3Table::fieldName(int field) const {
    if (field < 0 || field >= numFields()) return nullptr;
    return m_fieldNames[static_cast<std::size_t>(field)].c_str();
}

const char* CppSQLite3Table::fieldValue(int field) const {
    if (field < 0 || field >= numFields() || m_nCurrentRow < 0 || m_nCurrentRow >= m_nRows)
        return nullptr;
    // With 3 fields, row 1 and field 2 give cell 1 * 3 + 2 = 5. The checks above keep both factors
    // from being negative before the casts.
    const Cell& cell = m_cells[static_cast<std::size_t>(m_nCurrentRow) * m_fieldNames.size() +
                               static_cast<std::size_t>(field)];
    return cell.isNull ? nullptr : cell.text.c_str();
}

const char* CppSQLite3Table::fieldValue(const char* name) const {
    if (name == nullptr) return nullptr;
    for (std::size_t i = 0; i < m_fieldNames.size(); ++i) {
        if (m_fieldNames[i] == name) return fieldValue(static_cast<int>(i));
    }
    return nullptr;
}

void CppSQLite3Table::setRow(int row) {
    // Nothing is checked here; fieldValue compares the row with the range on each read.
    m_nCurrentRow = row;
}
