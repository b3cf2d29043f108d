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

void LineJoin::piece_shown(size_t bytes, bool as_received) {
    // The oldest line with a piece still to commit: commits come in order.
    for (Line& line : lines_) {
        if (line.committed == line.pieces) continue;
        ++line.committed;
        line.shown_bytes += bytes;
        line.as_received = line.as_received && as_received;
        return;
    }
}

std::optional<size_t> LineJoin::interrupt() {
    // Only the oldest line can have pieces in the pane: a later one's come after
    // its commit.
    if (lines_.empty() || lines_.front().committed == 0) return std::nullopt;
    std::optional<size_t> take_back;
    if (lines_.front().rest && lines_.front().shown_bytes > 0) take_back = lines_.front().shown_bytes;
    lines_.pop_front();
    return take_back;
}

std::optional<LineJoin::Shown> LineJoin::take_shown(const StyledLine& line) {
    if (lines_.empty() || !lines_.front().rest || !lines_.front().received.same_line(line)) return std::nullopt;
    Line& front = lines_.front();
    Shown shown{std::move(*front.rest), front.shown_bytes, front.as_received};
    lines_.pop_front();
    return shown;
}

}  // namespace tavrin_core::session::runtime
