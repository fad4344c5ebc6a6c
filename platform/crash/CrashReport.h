// The crash report's file format and its reader.
//
// A report is text written by the signal handler, line by line:
//
//   Kelvane crash report
//   signal: <number> <name>
//   code: <si_code>
//   address: 0x<fault address>
//   pid: <process id>
//   time: <seconds since the epoch>
//   frames:
//   0x<address> <exact: 1 for the faulting instruction, 0 for a return address>
//   ...
//   maps:
//   <the lines of /proc/<pid>/maps>
//   end
//
// A handler that is itself interrupted may leave the file cut short; the
// reader takes what is there.
#pragma once

#include <string>

namespace kelvane::crash {

// File names of reports start with this and end with ".txt".
inline constexpr const char* kReportPrefix = "Kelvane-crash-";

// Turns a raw report into the text an operator reads: the signal, when and
// which process, and one line per frame with the module, function, offset,
// source file and line where the debug information has them. Addresses whose
// module is gone or has no symbols are shown as module plus offset.
std::string SymboliseReport(const std::string& raw);

}  // namespace kelvane::crash
