// Start with the desktop session: the XDG autostart entry of the robot.
//
// The entry is "kelvane.desktop" in the "autostart" folder of the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config). Desktop sessions
// that follow the XDG autostart rules start the program listed there when
// the user logs in.
#pragma once

#include <string>

// The entry's full path; empty when no configuration folder is known.
std::string AutostartEntryPath();

// The entry's text for the program at `exePath`, run in `folder`, with the
// icon `iconPath` (all paths UTF-8).
std::string AutostartEntryText(const std::string& exePath, const std::string& folder,
                               const std::string& iconPath);

// Writes the entry for `exePath` when `enabled`, removes it when not.
// Returns false with a reason in `error` when the file could not be written
// or removed.
bool UpdateAutostartEntry(bool enabled, const std::string& exePath, std::string* error);
