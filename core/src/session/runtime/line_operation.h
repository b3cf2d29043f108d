#pragma once
// A script's edit of one line: insert, replace, highlight or remove a byte range,
// or gag (hide) the line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
    // The text `apply` leaves, worked out in place on `text` alone (Highlight
    // and Gag leave it as it is).
    void apply_to_text(std::string& text) const;
};

// The edits scripts queued for the line being processed, in order. Each edit's
// offsets are into the line as the edits before it left it, so a script that
// reads the line, or searches it, sees it with the edits queued so far. That
// text is worked out when it is read, from where the last read of the same
// line left it: a read costs only the edits queued since.
class PendingOperations {
public:
    void push(LineOperation operation) { operations_.push_back(std::move(operation)); }
    bool empty() const { return operations_.empty(); }
    // Takes the queued edits, in order, leaving none.
    std::vector<LineOperation> take();
    // Drops the queued edits, keeping the list's room.
    void clear();

    // The text of `line` with the queued edits applied (a gag changes no text).
    // Valid until the next call of any member.
    std::string_view text(const StyledLine& line);

private:
    void forget_text();

    std::vector<LineOperation> operations_;
    // The line `text_` was worked out for, and how many edits it holds.
    StyledLine base_;
    std::string text_;
    size_t applied_ = 0;
};

std::string debug_string(const LineOperation& op);

}  // namespace tavrin_core::session::runtime::line_operation
