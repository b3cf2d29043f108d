#pragma once
// A script's edit of one line: insert, replace, highlight or remove a byte range,
// or gag (hide) the line.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "core/src/session/styled_line.h"
#include "core/src/shared_string.h"
#include "core/src/tagged_union.h"

namespace tavrin_core::session::runtime::line_operation {

using styled_line::Style;
using styled_line::StyledLine;

struct LineOperation {
    // Replace bytes [begin, end) by `str` in `style` (begin == end inserts).
    struct Insert {
        SharedString str;
        size_t begin = 0;
        size_t end = 0;
        Style style;
        bool operator==(const Insert& o) const;
    };
    // The same, in the style of the line's first run.
    struct Replace {
        SharedString str;
        size_t begin = 0;
        size_t end = 0;
        bool operator==(const Replace& o) const;
    };
    struct Highlight {
        size_t begin = 0;
        size_t end = 0;
        Style style;
        bool operator==(const Highlight&) const = default;
    };
    struct Remove {
        size_t begin = 0;
        size_t end = 0;
        bool operator==(const Remove&) const = default;
    };
    struct Gag {
        bool operator==(const Gag&) const = default;
    };

    using Value = std::variant<Insert, Replace, Highlight, Remove, Gag>;
    Value value;

    TAVRIN_TAGGED_UNION(LineOperation)
    bool operator==(const LineOperation&) const = default;

    // The edited line, or nothing for Gag. The input line is never changed.
    // Offsets are clamped to the text and snapped to character boundaries.
    std::optional<StyledLine> apply(StyledLine line) const;
};

std::string debug_string(const LineOperation& op);

}  // namespace tavrin_core::session::runtime::line_operation
