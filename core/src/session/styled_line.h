#pragma once
// One line of session output: its text, its colour runs and, for lines from the
// server, the raw text as received. Immutable once made; shared by reference.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/session/connection/vt_processor/sgr.h"

namespace tavrin_core::session::styled_line {

using connection::vt_processor::sgr::AnsiColor;
using connection::vt_processor::sgr::Color;

struct Style {
    Color fg = Color::Ansi{AnsiColor::White, false};
    Color bg = Color::DefaultBackground{};
    bool operator==(const Style&) const = default;
};

// The style of server text before any colour is set, and of lines without runs.
inline constexpr Style default_style() { return Style{}; }

// One colour run: bytes [begin_pos, end_pos) of the line's text.
struct VtSpan {
    Style style;
    size_t begin_pos = 0;
    size_t end_pos = 0;
    bool operator==(const VtSpan&) const = default;
};

struct StyledLine;
using SharedStyledLine = std::shared_ptr<const StyledLine>;

struct StyledLine {
    std::string text;
    // In order of begin_pos; within the text, on character boundaries, no overlaps.
    std::vector<VtSpan> spans;
    // As received from the server (escape sequences kept, CR and LF removed);
    // absent for lines the session makes itself.
    std::optional<std::string> raw;

    bool operator==(const StyledLine&) const = default;

    // The session's own lines: one run over the whole text in the Echo (or Warn)
    // colour on the default background, no raw text.
    static StyledLine from_echo_str(std::string_view text);
    static StyledLine from_warn_str(std::string_view text);

    // A new line in which bytes [start, end) of `line` are replaced by `str` in
    // `style`. Offsets are clamped to the text and moved back to the start of the
    // character they fall into; an end before the start makes it an insertion at
    // the start.
    static StyledLine insert(const StyledLine& line, std::string_view str, size_t start, size_t end,
                             const Style& style);

    // Joins `rest` on: its text, its runs (moved past this text) and its raw
    // text (a line without raw text takes the other's).
    void append(const StyledLine& rest);
};

// Clamps `offset` to the text and moves it back to the first byte of the
// character it falls into, so that it always lies on a character boundary.
size_t snap_to_char_boundary(std::string_view text, size_t offset);

// `StyledLine { text: "..", spans: [VtSpan { .. }], raw: Some("..") }`
std::string debug_string(const Style& style);
std::string debug_string(const StyledLine& line);

}  // namespace tavrin_core::session::styled_line
