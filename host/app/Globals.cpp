// Construction order matters and is only defined within one translation
// unit: keep these definitions together and in this order.
#include "Globals.h"

CGlobalSettingDlg g_settingDlg;

CKelvaneApp theApp;

CLuaInterface g_LuaInterface;
