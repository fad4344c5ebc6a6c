#include "GlobalSettingDlg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BitStream.h"
#include "KString.h"
#include "dataprotect/DataProtect.h"

namespace {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes all of `bytes` to a new file at `path` and syncs it.
bool WriteNewFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace

CGlobalSettingDlg::CGlobalSettingDlg() : m_bSaveOnExit(true) {
    try {
        LoadConfig(ConfigPath());
    } catch (...) {
        // Whatever happened, the values read so far and the defaults stand.
    }
}

CGlobalSettingDlg::~CGlobalSettingDlg() {
    if (!m_bSaveOnExit) return;
    try {
        SaveConfig(ConfigPath());
    } catch (...) {
        // Saving at exit is silent by design.
    }
}

std::string CGlobalSettingDlg::ConfigPath() {
    return std::string(ExeDirectory()) + "/Kelvane.config";
}

void CGlobalSettingDlg::LoadConfig(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    if (bytes.empty()) return;
    BitStream in(bytes);
    try {
        in >> m_strAccount;
        std::string field;
        in >> field;
        if (auto clear = kelvane::UnprotectData(field))
            m_strPassword = std::move(*clear);
        else
            m_strPassword = field;  // an older file with the password in clear
        for (int* option : {&m_bExitPrompt, &m_bAutoRun, &m_bAutoLogin, &m_bAutoReconnect,
                            &m_bSendCrashReport, &m_bEnableLog, &m_bGroupManage}) {
            std::int32_t v = 0;
            in >> v;
            *option = v;
        }
    } catch (const BitStreamError&) {
        // Truncated or damaged: keep what was read, defaults for the rest.
    }
}

std::string CGlobalSettingDlg::Serialize() const {
    std::string field;
    if (!m_strPassword.empty()) {
        // Never store the password in clear: if it cannot be sealed, it is
        // not remembered (the operator types it again).
        if (auto sealed = kelvane::ProtectData(m_strPassword)) field = std::move(*sealed);
    }
    BitStream out;
    out << m_strAccount << field;
    for (int option : {m_bExitPrompt, m_bAutoRun, m_bAutoLogin, m_bAutoReconnect,
                       m_bSendCrashReport, m_bEnableLog, m_bGroupManage})
        out << static_cast<std::int32_t>(option);
    return out.Data();
}

bool CGlobalSettingDlg::SaveConfig(const std::string& path) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    const std::string temp = path + ".new";
    if (!WriteNewFile(temp, Serialize())) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}
