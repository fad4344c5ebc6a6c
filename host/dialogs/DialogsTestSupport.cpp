/*
 * Stands between a dialog test and the Lua script that plays the data side. A ScriptFixture loads
 * records.lua over a database path in its own temporary folder, fills it through the script's Test
 * functions, and the dialog under test then calls the same engine. The script notes those calls in
 * Lua tables, which Calls, CountCalls and Received read back by evaluating small Lua chunks. Texts
 * go to the script's tables as GBK and come back from Calls and KnowledgeRows as UTF-8.
 */
#include "DialogsTestSupport.h"

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "base/Codec.h"

namespace dialogtest {

std::string Gbk(const std::string& utf8) {
    return kelvane::Utf8ToGbk(utf8);
}

std::string Utf8(const std::string& gbk) {
    return kelvane::GbkToUtf8(gbk);
}

void LoadRecordsScript(CLuaInterface& engine, const std::string& dbPath) {
    std::string quoted;
    for (char c : dbPath) {
        // The path becomes a quoted Lua literal, so backslashes and double quotes get a backslash:
        // a"b is written as a\"b.
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    // DB_PATH is set first so that the script can read it while loading. A failed ASSERT_EQ leaves
    // this function, so the script is then not run.
    ASSERT_EQ(scripttest::RunLua(engine, "DB_PATH = \"" + quoted + "\""), "");
    ASSERT_EQ(scripttest::RunLua(engine, "dofile(\"" DIALOGS_TESTDATA "/records.lua\")"), "");
}

std::string Calls(CLuaInterface& engine) {
    return Utf8(scripttest::Eval(engine, "return table.concat(calls, '\\n')"));
}

void ClearCalls(CLuaInterface& engine) {
    scripttest::RunLua(engine, "calls = {}");
}

int CountCalls(CLuaInterface& engine, const std::string& prefix) {
    // The prefix is pasted into a single-quoted Lua string, so it must hold no single quote or
    // backslash. The comparison is by bytes: "LFAddNewRecord(" compares the first 15.
    const std::string count =
        scripttest::Eval(engine, "local n = 0 for _, c in ipairs(calls) do if c:sub(1, " +
                                     std::to_string(prefix.size()) + ") == '" + prefix +
                                     "' then n = n + 1 end end return n");
    return std::stoi(count);
}

std::string Received(CLuaInterface& engine, const std::string& function, int index) {
    return scripttest::Eval(engine, "local r = received['" + function + "'] return r and r[" +
                                        std::to_string(index) + "]");
}

ScriptFixture::ScriptFixture() : m_engine(std::make_unique<CLuaInterface>()) {
    LoadRecordsScript(*m_engine, DbPath());
}

ScriptFixture::~ScriptFixture() {
    // Runs while the engine and the folder still exist; members go afterwards in reverse order,
    // the engine before the folder its database lies in.
    m_engine->CallFunction("TestClose", nullptr);
}

std::string ScriptFixture::DbPath() const {
    return m_dir.filePath("records.db").toStdString();
}

void ScriptFixture::AddKnowledge(const std::string& question, const std::string& a1,
                                 const std::string& a2, const std::string& a3) {
    EXPECT_TRUE(m_engine->CallFunction("TestAddKnowledge", "ssss", Gbk(question), Gbk(a1), Gbk(a2),
                                       Gbk(a3)));
}

void ScriptFixture::AddMember(const std::string& qq, const std::string& nick,
                              const std::string& last, const std::string& count) {
    EXPECT_TRUE(
        m_engine->CallFunction("TestAddMember", "ssss", Gbk(qq), Gbk(nick), Gbk(last), Gbk(count)));
}

void ScriptFixture::AddChats(const std::string& qq, const std::string& nick, int count) {
    Begin();
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_TRUE(m_engine->CallFunction("TestAddChat", "ssssss", Gbk(qq), Gbk(nick), "in",
                                           "text", "2024-05-01 10:00:" + n, Gbk("第" + n + "条")));
    }
    Commit();
}

void ScriptFixture::SetReply(const std::string& text) {
    EXPECT_TRUE(m_engine->CallFunction("TestSetReply", "s", Gbk(text)));
}

void ScriptFixture::Begin() {
    m_engine->CallFunction("TestBegin", nullptr);
}

void ScriptFixture::Commit() {
    m_engine->CallFunction("TestCommit", nullptr);
}

std::string ScriptFixture::KnowledgeRows() {
    std::string rows;
    m_engine->CallFunction("TestKnowledgeRows", ">s", &rows);
    return Utf8(rows);
}

int RunModal(QDialog& dialog, const std::function<void()>& steps) {
    // The zero timer fires once exec() runs its event loop. Capturing `steps` by reference holds
    // because exec() does not return before the dialog closes.
    QTimer::singleShot(0, &dialog, [&dialog, &steps] {
        steps();
        // Without this a dialog left open by the steps would keep exec() waiting and hang the
        // test.
        if (dialog.isVisible()) dialog.reject();
    });
    return dialog.exec();
}

}  // namespace dialogtest
