#include "map/src/backends/cloud.h"
#include "test_support/src/cloud_map_standin.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace tavrin_map::models;
using tavrin_map::backends::MapResult;
using tavrin_map::backends::cloud::CloudMapper;
using tavrin_test::CloudMapStandin;
using tavrin_test::StandinFailure;

// Reports the error text of a failed result before returning false. The surrounding ASSERT_TRUE
// then ends the test, so later lines can dereference the value.
template <typename T>
bool ok(const MapResult<T>& result) {
    if (!result) ADD_FAILURE() << result.error().to_string();
    return result.has_value();
}

// Every operation, one after the other against the stand-in: each is one
// request with its method, path and body, and each succeeds.
TEST(CloudEndpoints, EveryOperationSendsItsRequest) {
    CloudMapStandin standin;
    CloudMapper cloud(standin.base_url(), "key");

    auto area = cloud.create_area("Town", std::nullopt);
    ASSERT_TRUE(ok(area));
    std::string a = "/areas/" + area->id.to_string();
    RoomKey room{area->id, 12};
    RoomUpdates room_updates;
    room_updates.title = "Hall";
    // No earlier call created room 12: this PUT brings it into being, as the single room read back
    // further down confirms.
    auto updated_room = cloud.update_room(room, room_updates);
    ASSERT_TRUE(ok(updated_room));
    EXPECT_EQ(updated_room->title, "Hall");
    EXPECT_EQ(updated_room->room_number, 12);
    ASSERT_TRUE(ok(cloud.set_room_property(room, "terrain", "42")));
    // An empty string is a value in its own right: it is sent as "" and counts as one of the two
    // properties read back later.
    ASSERT_TRUE(ok(cloud.set_room_property(room, "empty", "")));
    ExitArgs exit_args;
    exit_args.from_direction = ExitDirection::Up;
    exit_args.weight = 1.5f;
    auto exit = cloud.create_room_exit(room, exit_args);
    ASSERT_TRUE(ok(exit));
    EXPECT_EQ(exit->from_direction, ExitDirection::Up);
    ExitUpdates exit_updates;
    exit_updates.style = ExitStyle::Dashed;
    ASSERT_TRUE(ok(cloud.update_exit(area->id, exit->id, exit_updates)));
    LabelArgs label_args;
    label_args.text = "Docks";
    auto label = cloud.create_label(area->id, label_args);
    ASSERT_TRUE(ok(label));
    EXPECT_EQ(label->text, "Docks");
    LabelUpdates label_updates;
    label_updates.font_size = 14;
    ASSERT_TRUE(ok(cloud.update_label(area->id, label->id, label_updates)));
    ShapeArgs shape_args;
    shape_args.shape_type = ShapeType::RoundedRectangle;
    auto shape = cloud.create_shape(area->id, shape_args);
    ASSERT_TRUE(ok(shape));
    ShapeUpdates shape_updates;
    shape_updates.width = 3;
    ASSERT_TRUE(ok(cloud.update_shape(area->id, shape->id, shape_updates)));
    AreaUpdates area_updates;
    area_updates.name = "City";
    ASSERT_TRUE(ok(cloud.update_area(area->id, area_updates)));
    ASSERT_TRUE(ok(cloud.set_area_property(area->id, "notes", "x")));

    // Reads the accumulated state back while everything still exists, which shows that the updates
    // took effect and did not merely return success.
    auto details = cloud.get_area(area->id);
    ASSERT_TRUE(ok(details));
    EXPECT_EQ(details->area.name, "City");
    ASSERT_EQ(details->rooms.size(), 1u);
    EXPECT_EQ(details->rooms[0].properties.size(), 2u);
    EXPECT_EQ(details->rooms[0].exits.size(), 1u);
    EXPECT_EQ(details->rooms[0].exits[0].style, ExitStyle::Dashed);
    auto listed = cloud.list_areas();
    ASSERT_TRUE(ok(listed));
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].id, area->id);

    // Deletion goes from the parts to the whole. Removing the room or the area first could leave
    // nothing for the later calls to delete.
    ASSERT_TRUE(ok(cloud.delete_area_property(area->id, "notes")));
    ASSERT_TRUE(ok(cloud.delete_room_property(room, "terrain")));
    ASSERT_TRUE(ok(cloud.delete_shape(area->id, shape->id)));
    ASSERT_TRUE(ok(cloud.delete_label(area->id, label->id)));
    ASSERT_TRUE(ok(cloud.delete_exit(area->id, exit->id)));
    ASSERT_TRUE(ok(cloud.delete_room(room)));
    ASSERT_TRUE(ok(cloud.delete_area(area->id)));

    struct Expected {
        std::string method;
        std::string target;
        std::string body;  // empty: no body
    };
    std::string e = a + "/exits/" + exit->id.to_string();
    std::string l = a + "/labels/" + label->id.to_string();
    std::string s = a + "/shapes/" + shape->id.to_string();
    // Order matters, as entries are matched to requests by position. The room update goes to the
    // area path plus the number, while properties, exits and room deletion use a rooms segment. An
    // absent atlas id is sent as null, not left out. Bodies built with to_json() show that the
    // arguments arrive unchanged, but only the literal bodies pin the JSON text itself.
    std::vector<Expected> expected = {
        {"POST", "/areas", R"({"name":"Town","atlas_id":null})"},
        {"PUT", a + "/12", room_updates.to_json()},
        {"PUT", a + "/rooms/12/properties/terrain", R"({"value":"42"})"},
        {"PUT", a + "/rooms/12/properties/empty", R"({"value":""})"},
        {"POST", a + "/rooms/12/exits", exit_args.to_json()},
        {"PUT", e, exit_updates.to_json()},
        {"POST", a + "/labels", label_args.to_json()},
        {"PUT", l, label_updates.to_json()},
        {"POST", a + "/shapes", shape_args.to_json()},
        {"PUT", s, shape_updates.to_json()},
        {"PUT", a, area_updates.to_json()},
        {"PUT", a + "/properties/notes", R"({"value":"x"})"},
        {"GET", a, ""},
        {"GET", "/areas", ""},
        {"DELETE", a + "/properties/notes", ""},
        {"DELETE", a + "/rooms/12/properties/terrain", ""},
        {"DELETE", s, ""},
        {"DELETE", l, ""},
        {"DELETE", e, ""},
        {"DELETE", a + "/rooms/12", ""},
        {"DELETE", a, ""},
    };
    auto requests = standin.requests();
    // Stops on a different count, which keeps the indexing below in range and also exposes an
    // extra request, such as a retry.
    ASSERT_EQ(requests.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].method + " " + expected[i].target);
        EXPECT_EQ(requests[i].method, expected[i].method);
        EXPECT_EQ(requests[i].target, expected[i].target);
        EXPECT_EQ(requests[i].body, expected[i].body);
        EXPECT_EQ(requests[i].authorization, "Bearer key");
    }
}

