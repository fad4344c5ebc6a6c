// Quillet: the AIML interpreter that scripts reach through loadAiml,
// loadAimlEx and getResponse.
//
// It reads AIML 1.0.1 categories (see aiml/AimlLoader.h for the accepted
// documents and aiml/Template.h for the template elements) into one
// graphmaster and answers texts from it. Patterns and inputs are normalised
// alike for Chinese (aiml/Normalizer.h): "你好 *", "你好*" and "你 好 *" are
// the same pattern, and the input "你好，机器人！" matches it.
//
// Text in and out is GBK, the host's text. Inside, everything is UTF-8; a
// reply character that GBK cannot hold comes out as '?'.
//
// There is one conversation for the whole process: the predicates set by
// <set>, the topic, and the history behind <that> and <input> are shared by
// every caller, because the calls carry no partner.
//
// Not thread-safe: call from one thread (the host's user-interface thread).
#pragma once

#include <memory>
#include <string>

class MyQuillet {
public:
    // The one interpreter of the process, created on first use.
    static MyQuillet& Instance();

    // Loads the AIML file at `path` (passed to the file system unchanged).
    // A file that cannot be read, is not well-formed XML, has a DOCTYPE, is
    // not an <aiml> document or is too large adds no category and returns
    // false; the reason is not logged (the caller reports failures as it
    // sees fit) but kept for lastLoadError. Inside a good document, a
    // category the loader refuses (a broken structure or limit, see
    // aiml/AimlLoader.h) is skipped with one log line naming the file, its
    // line and pattern, and the rest loads. A category whose pattern, that
    // and topic equal an earlier one's replaces it. A null path returns
    // false.
    bool loadAiml(const char* path);

    // As loadAiml, for a document held in memory (`size` bytes at `data`),
    // such as a resource from a pack. The bytes are only read, and not kept
    // after the call. Null data or a size below 1 returns false.
    bool loadAimlEx(const char* data, int size);

    // The reply to `text` (GBK). The result points to a buffer of this
    // object that stays valid until the next call of getResponse or reset.
    // The text is split into sentences (after . ! ? and 。！？, a '.' only
    // before a blank or the end) and each is matched and answered in turn;
    // the replies are joined (a blank between two ASCII ends), and the reply
    // has no leading or trailing blanks. Every sentence sees the same <that>:
    // the last sentence of the previous turn's reply. Of a text over 8 KiB
    // (as UTF-8) only the first 8 KiB are answered.
    //  - No sentence matches a category (or the text has no words): the
    //    empty text.
    //  - The answer cannot be completed: "InternalError!", with one line in
    //    the program log, and the conversation is left as it was before the
    //    call. That happens for a chain of <srai>/<sr> deeper than 32, a
    //    reply over 64 KiB, runaway templates or matches (the bounds are in
    //    aiml/TemplateProcessor.h, and keep any text to a few milliseconds),
    //    and any internal error.
    //  - A null text: the empty text.
    // `flag` false: a normal turn; when a category matched, the text and the
    // reply join the history (the next <that>) and predicates set by the
    // template stay set. `flag` true: a probe; the reply is computed the same
    // way but the conversation is left exactly as it was, so a caller can ask
    // "would the robot answer this?" without changing the dialogue.
    const char* getResponse(const char* text, const bool& flag);

    // Why the last loadAiml or loadAimlEx failed (UTF-8, naming the file or
    // "(memory)"); empty after a successful load.
    const std::string& lastLoadError() const;

    // Drops every category and the whole conversation, as at start-up.
    void reset();

    MyQuillet(const MyQuillet&) = delete;
    MyQuillet& operator=(const MyQuillet&) = delete;

private:
    MyQuillet();
    ~MyQuillet();

    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
