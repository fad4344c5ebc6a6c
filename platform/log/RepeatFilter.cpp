/*
 * Decides which lines a stream of log entries produces and makes each entry's text fit for the
 * file. Accept compares an entry with the previous one and either counts it or starts a new run,
 * and TakePending closes the run that is still open. OneEntryText works on its own and keeps no
 * state.
 */
#include "log/RepeatFilter.h"

#include <cstdio>

namespace kelvane::log {

std::vector<std::string> CRepeatFilter::Accept(const std::string& entry, Clock::time_point now) {
    std::vector<std::string> out;
    if (m_haveLast && entry == m_lastEntry) {
        ++m_dropped;
        // Measured from the last line written for this run, be it the entry or a count.
        if (now - m_lastWritten >= m_countInterval) {
            out.push_back(CountLine(m_dropped));
            m_dropped = 0;
            m_lastWritten = now;
        }
        return out;
    }
    if (m_dropped > 0)
        out.push_back(CountLine(m_dropped));
    out.push_back(entry);
    m_lastEntry = entry;
    m_haveLast = true;
    m_dropped = 0;
    m_lastWritten = now;
    return out;
}

std::optional<std::string> CRepeatFilter::TakePending() {
    std::optional<std::string> line;
    if (m_dropped > 0)
        line = CountLine(m_dropped);
    m_dropped = 0;
    // The same text arriving later starts a new run and is written again.
    m_haveLast = false;
    m_lastEntry.clear();
    return line;
}

std::string CRepeatFilter::CountLine(std::size_t repeats) {
    return "previous entry repeated " + std::to_string(repeats) + (repeats == 1 ? " more time" : " more times");
}

std::string OneEntryText(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    std::string out;
    out.reserve(end);
    for (std::size_t i = 0; i < end; ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < end && text[i + 1] == '\n')
                ++i;
            out += "\n    ";
        } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace kelvane::log
