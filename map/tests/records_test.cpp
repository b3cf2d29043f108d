/*
 * Feeds JSON text to the record readers and checks the exact error messages and the values that
 * come out. Failures run through a table whose entries mostly take a valid record, swap one
 * fragment and read the result. Syntax and duplicate-key errors come from json::parse, before a
 * record reader sees the value; the others come from the readers themselves. Separate tests cover
 * dates, number ranges, optional fields and the position given in syntax errors.
 */
#include "map/src/models/records.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrin_map::models {
namespace {

using json::Json;

constexpr const char* kAreaId = "67e55044-10b1-426f-9247-bb680e5fe0c8";
constexpr const char* kExitId = "00000000-0000-0000-0000-00000000000e";

// Reads `text` with one record reader and gives the error text, or "" on success.
template <typename R>
std::string error_of(const std::string& text) {
    auto parsed = json::parse(text);
    // The prefix tells a failure of the parser from one of the record reader; the duplicate key
    // case relies on it.
    if (!parsed) return "parse: " + parsed.error().message;
    auto record = R::from_json(*parsed);
    return record ? "" : record.error().message;
}

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    size_t at = text.find(from);
    // A fragment that is not found leaves the text unchanged, so a misspelt one makes a failure
    // case read the valid record and report "".
    return at == std::string::npos ? text : text.substr(0, at) + std::string(to) + text.substr(at + from.size());
}

// A valid exit with one fragment swapped, or untouched when replace_from is empty. The keys
// to_room_number and to_direction are absent on purpose, so the plain text also shows that they
// are optional.
std::string exit_json(const std::string& replace_from, const std::string& replace_to) {
    std::string text = std::string(R"({"id":")") + kExitId +
                       R"(","from_direction":"North","to_area_id":null,"path":"","is_hidden":false,)"
                       R"("is_closed":false,"is_locked":false,"weight":1,"command":"","style":"Normal","color":""})";
    return replace_from.empty() ? text : replaced(text, replace_from, replace_to);
}

// A valid area whose two-hour offset lets the date check tell local time from UTC. It has no
// user_id, which is optional.
const std::string kArea = std::string(R"({"id":")") + kAreaId +
                          R"(","atlas_id":null,"name":"Town","created_at":"2024-05-01T12:00:00+02:00","rev":3})";

