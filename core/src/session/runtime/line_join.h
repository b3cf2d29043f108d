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
//
// Edits through `buffer` of the open line its pieces fill are kept here and
// made on the whole line at its commit, so that the pane's open line stays
// what the pieces put there until then.

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "core/src/session/runtime/line_operation.h"
#include "core/src/session/styled_line.h"

namespace tavrin_core::session::runtime {

using line_operation::LineOperation;
using styled_line::StyledLine;

class LineJoin {
public:
    // A piece without a line end, taken for its triggers.
    void take_piece(const StyledLine& piece);
    // The line the triggers see when `rest` ends a line: the pieces taken before
    // it joined with it, or `rest` alone.
    StyledLine whole(StyledLine rest);

    // A piece's commit put `bytes` of text into the pane's open line (0 when
    // gagged) for a piece of `received_bytes`; `as_received` when that text is
    // the piece unedited.
    void piece_shown(size_t bytes, size_t received_bytes, bool as_received);

    // Whether the pane's open line holds pieces of a line whose end has not
    // come yet: what the session adds itself would land inside it.
    bool arriving() const;

    // The bytes the pane's open line shows of a line's pieces.
    size_t open_line_bytes() const {
        return !lines_.empty() && lines_.front().in_open_line ? lines_.front().shown_bytes : 0;
    }

    // Keeps an edit of the pane's open line for the whole line's commit; false
    // when the open line is no line's in the making (the edit goes to the pane).
    bool keep_open_line_edit(const LineOperation& operation);

    // Something else goes into the pane: the pieces it shows open are not joined
    // with what follows on screen. When their line has ended and waits for its
    // commit, the bytes it shows, which the caller takes back: the commit shows
    // it whole, after what comes now. A line still arriving (a prompt) stays
    // joined for its triggers, and the pieces stay where they are; the edits
    // kept for its open line go to `edits`, for the pane.
    std::optional<size_t> interrupt(std::vector<LineOperation>& edits);

    // The connection ended: a line still arriving gets no end. Its kept edits
    // go to `edits`, for the pane.
    void end_arriving(std::vector<LineOperation>& edits);

    // At the commit of `line`, if it was made whole here: its last piece, what
    // the pane's open line shows of it and the edits kept for that line.
    struct Shown {
        StyledLine rest;
        size_t bytes = 0;
        // The received bytes of the pieces the open line shows (after a prompt's
        // interruption, the later pieces only).
        size_t received_bytes = 0;
        bool as_received = true;
        // The pieces were taken back: the line is shown whole.
        bool taken_back = false;
        std::vector<LineOperation> open_line_edits;
    };
    std::optional<Shown> take_shown(const StyledLine& line);

private:
    struct Line {
        StyledLine received;             // the pieces as received; the whole line once ended
        std::optional<StyledLine> rest;  // set when its line end came
        size_t pieces = 0;               // pieces taken
        size_t committed = 0;            // pieces committed
        // What the pane's open line shows of it.
        size_t shown_bytes = 0;
        size_t received_shown = 0;
        bool as_received = true;
        bool in_open_line = false;
        bool taken_back = false;
        std::vector<LineOperation> open_line_edits;
    };
    std::deque<Line> lines_;
};

}  // namespace tavrin_core::session::runtime
