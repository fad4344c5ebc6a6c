/*
 * Turns the text of client.ini into field values. Load gathers the file's bytes and hands them to
 * Parse, which splits them into lines and picks a field by key. Numbers go through helpers that
 * write to the field only once the whole value is accepted, so a bad line leaves what the field
 * held before.
 */
#include "qqclient/ClientSettings.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>

#include "base/ProgramDir.h"

namespace kelvane::qqclient {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // getline splits at '\n' only, so a CRLF file leaves '\r' at the end of each line.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

template <typename T>
void ReadNumber(std::string_view value, T min, T max, T* out) {
    T n{};
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // from_chars stops at the first character it can't use: "12x" yields 12 with end at 'x' and is
    // refused. Both limits are inclusive.
    if (ec != std::errc() || end != value.data() + value.size() || n < min || n > max) return;
    *out = n;
}

void ReadFactor(std::string_view value, double* out) {
    // from_chars for double is not in every standard library we meet; the
    // factor is short, so a stream does.
    std::istringstream in{std::string(value)};
    double d = 0;
    if (!(in >> d) || !in.eof() || !std::isfinite(d) || d < 1.0 || d > 100.0) return;
    *out = d;
}

}  // namespace

void ClientSettings::Parse(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') {
            continue;
        }
        // Only the first '=' splits the line, so "access_token = a=b c" gives "a=b c".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        if (key == "url") {
            if (value.starts_with("ws://") || value.starts_with("wss://")) url = value;
        } else if (key == "access_token") {
            accessToken = value;
        } else if (key == "connect_timeout_ms") {
            ReadNumber(value, 10, 600000, &connectTimeoutMs);
        } else if (key == "request_timeout_ms") {
            ReadNumber(value, 10, 600000, &requestTimeoutMs);
        } else if (key == "send_interval_ms") {
            ReadNumber(value, 0, 600000, &sendIntervalMs);
        } else if (key == "refresh_period_s") {
            ReadNumber(value, 0, 86400 * 7, &refreshPeriodS);
        } else if (key == "reconnect_min_ms") {
            ReadNumber(value, 10, 3600000, &reconnectMinMs);
        } else if (key == "reconnect_max_ms") {
            ReadNumber(value, 10, 3600000, &reconnectMaxMs);
        } else if (key == "heartbeat_factor") {
            ReadFactor(value, &heartbeatFactor);
        } else if (key == "max_frame_bytes") {
            // The LL literals make both limits long long; T is deduced from them and from the
            // field, and must agree.
            ReadNumber(value, 4096LL, 1LL << 30, &maxFrameBytes);
        }
    }
    // Done after the loop so that the order of the two keys doesn't matter.
    if (reconnectMaxMs < reconnectMinMs) reconnectMaxMs = reconnectMinMs;
}

bool ClientSettings::Load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    // The file is a handful of lines; anything past 64 KiB is not ours.
    char buffer[4096];
    std::size_t total = 0;
    // The last, short block makes read fail, yet gcount still reports its bytes.
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
        total += static_cast<std::size_t>(file.gcount());
        // The block that crosses the limit is dropped whole; earlier blocks are still parsed.
        if (total > 64 * 1024) break;
        content.write(buffer, file.gcount());
    }
    Parse(content.str());
    return true;
}

std::string ClientSettings::DefaultPath() {
    return ReadProgramDir() + "/client.ini";
}

}  // namespace kelvane::qqclient
