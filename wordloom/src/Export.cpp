// Placeholder export until the engine lands; returns no words.
#include "Wordloom.h"

std::string getRunWordloom(const char* /*text*/) { return std::string(); }
