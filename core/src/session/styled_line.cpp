#include "core/src/session/styled_line.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/src/error.h"

namespace tavrin_core::session::styled_line {

namespace {

StyledLine one_run_line(std::string_view text, Color fg) {
    StyledLine line;
    line.text = std::string(text);
    line.spans.push_back(VtSpan{Style{fg, Color::DefaultBackground{}}, 0, line.text.size()});
    return line;
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

size_t snap_to_char_boundary(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    // A character is at most four bytes long; a longer run of continuation bytes
    // is not UTF-8, and any of its positions is as good as another.
    for (int back = 0; back < 3 && offset > 0 && offset < text.size() && is_continuation_byte(text[offset]); ++back)
        --offset;
    return offset;
}

StyledLine StyledLine::from_echo_str(std::string_view text) { return one_run_line(text, Color::Echo{}); }

StyledLine StyledLine::from_warn_str(std::string_view text) { return one_run_line(text, Color::Warn{}); }

StyledLine StyledLine::insert(const StyledLine& line, std::string_view str, size_t start, size_t end,
                              const Style& style) {
    const std::string& old = line.text;
    const size_t c = snap_to_char_boundary(old, start);
    const size_t p = std::max(c, snap_to_char_boundary(old, end));
    const size_t len = str.size();
    // New offset of an old offset at or after p.
    auto moved = [&](size_t pos) { return pos - (p - c) + len; };

    StyledLine out;
    out.text.reserve(old.size() - (p - c) + len);
    out.text.append(old, 0, c);
    out.text.append(str);
    out.text.append(old, p, std::string::npos);

    out.spans.reserve(line.spans.size() + 2);
    for (const VtSpan& span : line.spans) {
        const size_t b = span.begin_pos, e = span.end_pos;
        if (e <= c) {
            out.spans.push_back(span);
        } else if (b >= p) {
            out.spans.push_back(VtSpan{span.style, moved(b), moved(e)});
        } else if (b < c && e > p) {
            out.spans.push_back(VtSpan{span.style, b, c});
            out.spans.push_back(VtSpan{span.style, c + len, moved(e)});
        } else if (b < c) {  // ends within (c, p]
            out.spans.push_back(VtSpan{span.style, b, c});
        } else if (e > p) {  // begins within [c, p)
            out.spans.push_back(VtSpan{span.style, c + len, moved(e)});
        }
        // Otherwise the run lay within the replaced range and is gone.
    }
    if (len > 0) out.spans.push_back(VtSpan{style, c, c + len});
    std::stable_sort(out.spans.begin(), out.spans.end(),
                     [](const VtSpan& a, const VtSpan& b) { return a.begin_pos < b.begin_pos; });
    out.raw = line.raw;
    return out;
}

void StyledLine::append(const StyledLine& rest) {
    const size_t shift = text.size();
    text += rest.text;
    for (const VtSpan& span : rest.spans)
        spans.push_back(VtSpan{span.style, span.begin_pos + shift, span.end_pos + shift});
    if (raw && rest.raw) *raw += *rest.raw;
    else if (!raw) raw = rest.raw;
}

std::string debug_string(const Style& style) {
    return fmt::format("Style {{ fg: {}, bg: {} }}", connection::vt_processor::sgr::debug_string(style.fg),
                       connection::vt_processor::sgr::debug_string(style.bg));
}

std::string debug_string(const StyledLine& line) {
    std::string spans;
    for (const VtSpan& span : line.spans) {
        if (!spans.empty()) spans += ", ";
        spans += fmt::format("VtSpan {{ style: {}, begin_pos: {}, end_pos: {} }}", debug_string(span.style),
                             span.begin_pos, span.end_pos);
    }
    return fmt::format("StyledLine {{ text: {}, spans: [{}], raw: {} }}", debug_quoted(line.text), spans,
                       line.raw ? "Some(" + debug_quoted(*line.raw) + ")" : std::string("None"));
}

}  // namespace tavrin_core::session::styled_line
