// Feeds arbitrary bytes to the loader, then asks a few questions, so that
// whatever a document manages to load is also evaluated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "aiml/MyQuillet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MyQuillet& quillet = MyQuillet::Instance();
    quillet.reset();
    const char* bytes = reinterpret_cast<const char*>(data);
    if (size > 1 << 20) return 0;
    quillet.loadAimlEx(bytes, static_cast<int>(size));

    // GBK questions: a greeting, a wildcard-heavy one, and the input's own
    // first bytes, which often spell one of its patterns.
    static const char* const kQuestions[] = {"\xC4\xE3\xBA\xC3", "A B C D E F G H", "HELLO"};
    for (const char* q : kQuestions) {
        quillet.getResponse(q, false);
        quillet.getResponse(q, true);
    }
    const std::string head(bytes, size < 64 ? size : 64);
    quillet.getResponse(head.c_str(), false);
    return 0;
}
