/*
 * Plain value types with compile-time name tables. Each enumeration is paired with an array of its
 * names, indexed by the enumerator's value, and that one array serves both to_string and the
 * readers in records.cpp. The records nest, from an area with details down to its rooms and their
 * exits and properties. Each compares member by member and is built by a static from_json that
 * returns either the record or a JsonError.
 */
#pragma once
// The records in which the cloud map service describes a map, read from its
// JSON replies, and the enumerations their fields use.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/src/models/ids.h"
#include "map/src/models/json.h"

namespace tavrin_map::models {

using json::DateTime;
using json::JsonError;
using json::JsonResult;

// The order is a contract. The values index kExitDirectionNames and also the bit table in
// ExitBitfield::bit, so a new or moved enumerator needs the same change in both.
enum class ExitDirection : uint8_t {
    North,
    East,
    South,
    West,
    Up,
    Down,
    Northeast,
    Northwest,
    Southeast,
    Southwest,
    In,
    Out,
    Special,
    Other
};
// For this and the three enumerations below, the enumerator order must match the name array of the
// same kind, since text is turned into a value by its index.
enum class ExitStyle : uint8_t { Normal, Dashed, Dotted, Meandering };
enum class ShapeType : uint8_t { Rectangle, RoundedRectangle };
enum class HorizontalAlignment : uint8_t { Left, Center, Right };
enum class VerticalAlignment : uint8_t { Top, Center, Bottom };

// The size is written out, so a surplus name fails to compile, but a forgotten one would leave an
// empty text at the end. The last index, 13, must be Other.
inline constexpr std::array<std::string_view, 14> kExitDirectionNames = {
    "North",     "East",      "South",     "West", "Up",  "Down",    "Northeast",
    "Northwest", "Southeast", "Southwest", "In",   "Out", "Special", "Other"};
inline constexpr std::array<std::string_view, 4> kExitStyleNames = {"Normal", "Dashed", "Dotted", "Meandering"};
inline constexpr std::array<std::string_view, 2> kShapeTypeNames = {"Rectangle", "RoundedRectangle"};
inline constexpr std::array<std::string_view, 3> kHorizontalAlignmentNames = {"Left", "Center", "Right"};
inline constexpr std::array<std::string_view, 3> kVerticalAlignmentNames = {"Top", "Center", "Bottom"};

// The variant's text: its name, its JSON form and its form in scripts.
constexpr std::string_view to_string(ExitDirection v) {
    // There is no range check: `v` must be one of the declared enumerators. Northwest has the
    // value 7 and gives the text at index 7. The view points at a literal, so it stays valid for
    // the whole run.
    return kExitDirectionNames[static_cast<size_t>(v)];
}
constexpr std::string_view to_string(ExitStyle v) {
    return kExitStyleNames[static_cast<size_t>(v)];
}
constexpr std::string_view to_string(ShapeType v) {
    return kShapeTypeNames[static_cast<size_t>(v)];
}
constexpr std::string_view to_string(HorizontalAlignment v) {
    return kHorizontalAlignmentNames[static_cast<size_t>(v)];
}
constexpr std::string_view to_string(VerticalAlignment v) {
    return kVerticalAlignmentNames[static_cast<size_t>(v)];
}

// A variant from its exact (case-sensitive) text; the error is the unknown
// variant text ("unknown variant `x`, expected one of `North`, ...").
JsonResult<ExitDirection> exit_direction_from_text(std::string_view text);
JsonResult<ExitStyle> exit_style_from_text(std::string_view text);

// These take a JSON value where the functions above take bare text; the accepted names come from
// the same arrays.
JsonResult<ExitDirection> read_exit_direction(const json::Json& value);
JsonResult<ExitStyle> read_exit_style(const json::Json& value);
JsonResult<ShapeType> read_shape_type(const json::Json& value);
JsonResult<HorizontalAlignment> read_horizontal_alignment(const json::Json& value);
JsonResult<VerticalAlignment> read_vertical_alignment(const json::Json& value);

// Names need not be unique within a list of properties; RoomCache::from lets the last one win.
struct Property {
    std::string name;
    std::string value;

