// The library's one export. Everything the engine may throw stops here.
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "store/PackPath.h"
#include "engine/Result.h"
#include "Wordloom.h"
#include "base/Codec.h"
#include "log/Logger.h"

namespace {

// Paragraphs of this many bytes or more are refused.
constexpr size_t kMaxParagraphBytes = 256;

// The engine runs with whatever loaded; what did not load goes to the
// program log once, so that an operator can tell a damaged pack from poor
// segmentation.
// The operator's word list: a line skipped, or a file that cannot be read,
// is named in the log with what is wrong; the words of the other lines count.
void LogUserWordProblems(const CLoadStatus::UserWordsReport& report) {
    if (!report.error.empty()) {
        CLogger::Instance().writeLog("Wordloom: %s", kelvane::Utf8ToGbk(report.error).c_str());
    }
    const std::string where = kelvane::Utf8ToGbk(report.path);
    for (const UserDictionaryProblem& problem : report.skipped) {
        CLogger::Instance().writeLog("Wordloom: %s line %d skipped: %s", where.c_str(), problem.line,
                                     problem.message.c_str());
    }
}

void LogIncompleteLoad(const std::string& pack, const CLoadStatus& status) {
    LogUserWordProblems(status.UserWords());
    if (status.Ok()) return;
    const std::string where = kelvane::Utf8ToGbk(pack);
    if (status.NoPack()) {
        CLogger::Instance().writeLog("Wordloom: cannot open the pack %s; segmenting without dictionaries",
                                     where.c_str());
        return;
    }
    CLogger::Instance().writeLog("Wordloom: the pack %s is damaged (%s); segmenting with the rest",
                                 where.c_str(), status.Describe().c_str());
}

}  // namespace

std::string getRunWordloom(const char* text) {
    std::string result;
    if (text == nullptr || text[0] == '\0' ||
        strnlen(text, kMaxParagraphBytes) >= kMaxParagraphBytes) {
        return result;
    }
    try {
        // Built on the first call that gets this far and kept until the library
        // is unloaded. The engine (a few megabytes of tables) lives on the
        // heap. When building it throws, it stays unbuilt and the next call
        // tries again.
        static std::unique_ptr<CResult> engine;
        if (!engine) {
            auto built = std::make_unique<CResult>();
            const std::string pack = DefaultPackPath();
            LogIncompleteLoad(pack, built->LoadStores(pack));
            engine = std::move(built);
        }
        engine->SetTagWidth(0);
        engine->SetPrintStyle(CResult::PlainStyle);
        std::string out;
        out.reserve(1024);
        if (engine->AnalyzeParagraph(text, &out)) result = std::move(out);
    } catch (...) {
        result.clear();
    }
    return result;
}
