// ShortWordKey: a text of at most kMaxBytes bytes as the key of a memo table
// (CDirectCache). It keeps ShortTextKey's two words and the length, which
// identify such a text, and not the text's address, so a stored key stays
// valid after the text is gone.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/ShortTextKey.h"

struct ShortWordKey {
    static constexpr size_t kMaxBytes = 16;

    uint64_t a = 0;
    uint64_t b = 0;
    uint32_t length = 0;

    ShortWordKey() = default;
    // `text` must be at most kMaxBytes long (Fits).
    explicit ShortWordKey(std::string_view text) {
        const ShortTextKey key(text);
        a = key.a;
        b = key.b;
        length = key.length;
    }
    static bool Fits(std::string_view text) { return text.size() <= kMaxBytes; }

    uint64_t Hash() const { return ShortTextKey::Hash(a, b, length); }
    bool operator==(const ShortWordKey&) const = default;
};
