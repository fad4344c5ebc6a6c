// Where a bench finds the program folder and the segmenter's pack.
//
// Benches live in build/bench, beside the program folder build/bin, not in
// it. A bench that loads a pack itself takes --pack PATH (default: the
// program folder's pack). A bench that segments through the export cannot
// hand it a path: the export reads "wordloom.db.dll" beside the running
// executable. RunBesidePack runs such a bench as a copy of itself in a
// folder of its own, staged like the program folder: the pack named by
// --pack, the segmenter library, the robot scripts and the demo fixture.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/ProgramDir.h"

namespace bench {

// Set in the environment of a bench staged by RunBesidePack.
inline constexpr const char* kStagedVariable = "KELVANE_BENCH_STAGED";

// build/bin, seen from a bench in build/bench; a staged bench's own folder.
inline std::filesystem::path ProgramFolder() {
    const std::filesystem::path here = kelvane::ReadProgramDir();
    if (std::getenv(kStagedVariable) != nullptr) return here;
    return (here / ".." / "bin").lexically_normal();
}

// The value of option `name` in argv, or "".
inline std::string OptionArgument(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return {};
}

// The value of --pack in argv, or the program folder's pack.
inline std::string PackArgument(int argc, char** argv) {
    const std::string pack = OptionArgument(argc, argv, "--pack");
    return pack.empty() ? (ProgramFolder() / "wordloom.db.dll").string() : pack;
}

// Whether `pack` is a readable file; prints why not, naming the option.
inline bool CheckPack(const std::string& pack) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(pack, ec)) return true;
    std::fprintf(stderr, "no pack at %s (build the tree, or give --pack PATH)\n", pack.c_str());
    return false;
}

// Runs this bench (argv as given) as a copy of itself beside the pack of
// --pack (and the operator's words of --user-dict, when given), and returns the copy's exit status; returns -1 in the copy itself,
// which then runs the bench. The folder is removed afterwards.
inline int RunBesidePack(int argc, char** argv) {
    if (std::getenv(kStagedVariable) != nullptr) return -1;
    const std::string pack = PackArgument(argc, argv);
    if (!CheckPack(pack)) return 2;
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kelvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("cannot make a folder for the bench");
        return 2;
    }
    const fs::path folder = pattern;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path copy = folder / self.filename();
    const fs::path program = ProgramFolder();
    std::error_code ec;
    // The executable is copied (the export looks beside /proc/self/exe,
    // which names the file, not a link); the rest is linked.
    fs::copy_file(self, copy, ec);
    if (!ec) fs::create_symlink(fs::absolute(pack), folder / "wordloom.db.dll", ec);
    const std::string userWords = OptionArgument(argc, argv, "--user-dict");
    if (!ec && !userWords.empty()) {
        fs::create_symlink(fs::absolute(userWords), folder / "wordloom.user.txt", ec);
    }
    for (const char* name : {"libwordloom.so", "Scripts", "onebot-sim-demo.json"}) {
        if (!ec && fs::exists(program / name)) fs::create_symlink(program / name, folder / name, ec);
    }
    int status = 2;
    if (ec) {
        std::fprintf(stderr, "cannot stage the bench in %s: %s\n", folder.c_str(),
                     ec.message().c_str());
    } else {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            setenv(kStagedVariable, "1", 1);
            argv[0] = const_cast<char*>(copy.c_str());
            execv(copy.c_str(), argv);
            std::perror("cannot run the staged bench");
            _exit(127);
        }
        int raw = 0;
        if (child > 0 && waitpid(child, &raw, 0) == child)
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    fs::remove_all(folder, ec);
    return status;
}

}  // namespace bench
