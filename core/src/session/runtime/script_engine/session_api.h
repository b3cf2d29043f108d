#pragma once
// The session API script (session_api.js, compiled in): run by every script
// engine as the classic script "<tavrin>" once `tavrin_ops` is registered and
// before the user's modules load. It defines `currentSession`, `sessions`,
// `send`, `sendRaw`, `echo`, `capture`, `line`, `buffer`, `createAlias`,
// `createTrigger`, `createTriggers` and the classes `Session`, `Alias` and
// `Trigger` over the ops.

#include <string_view>

namespace tavrin_core::session::runtime::script_engine {

inline constexpr std::string_view kSessionApiScriptName = "<tavrin>";

// The script's text.
std::string_view session_api_script();

}  // namespace tavrin_core::session::runtime::script_engine