TEST(Records, ReadFailuresHaveTheReaderTexts) {
    struct Case {
        const char* name;
        // Kept as a function so that the reading happens inside the check, where the case name is
        // attached to a mismatch.
        std::function<std::string()> run;
        std::string expected;
    };
    // Some entries pin less obvious rules. A record may also be an array of its fields in order,
    // and then the length must fit: two elements are too few for an area, three too many for a
    // property. An enum may be a map with a single key, as {"Dashed":null}. The revision
    // 9223372036854775808 is one above the largest i64. Unknown keys are skipped.
    const Case cases[] = {
        {"area ok", [] { return error_of<Area>(kArea); }, ""},
        {"area without rev", [] { return error_of<Area>(replaced(kArea, ",\"rev\":3", "")); }, "missing field `rev`"},
        {"area with bad id", [] { return error_of<Area>(replaced(kArea, "67e5", "x7e5")); },
         "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `x` at 1"},
        {"area name null", [] { return error_of<Area>(replaced(kArea, "\"Town\"", "null")); },
         "invalid type: null, expected a string"},
        {"rev out of i64", [] { return error_of<Area>(replaced(kArea, "3}", "9223372036854775808}")); },
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"date without offset", [] { return error_of<Area>(replaced(kArea, "+02:00", "")); }, "premature end of input"},
        {"date as number", [] { return error_of<Area>(replaced(kArea, "\"2024-05-01T12:00:00+02:00\"", "5")); },
         "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
        {"duplicate key", [] { return error_of<Area>(R"({"name":"a","name":"b"})"); }, "parse: duplicate field `name`"},
        {"area as string", [] { return error_of<Area>(R"("x")"); }, "invalid type: string \"x\", expected struct Area"},
        {"area short array", [] { return error_of<Area>(std::string("[\"") + kAreaId + "\", null]"); },
         "invalid length 2, expected struct Area with 6 elements"},
        {"property long array", [] { return error_of<Property>(R"(["a","b","c"])"); },
         "invalid length 3, expected fewer elements in array"},
        {"property array", [] { return error_of<Property>(R"(["a","b"])"); }, ""},
        {"exit ok", [] { return error_of<Exit>(exit_json("", "")); }, ""},
        {"exit extra key", [] { return error_of<Exit>(exit_json("\"style\"", "\"extra\":[{}],\"style\"")); }, ""},
        {"exit path null", [] { return error_of<Exit>(exit_json("\"path\":\"\"", "\"path\":null")); },
         "invalid type: null, expected a string"},
        {"exit style lower case", [] { return error_of<Exit>(exit_json("\"Normal\"", "\"dashed\"")); },
         "unknown variant `dashed`, expected one of `Normal`, `Dashed`, `Dotted`, `Meandering`"},
        {"exit style as map", [] { return error_of<Exit>(exit_json("\"Normal\"", "{\"Dashed\":null}")); }, ""},
        {"exit style map of two",
         [] { return error_of<Exit>(exit_json("\"Normal\"", "{\"Dashed\":null,\"Dotted\":null}")); },
         "invalid value: map, expected map with a single key"},
        {"exit style number", [] { return error_of<Exit>(exit_json("\"Normal\"", "1")); },
         "invalid type: integer `1`, expected string or map"},
        {"exit weight text", [] { return error_of<Exit>(exit_json("\"weight\":1", "\"weight\":\"1\"")); },
         "invalid type: string \"1\", expected f32"},
        {"exit hidden number", [] { return error_of<Exit>(exit_json("\"is_hidden\":false", "\"is_hidden\":0")); },
         "invalid type: integer `0`, expected a boolean"},
        {"exit to room 3.0", [] { return error_of<Exit>(exit_json("\"to_area_id\":null", "\"to_room_number\":3.0")); },
         "invalid type: floating point `3.0`, expected i32"},
        {"shape type",
         [] {
             return error_of<Shape>(R"({"id":")" + std::string(kExitId) +
                                    R"(","level":0,"x":0,"y":0,"width":1,"height":1,"shape_type":"Circle",)"
                                    R"("border_radius":0,"stroke_width":1})");
         },
         "unknown variant `Circle`, expected `Rectangle` or `RoundedRectangle`"},
        {"shape without colours",
         [] {
             // Differs from the case before in its shape type alone and reads without error, so
             // the colours of a shape may be left out; a label must have its background_color.
             return error_of<Shape>(R"({"id":")" + std::string(kExitId) +
                                    R"(","level":0,"x":0,"y":0,"width":1,"height":1,"shape_type":"Rectangle",)"
                                    R"("border_radius":0,"stroke_width":1})");
         },
         ""},
        {"label without background",
         [] {
             return error_of<Label>(
                 R"({"id":")" + std::string(kExitId) +
                 R"(","level":0,"x":0,"y":0,"width":1,"height":1,"horizontal_alignment":"Left",)"
                 R"("vertical_alignment":"Top","text":"","color":"","font_size":1,"font_weight":1})");
         },
         "missing field `background_color`"},
        {"details labels null",
         [] { return error_of<AreaWithDetails>(R"({"properties":[],"rooms":[],"labels":null,"shapes":[]})"); },
         "invalid type: null, expected a sequence"},
        {"details lacks rooms and id", [] { return error_of<AreaWithDetails>(R"({"properties":[]})"); },
         "missing field `rooms`"},
        {"details lacks area fields",
         [] { return error_of<AreaWithDetails>(R"({"properties":[],"rooms":[],"labels":[],"shapes":[]})"); },
         "missing field `id`"},
        {"details as array", [] { return error_of<AreaWithDetails>("[]"); },
         "invalid type: sequence, expected struct AreaWithDetails"},
        {"bad room inside details",
         [] {
             // A fraction is refused for an integer field even when it is zero, so level 1.0
             // fails. The error of the inner room comes back unchanged, with no hint of where it
             // sat.
             return error_of<AreaWithDetails>(R"({"properties":[],"labels":[],"shapes":[],"rooms":[{"room_number":1,)"
                                              R"("title":"","description":"","level":1.0,"x":0,"y":0,"color":"",)"
                                              R"("properties":[],"exits":[]}]})");
         },
         "invalid type: floating point `1.0`, expected i32"},
        {"area list not array",
         [] {
             // Calls the list reader directly, because error_of only goes through from_json of a
             // single record.
             auto v = json::parse("{}");
             auto r = Area::list_from_json(*v);
             return r ? std::string() : r.error().message;
         },
         "invalid type: map, expected a sequence"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

TEST(Records, ValuesReadAsTheServiceMeansThem) {
    auto area = Area::from_json(*json::parse(kArea));
    ASSERT_TRUE(area);
    EXPECT_FALSE(area->user_id);
    EXPECT_FALSE(area->atlas_id);
    // Noon at +02:00 is 10:00 UTC, so the stored time is UTC and the offset is not kept.
    EXPECT_EQ(area->created_at, std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + std::chrono::hours(10));
    EXPECT_EQ(area->rev, 3);

    auto exit = Exit::from_json(*json::parse(exit_json("\"weight\":1", "\"weight\":1e40")));
    ASSERT_TRUE(exit);
    // 1e40 is beyond the largest float, about 3.4e38; the reader accepts it as infinity rather
    // than failing.
    EXPECT_TRUE(std::isinf(exit->weight));
    // Covers both ways to be empty: to_area_id is null in the text, while the other two keys are
    // missing.
    EXPECT_FALSE(exit->to_area_id || exit->to_room_number || exit->to_direction);

    // One full record that nests an exit in a room in an area, with the area's own fields beside
    // the lists and after them. The date has a space in place of the T and a fraction of a second,
    // and both are accepted.
    auto details = AreaWithDetails::from_json(*json::parse(
        R"({"rooms":[{"room_number":-5,"title":"T","description":"D","level":2,"x":3,"y":0.5,"color":"red",)"
        R"("properties":[{"name":"a","value":"b"}],"exits":[)" +
        exit_json("\"to_area_id\":null", std::string("\"to_area_id\":\"") + kAreaId +
                                             "\",\"to_room_number\":7,\"to_direction\":\"Southeast\"") +
        R"(]}],"properties":[],"labels":[],"shapes":[],"id":")" + kAreaId +
        R"(","name":"Town","created_at":"2024-05-01 10:00:00.5Z","rev":1,"user_id":null})"));
    ASSERT_TRUE(details) << details.error().message;
    ASSERT_EQ(details->rooms.size(), 1u);
    const RoomWithDetails& room = details->rooms[0];
    EXPECT_EQ(room.room_number, -5);
    EXPECT_EQ(room.x, 3.0f);
    EXPECT_EQ(room.properties, (std::vector<Property>{{"a", "b"}}));
    EXPECT_EQ(room.exits[0].to_direction, ExitDirection::Southeast);
    EXPECT_EQ(room.exits[0].to_room_number, 7);
    // The remainder after whole seconds is the fraction alone: .5 must come through as 500 ms.
    EXPECT_EQ(details->area.created_at.time_since_epoch() % std::chrono::seconds(1), std::chrono::milliseconds(500));

    // Fixes the numeric values of two directions, so reordering the enum would show up here.
    EXPECT_EQ(to_string(static_cast<ExitDirection>(7)), "Northwest");
    EXPECT_EQ(to_string(static_cast<ExitDirection>(8)), "Southeast");
}

TEST(Records, JsonSyntaxErrorsCarryTheirPosition) {
    auto parsed = json::parse("{\n  \"a\": x}");
    ASSERT_FALSE(parsed);
    // Lines and columns count from 1: on the second line two spaces, the quoted key, the colon and
    // a space take columns 1 to 7, which puts the x at 8.
    EXPECT_EQ(parsed.error().message,
              "syntax error while parsing value - invalid literal; last read: '\"a\": x' at line 2 column 8");
}

}  // namespace
}  // namespace tavrin_map::models
