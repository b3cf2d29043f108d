#include "jsx_widgets/src/extension.h"

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "jsx_widgets/src/color.h"

namespace js_runtime {
extern const char* const kJsxWidgetsModuleSource;
}

namespace jsx_widgets::extension {
namespace {

using js_runtime::OpCall;
using js_runtime::OpDecl;
using widget::ViewFn;
using widget::ViewFnVec;

constexpr std::string_view kComponent = "JsxComponent";
constexpr std::string_view kComponentList = "JsxComponentList";

void wrap_view(OpCall& call, ViewFn view) {
    call.set_return(call.wrap(kComponent, std::make_shared<ViewFn>(std::move(view))));
}

widget::JsxRoot& root_of(OpCall& call) {
    return call.state().get<widget::JsxRoot>();
}

OpDecl container_op(std::string name, widget::Direction direction) {
    return OpDecl::sync_op(std::move(name), [direction](OpCall& call) {
        auto list = call.native<ViewFnVec>(0, "expected ViewFnVec");
        widget::Sizing sizing{call.opt_f32(1), call.opt_f32(2), call.opt_f32(3), call.opt_f32(4)};
        wrap_view(call, ViewFn::container(direction, list->take(), sizing));
    });
}

// The property names a progress bar reads, in reading order: internalized once per
// runtime (eternal handles live as long as the isolate).
constexpr std::array<const char*, 8> kBarKeys = {"min",   "max",   "value",  "background",
                                                 "color", "width", "height", "vertical"};
struct ProgressBarKeys {
    std::array<v8::Eternal<v8::String>, kBarKeys.size()> keys;
};

// The props' values in the order of kBarKeys; a throwing getter passes its exception on.
std::array<v8::Local<v8::Value>, kBarKeys.size()> bar_properties(OpCall& call, v8::Local<v8::Object> props) {
    auto* cache = call.state().try_get<ProgressBarKeys>();
    if (!cache) {
        ProgressBarKeys made;
        for (std::size_t i = 0; i < kBarKeys.size(); ++i) {
            made.keys[i].Set(call.isolate(),
                             v8::String::NewFromUtf8(call.isolate(), kBarKeys[i], v8::NewStringType::kInternalized)
                                 .ToLocalChecked());
        }
        cache = &call.state().put(std::move(made));
    }
    // A getter may run script code: hold copies of the handles, not the op state's.
    const auto keys = cache->keys;
    std::array<v8::Local<v8::Value>, kBarKeys.size()> values;
    for (std::size_t i = 0; i < kBarKeys.size(); ++i) {
        if (!props->Get(call.context(), keys[i].Get(call.isolate())).ToLocal(&values[i]))
            throw js_runtime::ExceptionPending();
    }
    return values;
}

// A number from a property: a Number, a BigInt, or a text that reads as a number.
// Whatever else (absent, NaN, an object) is not a number; nothing here runs script code.
std::optional<float> number(OpCall& call, v8::Local<v8::Value> value) {
    double n;
    if (value->IsNumber()) {
        n = value.As<v8::Number>()->Value();
    } else if (value->IsBigInt()) {
        n = static_cast<double>(value.As<v8::BigInt>()->Int64Value());
    } else if (value->IsString()) {
        if (!value->NumberValue(call.context()).To(&n)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    float f = static_cast<float>(n);
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

// The value's text through the script's string conversion; a conversion that throws
// (or a Symbol) gives no text, so a property's value never fails the op.
std::optional<std::string> soft_text(OpCall& call, v8::Local<v8::Value> value) {
    if (value->IsSymbol()) return std::nullopt;
    v8::TryCatch try_catch(call.isolate());
    v8::Local<v8::String> text;
    if (!value->ToString(call.context()).ToLocal(&text)) return std::nullopt;
    return js_runtime::utf8(call.isolate(), text);
}

std::optional<widget::Rgba> bar_color(OpCall& call, v8::Local<v8::Value> value) {
    auto text = soft_text(call, value);
    return text ? color::parse(*text) : std::nullopt;
}

void create_progress_bar(OpCall& call) {
    auto [min, max, value, background, color, width, height, vertical] = bar_properties(call, call.object(0));

    widget::ProgressBar bar = widget::progress_range(number(call, min), number(call, max), number(call, value));
    bar.background = bar_color(call, background);
    bar.color = bar_color(call, color);
    bar.width = number(call, width);
    bar.height = number(call, height);
    bar.vertical = vertical->BooleanValue(call.isolate());
    wrap_view(call, ViewFn::progress_bar(bar));
}

}  // namespace

js_runtime::Extension extension(widget::JsxRoot root) {
    js_runtime::Extension ext{.name = std::string(kName)};
    ext.init = [root = std::move(root)](js_runtime::OpState& state) { state.put(root); };
    ext.modules.push_back({std::string(kEntryModule), js_runtime::kJsxWidgetsModuleSource});
    ext.entry_module = std::string(kEntryModule);

    // Each op converts all its arguments before it changes anything.
    ext.ops.push_back(OpDecl::sync_op("op_jsx_create_widget", [](OpCall& call) {
        std::string name = call.string(0);
        auto view = call.native<ViewFn>(1, "expected ViewFn");
        root_of(call).insert(std::move(name), *view);
    }));
    ext.ops.push_back(OpDecl::sync_op("op_jsx_remove_widget", [](OpCall& call) {
        std::string name = call.string(0);
        root_of(call).remove(name);
    }));
    ext.ops.push_back(OpDecl::sync_op("op_jsx_create_view_fn_vec", [](OpCall& call) {
        call.set_return(call.wrap(kComponentList, std::make_shared<ViewFnVec>()));
    }));
    ext.ops.push_back(OpDecl::sync_op("op_jsx_push_to_view_fn_vec", [](OpCall& call) {
        auto list = call.native<ViewFnVec>(0, "expected ViewFnVec");
        auto child = call.native<ViewFn>(1, "expected ViewFn");
        list->push(*child);
    }));
    ext.ops.push_back(container_op("op_jsx_create_column", widget::Direction::Column));
    ext.ops.push_back(OpDecl::sync_op("op_jsx_create_progress_bar", create_progress_bar));
    ext.ops.push_back(container_op("op_jsx_create_row", widget::Direction::Row));
    ext.ops.push_back(OpDecl::sync_op("op_jsx_create_text", [](OpCall& call) {
        std::string text = call.string(0);
        std::string color = call.string(1);
        wrap_view(call, ViewFn::label(std::move(text), color::label_color(color)));
    }));
    return ext;
}

}  // namespace jsx_widgets::extension
