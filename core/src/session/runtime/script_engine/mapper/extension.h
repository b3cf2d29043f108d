#pragma once
// The extension `tavrin_mapper`: the map ops of a script engine, its script
// module, and the session's map store in the op state.

#include <optional>
#include <vector>

#include "map/src/mapper.h"
#include "platform/js_runtime/src/runtime.h"

namespace tavrin_core::session::runtime::script_engine::mapper {

// The map ops, in the order they are declared.
std::vector<js_runtime::OpDecl> mapper_ops();

// The extension's modules; the first one, when there is one, is its entry module.
std::vector<js_runtime::ModuleSource> mapper_modules();

// The extension: `mapper_ops()`, `mapper_modules()`, and an initialiser that puts
// the session's `Mapper` into the op state when the session has one (and
// nothing otherwise). It is registered whether or not there is a map store.
js_runtime::Extension tavrin_mapper_extension(std::optional<tavrin_map::mapper::Mapper> mapper);

}  // namespace tavrin_core::session::runtime::script_engine::mapper
