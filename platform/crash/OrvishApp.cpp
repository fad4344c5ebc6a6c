#include "crash/OrvishApp.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "base/ProgramDir.h"
#include "crash/CrashReport.h"

namespace {

constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr std::size_t kAltStackSize = 128 * 1024;

// Everything the handler touches is prepared here beforehand: it may not
// allocate, lock or call anything that is not async-signal-safe. The state is
// trivially destructible and constant-initialised, so a reporter that is a
// static object of another file (the application object) may install and
// remove the handlers whatever the order of static construction and
// destruction.
struct HandlerState {
    char pathPrefix[4096] = {};  // "<folder>/Kelvane-crash-"
    std::array<struct sigaction, kSignals.size()> previous{};
    stack_t previousAltStack{};
    alignas(16) char altStack[kAltStackSize] = {};
    std::atomic<long> handlingThread{0};
};

HandlerState g_state;
std::atomic<bool> g_installed{false};

// ---- async-signal-safe helpers: no libc formatting, no allocation ----

class SafeWriter {
public:
    explicit SafeWriter(int fd) : m_fd(fd) {}
    void Str(const char* s) { Bytes(s, std::strlen(s)); }
    void Bytes(const char* s, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(m_fd, s, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return;
            s += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    void Dec(long long v) {
        char buf[24];
        Bytes(buf, FormatDec(v, buf));
    }
    void Hex(std::uint64_t v) {
        char buf[20];
        int n = 0;
        char digits[16];
        do {
            digits[n++] = "0123456789abcdef"[v & 0xf];
            v >>= 4;
        } while (v != 0);
        buf[0] = '0';
        buf[1] = 'x';
        for (int i = 0; i < n; ++i)
            buf[2 + i] = digits[n - 1 - i];
        Bytes(buf, static_cast<std::size_t>(n + 2));
    }
    static std::size_t FormatDec(long long v, char* out) {
        char digits[24];
        int n = 0;
        const bool negative = v < 0;
        unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        std::size_t len = 0;
        if (negative)
            out[len++] = '-';
        while (n > 0)
            out[len++] = digits[--n];
        return len;
    }

private:
    int m_fd;
};

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "?";
    }
}

long CurrentThreadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

// Dies by `sig` with its default action. For a fault, returning from the
// handler would run the faulting instruction again; raising covers the
// signals that were sent (abort, kill), and is delivered as soon as the
// handler returns, since `sig` is blocked while it runs.
void DieByDefault(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

int OpenReportFile() {
    char path[sizeof g_state.pathPrefix + 64];
    std::size_t len = std::strlen(g_state.pathPrefix);
    std::memcpy(path, g_state.pathPrefix, len);
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    len += SafeWriter::FormatDec(now.tv_sec, path + len);
    path[len++] = '-';
    len += SafeWriter::FormatDec(::getpid(), path + len);
    std::memcpy(path + len, ".txt", 5);
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

void WriteFrames(SafeWriter& out, ucontext_t* context) {
    unw_cursor_t cursor;
    // Starting from the interrupted context skips the handler's own frames.
    if (unw_init_local2(&cursor, reinterpret_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME) < 0)
        return;
    for (int i = 0; i < kMaxFrames; ++i) {
        unw_word_t ip = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) < 0 || ip == 0)
            break;
        out.Hex(ip);
        // The first frame is the interrupted instruction itself; later ones
        // are return addresses.
        out.Str(i == 0 ? " 1\n" : " 0\n");
        if (unw_step(&cursor) <= 0)
            break;
    }
}

void CopyModuleMap(SafeWriter& out) {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.Bytes(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
}

void OnFatalSignal(int sig, siginfo_t* info, void* rawContext) {
    const int savedErrno = errno;
    const long self = CurrentThreadId();
    long expected = 0;
    if (!g_state.handlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // The handler itself failed: give up on the report.
            DieByDefault(sig);
            return;
        }
        // Another thread is writing its report and will end the process.
        for (;;)
            ::pause();
    }
    const int fd = OpenReportFile();
    if (fd >= 0) {
        SafeWriter out(fd);
        out.Str("Kelvane crash report\nsignal: ");
        out.Dec(sig);
        out.Str(" ");
        out.Str(SignalName(sig));
        out.Str("\ncode: ");
        out.Dec(info != nullptr ? info->si_code : 0);
        out.Str("\naddress: ");
        out.Hex(info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0);
        out.Str("\npid: ");
        out.Dec(::getpid());
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        out.Str("\ntime: ");
        out.Dec(now.tv_sec);
        out.Str("\nframes:\n");
        WriteFrames(out, static_cast<ucontext_t*>(rawContext));
        out.Str("maps:\n");
        CopyModuleMap(out);
        out.Str("end\n");
        ::fsync(fd);
        ::close(fd);
    }
    errno = savedErrno;
    DieByDefault(sig);
}

bool InstallHandlers(const std::string& folder) {
    bool expected = false;
    if (!g_installed.compare_exchange_strong(expected, true))
        return false;
    const std::string prefix = folder + "/" + kelvane::crash::kReportPrefix;
    const std::size_t n = std::min(prefix.size(), sizeof g_state.pathPrefix - 1);
    std::memcpy(g_state.pathPrefix, prefix.data(), n);
    g_state.pathPrefix[n] = '\0';
    g_state.handlingThread = 0;

    // A stack overflow leaves no stack to run the handler on.
    stack_t alt{};
    alt.ss_sp = g_state.altStack;
    alt.ss_size = kAltStackSize;
    ::sigaltstack(&alt, &g_state.previousAltStack);

    // libunwind reads the unwind tables on first use; do that here, not in
    // the handler.
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) == 0 && unw_init_local(&cursor, &context) == 0)
        unw_step(&cursor);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_state.previous[i]);
    return true;
}

