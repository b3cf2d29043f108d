#pragma once
// A server row is the text from the end of the previous row to its line end.
// The triggers see each row exactly once, whole, once it is decided what it
// is: its line end makes it a line (every trigger sees it), or the server's
// silence for the line-end wait without a line end makes it a prompt (the
// prompt triggers see the row so far, and the row has ended for the
// triggers: what the server sends next is a new row, even where the screen
// continues it; a line end right after it, nothing between, ends its row and
// is no row of its own). Until then nothing acts on it, and it is not shown,
// unless it has been open longer than the wait since its first byte or holds
// 64 KiB (a long line still streaming): its pieces then show as they come,
// and its commit replaces them.
//
// `ServerRow` is the row still arriving; `ScreenLine` what the pane's open
// line shows: rows decided and committed onto it (prompts), the pieces of a
// row streaming, and the `buffer` edits of that line kept for the next commit.

#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/src/session/runtime/held_output.h"
#include "core/src/session/runtime/line_operation.h"
#include "core/src/session/styled_line.h"

namespace tavrin_core::session::runtime {

using line_operation::LineOperation;
using styled_line::StyledLine;

class ServerRow {
public:
    using Clock = std::chrono::steady_clock;

    explicit ServerRow(std::chrono::milliseconds wait = HeldOutput::kLineEndWait) : wait_(wait) {}

    // Pieces have come and no line end: the row is undecided.
    bool open() const { return open_; }

    // A piece without a line end, taken at `now`.
    void add(const StyledLine& piece, Clock::time_point now) {
        if (!open_) {
            open_ = true;
            first_ = now;
            received_ = piece;
        } else {
            received_.append(piece);
        }
        last_ = now;
        unshown_.push_back(piece);
    }

    // When the server's silence makes the open row a prompt.
    std::optional<Clock::time_point> prompt_at() const {
        if (!open_) return std::nullopt;
        return last_ + wait_;
    }
    // A row this long is no prompt but a long line still arriving: it shows as
    // it comes without waiting, so a fast server's megabytes never reach the
    // pane in one batch.
    static constexpr size_t kStreamBytes = 64 * 1024;

    // The open row has been open the wait since its first byte, or holds
    // `kStreamBytes`: it shows as it comes.
    bool streaming(Clock::time_point now) const {
        return open_ && (now - first_ >= wait_ || received_.text().size() >= kStreamBytes);
    }
    // Its pieces not shown yet, in order; none after.
    std::vector<StyledLine> take_unshown() { return std::exchange(unshown_, {}); }

    // The row ends: its whole text, with `rest` (the text its line end came
    // with; empty for a prompt) joined on; `rest` again when pieces came
    // before it. `all_shown`: every piece before `rest` was shown.
    struct Whole {
        StyledLine line;
        StyledLine rest;
        bool all_shown = false;
    };
    Whole end(StyledLine rest) {
        if (!open_) return Whole{std::move(rest), StyledLine(), false};
        Whole whole{std::exchange(received_, {}), rest, unshown_.empty()};
        unshown_.clear();
        whole.line.append(rest);
        open_ = false;
        return whole;
    }

private:
    std::chrono::milliseconds wait_;
    bool open_ = false;
    StyledLine received_;
    std::vector<StyledLine> unshown_;
    Clock::time_point first_;
    Clock::time_point last_;
};

// The pane's open line, as the session put it there.
struct ScreenLine {
    // Something is on it since the last line end.
    bool open = false;
    // The rows committed onto it, as their triggers left them.
    std::vector<StyledLine> committed;
    size_t committed_bytes = 0;
    // The pieces of a row streaming, shown as received.
    size_t streamed_bytes = 0;
    // The streamed row once its line end came, and the text that came with
    // it: its commit completes the pieces when its triggers left it as received.
    std::optional<StyledLine> streamed_whole;
    StyledLine streamed_rest;
    // `buffer` edits of this line made while a commit onto it waits or a row
    // streams: they are made at the next commit onto it, on the whole line.
    std::vector<LineOperation> kept_edits;
    // The last row committed onto it was a prompt, and nothing came after it:
    // shown (its `prompt_bytes` end the line; 0 once edits of the whole line
    // made it no longer a part of its own) or gagged.
    enum class LastPrompt { None, Shown, Gagged };
    LastPrompt last_prompt = LastPrompt::None;
    size_t prompt_bytes = 0;

    // The bytes it shows.
    size_t bytes() const { return committed_bytes + streamed_bytes; }
    // What the committed rows show, joined.
    StyledLine committed_line() const {
        if (committed.size() == 1) return committed.front();
        StyledLine joined;
        for (const StyledLine& row : committed) joined.append(row);
        return joined;
    }
};

}  // namespace tavrin_core::session::runtime
