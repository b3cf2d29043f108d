#pragma once
// The colour model of session text: the eight ANSI colours, true colours and the
// session's own role colours, each with one fixed display colour.

#include <cstdint>
#include <string>
#include <variant>

#include "core/src/tagged_union.h"

namespace tavrin_core::session::connection::vt_processor::sgr {

enum class AnsiColor : uint8_t { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

// A colour in single-precision red, green, blue and alpha, each 0 to 1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

struct Color {
    // One of the eight ANSI colours, normal or bright.
    struct Ansi {
        AnsiColor color = AnsiColor::White;
        bool bold = false;
        bool operator==(const Ansi&) const = default;
    };
    struct Rgb {
        uint8_t r = 0, g = 0, b = 0;
        bool operator==(const Rgb&) const = default;
    };
    // Text the session echoes itself.
    struct Echo {
        bool operator==(const Echo&) const = default;
    };
    struct Output {
        bool operator==(const Output&) const = default;
    };
    // Warnings and errors shown in the session.
    struct Warn {
        bool operator==(const Warn&) const = default;
    };
    // The background of ordinary text: nothing is painted.
    struct DefaultBackground {
        bool operator==(const DefaultBackground&) const = default;
    };

    using Value = std::variant<Ansi, Rgb, Echo, Output, Warn, DefaultBackground>;
    Value value;

    constexpr Color() = default;  // Ansi { White, bold false }
    TAVRIN_TAGGED_UNION(Color)
    bool operator==(const Color&) const = default;

    Rgba display_color() const;
};

// The colour of an index of the 256-colour table (38;5;n).
Color color_from_256(int64_t n);

std::string_view ansi_color_name(AnsiColor color);
// `Ansi { color: Red, bold: true }`, `Rgb { r: 1, g: 2, b: 3 }`, `Echo`, ...
std::string debug_string(const Color& color);

}  // namespace tavrin_core::session::connection::vt_processor::sgr