void RemoveHandlers() {
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_state.previous[i], nullptr);
    ::sigaltstack(&g_state.previousAltStack, nullptr);
    g_installed = false;
}

bool IsReportName(const std::string& name) {
    const std::string prefix = kelvane::crash::kReportPrefix;
    const std::string suffix = ".txt";
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> PendingReports(const std::string& folder) {
    std::vector<std::string> names;
    struct CloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get()))
        if (IsReportName(entry->d_name))
            names.emplace_back(entry->d_name);
    // Oldest first, by the time in the name.
    const auto timeOf = [](const std::string& name) {
        return std::strtoll(name.c_str() + std::strlen(kelvane::crash::kReportPrefix), nullptr, 10);
    };
    std::sort(names.begin(), names.end(), [&timeOf](const std::string& a, const std::string& b) {
        const long long ta = timeOf(a), tb = timeOf(b);
        return ta != tb ? ta < tb : a < b;
    });
    return names;
}

}  // namespace

COrvishApp::COrvishApp() : COrvishApp(kelvane::ReadProgramDir()) {}

COrvishApp::COrvishApp(std::string reportFolder) : m_strFolder(std::move(reportFolder)) {
    m_bInstalled = InstallHandlers(m_strFolder);
}

COrvishApp::~COrvishApp() {
    if (m_bInstalled)
        RemoveHandlers();
}

void COrvishApp::OnReportText(const char* /*text*/) {}

int COrvishApp::DeliverPendingReports() {
    int delivered = 0;
    for (const std::string& name : PendingReports(m_strFolder)) {
        const std::string path = m_strFolder + "/" + name;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream raw;
        raw << in.rdbuf();
        in.close();
        const std::string text = kelvane::crash::SymboliseReport(raw.str());
        OnReportText(text.c_str());
        ++delivered;
        // Removed even if it could not be read: a file that cannot be read
        // would otherwise be handed over, empty, at every start.
        ::unlink(path.c_str());
    }
    return delivered;
}
