/*
 * Turns a script value into a colour, or into a text that says why it is none. A string is looked
 * up among the ANSI names and then among three special words; an object is tried first as red,
 * green and blue numbers and then as an ANSI name with a bold flag. Both routes share one name
 * table. Property reads on objects go through a helper that swallows exceptions, so a throwing
 * getter counts as a value that is not there.
 */
#include "core/src/session/runtime/script_engine/ops/color.h"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/js_runtime/src/convert.h"

namespace tavrin_core::session::runtime::script_engine::ops::color {
namespace {

using styled_line::AnsiColor;

constexpr std::array<std::pair<std::string_view, AnsiColor>, 8> kAnsiNames = {{
    {"black", AnsiColor::Black},
    {"red", AnsiColor::Red},
    {"green", AnsiColor::Green},
    {"yellow", AnsiColor::Yellow},
    {"blue", AnsiColor::Blue},
    {"magenta", AnsiColor::Magenta},
    {"cyan", AnsiColor::Cyan},
    {"white", AnsiColor::White},
}};

// The match is exact and case-sensitive: "red" is found, "Red" is not.
std::optional<AnsiColor> ansi_by_name(std::string_view name) {
    for (const auto& [text, ansi] : kAnsiNames)
        if (text == name) return ansi;
    return std::nullopt;
}

// A property read that may run a getter; empty when it threw.
v8::MaybeLocal<v8::Value> get(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> object,
                              const char* key) {
    // The exception is dropped when try_catch goes out of scope, so none is pending when the next
    // property is read.
    v8::TryCatch try_catch(isolate);
    return object->Get(context, js_runtime::make_string(isolate, key));
}

// The caller must have checked IsNumber, as the cast does not. The limits are tested before the
// conversion because converting an out-of-range double to uint8_t is undefined. NaN and -3 give 0,
// 300 gives 255, and 127.9 is cut to 127.
uint8_t channel(v8::Local<v8::Value> number) {
    double d = number.As<v8::Number>()->Value();
    if (std::isnan(d) || d <= 0) return 0;
    if (d >= 255) return 255;
    return static_cast<uint8_t>(d);
}

std::expected<Color, std::string> from_object(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                              v8::Local<v8::Object> object) {
    std::array<v8::Local<v8::Value>, 3> rgb;
    bool numbers = true;
    const char* keys[] = {"r", "g", "b"};
    // Reading stops at the first key that throws or is not a number, so later getters do not run.
    // An object with r 1 and g "2" is then tried as a named colour.
    for (size_t i = 0; i < 3 && numbers; ++i)
        numbers = get(isolate, context, object, keys[i]).ToLocal(&rgb[i]) && rgb[i]->IsNumber();
    if (numbers) return Color::Rgb{channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};

    v8::Local<v8::Value> name;
    // Only a throwing getter ends here. A missing `color` reads as undefined and ends below as
    // "Unknown ANSI color: undefined".
    if (!get(isolate, context, object, "color").ToLocal(&name)) return std::unexpected("Invalid color object");
    v8::Local<v8::Value> bold_value;
    // The flag follows script truthiness, so the text "no" counts as bold; a missing or throwing
    // `bold` is false.
    bool bold = get(isolate, context, object, "bold").ToLocal(&bold_value) && bold_value->BooleanValue(isolate);

    std::string text;
    {
        v8::TryCatch try_catch(isolate);
        v8::Local<v8::String> converted;
        if (name->ToString(context).ToLocal(&converted)) text = js_runtime::utf8(isolate, converted);
    }
    if (auto ansi = ansi_by_name(text)) return Color::Ansi{*ansi, bold};
    return std::unexpected("Unknown ANSI color: " + text);
}

}  // namespace

std::expected<Color, std::string> parse_color_from_js(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                                      v8::Local<v8::Value> value) {
    if (value->IsString()) {
        std::string text = js_runtime::to_text(isolate, value);
        // A bare name is bold, while the object form with the same name is bold only when it says
        // so.
        if (auto ansi = ansi_by_name(text)) return Color::Ansi{*ansi, true};
        if (text == "echo") return Color::Echo{};
        if (text == "output") return Color::Output{};
        if (text == "warn") return Color::Warn{};
        return std::unexpected("Unknown color: " + text);
    }
    // Arrays and functions are objects too: [1, 2, 3] has no `r` and fails as an unknown ANSI
    // colour. Null is not an object to V8 and gets the message below.
    if (value->IsObject()) return from_object(isolate, context, value.As<v8::Object>());
    return std::unexpected("Color must be a string or object");
}

}  // namespace tavrin_core::session::runtime::script_engine::ops::color