    bool operator==(const Property&) const = default;
    static JsonResult<Property> from_json(const json::Json& value);
};

struct Area {
    AreaId id;
    std::optional<PlainUuid> user_id;
    std::optional<AtlasId> atlas_id;
    std::string name;
    // The braces value-initialise it, so a default-built area can be compared without reading an
    // indeterminate value.
    DateTime created_at{};
    int64_t rev = 0;

    bool operator==(const Area&) const = default;
    static JsonResult<Area> from_json(const json::Json& value);
    // The reply of listing the areas: an array of areas.
    static JsonResult<std::vector<Area>> list_from_json(const json::Json& value);
};

// The room an exit starts from is not stored: it is the room whose list holds the exit. Area and
// room number are independent optionals, and a path search can follow the exit only when both are
// present.
struct Exit {
    ExitId id;
    ExitDirection from_direction = ExitDirection::North;
    std::optional<AreaId> to_area_id;
    std::optional<RoomNumber> to_room_number;
    std::optional<ExitDirection> to_direction;
    std::string path;
    bool is_hidden = false;
    bool is_closed = false;
    bool is_locked = false;
    // Becomes the edge weight in RoomGraph, which also records whether all weights are at least
    // zero.
    float weight = 0;
    std::string command;
    ExitStyle style = ExitStyle::Normal;
    std::string color;

    // Floats are compared exactly, so an exit whose weight is NaN is not even equal to itself. The
    // other records with floats behave alike.
    bool operator==(const Exit&) const = default;
    static JsonResult<Exit> from_json(const json::Json& value);
};

// Has no area id; whoever takes it out of its AreaWithDetails must remember the area separately.
struct RoomWithDetails {
    RoomNumber room_number = 0;
    std::string title;
    std::string description;
    int32_t level = 0;
    float x = 0;
    float y = 0;
    std::string color;
    std::vector<Property> properties;
    std::vector<Exit> exits;

    bool operator==(const RoomWithDetails&) const = default;
    static JsonResult<RoomWithDetails> from_json(const json::Json& value);
};

// Stands alone, so it names its area itself.
struct Room {
    AreaId area_id;
    RoomNumber room_number = 0;
    std::string title;
    std::string description;
    int32_t level = 0;
    float x = 0;
    float y = 0;
    std::string color;
    DateTime created_at{};

    bool operator==(const Room&) const = default;
    static JsonResult<Room> from_json(const json::Json& value);
};

struct Label {
    LabelId id;
    int32_t level = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    HorizontalAlignment horizontal_alignment = HorizontalAlignment::Left;
    VerticalAlignment vertical_alignment = VerticalAlignment::Top;
    std::string text;
    std::string color;
    std::string background_color;
    int32_t font_size = 0;
    int32_t font_weight = 0;

    bool operator==(const Label&) const = default;
    static JsonResult<Label> from_json(const json::Json& value);
};

struct Shape {
    ShapeId id;
    int32_t level = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    // nullopt means that no colour was given, which is distinct from an empty text.
    std::optional<std::string> background_color;
    std::optional<std::string> stroke_color;
    ShapeType shape_type = ShapeType::Rectangle;
    float border_radius = 0;
    float stroke_width = 0;

    bool operator==(const Shape&) const = default;
    static JsonResult<Shape> from_json(const json::Json& value);
};

// An area with everything in it. In JSON the area's own keys stand beside
// the four lists in one object.
struct AreaWithDetails {
    // Filled last by from_json, from the keys that are not one of the lists.
    Area area;
    std::vector<Property> properties;
    std::vector<RoomWithDetails> rooms;
    std::vector<Label> labels;
    std::vector<Shape> shapes;

    bool operator==(const AreaWithDetails&) const = default;
    static JsonResult<AreaWithDetails> from_json(const json::Json& value);
};

}  // namespace tavrin_map::models
