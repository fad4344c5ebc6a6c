/*
 * Turns the raw text a crash handler left behind into lines a person can read. SymboliseReport
 * parses the text once, then builds a ModuleSymbols from the parsed mappings and walks the frames
 * with two independent lookups: the mapping list gives module and offset, libdwfl gives function
 * and source line. Either may come up empty, and missing header values become question marks, so a
 * report that was cut short still produces output.
 */
#include "crash/CrashReport.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace kelvane::crash {
namespace {

struct Frame {
    std::uint64_t address = 0;
    bool exact = false;
};

struct Mapping {
    std::uint64_t start = 0, end = 0, offset = 0;
    std::string path;
};

struct ParsedReport {
    std::string signal, code, faultAddress, pid, time;
    std::vector<Frame> frames;
    std::vector<Mapping> maps;
};

// A key with nothing behind it gives the same empty result as a line that does not start with the
// key.
std::string ValueAfter(const std::string& line, const char* key) {
    const std::size_t n = std::strlen(key);
    return line.compare(0, n, key) == 0 ? line.substr(n) : std::string();
}

bool ParseMapping(const std::string& line, Mapping& out) {
    // "start-end perms offset dev inode   path"
    unsigned long long start = 0, end = 0, offset = 0;
    char perms[8] = {};
    int pathAt = 0;
    // %n is not counted in the result, so 4 means that range, permissions and offset were read. It
    // records where the path begins; taking the rest of the line from there keeps a path with
    // spaces whole. Anonymous mappings end up with an empty path.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset, &pathAt) < 4)
        return false;
    out.start = start;
    out.end = end;
    out.offset = offset;
    out.path = pathAt > 0 ? line.substr(static_cast<std::size_t>(pathAt)) : std::string();
    return true;
}

ParsedReport Parse(const std::string& raw) {
    ParsedReport r;
    enum class Section { Header, Frames, Maps } section = Section::Header;
    std::istringstream in(raw);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "frames:") {
            section = Section::Frames;
        } else if (line == "maps:") {
            section = Section::Maps;
        } else if (line == "end") {
            break;
        } else if (section == Section::Frames) {
            unsigned long long address = 0;
            int exact = 0;
            // A line cut off after the address still counts as a frame; exact stays 0, so it is
            // treated as a return address.
            if (std::sscanf(line.c_str(), "%llx %d", &address, &exact) >= 1)
                r.frames.push_back({address, exact == 1});
        } else if (section == Section::Maps) {
            Mapping m;
            if (ParseMapping(line, m))
                r.maps.push_back(std::move(m));
        } else {
            if (auto v = ValueAfter(line, "signal: "); !v.empty()) r.signal = v;
            if (auto v = ValueAfter(line, "code: "); !v.empty()) r.code = v;
            if (auto v = ValueAfter(line, "address: "); !v.empty()) r.faultAddress = v;
            if (auto v = ValueAfter(line, "pid: "); !v.empty()) r.pid = v;
            if (auto v = ValueAfter(line, "time: "); !v.empty()) r.time = v;
        }
    }
    return r;
}

// The end is exclusive: with 1000-2000 followed by 2000-3000, address 2000 belongs to the second.
// The result points into maps and must not outlive it.
const Mapping* MappingOf(const std::vector<Mapping>& maps, std::uint64_t address) {
    for (const Mapping& m : maps)
        if (address >= m.start && address < m.end)
            return &m;
    return nullptr;
}

// Where a file was loaded: the start of its mapping at file offset 0.
std::uint64_t LoadBase(const std::vector<Mapping>& maps, const std::string& path) {
    for (const Mapping& m : maps)
        if (m.path == path && m.offset == 0)
            return m.start;
    // Without a mapping at offset 0 the base is 0, and the module offset printed for a frame is
    // then its whole address.
    return 0;
}

