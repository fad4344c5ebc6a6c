/*
 * Joins the loader, the word tree, the template processor and the conversation behind calls that
 * take and return plain C strings. Loading parses a whole document first and only then adds its
 * categories to the tree, so successive loads add up. Answering converts GBK to UTF-8, runs a
 * processor over the shared tree, conversation and random generator, and converts the reply back.
 * The reply lives in a buffer of the object, so the next call overwrites it.
 */
#include "aiml/MyQuillet.h"

#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "aiml/AimlLoader.h"
#include "aiml/Conversation.h"
#include "aiml/Graphmaster.h"
#include "aiml/Normalizer.h"
#include "aiml/TemplateProcessor.h"
#include "base/Codec.h"
#include "log/Logger.h"

namespace {

constexpr const char* kInternalError = "InternalError!";

// Takes UTF-8 and hands the logger GBK. The text goes in as an argument of "%s", so a percent sign
// in a pattern or file name is not read as a format.
void LogLine(const std::string& utf8) {
    CLogger::Instance().writeLog("%s", kelvane::Utf8ToGbk(utf8).c_str());
}

// File names on this system are normally UTF-8; a GBK name is shown as GBK.
std::string PathForMessage(const char* path) {
    return kelvane::aiml::IsValidUtf8(path) ? std::string(path) : kelvane::GbkToUtf8(path);
}

}  // namespace

struct MyQuillet::Impl {
    kelvane::aiml::CGraphmaster graph;
    kelvane::aiml::CConversation conversation;
    std::mt19937 random{std::random_device{}()};
    std::string reply;      // the buffer getResponse returns
    std::string loadError;  // why the last load failed, UTF-8

    // Returns false so that a caller can record the reason and leave in one statement.
    bool Fail(std::string why) {
        loadError = std::move(why);
        return false;
    }

    // Categories are collected in a local vector, so a document that fails to parse leaves the
    // tree as it was.
    bool Load(std::string_view bytes, std::string_view source) {
        std::vector<kelvane::aiml::LoadedCategory> categories;
        std::vector<std::string> skipped;
        std::string error;
        if (!kelvane::aiml::CAimlLoader::Parse(bytes, categories, error, &skipped))
            return Fail(std::string(source) + ": " + error);
        // A set full of refused categories logs a few of them and a count.
        constexpr std::size_t kShownSkips = 20;
        for (std::size_t i = 0; i < skipped.size() && i < kShownSkips; ++i)
            LogLine("AIML: " + std::string(source) + ": " + skipped[i]);
        // With 25 skipped elements, 20 are logged one by one and this line reports 5 more.
        if (skipped.size() > kShownSkips)
            LogLine("AIML: " + std::string(source) + ": " +
                    std::to_string(skipped.size() - kShownSkips) + " more elements skipped");
        loadError.clear();
        // Document order matters: of two categories with the same path, the later one's template
        // stays.
        for (kelvane::aiml::LoadedCategory& c : categories)
            graph.Add(c.pattern, c.that, c.topic, std::move(c.tmpl));
        return true;
    }
};

MyQuillet& MyQuillet::Instance() {
    static MyQuillet instance;
    return instance;
}

MyQuillet::MyQuillet() : m_pImpl(std::make_unique<Impl>()) {}
MyQuillet::~MyQuillet() = default;

bool MyQuillet::loadAiml(const char* path) {
    if (path == nullptr) return m_pImpl->Fail("no path");
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) return m_pImpl->Fail(PathForMessage(path) + ": cannot open");
        file.seekg(0, std::ios::end);
        const std::streamoff length = file.tellg();
        // tellg gives -1 on failure, so the sign is tested before the cast, which would turn it
        // into a huge number. The limit is checked before the buffer is allocated.
        if (length < 0 || static_cast<unsigned long long>(length) >
                              kelvane::aiml::CAimlLoader::kMaxDocumentBytes) {
            return m_pImpl->Fail(PathForMessage(path) + ": too large or unreadable");
        }
        file.seekg(0, std::ios::beg);
        std::string bytes(static_cast<std::size_t>(length), '\0');
        if (!file.read(bytes.data(), length))
            return m_pImpl->Fail(PathForMessage(path) + ": cannot read");
        return m_pImpl->Load(bytes, PathForMessage(path));
    } catch (const std::exception& e) {
        return m_pImpl->Fail(std::string("loading failed: ") + e.what());
    }
}

bool MyQuillet::loadAimlEx(const char* data, int size) {
    // The size test must come before the cast below, where -1 would become an enormous length.
    if (data == nullptr || size < 1) return m_pImpl->Fail("no data");
    try {
        return m_pImpl->Load(std::string_view(data, static_cast<std::size_t>(size)), "(memory)");
    } catch (const std::exception& e) {
        return m_pImpl->Fail(std::string("loading failed: ") + e.what());
    }
}

const char* MyQuillet::getResponse(const char* text, const bool& flag) {
    Impl& impl = *m_pImpl;
    impl.reply.clear();
    if (text == nullptr) return impl.reply.c_str();
    // Templates change only the predicates; they are kept so that a probe,
    // or a failure halfway through a template, leaves them as they were.
    auto before = impl.conversation.predicates;
    try {
        std::string input = kelvane::GbkToUtf8(text);
        kelvane::aiml::CTemplateProcessor processor(impl.graph, impl.conversation, impl.random);
        std::string reply;
        const bool matched = processor.Respond(input, reply);
        // Converted before the conversation is settled, so an exception here leads to the handler
        // with the history still untouched.
        std::string gbk = kelvane::Utf8ToGbk(reply);
        // A turn without a match is treated like a probe: the predicates go back and nothing joins
        // the history, so the next <that> still refers to the last answered turn.
        if (flag || !matched)
            impl.conversation.predicates = std::move(before);
        else
            impl.conversation.Remember(std::move(input), std::move(reply));
        impl.reply = std::move(gbk);
    } catch (const std::exception& e) {
        // The history needs no undoing for a failed answer, because Remember comes after the
        // template work and the conversion.
        impl.conversation.predicates = std::move(before);
        LogLine(std::string("AIML: no answer: ") + e.what());
        impl.reply = kInternalError;
    } catch (...) {
        impl.conversation.predicates = std::move(before);
        impl.reply = kInternalError;
    }
    return impl.reply.c_str();
}

const std::string& MyQuillet::lastLoadError() const {
    return m_pImpl->loadError;
}

void MyQuillet::reset() {
    // The random generator is left running, so a reset does not repeat earlier random choices.
    m_pImpl->graph.Clear();
    m_pImpl->conversation.Clear();
    m_pImpl->reply.clear();
    m_pImpl->loadError.clear();
}
