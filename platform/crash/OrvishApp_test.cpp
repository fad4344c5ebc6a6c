/*
 * Crashes real child processes and checks what the reporter leaves behind. A forked child installs
 * a COrvishApp on a fresh folder and dies by one kind of fault; the parent then plays the next
 * start, with a Collector on the same folder, and checks the delivered text. Further tests use
 * handwritten reports for ordering and truncation, and inspect the signal handlers and the
 * unwinder of the test process itself. Handlers belong to the whole process, so each reporter is
 * scoped to let the next one install.
 */
#include "crash/OrvishApp.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "crash/CrashReport.h"

namespace {

using ::testing::HasSubstr;

// Each crash happens in a function of its own, so the report must name it.
// The faults are real ones the sanitizers do not intercept first (a null
// store or a division by zero would end in their abort instead).
__attribute__((noinline)) void CrashByNullWrite() {
    // Address 8 lies in the first page, which is normally unmapped. Reading it through a volatile
    // hides the constant from the compiler.
    volatile std::uintptr_t firstPage = 8;
    *reinterpret_cast<volatile int*>(firstPage) = 1;
}

__attribute__((noinline)) void CrashByAbort() {
    std::abort();
}

__attribute__((noinline)) void CrashByDivision() {
#if defined(__x86_64__)
    unsigned zero = 0, result = 0;
    // divl divides edx:eax by its operand, so edx is cleared and 7 / 0 traps in the processor. In
    // C++ the division would be undefined and could be optimised away.
    asm volatile("xorl %%edx, %%edx\n\tdivl %1" : "=a"(result) : "r"(zero), "a"(7u) : "rdx", "cc");
    (void)result;
#else
    ::raise(SIGFPE);
#endif
}

__attribute__((noinline)) void CrashByTrap() {
    // On x86 this is an undefined instruction, which arrives as SIGILL.
    __builtin_trap();
}

// Touching a mapped page past the end of its file is a bus error.
__attribute__((noinline)) void CrashByBusError() {
    char path[] = "/tmp/kelvane-bus-XXXXXX";
    const int fd = ::mkstemp(path);
    ::unlink(path);
    // The new file is still empty, so the mapping succeeds although even its first byte lies past
    // the end.
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED)
        return;
    static_cast<volatile char*>(page)[0] = 1;
}

// Volatile, so the compiler cannot conclude that the recursion has no end.
volatile bool g_keepGoing = true;

__attribute__((noinline)) int CrashByRecursion(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // Reading frame after the call rules out a tail call, which would reuse one stack frame and
    // never overflow. At 512 bytes or more a level, an 8 MiB stack is used up within 16384 calls.
    return (g_keepGoing ? CrashByRecursion(depth + 1) : 0) + frame[0];
}

void CrashByStackOverflow() {
    CrashByRecursion(0);
}

