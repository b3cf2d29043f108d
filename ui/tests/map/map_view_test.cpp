/*
 * Exercises MapView as plain state, without a widget: a test sends messages to update() and reads
 * the public fields and the returned event. The camera has a value and a target.
 * SetCurrentLocation moves the target, frame ticks carry the value towards it, and Translated or
 * Scaled stop the glide. The fixture's store gives the tests the same two areas, and the tests
 * build their own views on it.
 */
#include "ui/src/components/map_view.h"

#include <gtest/gtest.h>

#include "ui/tests/map/map_fixture.h"

namespace {

using namespace tavrin_test::map;
using tavrin_ui::components::map_view::Event;
using tavrin_ui::components::map_view::MapView;
using tavrin_ui::components::map_view::Message;
using tavrin_ui::components::map_view::Vec2;
using Clock = gui::Spring::Clock;
using namespace std::chrono_literals;

const AreaId kKeep = test_area_id(1);
const AreaId kMoor = test_area_id(2);

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keep's room 3 is on another level, to show that the camera follows the player there too.
        store.set_atlas(build_atlas({
            {kKeep, "Keep", {room(1, 0, 0), room(2, 3, -2), room(3, 5, 5, "", {}, 1)}},
            {kMoor, "Moor", {room(1, 10, 10)}},
        }));
    }

    MapStore store;
};

TEST_F(MapViewTest, StartsAtRestAtTheOriginAtScale40) {
    MapView view(store.mapper(), kKeep);
    EXPECT_EQ(view.area_id, kKeep);
    EXPECT_EQ(view.scale, 40.0f);
    EXPECT_EQ(view.camera.value(), (Vec2{0, 0}));
    EXPECT_FALSE(view.camera.is_animating());
    EXPECT_FALSE(view.player_location);
    EXPECT_FALSE(view.hovered_room);
}

TEST_F(MapViewTest, SetCurrentLocationSwitchesTheAreaAndGlidesToAKnownRoom) {
    struct Case {
        const char* name;
        AreaId area;
        std::optional<RoomNumber> room;
        std::optional<RoomKey> player;  // expected afterwards
        Vec2 target;                    // expected camera target
    };
    // Each starts with the player in Keep room 2, camera target (−3, 2).
    const Case cases[] = {
        {"known room", kMoor, 1, RoomKey{kMoor, 1}, {-10, -10}},
        {"room on another level", kKeep, 3, RoomKey{kKeep, 3}, {-5, -5}},
        {"room the snapshot lacks", kMoor, 99, RoomKey{kKeep, 2}, {-3, 2}},
        {"area the snapshot lacks", test_area_id(9), 1, RoomKey{kKeep, 2}, {-3, 2}},
        {"no room", kMoor, std::nullopt, std::nullopt, {-3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view per case, so that no case inherits the area, player or target of the previous
        // one.
        MapView view(store.mapper(), kKeep);
        view.update(Message::SetCurrentLocation{kKeep, 2});
        // The target is the negated room position, (3, -2) becoming (-3, 2). The cases that expect
        // it unchanged would prove nothing without this.
        ASSERT_EQ(view.camera.target(), (Vec2{-3, 2}));

        EXPECT_FALSE(view.update(Message::SetCurrentLocation{c.area, c.room}).event);
        EXPECT_EQ(view.area_id, c.area);
        // An unknown room or area still switches the shown area but keeps the old player and
        // target, while a report without a room clears the player.
        EXPECT_EQ(view.player_location, c.player);
        EXPECT_EQ(view.camera.target(), c.target);
    }
}

TEST_F(MapViewTest, FrameTicksCarryTheCameraToThePlayersRoom) {
    MapView view(store.mapper(), kKeep);
    view.update(Message::SetCurrentLocation{kKeep, 2});
    ASSERT_TRUE(view.camera.is_animating());
    // A tick carries its own time, so the test names a moment in the future instead of waiting: 50
    // ms falls inside the glide, 5 s well after its end.
    view.update(Message::UpdateTranslation{gui::Spring::FrameTick{Clock::now() + 50ms}});
    EXPECT_LT(view.camera.value().x, 0);
    EXPECT_GT(view.camera.value().x, -3);
    view.update(Message::UpdateTranslation{gui::Spring::FrameTick{Clock::now() + 5s}});
    EXPECT_FALSE(view.camera.is_animating());
    // Once at rest the value equals the target exactly, with no remainder from the spring.
    EXPECT_EQ(view.camera.value(), (Vec2{-3, 2}));
}

TEST_F(MapViewTest, TranslatedAndScaledSettleTheCamera) {
    MapView view(store.mapper(), kKeep);
    view.update(Message::SetCurrentLocation{kKeep, 2});
    // Arrives while the glide to room 2 is running and must end it, or later ticks would pull the
    // camera away from where the user put it.
    view.update(Message::Translated{{7, 8}});
    EXPECT_FALSE(view.camera.is_animating());
    EXPECT_EQ(view.camera.value(), (Vec2{7, 8}));
    EXPECT_EQ(view.camera.target(), (Vec2{7, 8}));

    // Without a translation, zooming leaves the camera where it is.
    view.update(Message::Scaled{80, std::nullopt});
    EXPECT_EQ(view.scale, 80);
    EXPECT_EQ(view.camera.value(), (Vec2{7, 8}));

    // Starts a new glide, so that the next Scaled has one to stop.
    view.update(Message::SetCurrentLocation{kKeep, 1});
    view.update(Message::Scaled{20, Vec2{1, 2}});
    EXPECT_EQ(view.scale, 20);
    EXPECT_FALSE(view.camera.is_animating());
    EXPECT_EQ(view.camera.value(), (Vec2{1, 2}));
}

TEST_F(MapViewTest, OnlySetHoveredRoomReportsToTheOwner) {
    MapView view(store.mapper(), kKeep);
    // First a room, then none: leaving a room has to reach the owner as well.
    for (std::optional<RoomKey> key : {std::optional<RoomKey>(RoomKey{kKeep, 1}), std::optional<RoomKey>()}) {
        auto event = view.update(Message::SetHoveredRoom{key}).event;
        // Stops the test here on failure, because the next line dereferences the event.
        ASSERT_TRUE(event);
        EXPECT_EQ(std::get<Event::HoveredRoomChanged>(event->value).room, key);
        EXPECT_EQ(view.hovered_room, key);
    }
    EXPECT_FALSE(view.update(Message::Translated{{1, 1}}).event);
    EXPECT_FALSE(view.update(Message::Scaled{50, std::nullopt}).event);
    EXPECT_FALSE(view.update(Message::UpdateTranslation{gui::Spring::Settle{}}).event);
}

}  // namespace
