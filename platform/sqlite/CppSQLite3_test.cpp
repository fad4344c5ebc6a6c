/*
 * Tests the connection and its result table together against real SQLite databases. Tests on the
 * fixture each start from the same two-row table in memory, while the standalone ones cover a
 * connection that was never opened and a file that is closed and opened again. Failures are
 * checked through return values and lastError.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sqlite/CppSQLite3DB.h"

namespace {

// GoogleTest builds a new fixture object for each test, and each in-memory database is private to
// its connection, so changes made by one test do not reach another.
class DatabaseTest : public testing::Test {
protected:
    void SetUp() override {
        // open returns nothing, so the comma expression calls it and then yields isOpen as the
        // value to check.
        ASSERT_TRUE((db.open(":memory:"), db.isOpen())) << db.lastError();
        ASSERT_TRUE(
            db.execSQL("CREATE TABLE qa(id INTEGER, question TEXT, answer TEXT);"
                       "INSERT INTO qa VALUES(1, 'a', 'x');"
                       "INSERT INTO qa VALUES(2, 'b', NULL);"));
    }
    CppSQLite3DB db;
};

TEST_F(DatabaseTest, TableHoldsTheWholeResultWithRowsAndFieldsFromZero) {
    auto table = db.getTable("SELECT id, question, answer FROM qa ORDER BY id");
    ASSERT_NE(table, nullptr) << db.lastError();
    EXPECT_EQ(table->numRows(), 2);
    EXPECT_EQ(table->numFields(), 3);
    EXPECT_STREQ(table->fieldName(0), "id");
    EXPECT_STREQ(table->fieldName(2), "answer");
    EXPECT_STREQ(table->fieldValue(0), "1");
    EXPECT_STREQ(table->fieldValue("answer"), "x");
    table->setRow(1);
    EXPECT_STREQ(table->fieldValue("question"), "b");
    // Row 2 was inserted with a NULL answer, which has to stay distinct from an empty text.
    EXPECT_EQ(table->fieldValue(2), nullptr) << "SQL NULL gives null";
    // The table is a copy: later changes to the database do not reach it.
    ASSERT_TRUE(db.execSQL("DELETE FROM qa"));
    EXPECT_STREQ(table->fieldValue(1), "b");
}

TEST_F(DatabaseTest, EveryIndexOutsideTheResultGivesNull) {
    auto table = db.getTable("SELECT question FROM qa ORDER BY id");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->fieldName(-1), nullptr);
    EXPECT_EQ(table->fieldName(1), nullptr);
    EXPECT_EQ(table->fieldValue(1), nullptr);
    EXPECT_EQ(table->fieldValue(-1), nullptr);
    EXPECT_EQ(table->fieldValue("missing"), nullptr);
    EXPECT_EQ(table->fieldValue(static_cast<const char*>(nullptr)), nullptr);
    // The rows are one before the first, one past the last of two, and a very large one, which has
    // to be rejected before it is used to compute a cell position.
    for (int row : {-1, 2, 1 << 30}) {
        table->setRow(row);
        EXPECT_EQ(table->fieldValue(0), nullptr) << "row " << row;
    }
    table->setRow(0);
    EXPECT_STREQ(table->fieldValue(0), "a");
}

TEST_F(DatabaseTest, FailuresShowAsResultsNeverAsExceptions) {
    // The missing table is found only when SQLite compiles the statement, and its message names
    // the table, which shows that lastError carries SQLite's own text.
    EXPECT_FALSE(db.execSQL("INSERT INTO nowhere VALUES(1)"));
    EXPECT_NE(db.lastError().find("nowhere"), std::string::npos) << db.lastError();
    EXPECT_EQ(db.getTable("SELECT * FROM nowhere"), nullptr);
    // The two getTable calls fail for different reasons, an unknown table and a syntax error, and
    // both give null.
    EXPECT_EQ(db.getTable("SELEC nonsense"), nullptr);
    EXPECT_FALSE(db.execSQL(nullptr));
    EXPECT_EQ(db.getTable(nullptr), nullptr);
    EXPECT_FALSE(db.tableExists(nullptr));
}

TEST_F(DatabaseTest, TableExistsMatchesTheNameAsData) {
    EXPECT_TRUE(db.tableExists("qa"));
    EXPECT_FALSE(db.tableExists("q"));
    // Pasted into the query text, this name would make the condition true for every row; as a
    // bound value it is just a name that no table has.
    EXPECT_FALSE(db.tableExists("qa' OR '1'='1"));
}

TEST_F(DatabaseTest, GetTableKeepsTheLastStatementWithColumns) {
    // The UPDATE has no result columns, so the table comes from the SELECT, and the value "y"
    // shows that the UPDATE ran before it.
    auto table =
        db.getTable("UPDATE qa SET answer='y' WHERE id=2; SELECT answer FROM qa WHERE id=2;");
    ASSERT_NE(table, nullptr) << db.lastError();
    EXPECT_STREQ(table->fieldValue(0), "y");
    // A statement without columns succeeds with an empty table, unlike a failure, which gives
    // null.
    auto none = db.getTable("DELETE FROM qa WHERE id=1");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->numRows(), 0);
    EXPECT_EQ(none->numFields(), 0);
    EXPECT_EQ(none->fieldValue(0), nullptr);
}

TEST(Database, ClosedConnectionRefusesEverything) {
    CppSQLite3DB db;
    EXPECT_FALSE(db.tableExists("qa"));
    EXPECT_FALSE(db.execSQL("CREATE TABLE t(a)"));
    EXPECT_EQ(db.getTable("SELECT 1"), nullptr);
    db.close();  // closing twice is harmless
    db.open("");
    EXPECT_FALSE(db.isOpen()) << "an empty path must not open a temporary database";
    db.open(nullptr);
    EXPECT_FALSE(db.isOpen());
}

TEST(Database, OpenCreatesAMissingFileAndReopensIt) {
    // The directory and file names contain non-ASCII UTF-8 bytes, so the test also covers passing
    // such a path to SQLite.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kv_sqlite_" + std::to_string(::getpid()) + "_\xE4\xB8\xAD\xE6\x96\x87");
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "\xE7\x9F\xA5\xE8\xAF\x86.db").string();  // UTF-8
    {
        CppSQLite3DB db;
        db.open(path.c_str());
        ASSERT_TRUE(db.isOpen()) << db.lastError();
        // These bytes are not valid UTF-8. SQLite stores the text without checking it, and the
        // comparison below expects the same four bytes back.
        ASSERT_TRUE(db.execSQL("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('\xC4\xE3\xBA\xC3')"));
        db.open(path.c_str());  // reopening closes the first handle
        // Finding the table after reopening shows that the data went to the file and that open did
        // not start a new database.
        EXPECT_TRUE(db.tableExists("t"));
    }
    EXPECT_TRUE(std::filesystem::exists(path));
    // The first connection was closed at the end of its block, so this one reads what is on disk.
    CppSQLite3DB db;
    db.open(path.c_str());
    auto table = db.getTable("SELECT v FROM t");
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->fieldValue(0), "\xC4\xE3\xBA\xC3");
    // The connection is closed before its file is deleted with the directory.
    db.close();
    std::filesystem::remove_all(dir);
}

}  // namespace
