#include "core/src/session/runtime/script_engine/session_api.h"

namespace tavrin_core::session::runtime::script_engine {

// Generated from session_api.js at build time.
extern const char* const kSessionApiSource;

std::string_view session_api_script() {
    return kSessionApiSource;
}

}  // namespace tavrin_core::session::runtime::script_engine
