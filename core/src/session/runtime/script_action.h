#pragma once
// What a trigger, an alias or a hotkey does when it fires.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/src/shared_string.h"
#include "core/src/tagged_union.h"

namespace tavrin_core::session::runtime::script_action {

struct ScriptAction {
    // Nothing.
    struct None {};
    // The text is sent to the server as it is, without aliases.
    struct Raw {
        SharedString text;
    };
    // The text, with its capture keys replaced, is cut into commands that run
    // through the aliases.
    struct Simple {
        SharedString text;
    };
    // A compiled script of the session's script engine runs. `owner` names
    // what it belongs to (`script_owner`) in its errors and its timing record.
    struct Javascript {
        size_t script_id = 0;
        SharedString owner;
    };
    // A script function stored in the engine's function table is called.
    struct JavascriptFunction {
        size_t function_id = 0;
        SharedString owner;
    };

    using Value = std::variant<None, Raw, Simple, Javascript, JavascriptFunction>;
    Value value;

    ScriptAction() : value(None{}) {}
    TAVRIN_TAGGED_UNION(ScriptAction)
};

// How a script's messages name what it belongs to: "trigger 'tell'",
// "alias 'heal'", "hotkey 'F5'".
inline std::string script_owner(std::string_view kind, std::string_view name) {
    std::string owner(kind);
    owner += " '";
    owner += name;
    owner += '\'';
    return owner;
}

// Names the owner of a script action (a plain one has none).
inline void set_script_owner(ScriptAction& action, std::string_view kind, std::string_view name) {
    if (auto* script = std::get_if<ScriptAction::Javascript>(&action.value))
        script->owner = make_shared_string(script_owner(kind, name));
    else if (auto* function = std::get_if<ScriptAction::JavascriptFunction>(&action.value))
        function->owner = make_shared_string(script_owner(kind, name));
}

}  // namespace tavrin_core::session::runtime::script_action
