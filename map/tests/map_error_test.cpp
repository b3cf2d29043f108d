/*
 * Pins the exact text of the forms a map error can be printed in. One table pairs error values
 * with their plain message and their debug text, and a second test covers the multi-line debug
 * layout. Plain messages carry their payloads as they are, while debug texts quote and escape
 * strings, so both are compared character by character.
 */
#include "map/src/models/map_error.h"

#include <gtest/gtest.h>

namespace tavrin_map::models {
namespace {

// The parse result is dereferenced with no check, so the text has to be a well-formed id; it
// reappears in the expected strings of the area and room cases.
const AreaId kArea = *AreaId::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");

TEST(MapError, DisplayAndDebugForms) {
    struct Case {
        MapError error;
        const char* display;
        const char* debug;
    };
    const Case cases[] = {
        {MapError::AreaNotFound{kArea}, "Area not found: 67e55044-10b1-426f-9247-bb680e5fe0c8",
         "AreaNotFound(AreaId(67e55044-10b1-426f-9247-bb680e5fe0c8))"},
        {MapError::RoomNotFound{{kArea, 12}}, "Room 12 not found in area 67e55044-10b1-426f-9247-bb680e5fe0c8",
         "RoomNotFound(RoomKey { area_id: AreaId(67e55044-10b1-426f-9247-bb680e5fe0c8), room_number: "
         "RoomNumber(12) })"},
        {MapError::RoomNotFound{{kArea, -4}}, "Room -4 not found in area 67e55044-10b1-426f-9247-bb680e5fe0c8",
         "RoomNotFound(RoomKey { area_id: AreaId(67e55044-10b1-426f-9247-bb680e5fe0c8), room_number: "
         "RoomNumber(-4) })"},
        {MapError::ExitNotFound{}, "Exit not found: 00000000-0000-0000-0000-000000000000",
         "ExitNotFound(ExitId(00000000-0000-0000-0000-000000000000))"},
        {MapError::PropertyNotFound{"room", "7", "terrain"}, "Property 'terrain' not found on room 7",
         R"(PropertyNotFound { entity_type: "room", entity_id: "7", property_name: "terrain" })"},
        {MapError::NetworkError{""}, "Network error: ", R"(NetworkError(""))"},
        {MapError::from_http_error("HTTP 500: \"oops\"\n"), "Network error: HTTP 500: \"oops\"\n",
         R"(NetworkError("HTTP 500: \"oops\"\n"))"},
        {MapError::from_json_error({"missing field `rev`"}), "Serialization error: missing field `rev`",
         R"(SerializationError("missing field `rev`"))"},
        {MapError::InvalidInput{"a\\b\x01"}, "Invalid input: a\\b\x01", R"(InvalidInput("a\\b\u{1}"))"},
        {MapError::DatabaseError{"x"}, "Database error: x", R"(DatabaseError("x"))"},
        {MapError::AuthenticationError{"x"}, "Authentication error: x", R"(AuthenticationError("x"))"},
        {MapError::PermissionDenied{"x"}, "Permission denied: x", R"(PermissionDenied("x"))"},
        {MapError::InternalError{"x"}, "Internal error: x", R"(InternalError("x"))"},
        {MapError::PendingOperations{"3"}, "Pending operations: 3", R"(PendingOperations("3"))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.to_string(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

TEST(MapError, AlternateDebugFormHasOneMemberALine) {
    EXPECT_EQ(MapError(MapError::PropertyNotFound{"room", "7", "terrain"}).debug_alternate(),
              "PropertyNotFound {\n"
              "    entity_type: \"room\",\n"
              "    entity_id: \"7\",\n"
              "    property_name: \"terrain\",\n"
              "}");
    // A payload without a field name also gets its own indented line and a trailing comma.
    EXPECT_EQ(MapError(MapError::NetworkError{"down"}).debug_alternate(), "NetworkError(\n    \"down\",\n)");
}

}  // namespace
}  // namespace tavrin_map::models
