#include "log/Logger.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/Codec.h"
#include "base/ProgramDir.h"
#include "log/RepeatFilter.h"

namespace {

// Kelvane.log is the current file; when it reaches the size limit it becomes
// Kelvane.1.log (and so on) and a new Kelvane.log starts. The oldest beyond
// the count is removed, so the log never holds more than about 16 MiB.
constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
constexpr std::size_t kRotatedFiles = 3;

}  // namespace

struct CLogger::Impl {
    // Guards the filter and keeps its decisions and the writes in one order.
    std::mutex lock;
    kelvane::log::CRepeatFilter repeats;
    std::shared_ptr<spdlog::logger> logger;

    void WriteLine(const std::string& line) { logger->info("{}", line); }
};

CLogger& CLogger::Instance() {
    // Deliberately never destroyed: destructors of static objects log at exit.
    static CLogger* instance = new CLogger;
    return *instance;
}

CLogger::CLogger() : m_strPath(kelvane::ReadProgramDir() + "/Kelvane.log"), m_pImpl(new Impl) {
    std::shared_ptr<spdlog::sinks::sink> sink;
    try {
        // A single-threaded sink: Impl::lock serialises every write.
        sink = std::make_shared<spdlog::sinks::rotating_file_sink_st>(m_strPath, kMaxFileBytes, kRotatedFiles);
    } catch (const spdlog::spdlog_ex& e) {
        std::fprintf(stderr, "Kelvane: cannot open the log file %s: %s\n", m_strPath.c_str(),
                     e.what());
        sink = std::make_shared<spdlog::sinks::null_sink_mt>();
    }
    // Not registered with spdlog's registry: that registry is itself a static
    // object and may be gone before our last entries are written.
    m_pImpl->logger = std::make_shared<spdlog::logger>("kelvane", std::move(sink));
    m_pImpl->logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] %v");
    m_pImpl->logger->flush_on(spdlog::level::trace);
    // The count of a run still open at process end; entries written after
    // this (by objects destroyed later) are logged as usual.
    std::atexit([] { CLogger::Instance().WritePendingRepeats(); });
}

void CLogger::WritePendingRepeats() {
    const std::lock_guard<std::mutex> guard(m_pImpl->lock);
    if (const auto line = m_pImpl->repeats.TakePending())
        m_pImpl->WriteLine(*line);
}

CLogger::~CLogger() = default;

void CLogger::writeLog(const char* format, ...) {
    if (format == nullptr) return;
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    std::string text;
    if (static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
    } else {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    const std::string entry = kelvane::log::OneEntryText(kelvane::GbkToUtf8(text));
    const std::lock_guard<std::mutex> guard(m_pImpl->lock);
    for (const std::string& line : m_pImpl->repeats.Accept(entry, kelvane::log::CRepeatFilter::Clock::now()))
        m_pImpl->WriteLine(line);
}
