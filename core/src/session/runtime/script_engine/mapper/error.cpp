/*
 * Words a map error in two forms, a sentence for scripts and a compact form with the kind's name;
 * only FailedToCreate uses the stored text, which the compact form quotes.
 */
#include "core/src/session/runtime/script_engine/mapper/error.h"

#include "core/src/error.h"

namespace tavrin_core::session::runtime::script_engine::mapper {

std::string MapperError::message() const {
    switch (kind) {
        case Kind::MapperNotEnabled: return "Mapper not enabled in this session";
        case Kind::AreaNotFound: return "Area not found";
        case Kind::InvalidUuid: return "Invalid UUID";
        case Kind::FailedToCreate: return "Failed to create map: " + text;
    }
    // Reached only when kind holds none of the listed values, as each case returns.
    return {};
}

std::string MapperError::debug() const {
    switch (kind) {
        case Kind::MapperNotEnabled: return "MapperNotEnabled";
        case Kind::AreaNotFound: return "AreaNotFound";
        case Kind::InvalidUuid: return "InvalidUuid";
        case Kind::FailedToCreate: return "FailedToCreate(" + debug_quoted(text) + ")";
    }
    return {};
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
