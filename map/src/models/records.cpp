/*
 * Turns the service's JSON into record structs. Each record has a table whose rows hold a key, a
 * flag and a function that reads one value into one member; its from_json hands that table to
 * json::read_record. Records nest by reading their lists through the element type's own from_json,
 * and enumerations are read by matching text against the name arrays in records.h. A failure comes
 * back as a JsonError in the result. AreaWithDetails is the exception: its object mixes an area's
 * keys with four lists, so it is split by hand before the area table is used.
 */
#include "map/src/models/records.h"

namespace tavrin_map::models {

using json::assign;
using json::Field;
using json::Json;

namespace {

// The index of the matched name is cast straight to the enumerator, so the order of `names` must
// be the order of the enumeration. "East" stands at index 1 in kExitDirectionNames and so becomes
// ExitDirection::East, whose value is 1.
template <typename E, size_t N>
JsonResult<E> read_enum(const Json& value, const std::array<std::string_view, N>& names) {
    auto index = json::read_variant(value, names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
}

// The counterpart of read_enum for bare text that is not wrapped in a JSON value. It relies on the
// same pairing of name order and enumerator order: "Up" is found at index 4 and gives
// ExitDirection::Up.
template <typename E, size_t N>
JsonResult<E> enum_from_text(std::string_view text, const std::array<std::string_view, N>& names) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<E>(i);
    // Reached when no name is equal byte for byte, so "up" and the empty text end here too.
    return std::unexpected(json::unknown_variant(text, names));
}

// T is deduced from the reader's signature, so a table row can write opt(v, &json::read_i32) and
// get an optional int32_t without naming the type.
template <typename T>
JsonResult<std::optional<T>> opt(const Json& v, JsonResult<T> (*read)(const Json&)) {
    return json::read_optional<T>(v, read);
}

// T occurs only in the return type, so callers must name it, as in list<Exit>(v). The element type
// needs a static from_json with the usual signature, which makes every element go through its own
// table.
template <typename T>
JsonResult<std::vector<T>> list(const Json& v) {
    return json::read_list<T>(v, &T::from_json);
}

// The lambdas capture nothing, which lets the table be a compile-time constant. In this table and
// those below, the flag is false on exactly the rows whose member is a std::optional; keep the two
// in step when a member changes its type.
constexpr Field<Property> kPropertyFields[] = {
    {"name", true, [](const Json& v, Property& r) { return assign(json::read_string(v), r.name); }},
    {"value", true, [](const Json& v, Property& r) { return assign(json::read_string(v), r.value); }},
};

// AreaWithDetails::from_json uses this table as well, on what is left after it has taken out
// "properties", "rooms", "labels" and "shapes". A row with one of those four keys would therefore
// never see its value there.
constexpr Field<Area> kAreaFields[] = {
    {"id", true, [](const Json& v, Area& r) { return assign(json::read_id<AreaTag>(v), r.id); }},
    {"user_id", false, [](const Json& v, Area& r) { return assign(opt(v, &json::read_id<PlainUuidTag>), r.user_id); }},
    {"atlas_id", false, [](const Json& v, Area& r) { return assign(opt(v, &json::read_id<AtlasTag>), r.atlas_id); }},
    {"name", true, [](const Json& v, Area& r) { return assign(json::read_string(v), r.name); }},
    {"created_at", true, [](const Json& v, Area& r) { return assign(json::read_datetime(v), r.created_at); }},
    {"rev", true, [](const Json& v, Area& r) { return assign(json::read_i64(v), r.rev); }},
};

// The three destination members are read independently, and nothing here demands that they come
// together. An exit with an area but no room number is a valid record; RoomGraph::build later
// passes over it.
constexpr Field<Exit> kExitFields[] = {
    {"id", true, [](const Json& v, Exit& r) { return assign(json::read_id<ExitTag>(v), r.id); }},
    {"from_direction", true, [](const Json& v, Exit& r) { return assign(read_exit_direction(v), r.from_direction); }},
    {"to_area_id", false, [](const Json& v, Exit& r) { return assign(opt(v, &json::read_id<AreaTag>), r.to_area_id); }},
    {"to_room_number", false, [](const Json& v, Exit& r) { return assign(opt(v, &json::read_i32), r.to_room_number); }},
    {"to_direction", false,
     [](const Json& v, Exit& r) { return assign(opt(v, &read_exit_direction), r.to_direction); }},
    {"path", true, [](const Json& v, Exit& r) { return assign(json::read_string(v), r.path); }},
    {"is_hidden", true, [](const Json& v, Exit& r) { return assign(json::read_bool(v), r.is_hidden); }},
    {"is_closed", true, [](const Json& v, Exit& r) { return assign(json::read_bool(v), r.is_closed); }},
    {"is_locked", true, [](const Json& v, Exit& r) { return assign(json::read_bool(v), r.is_locked); }},
    {"weight", true, [](const Json& v, Exit& r) { return assign(json::read_f32(v), r.weight); }},
    {"command", true, [](const Json& v, Exit& r) { return assign(json::read_string(v), r.command); }},
    {"style", true, [](const Json& v, Exit& r) { return assign(read_exit_style(v), r.style); }},
    {"color", true, [](const Json& v, Exit& r) { return assign(json::read_string(v), r.color); }},
};

// A room in this form carries no area id, because it arrives inside the area that owns it. Its
// properties stay a list in reply order, so a repeated name survives here and is resolved only
// when RoomCache::from builds its map.
constexpr Field<RoomWithDetails> kRoomWithDetailsFields[] = {
    {"room_number", true, [](const Json& v, RoomWithDetails& r) { return assign(json::read_i32(v), r.room_number); }},
    {"title", true, [](const Json& v, RoomWithDetails& r) { return assign(json::read_string(v), r.title); }},
    {"description", true,
     [](const Json& v, RoomWithDetails& r) { return assign(json::read_string(v), r.description); }},
    {"level", true, [](const Json& v, RoomWithDetails& r) { return assign(json::read_i32(v), r.level); }},
    {"x", true, [](const Json& v, RoomWithDetails& r) { return assign(json::read_f32(v), r.x); }},
    {"y", true, [](const Json& v, RoomWithDetails& r) { return assign(json::read_f32(v), r.y); }},
    {"color", true, [](const Json& v, RoomWithDetails& r) { return assign(json::read_string(v), r.color); }},
    {"properties", true, [](const Json& v, RoomWithDetails& r) { return assign(list<Property>(v), r.properties); }},
    {"exits", true, [](const Json& v, RoomWithDetails& r) { return assign(list<Exit>(v), r.exits); }},
};

// The flat form of a room: unlike RoomWithDetails it names its area and its creation time, and has
// neither properties nor exits.
constexpr Field<Room> kRoomFields[] = {
    {"area_id", true, [](const Json& v, Room& r) { return assign(json::read_id<AreaTag>(v), r.area_id); }},
    {"room_number", true, [](const Json& v, Room& r) { return assign(json::read_i32(v), r.room_number); }},
    {"title", true, [](const Json& v, Room& r) { return assign(json::read_string(v), r.title); }},
    {"description", true, [](const Json& v, Room& r) { return assign(json::read_string(v), r.description); }},
    {"level", true, [](const Json& v, Room& r) { return assign(json::read_i32(v), r.level); }},
    {"x", true, [](const Json& v, Room& r) { return assign(json::read_f32(v), r.x); }},
    {"y", true, [](const Json& v, Room& r) { return assign(json::read_f32(v), r.y); }},
    {"color", true, [](const Json& v, Room& r) { return assign(json::read_string(v), r.color); }},
    {"created_at", true, [](const Json& v, Room& r) { return assign(json::read_datetime(v), r.created_at); }},
};

// Colours are kept as text and not parsed here. Both are plain strings with a true flag, whereas a
// shape's colours are optional.
constexpr Field<Label> kLabelFields[] = {
    {"id", true, [](const Json& v, Label& r) { return assign(json::read_id<LabelTag>(v), r.id); }},
    {"level", true, [](const Json& v, Label& r) { return assign(json::read_i32(v), r.level); }},
    {"x", true, [](const Json& v, Label& r) { return assign(json::read_f32(v), r.x); }},
    {"y", true, [](const Json& v, Label& r) { return assign(json::read_f32(v), r.y); }},
    {"width", true, [](const Json& v, Label& r) { return assign(json::read_f32(v), r.width); }},
    {"height", true, [](const Json& v, Label& r) { return assign(json::read_f32(v), r.height); }},
    {"horizontal_alignment", true,
     [](const Json& v, Label& r) { return assign(read_horizontal_alignment(v), r.horizontal_alignment); }},
    {"vertical_alignment", true,
     [](const Json& v, Label& r) { return assign(read_vertical_alignment(v), r.vertical_alignment); }},
    {"text", true, [](const Json& v, Label& r) { return assign(json::read_string(v), r.text); }},
    {"color", true, [](const Json& v, Label& r) { return assign(json::read_string(v), r.color); }},
    {"background_color", true,
     [](const Json& v, Label& r) { return assign(json::read_string(v), r.background_color); }},
    {"font_size", true, [](const Json& v, Label& r) { return assign(json::read_i32(v), r.font_size); }},
    {"font_weight", true, [](const Json& v, Label& r) { return assign(json::read_i32(v), r.font_weight); }},
};

// Going through opt keeps a colour that was not given (nullopt) apart from one given as text.
constexpr Field<Shape> kShapeFields[] = {
    {"id", true, [](const Json& v, Shape& r) { return assign(json::read_id<ShapeTag>(v), r.id); }},
    {"level", true, [](const Json& v, Shape& r) { return assign(json::read_i32(v), r.level); }},
    {"x", true, [](const Json& v, Shape& r) { return assign(json::read_f32(v), r.x); }},
    {"y", true, [](const Json& v, Shape& r) { return assign(json::read_f32(v), r.y); }},
    {"width", true, [](const Json& v, Shape& r) { return assign(json::read_f32(v), r.width); }},
    {"height", true, [](const Json& v, Shape& r) { return assign(json::read_f32(v), r.height); }},
    {"background_color", false,
     [](const Json& v, Shape& r) { return assign(opt(v, &json::read_string), r.background_color); }},
    {"stroke_color", false, [](const Json& v, Shape& r) { return assign(opt(v, &json::read_string), r.stroke_color); }},
    {"shape_type", true, [](const Json& v, Shape& r) { return assign(read_shape_type(v), r.shape_type); }},
    {"border_radius", true, [](const Json& v, Shape& r) { return assign(json::read_f32(v), r.border_radius); }},
    {"stroke_width", true, [](const Json& v, Shape& r) { return assign(json::read_f32(v), r.stroke_width); }},
};

}  // namespace

// Uses the same name array as read_exit_direction, so scripts and JSON accept the same spellings.
JsonResult<ExitDirection> exit_direction_from_text(std::string_view text) {
    return enum_from_text<ExitDirection>(text, kExitDirectionNames);
}
JsonResult<ExitStyle> exit_style_from_text(std::string_view text) {
    return enum_from_text<ExitStyle>(text, kExitStyleNames);
}

// This and the four readers after it are declared in records.h, which is why the tables above can
// call them or take their address before these definitions.
JsonResult<ExitDirection> read_exit_direction(const Json& v) {
    return read_enum<ExitDirection>(v, kExitDirectionNames);
}
JsonResult<ExitStyle> read_exit_style(const Json& v) {
    return read_enum<ExitStyle>(v, kExitStyleNames);
}
JsonResult<ShapeType> read_shape_type(const Json& v) {
    return read_enum<ShapeType>(v, kShapeTypeNames);
}
JsonResult<HorizontalAlignment> read_horizontal_alignment(const Json& v) {
    return read_enum<HorizontalAlignment>(v, kHorizontalAlignmentNames);
}
JsonResult<VerticalAlignment> read_vertical_alignment(const Json& v) {
    return read_enum<VerticalAlignment>(v, kVerticalAlignmentNames);
}

// The table is passed without a row count, so adding a row needs no change here or in the other
// from_json methods built this way.
JsonResult<Property> Property::from_json(const Json& v) {
    return json::read_record<Property>(v, "struct Property", kPropertyFields);
}
JsonResult<Area> Area::from_json(const Json& v) {
    return json::read_record<Area>(v, "struct Area", kAreaFields);
}
// list is local to this file; this method makes it available to callers that hold a whole reply
// rather than one area.
JsonResult<std::vector<Area>> Area::list_from_json(const Json& v) {
    return list<Area>(v);
}
JsonResult<Exit> Exit::from_json(const Json& v) {
    return json::read_record<Exit>(v, "struct Exit", kExitFields);
}
JsonResult<RoomWithDetails> RoomWithDetails::from_json(const Json& v) {
    return json::read_record<RoomWithDetails>(v, "struct RoomWithDetails", kRoomWithDetailsFields);
}
JsonResult<Room> Room::from_json(const Json& v) {
    return json::read_record<Room>(v, "struct Room", kRoomFields);
}
JsonResult<Label> Label::from_json(const Json& v) {
    return json::read_record<Label>(v, "struct Label", kLabelFields);
}
JsonResult<Shape> Shape::from_json(const Json& v) {
    return json::read_record<Shape>(v, "struct Shape", kShapeFields);
}

// Walks the object once. The four lists are read on the spot, all other keys are collected in
// `rest`, and `rest` is then read as an Area. Errors surface in that order: a bad list in the
// walk, then a missing list, then a fault in the area's own keys.
JsonResult<AreaWithDetails> AreaWithDetails::from_json(const Json& v) {
    // The walk below works on keys, so an array or a plain value has to be turned away first.
    if (!v.is_object()) return std::unexpected(json::invalid_type(v, "struct AreaWithDetails"));
    AreaWithDetails out;
    // An empty list and a missing one would leave the same empty vector, so presence is tracked
    // apart. Index i here belongs to kLists[i] below; both orders must change together.
    bool seen[4] = {};
    // Starts as an object rather than null, so Area::from_json is given an object even when no key
    // is left over.
    Json rest = Json::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
        std::optional<JsonError> err;
        const std::string& key = it.key();
        // The comma joins two statements into one branch: the assignment to `err` runs first, then
        // the key is marked as seen, even if reading failed. That does no harm, since a failure
        // returns at the end of this same pass.
        if (key == "properties")
            err = assign(list<Property>(it.value()), out.properties), seen[0] = true;
        else if (key == "rooms")
            err = assign(list<RoomWithDetails>(it.value()), out.rooms), seen[1] = true;
        else if (key == "labels")
            err = assign(list<Label>(it.value()), out.labels), seen[2] = true;
        else if (key == "shapes")
            err = assign(list<Shape>(it.value()), out.shapes), seen[3] = true;
        else
            rest[key] = it.value();
        // The first failing list ends the whole read, and the partly filled `out` is dropped.
        if (err) return std::unexpected(std::move(*err));
    }
    // The array's order decides which absence is reported: with "rooms" and "shapes" both missing,
    // the error names "rooms".
    static constexpr std::string_view kLists[] = {"properties", "rooms", "labels", "shapes"};
    for (size_t i = 0; i < 4; ++i)
        if (!seen[i]) return std::unexpected(json::missing_field(kLists[i]));
    // Unknown keys are in `rest` as well, so they meet the same treatment as in a plain area.
    auto area = Area::from_json(rest);
    if (!area) return std::unexpected(std::move(area.error()));
    out.area = std::move(*area);
    return out;
}

}  // namespace tavrin_map::models
