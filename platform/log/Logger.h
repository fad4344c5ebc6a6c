// The program log.
//
// One process-wide logger writes time-stamped entries to "Kelvane.log" in
// the program folder, one entry per writeLog call, in call order. Entries are
// composed from GBK text (the host's text) and stored as UTF-8. Thread-safe.
//
// An entry's text never forges another entry: its line breaks continue on
// indented lines and other control characters are written as \xHH. A run of
// identical entries is written once, followed by a line that counts the
// dropped repeats (when the run ends, and at most once a minute while it
// lasts). The file is rotated by size: Kelvane.log is always the current
// file, older text is in Kelvane.1.log to Kelvane.3.log, 4 MiB each.
//
// The logger is never destroyed, so objects of static lifetime may still log
// from their destructors at process exit. Each entry is flushed as it is
// written, so nothing is lost when the process ends abruptly.
#pragma once

#include <memory>
#include <string>

class CLogger {
public:
    static CLogger& Instance();

    // printf-style. Text that does not come from the program itself must be
    // passed as a value of a fixed "%s" format, never as the format.
    void writeLog(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Full path of the log file.
    const std::string& FilePath() const { return m_strPath; }

    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

private:
    CLogger();
    ~CLogger();
    void WritePendingRepeats();

    struct Impl;
    std::string m_strPath;
    std::unique_ptr<Impl> m_pImpl;
};
