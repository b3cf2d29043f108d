#pragma once
// The one error type of the map library, with its display text and its
// debug form.

#include <string>
#include <variant>

#include "map/src/models/ids.h"
#include "map/src/models/json.h"

namespace tavrin_map::models {

class MapError {
public:
    struct AreaNotFound {
        AreaId area_id;
    };
    struct RoomNotFound {
        RoomKey key;
    };
    struct ExitNotFound {
        ExitId exit_id;
    };
    struct LabelNotFound {
        LabelId label_id;
    };
    struct ShapeNotFound {
        ShapeId shape_id;
    };
    struct PropertyNotFound {
        std::string entity_type;
        std::string entity_id;
        std::string property_name;
    };
    struct InvalidInput {
        std::string text;
    };
    struct DatabaseError {
        std::string text;
    };
    struct NetworkError {
        std::string text;
    };
    struct SerializationError {
        std::string text;
    };
    struct AuthenticationError {
        std::string text;
    };
    struct PermissionDenied {
        std::string text;
    };
    struct InternalError {
        std::string text;
    };
    struct PendingOperations {
        std::string text;
    };

    using Kind = std::variant<AreaNotFound, RoomNotFound, ExitNotFound, LabelNotFound, ShapeNotFound, PropertyNotFound,
                              InvalidInput, DatabaseError, NetworkError, SerializationError, AuthenticationError,
                              PermissionDenied, InternalError, PendingOperations>;

    template <typename V>
    requires std::is_constructible_v<Kind, V&&> MapError(V&& kind) : kind_(std::forward<V>(kind)) {}

    // A failure to read a reply's data: SerializationError with its text.
    static MapError from_json_error(json::JsonError&& error) { return SerializationError{std::move(error.message)}; }
    // A failure of the HTTP client: NetworkError with the client's text.
    static MapError from_http_error(std::string&& text) { return NetworkError{std::move(text)}; }

    const Kind& kind() const { return kind_; }

    // "Room 12 not found in area 67e55044-...".
    std::string to_string() const;
    // `RoomNotFound(RoomKey { area_id: AreaId(..), room_number: RoomNumber(12) })`.
    std::string debug() const;
    // The same with one member a line.
    std::string debug_alternate() const;

private:
    debug_fmt::DebugNode debug_node() const;
    Kind kind_;
};

}  // namespace tavrin_map::models
