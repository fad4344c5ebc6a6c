/*
 * Turns UTF-8 lines of hand-segmented words into GBK gold sentences and measures a segmenter
 * against them. ReadChatSet loads the bytes and hands them to ParseChatSet; the sentences that
 * survive go to ScoreChatSet, which calls the given segmenter on each one. A bad line costs only
 * its own sentence: its message lands in the set's errors and parsing goes on.
 */
#include "ChatSet.h"

#include <fstream>
#include <iterator>

#include "base/Codec.h"

namespace segdata {

ChatSet ParseChatSet(std::string_view utf8) {
    ChatSet set;
    int lineNo = 0;
    std::string section;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        if (end == std::string_view::npos) end = utf8.size();
        const std::string_view line = utf8.substr(start, end - start);
        // Without a final line break end is utf8.size(), so start moves past it and the loop ends
        // after the last line.
        start = end + 1;
        // Counted before anything is skipped, so headings and blank lines keep the numbers in step
        // with the file.
        ++lineNo;
        if (!line.empty() && line.front() == '#') {
            const std::vector<std::string> heading = SplitWords(line.substr(1));
            // A bare '#' leaves the section empty for the sentences that follow.
            section.clear();
            for (const std::string& w : heading) section += (section.empty() ? "" : " ") + w;
            continue;
        }
        const std::vector<std::string> words = SplitWords(line);
        if (words.empty()) continue;
        ChatSentence s;
        s.line = lineNo;
        s.section = section;
        bool ok = true;
        for (const std::string& w : words) {
            // Converted word by word so that the message can name the word at fault.
            const kelvane::Conversion c = kelvane::ConvertCharset(w, kelvane::kUtf8, kelvane::kGbk);
            if (c.replaced > 0) {
                set.errors.push_back("line " + std::to_string(lineNo) + ": '" + w +
                                     "' holds a character GBK cannot hold");
                ok = false;
                break;
            }
            s.gold.push_back(c.text);
            s.text += c.text;
        }
        if (!ok) continue;
        if (s.text.size() > kMaxChatSentenceBytes) {
            set.errors.push_back("line " + std::to_string(lineNo) + ": " +
                                 std::to_string(s.text.size()) + " GBK bytes, above " +
                                 std::to_string(kMaxChatSentenceBytes));
            continue;
        }
        set.sentences.push_back(std::move(s));
    }
    return set;
}

bool ReadChatSet(const std::string& path, ChatSet* set, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *set = ParseChatSet(text);
    return true;
}

ScoreCounts ScoreChatSet(const std::vector<ChatSentence>& sentences,
                         const std::function<std::vector<std::string>(const std::string&)>& segment,
                         const std::function<bool(const std::string&)>& known) {
    ScoreCounts counts;
    // All sentences add to one ScoreCounts, so a long sentence weighs more than a short one.
    for (const ChatSentence& s : sentences)
        ScoreSegmentation(s.gold, segment(s.text), known, &counts);
    return counts;
}

}  // namespace segdata
