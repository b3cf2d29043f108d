#pragma once
// The map ops of the `tavrin_mapper` extension and its entry module, which
// wraps them in the script globals `mapper` and `Area`. Every op finds the
// session's `Mapper` in the op state; without one it fails with "Mapper not
// enabled in this session" (the listings give [] instead).

#include <string_view>
#include <vector>

#include "platform/js_runtime/src/runtime.h"

namespace tavrin_core::session::runtime::script_engine::mapper {

inline constexpr std::string_view kModuleSpecifier = "ext:tavrin_mapper/mapper.ts";

// The 35 ops, in declaration order.
std::vector<js_runtime::OpDecl> ops();
// The entry module (TypeScript; the runtime transpiles it when it loads it).
js_runtime::ModuleSource module_source();

}  // namespace tavrin_core::session::runtime::script_engine::mapper
