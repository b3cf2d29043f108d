#pragma once
// A server line that arrives over several reads is shown piece by piece (each
// read that ends mid-line shows its text at once, as its prompt triggers left
// it), but its line triggers see it whole once its line end comes, and the
// pane then shows the whole line as they left it, in place of the pieces. This
// joins the pieces and keeps, until the whole line's commit, how much of the
// pane's open line they fill.
//
// Lines wait for their commits behind their triggers' scripts while later
// lines are taken, so several may be under way; their commits (pieces and
// whole lines) come in the order they were taken.

#include <cstddef>
#include <deque>
#include <optional>

#include "core/src/session/styled_line.h"

namespace tavrin_core::session::runtime {

using styled_line::StyledLine;

class LineJoin {
public:
    // A piece without a line end, taken for its triggers.
    void take_piece(const StyledLine& piece);
    // The line the triggers see when `rest` ends a line: the pieces taken before
    // it joined with it, or `rest` alone.
    StyledLine whole(StyledLine rest);

    // A piece's commit put `bytes` of text into the pane's open line (0 when
    // gagged); `as_received` when that text is the piece unedited.
    void piece_shown(size_t bytes, bool as_received);

    // Something else goes into the pane: the pieces it shows open are not joined
    // with what follows. When their line has ended and waits for its commit, the
    // bytes it shows, which the caller takes back: the commit shows it whole,
    // after what comes now.
    std::optional<size_t> interrupt();

    // At the commit of `line`, if it was made whole here: its last piece and what
    // the pane's open line shows of it.
    struct Shown {
        StyledLine rest;
        size_t bytes = 0;
        bool as_received = true;
    };
    std::optional<Shown> take_shown(const StyledLine& line);

private:
    struct Line {
        StyledLine received;             // the pieces as received; the whole line once ended
        std::optional<StyledLine> rest;  // set when its line end came
        size_t pieces = 0;               // pieces taken
        size_t committed = 0;            // pieces committed
        size_t shown_bytes = 0;
        bool as_received = true;
    };
    std::deque<Line> lines_;
};

}  // namespace tavrin_core::session::runtime
