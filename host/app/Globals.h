// The program's ordered static objects. They are defined together in
// Globals.cpp so that they are built in this order and destroyed in the
// reverse one: the settings object first (it reads the configuration file),
// then the application object, then the script engine. All three hold data
// only: no widget exists before the QApplication or after it.
#pragma once

#include "GlobalSettingDlg.h"
#include "KelvaneApp.h"
#include "LuaInterface.h"

extern CGlobalSettingDlg g_settingDlg;

extern CKelvaneApp theApp;

extern CLuaInterface g_LuaInterface;
