#pragma once
// The language of an automation definition's script.

#include <string_view>

namespace tavrin_core::models {

enum class ScriptLang { Plaintext, JS, TS };

// "Plaintext", "JS" or "TS": the JSON form and the debug form.
inline std::string_view script_lang_name(ScriptLang lang) {
    switch (lang) {
        case ScriptLang::JS: return "JS";
        case ScriptLang::TS: return "TS";
        case ScriptLang::Plaintext: break;
    }
    return "Plaintext";
}

}  // namespace tavrin_core::models
