/*
 * Builds small trees of named values and turns them into text by recursion, either on one line or
 * spread over several. Plain nodes end the recursion and are copied out as they are, without
 * quoting or escaping.
 */
#include "map/src/models/debug_fmt.h"

namespace tavrin_map::models::debug_fmt {

DebugNode DebugNode::tuple(std::string name, std::vector<DebugNode> items) {
    DebugNode node{Kind::Tuple, std::move(name), {}};
    for (auto& item : items) node.members.emplace_back(std::string(), std::move(item));
    return node;
}

DebugNode DebugNode::record(std::string name, std::vector<std::pair<std::string, DebugNode>> fields) {
    return {Kind::Record, std::move(name), std::move(fields)};
}

std::string DebugNode::render() const {
    if (kind == Kind::Plain) return text;
    std::string out = text;
    if (kind == Kind::Tuple) {
        out += '(';
        for (size_t i = 0; i < members.size(); ++i) {
            if (i) out += ", ";
            out += members[i].second.render();
        }
        return out + ')';
    }
    // A record without fields is just its name, whereas an empty tuple still prints `Name()`.
    if (members.empty()) return out;
    out += " { ";
    for (size_t i = 0; i < members.size(); ++i) {
        if (i) out += ", ";
        out += members[i].first + ": " + members[i].second.render();
    }
    return out + " }";
}

namespace {

// Indents every line after the first by four spaces.
std::string indent_rest(const std::string& text) {
    // Each enclosing level passes its child's finished text through here, so a line nested two
    // levels deep gains eight spaces. Line breaks inside plain text are indented too.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') out += "    ";
    }
    return out;
}

}  // namespace

std::string DebugNode::render_alternate() const {
    if (kind == Kind::Plain) return text;
    if (kind == Kind::Record && members.empty()) return text;
    std::string out = text + (kind == Kind::Tuple ? "(\n" : " {\n");
    for (const auto& [name, value] : members) {
        // Only the first line of the member is indented here; `indent_rest` handles the others.
        out += "    ";
        if (kind == Kind::Record) out += name + ": ";
        out += indent_rest(value.render_alternate()) + ",\n";
    }
    return out + (kind == Kind::Tuple ? ")" : "}");
}

}  // namespace tavrin_map::models::debug_fmt
