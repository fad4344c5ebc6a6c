// A connection to one SQLite 3 database file.
//
// SQL text runs exactly as given: the caller composes it. Failures never
// throw; they show as the results below (false, null) and the details go to
// lastError(). Not thread-safe: one thread uses a connection.
#pragma once

#include <memory>
#include <string>

#include "sqlite/CppSQLite3Table.h"

struct sqlite3;

class CppSQLite3DB {
public:
    // A connection with no database open.
    CppSQLite3DB();
    // Closes the database if one is open.
    virtual ~CppSQLite3DB();

    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Opens the database file at `path` (UTF-8), creating a missing file.
    // A database open before is closed first. A null or empty path opens
    // nothing (SQLite would quietly make a temporary database of "", whose
    // data vanishes at close). On failure the connection stays closed.
    void open(const char* path);

    // Closes the database; nothing happens when none is open.
    void close();

    bool isOpen() const { return m_pDB != nullptr; }

    // Whether the open database has a table named `name` (exact match).
    // False when no database is open or the lookup fails.
    bool tableExists(const char* name);

    // Runs the statements of `sql` in order, discarding any rows. True when
    // every statement succeeded; false at the first failure (statements
    // before it have run), or when no database is open.
    bool execSQL(const char* sql);

    // Runs the statements of `sql` in order and returns the rows of the last
    // one that has result columns (an empty result when none has), copied
    // whole into a new table. Null when no database is open or a statement
    // fails.
    std::unique_ptr<CppSQLite3Table> getTable(const char* sql);

    // The message of the last failure, or "" after a success.
    const std::string& lastError() const { return m_strLastError; }

private:
    void Fail(const char* message);

    sqlite3* m_pDB = nullptr;
    std::string m_strLastError;
};
