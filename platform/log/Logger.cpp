#include "log/Logger.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "base/Codec.h"
#include "base/ProgramDir.h"

struct CLogger::Impl {
    std::shared_ptr<spdlog::logger> logger;
};

CLogger& CLogger::Instance() {
    // Deliberately never destroyed: destructors of static objects log at exit.
    static CLogger* instance = new CLogger;
    return *instance;
}

CLogger::CLogger() : m_strPath(kelvane::ReadProgramDir() + "/Kelvane.log"), m_pImpl(new Impl) {
    std::shared_ptr<spdlog::sinks::sink> sink;
    try {
        sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(m_strPath, false);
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
    m_pImpl->logger->info("{}", kelvane::GbkToUtf8(text));
}
