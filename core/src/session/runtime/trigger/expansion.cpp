/*
 * Turns the text of a plain-text action into commands. The two functions are independent, and the
 * caller picks their order: expanding first lets a captured ";" separate commands, cutting first
 * keeps it inside one.
 */
#include "core/src/session/runtime/trigger/expansion.h"

namespace tavrin_core::session::runtime::trigger {

std::string expand_captures(std::string_view text, const MatchList& matches) {
    if (!matches || matches->empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::pair<std::string, std::string>* best = nullptr;
        std::string_view rest = text.substr(pos);
        for (const auto& pair : *matches) {
            const std::string& key = pair.first;
            // An empty key would match everywhere without moving pos, and the loop would never
            // end.
            if (!key.empty() && rest.starts_with(key) && (!best || key.size() > best->first.size())) best = &pair;
        }
        if (best) {
            out += best->second;
            pos += best->first.size();
        } else {
            out += text[pos];
            ++pos;
        }
    }
    return out;
}

// The pieces are views into text, which must outlive them. "a;b" gives "a" and "b".
std::vector<std::string_view> split_commands(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ';' || text[i] == '\n') {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace tavrin_core::session::runtime::trigger
