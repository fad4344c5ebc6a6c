// The program's ordered static objects. They are defined together in
// Globals.cpp so that they are built in this order and destroyed in the
// reverse one: the settings object first (it reads the configuration file),
// then the application object, then the script engine.
#pragma once

#include "GlobalSettingDlg.h"
#include "LuaInterface.h"

extern CGlobalSettingDlg g_settingDlg;

extern CLuaInterface g_LuaInterface;
