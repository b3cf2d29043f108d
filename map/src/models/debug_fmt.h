#pragma once
// Diagnostic renderings of map values: `Name(..)` for wrapped values and
// `Name { field: .. }` for records, on one line or one member per line.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin_map::models::debug_fmt {

// One value to render: a plain text (already rendered), a wrapper `Name(a, b)`
// or a record `Name { f: a }`.
struct DebugNode {
    enum class Kind { Plain, Tuple, Record };
    Kind kind = Kind::Plain;
    std::string text;                                        // the plain text, or the type name
    std::vector<std::pair<std::string, DebugNode>> members;  // names are empty in a tuple

    static DebugNode plain(std::string text) { return {Kind::Plain, std::move(text), {}}; }
    static DebugNode tuple(std::string name, std::vector<DebugNode> items);
    static DebugNode record(std::string name, std::vector<std::pair<std::string, DebugNode>> fields);

    // One line: `Name(a, b)`, `Name { f: a, g: b }`.
    std::string render() const;
    // Multi-line: each member on its own line, indented by four spaces and
    // followed by a comma; the closing parenthesis or brace on its own line.
    std::string render_alternate() const;
};

}  // namespace tavrin_map::models::debug_fmt