class Collector : public COrvishApp {
public:
    using COrvishApp::COrvishApp;
    // Stores a copy, because the text belongs to a local string of DeliverPendingReports.
    void OnReportText(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

std::string NewFolder() {
    // mkdtemp fills in the XXXXXX in place, so the pattern itself becomes the folder's path.
    std::string pattern = ::testing::TempDir() + "kelvane-crash-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

std::vector<std::string> ReportFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Runs `crash` in a child process that has a reporter for `folder`;
// returns the child's wait status.
int RunCrashingChild(const std::string& folder, void (*crash)()) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Created only in the child, so the parent's handlers stay as they are.
        COrvishApp reporter(folder);
        crash();
        ::_exit(0);  // the crash did not happen
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

struct CrashCase {
    const char* name;
    void (*crash)();
    int signal;
    const char* function;  // a frame the backtrace must name
};

// The stack overflow case expects CrashByRecursion, not its caller: the handler writes at most 64
// frames, counted from the innermost, and the caller lies thousands of levels further out.
const CrashCase kCrashes[] = {
    {"null write", CrashByNullWrite, SIGSEGV, "CrashByNullWrite"},
    {"abort", CrashByAbort, SIGABRT, "CrashByAbort"},
    {"division by zero", CrashByDivision, SIGFPE, "CrashByDivision"},
    {"trap instruction", CrashByTrap, SIGILL, "CrashByTrap"},
    {"bus error", CrashByBusError, SIGBUS, "CrashByBusError"},
    {"stack overflow", CrashByStackOverflow, SIGSEGV, "CrashByRecursion"},
};

TEST(OrvishApp, CrashWritesReportThatNextStartHandsOverAndRemoves) {
    for (const CrashCase& c : kCrashes) {
        SCOPED_TRACE(c.name);
        const std::string folder = NewFolder();
        ASSERT_FALSE(folder.empty());

        const int status = RunCrashingChild(folder, c.crash);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        const auto files = ReportFiles(folder);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_THAT(files[0], ::testing::StartsWith(kelvane::crash::kReportPrefix));

        Collector next(folder);
        EXPECT_EQ(next.DeliverPendingReports(), 1);
        ASSERT_EQ(next.texts.size(), 1u);
        const std::string& text = next.texts[0];
        // The trailing space makes the number match as a whole; "signal 1" would otherwise also be
        // found in "signal 11".
        EXPECT_THAT(text, HasSubstr(std::string("signal ") + std::to_string(c.signal) + " "));
        EXPECT_THAT(text, HasSubstr(c.function)) << text;
        EXPECT_THAT(text, HasSubstr("\n#0 0x"));
        EXPECT_TRUE(ReportFiles(folder).empty());
        // A second delivery finds nothing, so no crash is reported twice.
        EXPECT_EQ(next.DeliverPendingReports(), 0);
        std::filesystem::remove_all(folder);
    }
}

TEST(OrvishApp, SeveralReportsAreHandedOverOldestFirst) {
    const std::string folder = NewFolder();
    ASSERT_FALSE(folder.empty());
    // Text order and time order disagree here: "1000000000" sorts before "999999999" as text but
    // is one second later. The larger process id on the older file must not matter either.
    for (const char* name : {"Kelvane-crash-1000000000-7.txt", "Kelvane-crash-999999999-70000.txt"}) {
        FILE* f = std::fopen((folder + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The prefix has 14 characters, so name[14] is the first digit of the time. The reader
        // passes the pid through as text, which lets a word mark each report.
        std::fprintf(f, "Kelvane crash report\nsignal: 6 SIGABRT\npid: %s\n", name[14] == '9' ? "first" : "second");
        std::fclose(f);
    }
    // Not a report name, so it must be neither delivered nor removed.
    FILE* other = std::fopen((folder + "/Kelvane.log").c_str(), "w");
    std::fclose(other);

    Collector next(folder);
    EXPECT_EQ(next.DeliverPendingReports(), 2);
    ASSERT_EQ(next.texts.size(), 2u);
    EXPECT_THAT(next.texts[0], HasSubstr("process first"));
    EXPECT_THAT(next.texts[1], HasSubstr("process second"));
    EXPECT_EQ(ReportFiles(folder), std::vector<std::string>{"Kelvane.log"});
    std::filesystem::remove_all(folder);
}

// A handler cut short leaves a report without module map or end mark; the
// frames are still shown, as raw addresses.
TEST(OrvishApp, ReportCutShortIsStillReadable) {
    const std::string text = kelvane::crash::SymboliseReport(
        "Kelvane crash report\nsignal: 11 SIGSEGV\ncode: 1\naddress: 0x10\npid: 42\ntime: 0\n"
        "frames:\n0x1234 1\n0x5678 0\n");
    EXPECT_THAT(text, HasSubstr("process 42 ended by signal 11 SIGSEGV"));
    EXPECT_THAT(text, HasSubstr("fault address 0x10"));
    EXPECT_THAT(text, HasSubstr("\n#0 0x1234"));
    // Looked up one byte lower, at 0x5677, but printed as written in the report.
    EXPECT_THAT(text, HasSubstr("\n#1 0x5678"));
}

void* HandlerOf(int sig) {
    struct sigaction current {};
    ::sigaction(sig, nullptr, &current);
    // The flag tells which of the two handler fields is in use; they may share storage.
    return (current.sa_flags & SA_SIGINFO) ? reinterpret_cast<void*>(current.sa_sigaction)
                                           : reinterpret_cast<void*>(current.sa_handler);
}

TEST(OrvishApp, DestroyingRestoresPreviousHandlersAndOnlyOneIsInstalled) {
    const std::string folder = NewFolder();
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    std::vector<void*> before;
    for (int sig : signals)
        before.push_back(HandlerOf(sig));
    {
        COrvishApp reporter(folder);
        EXPECT_TRUE(reporter.Installed());
        for (std::size_t i = 0; i < std::size(signals); ++i)
            EXPECT_NE(HandlerOf(signals[i]), before[i]) << signals[i];
        // Destroyed before the first reporter. As it installed nothing, its destructor must leave
        // the first one's handlers alone.
        COrvishApp second(folder);
        EXPECT_FALSE(second.Installed());
    }
    for (std::size_t i = 0; i < std::size(signals); ++i)
        EXPECT_EQ(HandlerOf(signals[i]), before[i]) << signals[i];
    // Installing works again only if the first destructor also cleared the installed flag.
    COrvishApp again(folder);
    EXPECT_TRUE(again.Installed());
    std::filesystem::remove_all(folder);
}

// libunwind also exports the C++ unwinder's entry points; exceptions must
// keep using the compiler's own (libgcc_s, or a sanitizer's interceptor in
// front of it), as they do without the reporter.
TEST(OrvishApp, ExceptionsStillUseTheCompilersUnwinder) {
    // The default search order finds the definition that symbol lookup in this process meets
    // first, and dladdr then names the library it came from.
    void* raise = ::dlsym(RTLD_DEFAULT, "_Unwind_RaiseException");
    ASSERT_NE(raise, nullptr);
    Dl_info info{};
    ASSERT_NE(::dladdr(raise, &info), 0);
    EXPECT_THAT(info.dli_fname, ::testing::Not(HasSubstr("libunwind")));
}

}  // namespace
