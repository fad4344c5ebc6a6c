/*
 * Joins the pack's file name to a folder kept between calls.
 */
#include "store/PackPath.h"

#include "base/ProgramDir.h"

std::string DefaultPackPath() {
    static std::string programDir;
    if (programDir.empty()) programDir = kelvane::ReadProgramDir();
    return programDir + "/wordloom.db.dll";
}
