// Where the segmenter finds its data.
#pragma once

#include <string>

// Full path of the pack "wordloom.db.dll" in the folder of the running
// executable (the process's main program, not this library). The folder is
// read once and cached; it is read again only while the cached value is
// empty (the executable's link could not be read).
std::string DefaultPackPath();