TEST(CloudEndpoints, RepliesThatDoNotFitTheRecord) {
    CloudMapStandin standin;
    CloudMapper cloud(standin.base_url(), "key");
    AreaId area = *AreaId::parse(standin.add_area("Town"));
    standin.put_room(area.to_string(), {{"room_number", 1}});

    // A rule set with fail() answers the call that follows it, so each block sets its own.
    standin.fail(tavrin_test::fail_kind(StandinFailure::NoData));
    auto no_data = cloud.create_room_exit({area, 1}, ExitArgs{});
    ASSERT_FALSE(no_data);
    EXPECT_EQ(no_data.error().to_string(), "Serialization error: Missing data field in response");

    // A null data field is present, so it passes the check for a missing field and fails later,
    // when the record is decoded.
    standin.fail(tavrin_test::fail_status(200, R"({"data":null})"));
    auto null_data = cloud.get_area(area);
    ASSERT_FALSE(null_data);
    EXPECT_EQ(null_data.error().to_string(),
              "Serialization error: invalid type: null, expected struct AreaWithDetails");

    // One bad element fails the whole list; no partial result is returned.
    standin.fail(tavrin_test::fail_status(200, R"({"data":[{"id":"x"}]})"));
    auto bad_list = cloud.list_areas();
    ASSERT_FALSE(bad_list);
    EXPECT_TRUE(bad_list.error().to_string().starts_with("Serialization error: UUID parsing failed: "))
        << bad_list.error().to_string();

    // An empty list, by contrast, is an ordinary success.
    standin.fail(tavrin_test::fail_status(200, R"({"data":[]})"));
    auto empty = cloud.list_areas();
    ASSERT_TRUE(ok(empty));
    EXPECT_TRUE(empty->empty());

    // A reply that is not JSON at all counts as a network error, whereas JSON of the wrong shape
    // is a serialization error.
    standin.fail(tavrin_test::fail_kind(StandinFailure::NotJson));
    auto not_json = cloud.create_label(area, LabelArgs{});
    ASSERT_FALSE(not_json);
    EXPECT_TRUE(not_json.error().to_string().starts_with("Network error: error decoding response body: "));

    // For an error status the body is quoted as plain text after the status and is not decoded as
    // JSON.
    standin.fail(tavrin_test::fail_status(404, "not found"));
    auto missing = cloud.update_room({area, 1}, RoomUpdates{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "Network error: HTTP 404 Not Found: not found");
}

}  // namespace
