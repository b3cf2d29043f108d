#pragma once
// Colours of script-built widgets from the scripts' CSS colour texts.

#include <optional>
#include <string_view>

#include "jsx_widgets/src/widget.h"

namespace jsx_widgets::color {

// A parsed CSS colour as the toolkit takes it (channels rounded as the parser's
// to_unit_rgba does); nothing when the text is not a colour.
std::optional<widget::Rgba> parse(std::string_view text);

// A label's colour: the empty text means none (the theme's text style); a text that
// is not a colour gives opaque black.
std::optional<widget::Rgba> label_color(std::string_view text);

}  // namespace jsx_widgets::color
