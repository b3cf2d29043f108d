/*
 * Turns a change record into the JSON text of a request. One overload of `write` per record names
 * the keys and passes the fields to an `ObjectWriter` in a single chain. A record's two public
 * methods call that same overload and differ only in the flag given to the writer, false for
 * compact and true for indented, so both texts carry the same keys in the same order. The
 * `text_of` helpers first turn optional enums and ids into optional text, so absence reaches the
 * writer as an empty optional.
 */
#include "map/src/models/updates.h"

namespace tavrin_map::models {

using json::ObjectWriter;

namespace {

// For optional enums. The result is a view and owns nothing, so it needs a `to_string` whose text
// outlives the call; one that returned a fresh std::string would leave the view dangling.
template <typename E>
std::optional<std::string_view> text_of(const std::optional<E>& v) {
    if (!v) return std::nullopt;
    return to_string(*v);
}

// An optional id matches both templates, and this one wins because it is more specialized. The
// id's text is made on the spot, so it is returned as an owning string. That temporary lives to
// the end of the caller's full expression, which takes in the whole chain up to `finish()`.
template <typename Tag>
std::optional<std::string> text_of(const std::optional<Uuid<Tag>>& id) {
    if (!id) return std::nullopt;
    return id->to_string();
}

// Both renderings of one record from the function that writes its fields.
#define TAVRIN_MAP_WRITE_BOTH(Type)               \
    std::string Type::to_json() const {           \
        return write(*this, ObjectWriter(false)); \
    }                                             \
    std::string Type::to_json_pretty() const {    \
        return write(*this, ObjectWriter(true));  \
    }

std::string write(const AreaUpdates& u, ObjectWriter w) {
    std::optional<std::string> atlas;
    // The outer optional is tested first, because reading the inner one through an empty outer is
    // undefined.
    if (u.atlas_id && *u.atlas_id) atlas = (*u.atlas_id)->to_string();
    // `w` is this function's own parameter, so the chain may use it up: std::move makes the
    // chained writer an rvalue for `finish()`, and nothing touches it afterwards.
    return std::move(w.string("name", u.name).string("atlas_id", atlas)).finish();
}

// A field that is not set still gets its key: a record with only `level` set to 2 gives 2 for
// level and null for the other five.
std::string write(const RoomUpdates& u, ObjectWriter w) {
    return std::move(w.string("title", u.title)
                         .string("description", u.description)
                         .integer("level", u.level)
                         .f32("x", u.x)
                         .f32("y", u.y)
                         .string("color", u.color))
        .finish();
}

// The flags and weight are plain values, so a default record writes false three times and a weight
// of 1, not null. Destination area, room number and arrival direction are written independently,
// so one may be null while the others hold values.
std::string write(const ExitArgs& a, ObjectWriter w) {
    return std::move(w.string("from_direction", to_string(a.from_direction))
                         .string("to_area_id", text_of(a.to_area_id))
                         .integer("to_room_number", a.to_room_number)
                         .string("to_direction", text_of(a.to_direction))
                         .string("path", a.path)
                         .boolean("is_hidden", a.is_hidden)
                         .boolean("is_closed", a.is_closed)
                         .boolean("is_locked", a.is_locked)
                         .f32("weight", a.weight)
                         .string("command", a.command))
        .finish();
}

// The flags are optional here, which keeps a change to false apart from no change: `is_hidden`
// holding false is written as false, an empty one as null. `style` and `color` are keys that
// creation does not send.
std::string write(const ExitUpdates& u, ObjectWriter w) {
    return std::move(w.string("from_direction", text_of(u.from_direction))
                         .string("to_area_id", text_of(u.to_area_id))
                         .integer("to_room_number", u.to_room_number)
                         .string("to_direction", text_of(u.to_direction))
                         .string("path", u.path)
                         .boolean("is_hidden", u.is_hidden)
                         .boolean("is_closed", u.is_closed)
                         .boolean("is_locked", u.is_locked)
                         .f32("weight", u.weight)
                         .string("command", u.command)
                         .string("style", text_of(u.style))
                         .string("color", u.color))
        .finish();
}

// Text and color are plain strings, so an empty one is still sent as a string; only the background
// color can be absent.
std::string write(const LabelArgs& a, ObjectWriter w) {
    return std::move(w.integer("level", a.level)
                         .f32("x", a.x)
                         .f32("y", a.y)
                         .f32("width", a.width)
                         .f32("height", a.height)
                         .string("horizontal_alignment", to_string(a.horizontal_alignment))
                         .string("vertical_alignment", to_string(a.vertical_alignment))
                         .string("text", a.text)
                         .string("color", a.color)
                         .string("background_color", a.background_color)
                         .integer("font_size", a.font_size)
                         .integer("font_weight", a.font_weight))
        .finish();
}

std::string write(const LabelUpdates& u, ObjectWriter w) {
    return std::move(w.integer("level", u.level)
                         .f32("x", u.x)
                         .f32("y", u.y)
                         .f32("width", u.width)
                         .f32("height", u.height)
                         .string("horizontal_alignment", text_of(u.horizontal_alignment))
                         .string("vertical_alignment", text_of(u.vertical_alignment))
                         .string("text", u.text)
                         .string("color", u.color)
                         .string("background_color", u.background_color)
                         .integer("font_size", u.font_size)
                         .integer("font_weight", u.font_weight))
        .finish();
}

// An untouched border radius is sent as 0, while an untouched stroke width is sent as null, since
// only the latter is optional.
std::string write(const ShapeArgs& a, ObjectWriter w) {
    return std::move(w.integer("level", a.level)
                         .f32("x", a.x)
                         .f32("y", a.y)
                         .f32("width", a.width)
                         .f32("height", a.height)
                         .string("background_color", a.background_color)
                         .string("stroke_color", a.stroke_color)
                         .string("shape_type", to_string(a.shape_type))
                         .f32("border_radius", a.border_radius)
                         .f32("stroke_width", a.stroke_width))
        .finish();
}

// A border radius set to 0 counts as a change and is written as 0; null stands for one that was
// not set.
std::string write(const ShapeUpdates& u, ObjectWriter w) {
    return std::move(w.integer("level", u.level)
                         .f32("x", u.x)
                         .f32("y", u.y)
                         .f32("width", u.width)
                         .f32("height", u.height)
                         .string("background_color", u.background_color)
                         .string("stroke_color", u.stroke_color)
                         .string("shape_type", text_of(u.shape_type))
                         .f32("border_radius", u.border_radius)
                         .f32("stroke_width", u.stroke_width))
        .finish();
}

}  // namespace

// These lines define members declared in the header, so they sit outside the unnamed namespace.
// They come after the `write` overloads because the unqualified call picks, by the type of
// `*this`, among those already declared. A new record needs its own `write` above and a line here.
TAVRIN_MAP_WRITE_BOTH(AreaUpdates)
TAVRIN_MAP_WRITE_BOTH(RoomUpdates)
TAVRIN_MAP_WRITE_BOTH(ExitArgs)
TAVRIN_MAP_WRITE_BOTH(ExitUpdates)
TAVRIN_MAP_WRITE_BOTH(LabelArgs)
TAVRIN_MAP_WRITE_BOTH(LabelUpdates)
TAVRIN_MAP_WRITE_BOTH(ShapeArgs)
TAVRIN_MAP_WRITE_BOTH(ShapeUpdates)

#undef TAVRIN_MAP_WRITE_BOTH

}  // namespace tavrin_map::models
