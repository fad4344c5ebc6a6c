// A small program with the robot's own static objects (host/app/Globals.cpp)
// that uses the management dialogs the way an operator does and ends. The
// dialogs' test runs it and looks at what it left behind:
//   dialogs_exit_probe SCRIPT DB_PATH
// loads the Lua file SCRIPT with the global DB_PATH set, opens the knowledge
// base twice (adding the record "退出时保存" the first time) and the settings
// once (turning on automatic reconnection and the log, confirmed), then
// returns from main. What the knowledge base's object hands the script while
// the statics are destroyed, and the configuration file the settings object
// writes then, show whether each ran in its place.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <string>

#include <lua.hpp>

#include "Globals.h"
#include "ManagementDialogs.h"

namespace {

// Runs `steps` on the modal dialog inside the next Open call's event loop.
template <typename Steps>
void WithOpenDialog(Steps steps) {
    QTimer::singleShot(0, [steps] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            steps(*dialog);
    });
}

void Click(QDialog& dialog, const char* id) {
    if (auto* button = dialog.findChild<QPushButton*>(id)) button->click();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dialogs_exit_probe SCRIPT DB_PATH\n");
        return 2;
    }
    QApplication app(argc, argv);
    lua_State* L = g_LuaInterface.GetLuaState();
    lua_pushstring(L, argv[2]);
    lua_setglobal(L, "DB_PATH");
    const std::string script = argv[1];
    g_LuaInterface.LoadScriptFile(script.c_str());

    WithOpenDialog([](QDialog& dialog) {
        dialog.findChild<QTextEdit*>("1011")->setPlainText(QString::fromUtf8("退出时保存"));
        Click(dialog, "5");
        dialog.reject();
    });
    OpenKnowledgeBase(nullptr);
    WithOpenDialog([](QDialog& dialog) { dialog.reject(); });
    OpenKnowledgeBase(nullptr);

    WithOpenDialog([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>("1011")->setChecked(true);
        dialog.findChild<QCheckBox*>("1013")->setChecked(true);
        Click(dialog, "1");
    });
    OpenSettings(nullptr);
    return 0;
}
