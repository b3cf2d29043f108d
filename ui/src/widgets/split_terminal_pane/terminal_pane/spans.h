#pragma once
// The styled runs of one terminal line as a paragraph is shaped from them: the
// line's own display spans, or those cut at the selection's bounds, and which of
// them are selected. Offsets are bytes of the line's text, as in a selection.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/src/terminal_buffer.h"

namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane::spans {

using tavrin_core::terminal_buffer::DisplaySpan;
using tavrin_core::terminal_buffer::DisplaySpans;

class Spans {
public:
    explicit Spans(std::shared_ptr<const DisplaySpans> base) : base_(std::move(base)) {}

    // Every span is selected; no cut.
    void select_all();
    // The bytes start..end are selected (end absent: to the end of the line); spans
    // are cut at both bounds. Bounds past the text are clamped to it.
    void select_range(size_t start, std::optional<size_t> end);

    // The spans a paragraph is shaped from.
    const std::vector<DisplaySpan>& in_use() const { return split_ ? *split_ : base_->spans; }
    // Positions in in_use() of the selected spans.
    const std::vector<size_t>& indexes() const { return indexes_; }
    bool has_split() const { return split_ != nullptr; }
    const std::shared_ptr<const DisplaySpans>& base() const { return base_; }

private:
    std::shared_ptr<const DisplaySpans> base_;
    std::shared_ptr<const std::vector<DisplaySpan>> split_;
    std::vector<size_t> indexes_;
};

}  // namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane::spans
