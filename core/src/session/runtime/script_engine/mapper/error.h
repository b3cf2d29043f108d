#pragma once
// The error of the map ops. Scripts see it as a plain Error with its message;
// a sync op throws it, an async op rejects with it.

#include <string>

#include "platform/js_runtime/src/convert.h"

namespace tavrin_core::session::runtime::script_engine::mapper {

struct MapperError {
    enum class Kind { MapperNotEnabled, AreaNotFound, InvalidUuid, FailedToCreate };

    Kind kind;
    std::string text;  // FailedToCreate: the map store's error text

    static MapperError mapper_not_enabled() { return {Kind::MapperNotEnabled, {}}; }
    static MapperError area_not_found() { return {Kind::AreaNotFound, {}}; }
    static MapperError failed_to_create(std::string text) { return {Kind::FailedToCreate, std::move(text)}; }

    // "Mapper not enabled in this session", "Area not found", "Invalid UUID",
    // "Failed to create map: <text>".
    std::string message() const;
    // `MapperNotEnabled`, `FailedToCreate("<text>")`.
    std::string debug() const;
    // The script error to throw or reject with.
    js_runtime::ScriptError script_error() const { return {js_runtime::ErrorKind::Error, message()}; }
};

}  // namespace tavrin_core::session::runtime::script_engine::mapper
