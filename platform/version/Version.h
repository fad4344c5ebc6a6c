// The program's version text, shown in the window title and the log banner.
#pragma once

// "0.1.0" or, when the build knew its commit, "0.1.0 (1a2b3c4)". The text
// stays valid for the life of the process.
const char* GetVersionString();
