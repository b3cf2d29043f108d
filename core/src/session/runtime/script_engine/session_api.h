#pragma once
// The session API script: the globals through which scripts reach their session,
// evaluated once per engine as the classic script "<tavrin>".

#include <string_view>

namespace tavrin_core::session::runtime::script_engine {

inline constexpr std::string_view kSessionApiScriptName = "<tavrin>";

std::string_view session_api_script();

}  // namespace tavrin_core::session::runtime::script_engine
