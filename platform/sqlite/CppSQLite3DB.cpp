/*
 * Wraps one SQLite connection and turns its result codes into return values plus a stored message.
 * Operations that run SQL need a handle from open; they record the error text on an SQLite failure
 * and clear it on success. getTable copies rows into a separate table object, so a result outlives
 * both its statement and the connection.
 */
#include "sqlite/CppSQLite3DB.h"

#include <sqlite3.h>

#include <new>
#include <utility>

namespace {

// Owns one prepared statement.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

}  // namespace

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB() {
    close();
}

// Copying the message may itself run out of memory; the text is then dropped, so reporting a
// failure never throws.
void CppSQLite3DB::Fail(const char* message) {
    try {
        m_strLastError = message != nullptr ? message : "unknown error";
    } catch (...) {
        m_strLastError.clear();
    }
}

void CppSQLite3DB::open(const char* path) {
    close();
    if (path == nullptr || *path == '\0') {
        Fail("no database path");
        return;
    }
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE makes a missing file, but not missing directories. The handle stays in a
    // local until opening has succeeded, so m_pDB never holds a half-open connection.
    const int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite hands out a handle even when opening fails; it must be closed.
        Fail(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return;
    }
    m_pDB = db;
    m_strLastError.clear();
}

void CppSQLite3DB::close() {
    if (m_pDB == nullptr) return;
    // Every statement is finalised before its call returns, so close_v2
    // never has to defer.
    sqlite3_close_v2(m_pDB);
    m_pDB = nullptr;
}

bool CppSQLite3DB::tableExists(const char* name) {
    if (m_pDB == nullptr || name == nullptr) return false;
    sqlite3_stmt* raw = nullptr;
    // The name is bound as a parameter instead of being pasted into the SQL, so quotes in it are
    // plain characters. The type filter leaves out views and indexes.
    if (sqlite3_prepare_v2(m_pDB, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1", -1,
                           &raw, nullptr) != SQLITE_OK) {
        Fail(sqlite3_errmsg(m_pDB));
        return false;
    }
    Statement statement(raw);
    sqlite3_bind_text(raw, 1, name, -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(raw);
    // SQLITE_ROW means the table was found and SQLITE_DONE that it was not; both are successful
    // lookups, and anything else is an error.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        Fail(sqlite3_errmsg(m_pDB));
        return false;
    }
    m_strLastError.clear();
    return rc == SQLITE_ROW;
}

bool CppSQLite3DB::execSQL(const char* sql) {
    if (m_pDB == nullptr || sql == nullptr) {
        Fail("no database open");
        return false;
    }
    char* error = nullptr;
    if (sqlite3_exec(m_pDB, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Fail copies the text, so it has to run before the message SQLite allocated is released
        // below.
        Fail(error != nullptr ? error : sqlite3_errmsg(m_pDB));
        sqlite3_free(error);
        return false;
    }
    m_strLastError.clear();
    return true;
}

std::unique_ptr<CppSQLite3Table> CppSQLite3DB::getTable(const char* sql) {
    if (m_pDB == nullptr || sql == nullptr) {
        Fail("no database open");
        return nullptr;
    }
    try {
        auto table = std::make_unique<CppSQLite3Table>();
        const char* rest = sql;
        // SQLite compiles one statement at a time and points tail at the text after it. For
        // "UPDATE ...; SELECT ...;" the first pass runs the UPDATE, the second the SELECT, and
        // then the text is used up.
        while (*rest != '\0') {
            sqlite3_stmt* raw = nullptr;
            const char* tail = nullptr;
            if (sqlite3_prepare_v2(m_pDB, rest, -1, &raw, &tail) != SQLITE_OK) {
                Fail(sqlite3_errmsg(m_pDB));
                return nullptr;
            }
            Statement statement(raw);
            rest = tail != nullptr ? tail : "";
            if (raw == nullptr) continue;  // only blanks or a comment

            const int columns = sqlite3_column_count(raw);
            // Rows are gathered in a separate result, so a later statement without columns leaves
            // the rows of an earlier SELECT in place.
            CppSQLite3Table result;
            for (int c = 0; c < columns; ++c) {
                const char* name = sqlite3_column_name(raw, c);
                result.m_fieldNames.emplace_back(name != nullptr ? name : "");
            }
            int rc;
            while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c) {
                    CppSQLite3Table::Cell cell;
                    // The type is asked for before the text, because reading a value as text may
                    // convert it and leave its type undefined.
                    if (sqlite3_column_type(raw, c) != SQLITE_NULL) {
                        const auto* text =
                            reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                        if (text == nullptr) throw std::bad_alloc();  // conversion out of memory
                        // The byte count is read after the text, since it then refers to the
                        // converted UTF-8 form; using it keeps zero bytes inside a value.
                        cell.text.assign(text,
                                         static_cast<std::size_t>(sqlite3_column_bytes(raw, c)));
                        cell.isNull = false;
                    }
                    result.m_cells.push_back(std::move(cell));
                }
                ++result.m_nRows;
            }
            // The row loop also ends on errors such as a constraint violation or a busy database;
            // rows read so far are then discarded with the result.
            if (rc != SQLITE_DONE) {
                Fail(sqlite3_errmsg(m_pDB));
                return nullptr;
            }
            // A SELECT that finds no rows still has columns, so it replaces an earlier result with
            // an empty one that keeps its field names.
            if (columns > 0) {
                table->m_fieldNames = std::move(result.m_fieldNames);
                table->m_cells = std::move(result.m_cells);
                table->m_nRows = result.m_nRows;
            }
        }
        m_strLastError.clear();
        return table;
    } catch (const std::bad_alloc&) {
        Fail("out of memory");
        return nullptr;
    }
}
