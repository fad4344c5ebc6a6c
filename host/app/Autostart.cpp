/*
 * Turns the autostart option into a file on disk. UpdateAutostartEntry asks AutostartEntryPath
 * where the entry belongs, then either removes that file or has AutostartEntryText compose its
 * content and saves it. Paths are escaped on the way into the text: the program path by QuoteExec,
 * the folder and icon by PlainValue.
 */
#include "Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdlib>

namespace {

// A value of the Exec key: quoted, with the characters the desktop entry
// format reserves inside quotes escaped, and '%' doubled (field codes).
std::string QuoteExec(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        // First layer, the quoting of Exec: $ becomes \$ here, and the second loop makes it \\$ in
        // the file.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A single % would start a field code, so 100% is written as 100%%.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The entry format escapes backslashes once more in string values.
    std::string value;
    // One backslash in the path is two after the first loop and four after this one.
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

// A plain string value: no line breaks may end the line early.
std::string PlainValue(const std::string& text) {
    std::string value;
    for (char c : text) {
        // Backslashes are doubled so that a folder holding a literal backslash and n is not read
        // back as a line break.
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '\n') {
            value += "\\n";
        } else if (c == '\r') {
            value += "\\r";
        } else {
            value += c;
        }
    }
    return value;
}

}  // namespace

std::string AutostartEntryPath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // An empty or relative value counts as unset and falls through to HOME.
    if (configHome && configHome[0] == '/') {
        base = configHome;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.config";
    } else {
        return {};
    }
    return base + "/autostart/kelvane.desktop";
}

std::string AutostartEntryText(const std::string& exePath, const std::string& folder,
                               const std::string& iconPath) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Lirra客服机器人\n"
           "Comment=Kelvane\n"
           "Exec=" + QuoteExec(exePath) + "\n"
           "Path=" + PlainValue(folder) + "\n"
           "Icon=" + PlainValue(iconPath) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool UpdateAutostartEntry(bool enabled, const std::string& exePath, std::string* error) {
    const std::string path = AutostartEntryPath();
    if (path.empty()) {
        if (error) *error = "no configuration folder (XDG_CONFIG_HOME and HOME unset)";
        // Without a folder there is no entry to remove, so switching off succeeds and only
        // switching on fails.
        return !enabled;
    }
    const QString file = QString::fromStdString(path);
    if (!enabled) {
        // An entry that is already gone counts as removed.
        if (!QFile::exists(file) || QFile::remove(file)) return true;
        if (error) *error = "cannot remove " + path;
        return false;
    }
    const QFileInfo exe(QString::fromStdString(exePath));
    // For /opt/kelvane/Kelvane the folder is /opt/kelvane and the icon /opt/kelvane/kelvane.png.
    const std::string folder = exe.absolutePath().toStdString();
    const std::string text = AutostartEntryText(exePath, folder, folder + "/kelvane.png");
    // The result is not checked because a missing folder makes the open below fail.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile writes to a temporary file and replaces the entry only in commit(), so a failed or
    // short write leaves the previous entry as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !out.commit()) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}
