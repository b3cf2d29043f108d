/*
 * Builds the runtime extension through which scripts reach the map. A table pairs op names with
 * their bodies, a second list supplies the script module, and the extension joins both with an
 * initialiser. The session's map store travels as an optional into that initialiser, which puts it
 * in the op state, where the op bodies look it up through find_mapper or require_mapper. The
 * initialiser therefore has to run before an op that needs the store.
 */
#include "core/src/session/runtime/script_engine/mapper/extension.h"

#include <utility>

#include "core/src/session/runtime/script_engine/mapper/op_bodies.h"

namespace js_runtime {
// A const object at namespace scope has internal linkage by default, so extern is what ties this
// name to the definition in another translation unit.
extern const char* const kTavrinMapperModuleSource;
}

namespace tavrin_core::session::runtime::script_engine::mapper {

std::vector<js_runtime::OpDecl> mapper_ops() {
    using js_runtime::OpDecl;
    // Adds the common prefix, so list_area_ids is registered as op_tavrin_mapper_list_area_ids and
    // the table holds just the suffixes.
    auto sync = [](const char* name, js_runtime::SyncOpFn fn) {
        return OpDecl::sync_op(std::string("op_tavrin_mapper_") + name, std::move(fn));
    };
    // Used for the two bodies that take a Deferred, create_area and create_room_exit.
    auto async = [](const char* name, js_runtime::AsyncOpFn fn) {
        return OpDecl::async_op(std::string("op_tavrin_mapper_") + name, std::move(fn));
    };
    // Names and bodies are paired by hand. The synchronous bodies share one signature, so swapping
    // get_room_x and get_room_y here would still compile.
    return {
        sync("list_area_ids", bodies::list_area_ids),
        async("create_area", bodies::create_area),
        sync("get_area_by_id", bodies::get_area_by_id),
        sync("get_area_name", bodies::get_area_name),
        sync("get_area_id", bodies::get_area_id),
        sync("rename_area", bodies::rename_area),
        sync("list_area_room_numbers", bodies::list_area_room_numbers),
        sync("list_rooms_by_title_and_description", bodies::list_rooms_by_title_and_description),
        sync("list_rooms_by_title_description_and_visible_exits",
             bodies::list_rooms_by_title_description_and_visible_exits),
        sync("get_area_room_by_number", bodies::get_area_room_by_number),
        sync("get_area_property", bodies::get_area_property),
        sync("get_area_next_room_number", bodies::get_area_next_room_number),
        sync("get_room_area_id", bodies::get_room_area_id),
        sync("get_room_number", bodies::get_room_number),
        sync("get_room_title", bodies::get_room_title),
        sync("get_room_description", bodies::get_room_description),
        sync("get_room_level", bodies::get_room_level),
        sync("get_room_x", bodies::get_room_x),
        sync("get_room_y", bodies::get_room_y),
        sync("get_room_color", bodies::get_room_color),
        sync("get_room_property", bodies::get_room_property),
        sync("get_room_exits", bodies::get_room_exits),
        sync("set_room_title", bodies::set_room_title),
        sync("set_room_description", bodies::set_room_description),
        sync("set_room_color", bodies::set_room_color),
        sync("set_room_level", bodies::set_room_level),
        sync("set_room_x", bodies::set_room_x),
        sync("set_room_y", bodies::set_room_y),
        sync("set_room_property", bodies::set_room_property),
        sync("create_room", bodies::create_room),
        async("create_room_exit", bodies::create_room_exit),
        sync("set_room_exit", bodies::set_room_exit),
        sync("delete_room", bodies::delete_room),
        sync("delete_room_exit", bodies::delete_room_exit),
        sync("get_path_between_rooms", bodies::get_path_between_rooms),
    };
}

std::vector<js_runtime::ModuleSource> mapper_modules() {
    // The specifier has the same text as kModuleSpecifier in ops.h, so the two have to change
    // together.
    return {{"ext:tavrin_mapper/mapper.ts", js_runtime::kTavrinMapperModuleSource}};
}

js_runtime::Extension tavrin_mapper_extension(std::optional<tavrin_map::mapper::Mapper> mapper) {
    js_runtime::Extension extension;
    extension.name = "tavrin_mapper";
    extension.ops = mapper_ops();
    extension.modules = mapper_modules();
    // Calling front() on an empty vector is undefined, hence the test. With the present list the
    // entry is ext:tavrin_mapper/mapper.ts.
    if (!extension.modules.empty()) extension.entry_module = extension.modules.front().specifier;
    // The closure owns the optional and is not mutable, so put receives a const store and the
    // captured one stays in place for a further run. With no store, nothing is put and
    // require_mapper throws later.
    extension.init = [mapper = std::move(mapper)](js_runtime::OpState& op_state) {
        if (mapper) op_state.put(*mapper);
    };
    return extension;
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