std::string Demangle(const char* name) {
    int status = 0;
    // The demangler returns a malloc'ed buffer, hence free. It rejects plain C names such as main,
    // which are then shown unchanged.
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

std::string Hex(std::uint64_t v) {
    // "0x", 16 digits at most and the terminator need 19 bytes.
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
    return buf;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The modules of the crashed process, reported to libdwfl at the addresses
// they had in that process, so its addresses can be looked up as they are.
class ModuleSymbols {
public:
    explicit ModuleSymbols(const std::vector<Mapping>& maps) {
        m_callbacks.find_elf = nullptr;
        m_callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
        m_callbacks.section_address = dwfl_offline_section_address;
        m_callbacks.debuginfo_path = nullptr;
        // The session keeps a pointer to m_callbacks, so that member has to live as long as the
        // session does.
        m_dwfl = dwfl_begin(&m_callbacks);
        if (m_dwfl == nullptr)
            return;
        dwfl_report_begin(m_dwfl);
        std::map<std::string, bool> seen;
        for (const Mapping& m : maps) {
            // A file has one entry for each mapped segment but is reported once. Names such as
            // [heap] or [stack] have no file behind them.
            if (m.path.empty() || m.path[0] != '/' || seen[m.path])
                continue;
            seen[m.path] = true;
            // Ignored when the file is gone or not ELF: its frames show the
            // module and offset only.
            dwfl_report_elf(m_dwfl, BaseName(m.path).c_str(), m.path.c_str(), -1, LoadBase(maps, m.path), false);
        }
        dwfl_report_end(m_dwfl, nullptr, nullptr);
    }
    ~ModuleSymbols() {
        if (m_dwfl != nullptr)
            dwfl_end(m_dwfl);
    }
    // A copy would end the same session twice and leave it pointing at another object's callbacks.
    ModuleSymbols(const ModuleSymbols&) = delete;
    ModuleSymbols& operator=(const ModuleSymbols&) = delete;

    // "function+0xoff at file:line", or empty when nothing is known.
    std::string Describe(std::uint64_t address) const {
        if (m_dwfl == nullptr)
            return {};
        Dwfl_Module* module = dwfl_addrmodule(m_dwfl, address);
        if (module == nullptr)
            return {};
        std::string text;
        GElf_Off offset = 0;
        GElf_Sym sym;
        // Symbol and source line are looked up separately: a module with symbols but no debug
        // information still gives the function, without the "at file:line" part.
        if (const char* name = dwfl_module_addrinfo(module, address, &offset, &sym, nullptr, nullptr, nullptr))
            text = Demangle(name) + "+" + Hex(offset);
        if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
            int lineNo = 0;
            if (const char* file = dwfl_lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr))
                text += (text.empty() ? "at " : " at ") + std::string(file) + ":" + std::to_string(lineNo);
        }
        return text;
    }

private:
    Dwfl_Callbacks m_callbacks{};
    Dwfl* m_dwfl = nullptr;
};

std::string FormatTime(const std::string& seconds) {
    const std::time_t t = static_cast<std::time_t>(std::strtoll(seconds.c_str(), nullptr, 10));
    std::tm tm{};
    char buf[40] = "?";
    // The result is in the local time zone of the reading process. Empty input keeps the "?",
    // while text that is not a number parses as 0 and shows the epoch.
    if (!seconds.empty() && localtime_r(&t, &tm) != nullptr)
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace

std::string SymboliseReport(const std::string& raw) {
    const ParsedReport r = Parse(raw);
    std::ostringstream out;
    out << "Crash report: process " << (r.pid.empty() ? "?" : r.pid) << " ended by signal "
        << (r.signal.empty() ? "?" : r.signal) << " at " << FormatTime(r.time) << " (code "
        << (r.code.empty() ? "?" : r.code) << ", fault address " << (r.faultAddress.empty() ? "?" : r.faultAddress)
        << ")";
    if (r.frames.empty()) {
        out << "\nno backtrace was written";
        return out.str();
    }
    // Built once for all frames because it opens every module file, and only after the early
    // return, so a report without frames opens none.
    const ModuleSymbols symbols(r.maps);
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        // Address 0 is looked up unchanged, since subtracting one would wrap round to the top of
        // the address space.
        const Frame& f = r.frames[i];
        // A return address points after its call; the call itself is one
        // byte before, and may belong to another line or even function.
        const std::uint64_t lookup = f.exact || f.address == 0 ? f.address : f.address - 1;
        out << "\n#" << i << " " << Hex(f.address);
        const Mapping* m = MappingOf(r.maps, f.address);
        // The offset counts from the load base, not from the mapping that was hit: with a module
        // loaded at 0x400000 and its code mapped at 0x401000, address 0x401235 prints as +0x1235.
        if (m != nullptr && !m->path.empty())
            out << " in " << BaseName(m->path) << "+" << Hex(f.address - LoadBase(r.maps, m->path));
        // The function offset belongs to the lookup address. If that return address lies in a
        // function starting at 0x401200, it prints as +0x34, one less than the distance to
        // 0x401235.
        const std::string where = symbols.Describe(lookup);
        if (!where.empty())
            out << " " << where;
    }
    return out.str();
}

}  // namespace kelvane::crash
