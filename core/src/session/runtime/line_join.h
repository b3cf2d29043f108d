#pragma once
// A server line that arrives over several reads is shown piece by piece (each
// read that ends mid-line shows its text at once, as its prompt triggers left
// it), but its line triggers see it whole once its line end comes, and the
// pane then shows the whole line as they left it, in place of the pieces. This
// joins the pieces and keeps, until the whole line's commit, how much of the
// pane's open line they fill.
//
// Each trigger acts at most once on one line: a prompt trigger that acted on a
// piece acts neither on its later pieces nor on the whole line, and what it did
// to its piece (an edit, a gag) holds for the whole line, which its line
// triggers edit as the pieces left it.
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
#include <string>
#include <vector>

#include "core/src/session/runtime/line_operation.h"
#include "core/src/session/runtime/trigger/manager.h"
#include "core/src/session/styled_line.h"

namespace tavrin_core::session::runtime {

using line_operation::LineOperation;
using styled_line::StyledLine;
using trigger::ActedTriggers;

class LineJoin {
public:
    // The triggers that acted on the pieces taken so far of the line still
    // arriving (none when no line is).
    const ActedTriggers& acted() const;
    // A piece without a line end, taken after its triggers ran; `acting`: the
    // triggers that acted on it.
    void take_piece(const StyledLine& piece, ActedTriggers acting);
    // What the triggers see when `rest` ends a line: the pieces taken before it
    // joined with it (or `rest` alone), and the triggers that acted on them.
    struct Whole {
        StyledLine line;
        ActedTriggers acted;
    };
    Whole whole(StyledLine rest);

    // A piece's commit put `shown`, the piece `received` as its triggers left
    // it, into the pane's open line (nothing when gagged).
    void piece_shown(const StyledLine& received, const std::optional<StyledLine>& shown);

    // Whether the pane's open line holds pieces of a line whose end has not
    // come yet: what the session adds itself would land inside it.
    bool arriving() const;

    // The bytes the pane's open line shows of a line's pieces.
    size_t open_line_bytes() const {
        return !lines_.empty() && lines_.front().in_open_line ? lines_.front().open_bytes : 0;
    }

    // Keeps an edit of the pane's open line for the whole line's commit; false
    // when the open line is no line's in the making (the edit goes to the pane).
    bool keep_open_line_edit(const LineOperation& operation);

    // Something else goes into the pane: the pieces it shows open are not joined
    // with what follows on screen. When their line has ended and waits for its
    // commit, the bytes it shows, which the caller takes back: the commit shows
    // it whole, after what comes now. A line still arriving (a prompt) ends
    // there, for its triggers too: its pieces stay where they are, no trigger
    // sees them again, and what the server sends next is a new line (which the
    // pieces still waiting for their commit begin: they show after what comes
    // now). The edits kept for its open line go to `edits`, for the pane.
    std::optional<size_t> interrupt(std::vector<LineOperation>& edits);

    // The connection ended: a line still arriving gets no end. Its kept edits
    // go to `edits`, for the pane.
    void end_arriving(std::vector<LineOperation>& edits);

    // The line the scripts of `line`'s triggers read and edit, and its commit
    // shows: for a line made whole here, its pieces as their triggers left them
    // followed by its rest; otherwise `line` itself.
    StyledLine as_left(const StyledLine& line);

    // At the commit of `line`, if it was made whole here: its last piece, the
    // line `as_left` gives, what the pane's open line shows of it and the edits
    // kept for that line.
    struct Shown {
        StyledLine rest;
        StyledLine as_left;
        size_t bytes = 0;
        // A piece was gagged: so is the whole line.
        bool gagged = false;
        // The pieces were taken back: the line is shown whole.
        bool taken_back = false;
        std::vector<LineOperation> open_line_edits;
    };
    std::optional<Shown> take_shown(const StyledLine& line);

private:
    struct Piece {
        StyledLine received;
        ActedTriggers acted;
    };
    struct Line {
        StyledLine received;             // the pieces as received; the whole line once ended
        std::optional<StyledLine> rest;  // set when its line end came
        ActedTriggers acted;             // the triggers that acted on its pieces
        std::deque<Piece> uncommitted;   // pieces taken whose commit has not come
        // What its committed pieces show: their received bytes, and, once one
        // of them shows edited, all of them as their triggers left them.
        size_t committed_bytes = 0;
        bool edited = false;
        bool gagged = false;
        std::string shown_text;
        std::vector<styled_line::VtSpan> shown_spans;
        std::optional<StyledLine> as_left;
        // What the pane's open line shows of it.
        size_t open_bytes = 0;
        bool in_open_line = false;
        bool taken_back = false;
        std::vector<LineOperation> open_line_edits;
    };
    static StyledLine make_as_left(Line& line);
    std::deque<Line> lines_;
};

}  // namespace tavrin_core::session::runtime
