#include "core/src/session/runtime/line_join.h"

#include <utility>

namespace tavrin_core::session::runtime {

namespace {

using styled_line::VtSpan;

// Adds `text` and `spans` (offsets into `text`) after what `into` holds.
void add_shown(std::string& into_text, std::vector<VtSpan>& into_spans, std::string_view text,
               std::span<const VtSpan> spans) {
    const size_t at = into_text.size();
    into_text.append(text);
    for (const VtSpan& span : spans) into_spans.push_back(VtSpan{span.style, at + span.begin_pos, at + span.end_pos});
}

}  // namespace

const ActedTriggers& LineJoin::acted() const {
    static const ActedTriggers none;
    return lines_.empty() || lines_.back().rest ? none : lines_.back().acted;
}

void LineJoin::take_piece(const StyledLine& piece, ActedTriggers acting) {
    if (lines_.empty() || lines_.back().rest) {
        lines_.push_back(Line{piece});
    } else {
        lines_.back().received.append(piece);
    }
    Line& line = lines_.back();
    line.acted.insert(line.acted.end(), acting.begin(), acting.end());
    line.uncommitted.push_back(Piece{piece, std::move(acting)});
}

LineJoin::Whole LineJoin::whole(StyledLine rest) {
    if (lines_.empty() || lines_.back().rest) return Whole{std::move(rest), {}};
    Line& line = lines_.back();
    line.received.append(rest);
    line.rest = std::move(rest);
    return Whole{line.received, std::move(line.acted)};
}

void LineJoin::piece_shown(const StyledLine& received, const std::optional<StyledLine>& shown) {
    // The oldest line with a piece still to commit: commits come in order.
    for (Line& line : lines_) {
        if (line.uncommitted.empty()) continue;
        line.uncommitted.pop_front();
        line.in_open_line = true;
        if (!shown) {
            line.gagged = true;
            return;
        }
        line.open_bytes += shown->text().size();
        if (!line.edited && !shown->same_line(received)) {
            // The first piece that shows edited: the ones before it show as received.
            line.edited = true;
            const std::string_view before = line.received.text().substr(0, line.committed_bytes);
            line.shown_text.assign(before);
            for (const VtSpan& span : line.received.spans())
                if (span.begin_pos < before.size())
                    line.shown_spans.push_back(
                        VtSpan{span.style, span.begin_pos, std::min(span.end_pos, before.size())});
        }
        if (line.edited) add_shown(line.shown_text, line.shown_spans, shown->text(), shown->spans());
        line.committed_bytes += received.text().size();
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
    if (!line.rest) {
        // A prompt the session's own text now follows on its row: the row has
        // ended. A line still arriving is the last one, so here the only one.
        edits = std::move(line.open_line_edits);
        std::deque<Piece> waiting = std::move(line.uncommitted);
        lines_.pop_front();
        for (Piece& piece : waiting) take_piece(piece.received, std::move(piece.acted));
        return std::nullopt;
    }
    line.in_open_line = false;
    std::optional<size_t> take_back;
    if (line.open_bytes > 0) take_back = line.open_bytes;
    line.open_bytes = 0;
    line.taken_back = true;
    return take_back;
}

void LineJoin::end_arriving(std::vector<LineOperation>& edits) {
    if (lines_.empty() || lines_.back().rest) return;
    if (lines_.size() == 1) edits = std::move(lines_.back().open_line_edits);
    lines_.pop_back();
}

StyledLine LineJoin::make_as_left(Line& line) {
    // Asked for once every piece has been committed: the line's triggers run
    // after its pieces' commits.
    if (!line.edited || line.gagged || !line.rest) return line.received;
    if (!line.as_left) {
        std::string text = line.shown_text;
        std::vector<VtSpan> spans = line.shown_spans;
        add_shown(text, spans, line.rest->text(), line.rest->spans());
        line.as_left = StyledLine(text, spans, line.received.raw());
    }
    return *line.as_left;
}

StyledLine LineJoin::as_left(const StyledLine& line) {
    for (Line& joined : lines_)
        if (joined.rest && joined.received.same_line(line)) return make_as_left(joined);
    return line;
}

std::optional<LineJoin::Shown> LineJoin::take_shown(const StyledLine& line) {
    if (lines_.empty() || !lines_.front().rest || !lines_.front().received.same_line(line)) return std::nullopt;
    Line& front = lines_.front();
    Shown shown{*front.rest,  make_as_left(front), front.open_bytes,
                front.gagged, front.taken_back,    std::move(front.open_line_edits)};
    lines_.pop_front();
    return shown;
}

}  // namespace tavrin_core::session::runtime
