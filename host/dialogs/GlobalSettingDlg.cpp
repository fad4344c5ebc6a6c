#include "GlobalSettingDlg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "BitStream.h"
#include "KString.h"
#include "base/Codec.h"
#include "dataprotect/DataProtect.h"
#include "log/Logger.h"

namespace {

// Nothing when the file cannot be opened (missing is not damaged).
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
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

// Keeps the bytes of a damaged file beside it, so that defaults saved at exit
// do not silently replace what may still be recovered by hand.
void KeepDamaged(const std::string& path, const std::string& bytes, std::size_t readUpTo) {
    const std::string bad = path + ".bad";
    const bool kept = WriteNewFile(bad, bytes);
    CLogger::Instance().writeLog(
        "[settings] %s is damaged (%zu bytes, unreadable from byte %zu): %s %s",
        kelvane::Utf8ToGbk(path).c_str(), bytes.size(), readUpTo,
        kept ? "kept as" : "could not keep it as", kelvane::Utf8ToGbk(bad).c_str());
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

bool CGlobalSettingDlg::LooksSealed(const std::string& field) {
    if (field.size() <= kelvane::kSealOverhead) return false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c < 0x20 || c == 0x7F || c == 0x80 || c == 0xFF) return true;
        if (c < 0x80) continue;
        if (i + 1 == field.size()) return true;
        const auto trail = static_cast<unsigned char>(field[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return true;
    }
    return false;
}

void CGlobalSettingDlg::LoadConfig(const std::string& path) {
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) return;
    BitStream in(*bytes);
    try {
        in >> m_strAccount;
        std::string field;
        in >> field;
        ReadPasswordField(std::move(field));
        for (int* option : {&m_bExitPrompt, &m_bAutoRun, &m_bAutoLogin, &m_bAutoReconnect,
                            &m_bSendCrashReport, &m_bEnableLog, &m_bGroupManage}) {
            std::int32_t v = 0;
            in >> v;
            *option = v;
        }
    } catch (const BitStreamError&) {
        // Truncated or damaged: keep what was read, defaults for the rest.
        KeepDamaged(path, *bytes, in.Position());
    }
}

void CGlobalSettingDlg::ReadPasswordField(std::string field) {
    m_strPassword.clear();
    m_strUnopenedField.clear();
    if (auto clear = kelvane::UnprotectData(field)) {
        m_strPassword = std::move(*clear);
    } else if (LooksSealed(field)) {
        // Sealed under a key we do not have: taking it as clear text would
        // log in with junk and seal the junk at exit, losing the password
        // for good. Keep the field for a key that can open it.
        m_strUnopenedField = std::move(field);
        CLogger::Instance().writeLog(
            "[settings] the saved password cannot be opened with this user's key (%s); "
            "it is kept in the file, type the password again to replace it",
            kelvane::Utf8ToGbk(kelvane::ProtectionKeyPath()).c_str());
    } else {
        m_strPassword = std::move(field);  // an older file with the password in clear
    }
}

std::string CGlobalSettingDlg::Serialize() const {
    std::string field = m_strPassword.empty() ? m_strUnopenedField : std::string();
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
