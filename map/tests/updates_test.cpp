/*
 * Compares the JSON that the update and argument records write with the exact text expected. Each
 * case fills a record with designated initializers, calls to_json or to_json_pretty, and pairs the
 * result with a literal, so key order, spacing and nulls all count. Fields left out of an update
 * are written as null and not skipped. The second test calls the float writer json::f32_text
 * directly, because the numbers in the records depend on the same short form.
 */
#include "map/src/models/updates.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin_map::models {
namespace {

// JSON has no text for NaN or infinity; the cases below expect null for both.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Updates, RecordsWriteEveryKeyInOrder) {
    // Given in upper case on purpose: the written id is expected in lower case.
    AreaId upper = *AreaId::parse("67E55044-10B1-426F-9247-BB680E5FE0C8");
    // The first text of each pair is what was written and the second what is expected. Flags left
    // out show how the two kinds of record differ: ExitArgs writes false and ExitUpdates writes
    // null. An atlas_id that is left out and one set to an empty optional give the same null. In
    // strings the quote, backslash, newline and 0x1f are escaped, while 0x7f and the UTF-8 bytes
    // pass through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {RoomUpdates{.title = "abc"}.to_json(),
         R"({"title":"abc","description":null,"level":null,"x":null,"y":null,"color":null})"},
        {RoomUpdates{}.to_json(), R"({"title":null,"description":null,"level":null,"x":null,"y":null,"color":null})"},
        {RoomUpdates{.level = -3, .x = kNaN, .y = 0.1f}.to_json(),
         R"({"title":null,"description":null,"level":-3,"x":null,"y":0.1,"color":null})"},
        {RoomUpdates{.title = "a\"b\nc\xc3\xa9\x1f\x7f\\"}.to_json(),
         "{\"title\":\"a\\\"b\\nc\xc3\xa9\\u001f\x7f\\\\\",\"description\":null,\"level\":null,\"x\":null,"
         "\"y\":null,\"color\":null}"},
        {ExitArgs{.from_direction = ExitDirection::Northeast, .weight = kInf}.to_json(),
         R"({"from_direction":"Northeast","to_area_id":null,"to_room_number":null,"to_direction":null,)"
         R"("path":null,"is_hidden":false,"is_closed":false,"is_locked":false,"weight":null,"command":null})"},
        {ExitArgs{.from_direction = ExitDirection::Up,
                  .to_area_id = upper,
                  .to_room_number = 0,
                  .to_direction = ExitDirection::Down,
                  .path = "n;e",
                  .is_locked = true,
                  .weight = 2.5f,
                  .command = "open door"}
             .to_json(),
         R"({"from_direction":"Up","to_area_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","to_room_number":0,)"
         R"("to_direction":"Down","path":"n;e","is_hidden":false,"is_closed":false,"is_locked":true,)"
         R"("weight":2.5,"command":"open door"})"},
        {ExitUpdates{.style = ExitStyle::Dotted, .color = "red"}.to_json(),
         R"({"from_direction":null,"to_area_id":null,"to_room_number":null,"to_direction":null,"path":null,)"
         R"("is_hidden":null,"is_closed":null,"is_locked":null,"weight":null,"command":null,"style":"Dotted",)"
         R"("color":"red"})"},
        {LabelArgs{.level = 1,
                   .x = 1e20f,
                   .y = -0.000001f,
                   .width = 100,
                   .height = 1.5f,
                   .horizontal_alignment = HorizontalAlignment::Center,
                   .vertical_alignment = VerticalAlignment::Bottom,
                   .font_size = 12,
                   .font_weight = 400}
             .to_json(),
         R"({"level":1,"x":1e20,"y":-0.000001,"width":100.0,"height":1.5,"horizontal_alignment":"Center",)"
         R"("vertical_alignment":"Bottom","text":"","color":"","background_color":null,"font_size":12,)"
         R"("font_weight":400})"},
        {LabelUpdates{}.to_json(),
         R"({"level":null,"x":null,"y":null,"width":null,"height":null,"horizontal_alignment":null,)"
         R"("vertical_alignment":null,"text":null,"color":null,"background_color":null,"font_size":null,)"
         R"("font_weight":null})"},
        {ShapeArgs{.x = 123456789.0f, .y = 0.3f, .background_color = "#fff", .border_radius = 4}.to_json(),
         R"({"level":0,"x":123456790.0,"y":0.3,"width":0.0,"height":0.0,"background_color":"#fff",)"
         R"("stroke_color":null,"shape_type":"Rectangle","border_radius":4.0,"stroke_width":null})"},
        {ShapeUpdates{.shape_type = ShapeType::RoundedRectangle}.to_json(),
         R"({"level":null,"x":null,"y":null,"width":null,"height":null,"background_color":null,)"
         R"("stroke_color":null,"shape_type":"RoundedRectangle","border_radius":null,"stroke_width":null})"},
        {AreaUpdates{.name = "New"}.to_json(), R"({"name":"New","atlas_id":null})"},
        {AreaUpdates{.atlas_id = std::optional<AtlasId>()}.to_json(), R"({"name":null,"atlas_id":null})"},
        {AreaUpdates{.atlas_id = *AtlasId::parse("67e55044-10b1-426f-9247-bb680e5fe0c8")}.to_json(),
         R"({"name":null,"atlas_id":"67e55044-10b1-426f-9247-bb680e5fe0c8"})"},
        {AreaUpdates{.name = "x"}.to_json_pretty(), "{\n  \"name\": \"x\",\n  \"atlas_id\": null\n}"},
    };
    // The cases share one loop and carry no label, so a failure is recognised by the two texts it
    // prints.
    for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

TEST(Updates, FloatsAreTheShortestTextThatReadsBack) {
    // The digits are the fewest that read back as the same float, so 0.1f gives "0.1" and not its
    // longer exact value. A whole number keeps ".0", and negative zero keeps its sign. Very large
    // and very small values change to an exponent: 16777216 and 0.00001 are written out, 1e13 and
    // 1.5e-7 are not. The shape case above shows the effect on 123456789, whose nearest float is
    // 123456792: eight digits are enough to find it again, hence 123456790.0.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1.0f, "1.0"},
        {0.1f, "0.1"},
        {-3.5f, "-3.5"},
        {1e13f, "1e13"},
        {1234567.0f, "1234567.0"},
        {1e-5f, "0.00001"},
        {1.5e-7f, "1.5e-7"},
        {3.4028235e38f, "3.4028235e38"},
        {16777216.0f, "16777216.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(json::f32_text(value), text) << value;
}

}  // namespace
}  // namespace tavrin_map::models
