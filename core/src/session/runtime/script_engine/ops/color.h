#pragma once
// Reads a colour given by a script: a colour name ("red", "echo"), an object
// with `r`, `g` and `b`, or an object with an ANSI `color` name and `bold`.

#include <v8.h>

#include <expected>
#include <string>

#include "core/src/session/styled_line.h"

namespace tavrin_core::session::runtime::script_engine::ops::color {

using styled_line::Color;

// The colour, or the reason it is not one ("Unknown color: pink", "Unknown
// ANSI color: echo", "Color must be a string or object"). Getters and
// `toString`s that throw are caught here; no script exception is left pending.
std::expected<Color, std::string> parse_color_from_js(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                                      v8::Local<v8::Value> value);

}  // namespace tavrin_core::session::runtime::script_engine::ops::color
