// Per-user data protection.
//
// Secrets are sealed with libsodium's secretbox (XSalsa20-Poly1305) under a
// random key that only this user can read: the file "data.key" of mode 0600
// in $XDG_CONFIG_HOME/kelvane/ (~/.config/kelvane/ when the variable is
// unset), made on the first ProtectData call. A sealed blob is the 24-byte
// nonce, the 16-byte tag and the ciphertext: 40 bytes more than the secret.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// How many bytes a sealed blob has more than its secret.
inline constexpr std::size_t kSealOverhead = 40;

// Seals `secret`. Returns nothing when the key cannot be read or made.
std::optional<std::string> ProtectData(std::string_view secret);

// Opens a blob made by ProtectData. Returns nothing when there is no key or
// the blob was not sealed with it (damaged, foreign, or clear text).
std::optional<std::string> UnprotectData(std::string_view blob);

// Where the key lives.
std::string ProtectionKeyPath();

}  // namespace kelvane
