// Helpers for the management dialogs' tests: a Lua engine running the test
// script testdata/records.lua over a fresh SQLite database, and a way to
// drive a modal dialog from inside its event loop.
#pragma once

#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "LuaInterface.h"

// Qt text in test failures, as UTF-8.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace dialogtest {

// GBK bytes of UTF-8 text, and back.
std::string Gbk(const std::string& utf8);
std::string Utf8(const std::string& gbk);

// Loads records.lua into `engine` over the database at `dbPath`.
void LoadRecordsScript(CLuaInterface& engine, const std::string& dbPath);

// The data calls the script noted since the last ClearCalls, one per line
// ("LFGetRecordValue(3,1)"), texts as UTF-8.
std::string Calls(CLuaInterface& engine);
void ClearCalls(CLuaInterface& engine);
// How many noted calls begin with `prefix`.
int CountCalls(CLuaInterface& engine, const std::string& prefix);
// Text argument `index` (from 1) of the last call of `function`, as GBK.
std::string Received(CLuaInterface& engine, const std::string& function, int index);

// An engine with the test script over a database in a temporary folder.
class ScriptFixture {
public:
    ScriptFixture();
    ~ScriptFixture();
    CLuaInterface& Engine() { return *m_engine; }
    std::string DbPath() const;

    // Fill the script's tables (UTF-8 texts, stored as GBK).
    void AddKnowledge(const std::string& question, const std::string& a1 = "",
                      const std::string& a2 = "", const std::string& a3 = "");
    void AddMember(const std::string& qq, const std::string& nick, const std::string& last,
                   const std::string& count);
    // `count` records for partner `qq`; record i (from 1) has the body "第i条" and
    // the time "2024-05-01 10:00:i".
    void AddChats(const std::string& qq, const std::string& nick, int count);
    void SetReply(const std::string& text);
    void Begin();
    void Commit();
    // The knowledge rows as the database holds them, "q|a1|a2|a3" per line, UTF-8.
    std::string KnowledgeRows();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CLuaInterface> m_engine;
};

// Runs `dialog` modally; `steps` runs inside its event loop, after which the
// dialog is closed (rejected) if the steps left it open. Returns exec()'s
// result.
int RunModal(QDialog& dialog, const std::function<void()>& steps);

}  // namespace dialogtest
