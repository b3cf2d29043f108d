#include "core/src/terminal_buffer.h"

#include <algorithm>

namespace tavrin_core::terminal_buffer {

using session::styled_line::snap_to_char_boundary;
using session::styled_line::VtSpan;

namespace {

DisplaySpan display_span(std::string_view text, const VtSpan& span) {
    // Runs made here are always within the text; clamp anyway, a view must
    // never read outside it.
    size_t end = std::min(span.end_pos, text.size());
    size_t begin = std::min(span.begin_pos, end);
    return DisplaySpan{text.substr(begin, end - begin), Rgba8::from(span.style.fg.display_color()),
                       Rgba8::from(span.style.bg.display_color())};
}

// Display spans for runs [from, end) of the line.
void add_display_spans(DisplaySpans& cache, size_t from) {
    const std::string_view text = cache.line.text();
    const std::span<const VtSpan> runs = cache.line.spans();
    for (size_t i = from; i < runs.size(); ++i) cache.spans.push_back(display_span(text, runs[i]));
}

}  // namespace

Rgba8 Rgba8::from(const Rgba& c) {
    auto channel = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

std::shared_ptr<const DisplaySpans> BufferLine::spans() const {
    if (!spans_) {
        spans_ = std::make_shared<DisplaySpans>();
        spans_->line = line;
        spans_->spans.reserve(line.spans().size());
        add_display_spans(*spans_, 0);
    }
    return spans_;
}

TerminalBuffer::TerminalBuffer(size_t max_lines) : max_lines_(max_lines) {
    ring_.resize(std::max<size_t>(max_lines, 1));
}

void TerminalBuffer::push(BufferLine line) {
    if (count_ == ring_.size()) {  // full: the newest takes the oldest's place
        ring_[head_] = std::move(line);
        head_ = (head_ + 1) % ring_.size();
        return;
    }
    ring_[(head_ + count_) % ring_.size()] = std::move(line);
    ++count_;
}

void TerminalBuffer::append(StyledLine line) {
    if (last_line_complete_ || count_ == 0) {
        ++total_lines_;
        last_line_complete_ = false;
        push(BufferLine::from(std::move(line)));
        return;
    }
    join_onto_last(last(), line);
}

void TerminalBuffer::replace_open_line(size_t shown_bytes, std::optional<StyledLine> line) {
    if (last_line_complete_ || count_ == 0) {
        if (line) append(std::move(*line));
        return;
    }
    BufferLine& open = last();
    const size_t size = open.line.text().size();
    const size_t kept = size - std::min(shown_bytes, size);
    if (kept == 0) {
        if (line) {
            open = BufferLine::from(std::move(*line));
            return;
        }
        // The line goes; the one before it (if any) was complete.
        open = BufferLine();
        --count_;
        --total_lines_;
        last_line_complete_ = true;
        return;
    }
    // Text that was there before the shown part stays (rare: nothing the session
    // sends leaves a line open ahead of a server line).
    StyledLine before = StyledLine::insert(open.line, "", kept, size, session::styled_line::default_style());
    if (line) before.append(*line);
    open = BufferLine::from(std::move(before));
}

void TerminalBuffer::join_onto_last(BufferLine& last, const StyledLine& rest) {
    // A render cache no view holds is the buffer line's own and follows the line;
    // one a view holds stays as the view saw it, and the line gets a new one when
    // next asked.
    const bool cache_ours = last.spans_ && last.spans_.use_count() == 1;
    if (!cache_ours) last.spans_.reset();
    const size_t first_new_run = last.line.spans().size();
    const char* const text_before = last.line.text().data();
    // The block grows in place only when the buffer line (and its own cache) are
    // all that hold it; a line someone else holds is never changed under them.
    last.line.append(rest, cache_ours ? 2 : 1);
    if (cache_ours) {
        // The cache's runs point into the text: they go when it moved (to a new
        // block, or its pages to a new place).
        if (last.line.same_line(last.spans_->line) && last.line.text().data() == text_before)
            add_display_spans(*last.spans_, first_new_run);
        else
            last.spans_.reset();
    }
    last.gagged = false;  // a joined line is shown again, even if gagged
}

const BufferLine* TerminalBuffer::line(uint64_t number) const {
    if (number == 0 || number > total_lines_ || number < first_line_number()) return nullptr;
    return &(*this)[static_cast<size_t>(number - first_line_number())];
}

BufferLine* TerminalBuffer::mutable_line(uint64_t number) {
    return const_cast<BufferLine*>(line(number));
}

void TerminalBuffer::perform_line_operation(uint64_t line_number, const LineOperation& operation) {
    BufferLine* target = mutable_line(line_number);
    if (!target) return;
    auto edited = operation.apply(target->line);
    if (!edited) {
        target->gagged = true;
        return;
    }
    bool gagged = target->gagged;
    *target = BufferLine::from(std::move(*edited));
    target->gagged = gagged;
}

std::optional<std::string> TerminalBuffer::selected_text(const Selection& selection) const {
    auto bounds = selection.bounds();
    if (!bounds) return std::nullopt;
    const auto [start, end] = *bounds;
    if (end.line < start.line) return std::nullopt;

    std::string out;
    bool first_piece = true;
    const uint64_t from = std::max(start.line, first_line_number());
    const uint64_t to = std::min(end.line, total_lines_);
    for (uint64_t n = from; n <= to; ++n) {
        std::string_view text = line(n)->line.text();
        size_t begin = n == start.line ? snap_to_char_boundary(text, start.offset) : 0;
        size_t stop = n == end.line ? snap_to_char_boundary(text, end.offset) : text.size();
        if (!first_piece) out += '\n';
        first_piece = false;
        if (begin < stop) out.append(text.substr(begin, stop - begin));
    }
    return out;
}

}  // namespace tavrin_core::terminal_buffer
