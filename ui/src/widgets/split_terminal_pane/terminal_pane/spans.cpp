/*
 * Marks which styled runs of a line are selected: all the base runs as they stand, or new pieces
 * cut at the selection's bounds, with the shared base left unchanged.
 */
#include "ui/src/widgets/split_terminal_pane/terminal_pane/spans.h"

#include <algorithm>

namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane::spans {

void Spans::select_all() {
    // Without a cut, in_use() falls back to the base spans, which the indexes below count.
    split_.reset();
    indexes_.resize(base_->spans.size());
    for (size_t i = 0; i < indexes_.size(); ++i) indexes_[i] = i;
}

void Spans::select_range(size_t start, std::optional<size_t> end) {
    auto pieces = std::make_shared<std::vector<DisplaySpan>>();
    indexes_.clear();
    size_t offset = 0;
    const size_t last = end.value_or(SIZE_MAX);
    for (const DisplaySpan& span : base_->spans) {
        const size_t span_end = offset + span.text.size();
        // Cut points inside this span, relative to it.
        const size_t a = std::clamp(start, offset, span_end) - offset;
        // Raising the end to start keeps a <= b, so a reversed range selects nothing.
        const size_t b = std::clamp(std::max(last, start), offset, span_end) - offset;
        auto piece = [&](size_t from, size_t to, bool selected) {
            if (from == to) return;
            if (selected) indexes_.push_back(pieces->size());
            pieces->push_back(DisplaySpan{span.text.substr(from, to - from), span.color, span.background});
        };
        // Bytes 3..5 of an 8-byte first span give pieces of 3, 2 and 3 bytes, with index 1
        // selected.
        piece(0, a, false);
        piece(a, b, true);
        piece(b, span.text.size(), false);
        offset = span_end;
    }
    split_ = std::move(pieces);
}

}  // namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane::spans
