#pragma once
// The JavaScript of a definition's script, shared by the trigger manager and
// the script engine without either including the other.

#include <string>
#include <string_view>

#include "core/src/error.h"
#include "core/src/models/script_lang.h"

namespace tavrin_core::session::runtime::script_engine {

// TypeScript is transpiled, any other language passes unchanged. A transpile
// error reads "Failed to compile script: ...".
Result<std::string> definition_javascript(std::string_view text, models::ScriptLang language);

}  // namespace tavrin_core::session::runtime::script_engine
