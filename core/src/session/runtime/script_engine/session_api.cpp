#include "core/src/session/runtime/script_engine/session_api.h"

namespace tavrin_core::session::runtime::script_engine {

std::string_view session_api_script() {
    return R"tavrin_js(// The session API: sessions, lines, aliases and triggers.
)tavrin_js";
}

}  // namespace tavrin_core::session::runtime::script_engine
