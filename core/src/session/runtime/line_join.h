#pragma once
// A server line that arrives over several reads is shown piece by piece (each
// read that ends mid-line shows its text at once), but the line triggers see
// it whole once its line end comes: this joins the pieces and remembers, until
// the whole line's commit, which part the pane has not shown yet.

#include <cstdint>
#include <optional>

#include "core/src/session/styled_line.h"

namespace tavrin_core::session::runtime {

using styled_line::StyledLine;

class LineJoin {
public:
    // A piece without a line end went into the pane's open line `line_number`.
    void shown_piece(const StyledLine& piece, uint64_t line_number);
    // Something else went into the pane or closed its open line: the pieces
    // shown so far do not begin the next server line.
    void interrupt() { pieces_.reset(); }

    // The line the triggers see when `rest` ends a line: the pieces shown before
    // it joined with it, or `rest` alone.
    StyledLine whole(StyledLine rest);

    // At the commit of `line`: if it was made whole here, what the pane has not
    // shown yet and the number of the pane's line that holds the rest.
    struct Unshown {
        StyledLine rest;
        uint64_t line_number = 0;
    };
    std::optional<Unshown> take_unshown(const StyledLine& line);

private:
    struct Pieces {
        StyledLine joined;
        uint64_t line_number = 0;
    };
    struct Joined {
        StyledLine whole;
        Unshown unshown;
    };
    std::optional<Pieces> pieces_;
    std::optional<Joined> joined_;
};

}  // namespace tavrin_core::session::runtime
