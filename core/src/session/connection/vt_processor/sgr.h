#pragma once
// The 256-colour table of SGR 38;5;n, in the colour model of session text.

#include <cstdint>

#include "core/src/session/styled_line.h"

namespace tavrin_core::session::connection::vt_processor::sgr {

using styled_line::AnsiColor;
using styled_line::Color;

// The colour of an index of the 256-colour table (38;5;n).
Color color_from_256(int64_t n);

}  // namespace tavrin_core::session::connection::vt_processor::sgr
