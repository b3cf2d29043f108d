#include "core/src/session/runtime/script_engine/mapper/extension.h"

#include <utility>

namespace tavrin_core::session::runtime::script_engine::mapper {

std::vector<js_runtime::OpDecl> mapper_ops() {
    // Each op is listed here as `js_runtime::OpDecl::sync_op("op_...", fn)`.
    return {};
}

std::vector<js_runtime::ModuleSource> mapper_modules() {
    // The entry module ("ext:tavrin_mapper/mapper.ts") goes first.
    return {};
}

js_runtime::Extension tavrin_mapper_extension(std::optional<tavrin_map::mapper::Mapper> mapper) {
    js_runtime::Extension extension;
    extension.name = "tavrin_mapper";
    extension.ops = mapper_ops();
    extension.modules = mapper_modules();
    if (!extension.modules.empty()) extension.entry_module = extension.modules.front().specifier;
    extension.init = [mapper = std::move(mapper)](js_runtime::OpState& op_state) {
        if (mapper) op_state.put(*mapper);
    };
    return extension;
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
