#include "core/src/session/runtime/line_join.h"

#include <utility>

namespace tavrin_core::session::runtime {

void LineJoin::take_piece(const StyledLine& piece) {
    if (lines_.empty() || lines_.back().rest) {
        lines_.push_back(Line{piece, std::nullopt, 1});
        return;
    }
    lines_.back().received.append(piece);
    ++lines_.back().pieces;
}

StyledLine LineJoin::whole(StyledLine rest) {
    if (lines_.empty() || lines_.back().rest) return rest;
    Line& line = lines_.back();
    line.received.append(rest);
    line.rest = std::move(rest);
    return line.received;
}

void LineJoin::piece_shown(size_t bytes, size_t received_bytes, bool as_received) {
    // The oldest line with a piece still to commit: commits come in order.
    for (Line& line : lines_) {
        if (line.committed == line.pieces) continue;
        ++line.committed;
        line.shown_bytes += bytes;
        line.received_shown += received_bytes;
        line.as_received = line.as_received && as_received;
        line.in_open_line = true;
        return;
    }
}

bool LineJoin::arriving() const {
    // Only the oldest line can have pieces in the pane: a later one's come after
    // its commit.
    return !lines_.empty() && lines_.front().in_open_line && !lines_.front().rest;
}

bool LineJoin::keep_open_line_edit(const LineOperation& operation) {
    if (lines_.empty() || !lines_.front().in_open_line) return false;
    lines_.front().open_line_edits.push_back(operation);
    return true;
}

std::optional<size_t> LineJoin::interrupt(std::vector<LineOperation>& edits) {
    if (lines_.empty() || !lines_.front().in_open_line) return std::nullopt;
    Line& line = lines_.front();
    line.in_open_line = false;
    if (!line.rest) {
        // A prompt: its pieces stay on their line, which what comes now ends;
        // later pieces start the next.
        edits = std::exchange(line.open_line_edits, {});
        line.shown_bytes = 0;
        line.received_shown = 0;
        line.as_received = true;
        return std::nullopt;
    }
    std::optional<size_t> take_back;
    if (line.shown_bytes > 0) take_back = line.shown_bytes;
    line.shown_bytes = 0;
    line.taken_back = true;
    return take_back;
}

void LineJoin::end_arriving(std::vector<LineOperation>& edits) {
    if (lines_.empty() || lines_.back().rest) return;
    if (lines_.size() == 1) edits = std::move(lines_.back().open_line_edits);
    lines_.pop_back();
}

std::optional<LineJoin::Shown> LineJoin::take_shown(const StyledLine& line) {
    if (lines_.empty() || !lines_.front().rest || !lines_.front().received.same_line(line)) return std::nullopt;
    Line& front = lines_.front();
    Shown shown{std::move(*front.rest), front.shown_bytes, front.received_shown,
                front.as_received,      front.taken_back,  std::move(front.open_line_edits)};
    lines_.pop_front();
    return shown;
}

}  // namespace tavrin_core::session::runtime
