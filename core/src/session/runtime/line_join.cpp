#include "core/src/session/runtime/line_join.h"

#include <memory>
#include <utility>

namespace tavrin_core::session::runtime {

void LineJoin::shown_piece(const StyledLine& piece, uint64_t line_number) {
    if (pieces_)
        pieces_->joined.append(piece);
    else
        pieces_ = Pieces{piece, line_number};
}

StyledLine LineJoin::whole(StyledLine rest) {
    if (!pieces_) return rest;
    pieces_->joined.append(rest);
    StyledLine whole = std::move(pieces_->joined);
    joined_ = Joined{whole, Unshown{std::move(rest), pieces_->line_number}};
    pieces_.reset();
    return whole;
}

std::optional<LineJoin::Unshown> LineJoin::take_unshown(const StyledLine& line) {
    if (!joined_ || !joined_->whole.same_line(line)) return std::nullopt;
    Unshown unshown = std::move(joined_->unshown);
    joined_.reset();
    return unshown;
}

}  // namespace tavrin_core::session::runtime
