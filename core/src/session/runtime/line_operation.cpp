/*
 * Makes edits on a styled line, either on the whole line with its style runs (`apply`) or on its
 * plain text alone (`apply_to_text`). Offsets are byte positions snapped to character boundaries,
 * and both paths must work out the same ranges. `PendingOperations` queues edits and answers
 * through `text` how a line reads with them made, one after another, so an edit's offsets count in
 * the text the earlier ones left. It caches that text and makes only the edits added since the
 * last call.
 */
#include "core/src/session/runtime/line_operation.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/src/error.h"

namespace tavrin_core::session::runtime::line_operation {

using styled_line::snap_to_char_boundary;
using styled_line::VtSpan;

namespace {

// Compares contents when the pointers differ. Null equals only null here, though `text_of` reads
// null and an empty string alike.
bool same_text(const SharedString& a, const SharedString& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

std::string_view text_of(const SharedString& s) {
    return s ? std::string_view(*s) : std::string_view();
}

void sort_runs(std::vector<VtSpan>& spans) {
    std::stable_sort(spans.begin(), spans.end(),
                     [](const VtSpan& a, const VtSpan& b) { return a.begin_pos < b.begin_pos; });
}

// Cuts the existing runs out of [lo, hi) and lays one new run there; the text stays as it is. With
// a highlight of 3 to 6, a run 0-10 becomes 0-3 and 6-10 around the new 3-6. An empty or reversed
// range changes nothing.
StyledLine highlight(StyledLine line, size_t begin, size_t end, const Style& style) {
    const size_t lo = snap_to_char_boundary(line.text(), begin);
    const size_t hi = snap_to_char_boundary(line.text(), end);
    if (lo >= hi) return line;
    std::vector<VtSpan> spans;
    spans.reserve(line.spans().size() + 2);
    for (const VtSpan& span : line.spans()) {
        const size_t b = span.begin_pos, e = span.end_pos;
        if (e <= lo || b >= hi) {
            spans.push_back(span);
        } else if (b < lo && e > hi) {
            spans.push_back(VtSpan{span.style, b, lo});
            spans.push_back(VtSpan{span.style, hi, e});
        } else if (b < lo) {
            spans.push_back(VtSpan{span.style, b, lo});
        } else if (e > hi) {
            spans.push_back(VtSpan{span.style, hi, e});
        }
    }
    // Added last whatever its position, so the runs need sorting again afterwards.
    spans.push_back(VtSpan{style, lo, hi});
    sort_runs(spans);
    return StyledLine(line.text(), spans, line.raw());
}

// Cuts [lo, hi) out of the text and moves the runs to fit, while `raw` stays as received. Removing
// 3 to 6 (`diff` 3) turns a run 0-10 into 0-7, 2-5 into 2-3, 4-8 into 3-5 and 7-10 into 4-7; a run
// 4-6 disappears.
StyledLine remove(StyledLine line, size_t begin, size_t end) {
    const std::string_view old = line.text();
    const size_t lo = snap_to_char_boundary(old, begin);
    const size_t hi = snap_to_char_boundary(old, end);
    if (hi <= lo) return line;
    const size_t diff = hi - lo;
    std::string text;
    text.reserve(old.size() - diff);
    text.append(old.substr(0, lo));
    text.append(old.substr(hi));
    std::vector<VtSpan> spans;
    spans.reserve(line.spans().size());
    for (const VtSpan& span : line.spans()) {
        const size_t b = span.begin_pos, e = span.end_pos;
        if (b < lo && e <= lo) {
            spans.push_back(span);
        } else if (b < lo && e <= hi) {
            spans.push_back(VtSpan{span.style, b, lo});
        } else if (b < lo) {
            spans.push_back(VtSpan{span.style, b, e - diff});
        } else if (b < hi && e > hi) {
            spans.push_back(VtSpan{span.style, lo, e - diff});
        } else if (b >= hi && e > hi) {
            spans.push_back(VtSpan{span.style, b - diff, e - diff});
        }
        // Any other run lay within [lo, hi] and is gone.
    }
    return StyledLine(text, spans, line.raw());
}

}  // namespace

// Compares the text by content, so two operations built separately with equal strings are equal.
bool LineOperation::Insert::operator==(const Insert& o) const {
    return same_text(str, o.str) && begin == o.begin && end == o.end && style == o.style;
}

bool LineOperation::Replace::operator==(const Replace& o) const {
    return same_text(str, o.str) && begin == o.begin && end == o.end;
}

// Gives the edited line, or nothing when the operation is a gag.
std::optional<StyledLine> LineOperation::apply(StyledLine line) const {
    struct Visitor {
        StyledLine& line;
        std::optional<StyledLine> operator()(const Insert& op) const {
            return StyledLine::insert(line, text_of(op.str), op.begin, op.end, op.style);
        }
        std::optional<StyledLine> operator()(const Replace& op) const {
            // The new text takes the style of the line's first run, not of the part it replaces.
            Style style = line.spans().empty() ? styled_line::default_style() : line.spans().front().style;
            return StyledLine::insert(line, text_of(op.str), op.begin, op.end, style);
        }
        std::optional<StyledLine> operator()(const Highlight& op) const {
            return highlight(std::move(line), op.begin, op.end, op.style);
        }
        std::optional<StyledLine> operator()(const Remove& op) const {
            return remove(std::move(line), op.begin, op.end);
        }
        std::optional<StyledLine> operator()(const Gag&) const { return std::nullopt; }
    };
    return std::visit(Visitor{line}, value);
}

// Highlights and gags fall through and leave the text alone: a gagged line still reads as its
// text.
void LineOperation::apply_to_text(std::string& text) const {
    // As StyledLine::insert and remove work out their ranges.
    auto replace = [&](size_t begin, size_t end, std::string_view str) {
        const size_t c = snap_to_char_boundary(text, begin);
        // A reversed range becomes an insertion at its begin: 5 to 2 removes nothing and inserts
        // at 5.
        const size_t p = std::max(c, snap_to_char_boundary(text, end));
        text.replace(c, p - c, str);
    };
    if (const auto* insert = std::get_if<Insert>(&value)) {
        replace(insert->begin, insert->end, text_of(insert->str));
    } else if (const auto* replaced = std::get_if<Replace>(&value)) {
        replace(replaced->begin, replaced->end, text_of(replaced->str));
    } else if (const auto* removed = std::get_if<Remove>(&value)) {
        const size_t lo = snap_to_char_boundary(text, removed->begin);
        const size_t hi = snap_to_char_boundary(text, removed->end);
        // The check also keeps the unsigned `hi - lo` from wrapping to a huge count, which would
        // erase to the end.
        if (hi > lo) text.erase(lo, hi - lo);
    }
}

std::vector<LineOperation> PendingOperations::take() {
    forget_text();
    return std::exchange(operations_, {});
}

void PendingOperations::clear() {
    forget_text();
    operations_.clear();
}

// `applied_` must return to 0 whenever the queue is emptied: a count left from before would skip
// the first edits queued next.
void PendingOperations::forget_text() {
    base_ = StyledLine();
    std::string().swap(text_);  // a long line's copy is not kept
    applied_ = 0;
}

// The view points into `line` when nothing is queued, else into `text_`, which a later call or
// `forget_text` may change; use it before either.
std::string_view PendingOperations::text(const StyledLine& line) {
    if (operations_.empty()) return line.text();
    // Another line starts over from its own text, with every queued edit made again.
    if (applied_ == 0 || !base_.same_line(line)) {
        base_ = line;
        text_.assign(line.text());
        applied_ = 0;
    }
    // With three edits already made and a fourth queued since, only the fourth runs.
    for (; applied_ < operations_.size(); ++applied_) operations_[applied_].apply_to_text(text_);
    return text_;
}

// Doubled braces are fmt's escape for a literal one; a null string prints as an empty one.
std::string debug_string(const LineOperation& op) {
    struct Visitor {
        std::string operator()(const LineOperation::Insert& o) const {
            return fmt::format("Insert {{ str: {}, begin: {}, end: {}, style: {} }}", debug_quoted(text_of(o.str)),
                               o.begin, o.end, styled_line::debug_string(o.style));
        }
        std::string operator()(const LineOperation::Replace& o) const {
            return fmt::format("Replace {{ str: {}, begin: {}, end: {} }}", debug_quoted(text_of(o.str)), o.begin,
                               o.end);
        }
        std::string operator()(const LineOperation::Highlight& o) const {
            return fmt::format("Highlight {{ begin: {}, end: {}, style: {} }}", o.begin, o.end,
                               styled_line::debug_string(o.style));
        }
        std::string operator()(const LineOperation::Remove& o) const {
            return fmt::format("Remove {{ begin: {}, end: {} }}", o.begin, o.end);
        }
        std::string operator()(const LineOperation::Gag&) const { return "Gag"; }
    };
    return std::visit(Visitor{}, op.value);
}

}  // namespace tavrin_core::session::runtime::line_operation
