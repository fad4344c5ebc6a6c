/*
 * Seals and opens short secrets with a key kept in a file below the user's configuration folder.
 * ProtectData reads that key, or has MakeKey create it when reading fails, and returns nonce, tag
 * and ciphertext as one string. UnprotectData splits such a string again and never creates a key,
 * since a new key could not open an old blob. Both go through SodiumReady before any cipher call
 * and wipe their copy of the key right after it.
 */
#include "dataprotect/DataProtect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace kelvane {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Owns one descriptor and closes it at scope end, early returns included. Copying is deleted
// because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::string ConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value counts as unset, so the folder does not depend on the working
    // directory.
    if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/kelvane";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/kelvane";
}

bool ReadKey(Key& key) {
    Fd fd(::open(ProtectionKeyPath().c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat st;
    // A file of any other length is treated as no key.
    if (::fstat(fd.get(), &st) != 0 || st.st_size != static_cast<off_t>(key.size())) return false;
    return ::read(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size());
}

bool MakeKey(Key& key) {
    std::error_code ec;
    // The error code is not looked at: if the folder is missing, the open below fails and MakeKey
    // returns false.
    std::filesystem::create_directories(ConfigDir(), ec);
    ::chmod(ConfigDir().c_str(), 0700);
    crypto_secretbox_keygen(key.data());
    const std::string path = ProtectionKeyPath();
    const std::string temp = path + ".new";
    {
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0) return false;
        if (::write(fd.get(), key.data(), key.size()) != static_cast<ssize_t>(key.size()) ||
            ::fsync(fd.get()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
    }
    // link() fails if another process made a key meanwhile: then use theirs.
    const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
    ::unlink(temp.c_str());
    // ReadKey overwrites the key generated above, so the caller seals with the one that is on
    // disk.
    if (!linked) return ReadKey(key);
    return true;
}

static_assert(kSealOverhead == crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);

bool SodiumReady() {
    // sodium_init returns 1 when the library was already started, so only a negative result is a
    // failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string ProtectionKeyPath() {
    return ConfigDir() + "/data.key";
}

std::optional<std::string> ProtectData(std::string_view secret) {
    if (!SodiumReady()) return std::nullopt;
    Key key;
    if (!ReadKey(key) && !MakeKey(key)) return std::nullopt;
    // A 5-byte secret gives 45 bytes: nonce at 0 to 23, tag at 24 to 39, ciphertext from 40.
    std::string blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    // Each blob needs its own nonce, because two secrets sealed under the same key and nonce
    // reveal their XOR.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), out,
                          key.data());
    sodium_memzero(key.data(), key.size());
    return blob;
}

std::optional<std::string> UnprotectData(std::string_view blob) {
    constexpr std::size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // The length check must precede the subtraction below, which would wrap around for a shorter
    // blob. Exactly 40 bytes opens to an empty secret.
    if (!SodiumReady() || blob.size() < kOverhead) return std::nullopt;
    Key key;
    if (!ReadKey(key)) return std::nullopt;
    std::string secret(blob.size() - kOverhead, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(secret.data()), in + crypto_secretbox_NONCEBYTES,
        blob.size() - crypto_secretbox_NONCEBYTES, in, key.data());
    sodium_memzero(key.data(), key.size());
    if (rc != 0) return std::nullopt;
    return secret;
}

}  // namespace kelvane
