// The robot host: the application object starts the robot inside Qt's event
// loop and ends it when the operator chooses 安全退出 (or a SIGTERM/SIGINT
// arrives); the configuration is written last, when the settings object is
// destroyed after main returns.
#include <QApplication>
#include <cstdlib>

#include "Globals.h"

int main(int argc, char** argv) {
    // A machine without a display runs the robot on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int code = 0;
    {
        QApplication app(argc, argv);
        if (theApp.InitInstance()) app.exec();
        code = theApp.ExitInstance();
    }
    return code;
}
