#include "core/src/terminal_buffer.h"

#include <algorithm>

namespace tavrin_core::terminal_buffer {

using session::styled_line::snap_to_char_boundary;
using session::styled_line::VtSpan;

namespace {

// A new line: `first` followed by `rest`, runs and raw texts joined.
SharedStyledLine join(const StyledLine& first, const StyledLine& rest) {
    auto joined = std::make_shared<StyledLine>();
    joined->text.reserve(first.text.size() + rest.text.size());
    joined->text = first.text;
    joined->text += rest.text;
    joined->spans.reserve(first.spans.size() + rest.spans.size());
    joined->spans = first.spans;
    const size_t shift = first.text.size();
    for (const VtSpan& span : rest.spans)
        joined->spans.push_back(VtSpan{span.style, span.begin_pos + shift, span.end_pos + shift});
    if (first.raw && rest.raw) joined->raw = *first.raw + *rest.raw;
    else if (first.raw) joined->raw = first.raw;
    else joined->raw = rest.raw;
    return joined;
}

}  // namespace

Rgba8 Rgba8::from(const Rgba& c) {
    auto channel = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

BufferLine BufferLine::from(SharedStyledLine line) {
    auto cache = std::make_shared<DisplaySpans>();
    cache->spans.reserve(line->spans.size());
    const std::string_view text = line->text;
    for (const VtSpan& span : line->spans) {
        // Runs made here are always within the text; clamp anyway, a view must
        // never read outside it.
        size_t end = std::min(span.end_pos, text.size());
        size_t begin = std::min(span.begin_pos, end);
        cache->spans.push_back(DisplaySpan{text.substr(begin, end - begin), Rgba8::from(span.style.fg.display_color()),
                                           Rgba8::from(span.style.bg.display_color())});
    }
    cache->line = line;
    return BufferLine{std::move(line), std::move(cache), false};
}

TerminalBuffer::TerminalBuffer(size_t max_lines) : max_lines_(max_lines) { ring_.resize(std::max<size_t>(max_lines, 1)); }

void TerminalBuffer::push(BufferLine line) {
    if (count_ == ring_.size()) {  // full: the newest takes the oldest's place
        ring_[head_] = std::move(line);
        head_ = (head_ + 1) % ring_.size();
        return;
    }
    ring_[(head_ + count_) % ring_.size()] = std::move(line);
    ++count_;
}

void TerminalBuffer::append(SharedStyledLine line) {
    if (last_line_complete_ || count_ == 0) {
        ++total_lines_;
        last_line_complete_ = false;
        push(BufferLine::from(std::move(line)));
        return;
    }
    BufferLine& last = ring_[(head_ + count_ - 1) % ring_.size()];
    last = BufferLine::from(join(*last.line, *line));  // a joined line is shown again, even if gagged
}

const BufferLine* TerminalBuffer::line(uint64_t number) const {
    if (number == 0 || number > total_lines_ || number < first_line_number()) return nullptr;
    return &(*this)[static_cast<size_t>(number - first_line_number())];
}

BufferLine* TerminalBuffer::mutable_line(uint64_t number) { return const_cast<BufferLine*>(line(number)); }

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
    SelectionPoint start, end;
    if (auto* s = std::get_if<Selection::Selecting>(&selection.value)) {
        start = s->start;
        end = s->end;
    } else if (auto* s = std::get_if<Selection::Selected>(&selection.value)) {
        start = s->start;
        end = s->end;
    } else {
        return std::nullopt;
    }
    if (end.line < start.line) return std::nullopt;

    std::string out;
    bool first_piece = true;
    const uint64_t from = std::max(start.line, first_line_number());
    const uint64_t to = std::min(end.line, total_lines_);
    for (uint64_t n = from; n <= to; ++n) {
        std::string_view text = line(n)->line->text;
        size_t begin = n == start.line ? snap_to_char_boundary(text, start.offset) : 0;
        size_t stop = n == end.line ? snap_to_char_boundary(text, end.offset) : text.size();
        if (!first_piece) out += '\n';
        first_piece = false;
        if (begin < stop) out.append(text.substr(begin, stop - begin));
    }
    return out;
}

}  // namespace tavrin_core::terminal_buffer
