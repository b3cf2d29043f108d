#pragma once
// The script-runtime extension `jsx_widgets`: eight ops that build widgets and place
// them in a session's JsxRoot, and the widget API module ("ext:jsx_widgets/jsx_widgets.ts")
// that gives scripts the globals `Jsx` and `React`.
//
// Scripts hold a ViewFn as a "JsxComponent" object and a ViewFnVec as a
// "JsxComponentList" object; the ops recognise them by their native type.

#include <string_view>

#include "jsx_widgets/src/widget.h"
#include "platform/js_runtime/src/runtime.h"

namespace jsx_widgets::extension {

inline constexpr std::string_view kName = "jsx_widgets";
inline constexpr std::string_view kEntryModule = "ext:jsx_widgets/jsx_widgets.ts";

// The extension; its state initialiser puts `root` into the runtime's op state
// (replacing any root there), where the ops find it.
js_runtime::Extension extension(widget::JsxRoot root);

}  // namespace jsx_widgets::extension
