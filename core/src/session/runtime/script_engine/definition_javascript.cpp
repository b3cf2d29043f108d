/*
 * Gives the engine JavaScript as a string of its own, either a copy of the input or the
 * transpiler's output, so the result doesn't depend on the caller's view.
 */
#include "core/src/session/runtime/script_engine/definition_javascript.h"

#include "platform/js_runtime/src/transpiler.h"

namespace tavrin_core::session::runtime::script_engine {

Result<std::string> definition_javascript(std::string_view text, models::ScriptLang language) {
    if (language != models::ScriptLang::TS) return std::string(text);
    auto javascript = js_runtime::transpile(text, js_runtime::SourceKind::TypeScript, "script.ts");
    if (!javascript) return make_error("Failed to compile script: " + javascript.error().message());
    // Dereferencing is valid only because the error case has already returned.
    return std::move(*javascript);
}

}  // namespace tavrin_core::session::runtime::script_engine
