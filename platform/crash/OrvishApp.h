// The crash reporter.
//
// Constructing a COrvishApp installs handlers for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT. When one of them arrives, the handler writes a report
// into the report folder ("Kelvane-crash-<time>-<pid>.txt"): the signal, the
// fault address, the raw return addresses of the crashing thread (unwound by
// libunwind) and the process's module map. Only async-signal-safe calls run
// in the handler, on an alternate stack so a stack overflow is reported too.
// Then the signal is raised again with its default action, so the process
// dies with the status of that signal (and a core, where cores are enabled).
//
// Names are not resolved inside the handler (nothing that does so is safe
// there). DeliverPendingReports, called at the next start, resolves every
// address to function, file and line from the modules' symbols and debug
// information, hands each report to OnReportText and removes its file.
//
// Destroying the object restores the handlers that were in place before.
// One reporter is installed at a time: while one exists, constructing
// another installs nothing (Installed() tells). Crashes of the main thread
// use the alternate stack; other threads are reported too, except for a
// stack overflow.
#pragma once

#include <string>

class COrvishApp {
public:
    // Reports go to the program folder.
    COrvishApp();
    // Reports go to `reportFolder` (no trailing '/').
    explicit COrvishApp(std::string reportFolder);
    virtual ~COrvishApp();

    COrvishApp(const COrvishApp&) = delete;
    COrvishApp& operator=(const COrvishApp&) = delete;

    // Receives each pending report as plain text (several lines). The base
    // does nothing with it; the application writes it to its log.
    virtual void OnReportText(const char* text);

    // Hands every report found in the report folder, oldest first and with
    // its addresses resolved, to OnReportText, then removes its file.
    // Returns how many were handed over. Call on the UI thread at start-up,
    // once the object is fully constructed (OnReportText is virtual).
    int DeliverPendingReports();

    // Whether this object installed the handlers.
    bool Installed() const { return m_bInstalled; }
    const std::string& ReportFolder() const { return m_strFolder; }

private:
    std::string m_strFolder;
    bool m_bInstalled = false;
};
