#pragma once
// What a trigger, an alias or a hotkey does when it fires.

#include <cstddef>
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
    // A compiled script of the session's script engine runs.
    struct Javascript {
        size_t script_id = 0;
    };
    // A script function stored in the engine's function table is called.
    struct JavascriptFunction {
        size_t function_id = 0;
    };

    using Value = std::variant<None, Raw, Simple, Javascript, JavascriptFunction>;
    Value value;

    ScriptAction() : value(None{}) {}
    TAVRIN_TAGGED_UNION(ScriptAction)
};

}  // namespace tavrin_core::session::runtime::script_action
