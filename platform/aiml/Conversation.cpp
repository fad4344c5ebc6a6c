/*
 * Keeps the predicates and the two history queues that templates read and change, and looks up
 * fixed bot properties. Lookups compare bytes exactly, so names must already be lower-cased, which
 * LowerAscii does.
 */
#include "aiml/Conversation.h"

#include <utility>

namespace kelvane::aiml {

const std::string& CConversation::Get(std::string_view name) const {
    // Static, because the function returns a reference that must outlive the call when the name is
    // not found.
    static const std::string kUnset;
    const auto it = predicates.find(name);
    return it == predicates.end() ? kUnset : it->second;
}

void CConversation::Set(std::string_view name, std::string value) {
    predicates.insert_or_assign(std::string(name), std::move(value));
}

void CConversation::Remember(std::string input, std::string reply) {
    inputs.push_front(std::move(input));
    replies.push_front(std::move(reply));
    // Each call adds one entry to each queue, so one pop is enough: the eleventh exchange pushes
    // out the first.
    if (inputs.size() > kHistory) inputs.pop_back();
    if (replies.size() > kHistory) replies.pop_back();
}

void CConversation::Clear() {
    predicates.clear();
    inputs.clear();
    replies.clear();
}

std::string_view BotProperty(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kProperties[] = {
        {"name", "Kelvane"},
        {"master", "Kelvane 团队"},
        {"species", "客服机器人"},
        {"gender", "机器人"},
        {"language", "中文"},
        {"location", "网络"},
        {"version", kInterpreterVersion},
    };
    for (const auto& [key, value] : kProperties)
        if (key == name) return value;
    return {};
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte UTF-8 characters are 0x80 or above, outside A to Z, so Chinese text
    // passes through unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

}  // namespace kelvane::aiml
