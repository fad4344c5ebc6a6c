// The conversation state and the bot's properties.
//
// The interpreter keeps one conversation for the whole process: the host's
// calls carry no partner, so every user shares the predicates, the topic and
// the history of inputs and replies. All text is UTF-8.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace kelvane::aiml {

struct CConversation {
    // Inputs and replies kept for <input index> and <that index>.
    static constexpr std::size_t kHistory = 10;

    // Predicate name (ASCII lower-cased) to value. The predicate "topic" is
    // the current topic.
    std::map<std::string, std::string, std::less<>> predicates;
    std::deque<std::string> inputs;   // earlier inputs, newest first
    std::deque<std::string> replies;  // earlier replies, newest first

    // The value of a predicate; empty when it was never set.
    const std::string& Get(std::string_view name) const;
    void Set(std::string_view name, std::string value);

    // Adds one exchange to the history, dropping the oldest past kHistory.
    void Remember(std::string input, std::string reply);

    void Clear();
};

// The bot property `name` (ASCII lower-cased): a fixed table of defaults
// ("name", "master", "species", "gender", "language", "location", "version");
// empty for any other name.
std::string_view BotProperty(std::string_view name);

// The interpreter's name and version, for <version/> and the "version"
// property.
inline constexpr std::string_view kInterpreterVersion = "Quillet 1.0 (AIML 1.0.1)";

// ASCII lower-case copy, for predicate and property names.
std::string LowerAscii(std::string_view text);

}  // namespace kelvane::aiml
