/*
 * Feeds single events to handle_canvas_event and checks the action it returns: whether the event
 * was captured, whether a redraw is asked for, and which message, if any, is sent. The handler
 * doesn't move the view itself; it returns a message, and a test that needs a different camera
 * applies one with update() first. CanvasState carries a drag from one event to the next, so tests
 * of a sequence reuse one state and the others take a fresh one.
 */
#include "ui/src/components/map_view/canvas_input.h"

#include <gtest/gtest.h>

#include "ui/tests/map/map_fixture.h"

namespace {

using namespace tavrin_test::map;
using namespace tavrin_ui::components::map_view;

const AreaId kKeep = test_area_id(1);
// 400 × 300 at (100, 50): the centre is (300, 200).
const CanvasBounds kBounds{{100, 50}, {400, 300}};
// In window coordinates, like the cursor passed to the handler, not relative to the canvas corner.
const Vec2 kCentre{300, 200};

class CanvasInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rooms are hit as squares reaching 0.25 map units from their centre. Room 3 therefore
        // spans x 3.75 to 4.25 and room 4 spans 3.95 to 4.45, which overlap between 3.95 and 4.25.
        // Room 5 lies on level 3, apart from the others.
        store.set_atlas(build_atlas({{kKeep,
                                      "Keep",
                                      {
                                          room(1, 0, 0),
                                          room(2, 2, 0),
                                          // Overlapping: 3 comes first in the list.
                                          room(3, 4, 0),
                                          room(4, 4.2f, 0),
                                          room(5, -2, 0, "", {}, 3),
                                      }}}));
    }

    MapView view() const { return MapView(store.mapper(), kKeep); }

    MapStore store;
};

// The cursor over map point `w` for a view at scale 40 with the camera at rest at (0, 0).
Vec2 over(Vec2 w) {
    // One map unit is 40 pixels here, so map point (2, 0) is at window point (380, 200).
    return kCentre + w * 40;
}

TEST_F(CanvasInputTest, WheelZoomsWithinTheClampAndCapturesTheEvent) {
    struct Case {
        const char* name;
        float scale;
        float y;
        std::optional<float> new_scale;  // none: captured with no message
    };
    // The scale is multiplied by 1 + y / 10 and then held between 2 and 200. One line in from 40
    // gives 44, and -20 gives a factor of -1, so 50 becomes -50 and is raised to 2. When the
    // clamped result equals the old scale, as with 200 × 1.1 = 220 cut back to 200, no message is
    // sent.
    const Case cases[] = {
        {"one line in", 40, 1, 44},
        {"one line out", 40, -1, 36},
        {"ten pixels double", 40, 10, 80},
        {"factor -1 clamps at 2", 50, -20, 2},
        {"past 200 clamps at 200", 190, 1, 200},
        {"below 2 clamps at 2", 2.1f, -1, 2},
        {"in at 200", 200, 1, std::nullopt},
        {"out at 2", 2, -1, std::nullopt},
        {"no vertical delta", 40, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapView v = view();
        v.scale = c.scale;
        CanvasState state;
        auto action = handle_canvas_event(v, state, CanvasEvent::WheelScrolled{c.y}, kBounds, kCentre);
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->captured);
        if (!c.new_scale) {
            EXPECT_FALSE(action->message);
            continue;
        }
        ASSERT_TRUE(action->message);
        auto& scaled = std::get<Message::Scaled>(action->message->value);
        EXPECT_FLOAT_EQ(scaled.scale, *c.new_scale);
        // With the cursor at the centre there is nothing to compensate for, so the camera stays
        // where it was.
        EXPECT_EQ(scaled.offset, (Vec2{0, 0}));
    }
}

TEST_F(CanvasInputTest, WheelOffsetsTheCameraTargetByTheCursorOverTheOldScaleSquared) {
    MapView v = view();
    v.update(Message::Translated{{1, 2}});
    CanvasState state;
    // 100 right of and 50 below the centre, 40 → 44.
    auto action = handle_canvas_event(v, state, CanvasEvent::WheelScrolled{1}, kBounds, kCentre + Vec2{100, 50});
    auto& scaled = std::get<Message::Scaled>(action->message->value);
    // The offset is the old camera minus the cursor's distance from the centre times the change of
    // scale, divided by the old scale squared: 1 - 100 × 4 / 1600 = 0.75, and for y 2 - 50 × 4 /
    // 1600 = 1.875.
    EXPECT_FLOAT_EQ(scaled.offset->x, 1 - 100 * 4.0f / 1600);
    EXPECT_FLOAT_EQ(scaled.offset->y, 2 - 50 * 4.0f / 1600);

    // At the centre, a gliding camera is sent to the end of its glide.
    v.update(Message::SetCurrentLocation{kKeep, 2});
    action = handle_canvas_event(v, state, CanvasEvent::WheelScrolled{1}, kBounds, kCentre);
    // The camera is the negated map point at the centre, so room 2 at (2, 0) gives (-2, 0).
    EXPECT_EQ(std::get<Message::Scaled>(action->message->value).offset, (Vec2{-2, 0}));
}

TEST_F(CanvasInputTest, OnlyCursorsInsideTheBoundsAreHandled) {
    struct Case {
        std::optional<Vec2> cursor;
        bool handled;
    };
    // The bounds are half-open: x from 100 up to but not including 500, y from 50 up to but not
    // including 350. Outside them, or with no cursor, the wheel yields no action at all, so the
    // event is not captured.
    const Case cases[] = {
        {Vec2{100, 50}, true},                                  // top-left corner is inside
        {Vec2{499.5f, 349.5f}, true}, {Vec2{500, 200}, false},  // right edge is outside
        {Vec2{300, 350}, false},                                // bottom edge is outside
        {Vec2{99, 200}, false},       {std::nullopt, false},
    };
    for (const auto& c : cases) {
        CanvasState state;
        auto action = handle_canvas_event(view(), state, CanvasEvent::WheelScrolled{1}, kBounds, c.cursor);
        EXPECT_EQ(action.has_value(), c.handled);
    }
}

TEST_F(CanvasInputTest, RightButtonDragPansAndAnyReleaseAnywhereEndsIt) {
    MapView v = view();
    v.update(Message::Translated{{1, 1}});
    CanvasState state;
    auto press = handle_canvas_event(v, state, CanvasEvent::ButtonPressed{MouseButton::Right}, kBounds, kCentre);
    ASSERT_TRUE(press);
    EXPECT_TRUE(press->captured);
    EXPECT_TRUE(press->redraw);
    EXPECT_FALSE(press->message);
    EXPECT_TRUE(state.dragging);
    EXPECT_EQ(state.drag_start_camera, (Vec2{1, 1}));
    // Stored relative to the canvas corner: (300, 200) minus (100, 50).
    EXPECT_EQ(state.drag_start_cursor, (Vec2{200, 150}));

    auto move = handle_canvas_event(v, state, CanvasEvent::CursorMoved{}, kBounds, kCentre + Vec2{80, -40});
    ASSERT_TRUE(move && move->message);
    EXPECT_TRUE(move->captured);
    // The start camera plus the cursor's travel divided by the scale: (1, 1) + (80, -40) / 40 =
    // (3, 0).
    EXPECT_EQ(std::get<Message::Translated>(move->message->value).offset, (Vec2{3, 0}));

    // Outside the canvas the drag is silent, and it resumes on the way back.
    EXPECT_FALSE(handle_canvas_event(v, state, CanvasEvent::CursorMoved{}, kBounds, Vec2{600, 200}));
    move = handle_canvas_event(v, state, CanvasEvent::CursorMoved{}, kBounds, kCentre + Vec2{-40, 0});
    // Measured from the press again, not from the previous move: (1, 1) + (-40, 0) / 40 = (0, 1).
    // Moves missed outside the canvas therefore cause no drift.
    EXPECT_EQ(std::get<Message::Translated>(move->message->value).offset, (Vec2{0, 1}));

    // A left release outside the canvas ends it; the next move hovers instead.
    EXPECT_FALSE(handle_canvas_event(v, state, CanvasEvent::ButtonReleased{MouseButton::Left}, kBounds, std::nullopt));
    EXPECT_FALSE(state.dragging);
    move = handle_canvas_event(v, state, CanvasEvent::CursorMoved{}, kBounds, kCentre + Vec2{-40, 0});
    // A hover move leaves the event to others, whereas a drag move captures it; that is how the
    // two are told apart here.
    EXPECT_FALSE(move->captured);
}

TEST_F(CanvasInputTest, OtherButtonsAreCapturedWithoutMessageOrDrag) {
    for (auto button : {MouseButton::Left, MouseButton::Middle}) {
        CanvasState state;
        auto action = handle_canvas_event(view(), state, CanvasEvent::ButtonPressed{button}, kBounds, kCentre);
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->captured);
        EXPECT_TRUE(action->redraw);
        EXPECT_FALSE(action->message);
        EXPECT_FALSE(state.dragging);
    }
    CanvasState state;
    EXPECT_FALSE(handle_canvas_event(view(), state, CanvasEvent::CursorEntered{}, kBounds, kCentre));
    // Without a drag in progress, a release has nothing to end and yields no action even inside
    // the canvas.
    EXPECT_FALSE(handle_canvas_event(view(), state, CanvasEvent::ButtonReleased{MouseButton::Right}, kBounds, kCentre));
}

TEST_F(CanvasInputTest, HoverReportsTheFirstRoomStrictlyUnderTheCursor) {
    struct Case {
        const char* name;
        Vec2 map_point;
        std::optional<RoomKey> hovered_before;
        std::optional<std::optional<RoomKey>> published;  // none: no message
    };
    // Passing this variable as published gives a message whose room is empty, which clears the
    // hover. std::nullopt in the same place leaves the outer optional empty and means no message
    // at all.
    const std::optional<RoomKey> none;
    // A point exactly on an edge misses: room 2 ends at 2.25, so 2.25 finds nothing, while 1.76 is
    // just inside its left edge at 1.75. At 4.1 both overlapping rooms match and the earlier one
    // wins; 4.3 is past room 3. A message goes out only when the result differs from the room
    // already hovered.
    const Case cases[] = {
        {"inside a room", {2.1f, -0.2f}, none, RoomKey{kKeep, 2}},
        {"another room than the hovered one", {0, 0}, RoomKey{kKeep, 2}, RoomKey{kKeep, 1}},
        {"the room already hovered", {2, 0}, RoomKey{kKeep, 2}, std::nullopt},
        {"on the right edge", {2.25f, 0}, none, std::nullopt},
        {"on the top edge", {2, -0.25f}, none, std::nullopt},
        {"just inside the left edge", {1.76f, 0}, none, RoomKey{kKeep, 2}},
        {"two overlapping rooms", {4.1f, 0}, none, RoomKey{kKeep, 3}},
        {"only the later of two rooms", {4.3f, 0}, none, RoomKey{kKeep, 4}},
        {"a room on another level", {-2, 0}, none, RoomKey{kKeep, 5}},
        {"off every room while one is hovered", {1, 1}, RoomKey{kKeep, 1}, none},
        {"off every room", {1, 1}, none, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapView v = view();
        v.hovered_room = c.hovered_before;
        CanvasState state;
        auto action = handle_canvas_event(v, state, CanvasEvent::CursorMoved{}, kBounds, over(c.map_point));
        ASSERT_TRUE(action);
        EXPECT_FALSE(action->captured);
        if (!c.published) {
            EXPECT_FALSE(action->message);
            // Even with no change of room, the move asks for a redraw.
            EXPECT_TRUE(action->redraw);
            continue;
        }
        ASSERT_TRUE(action->message);
        EXPECT_EQ(std::get<Message::SetHoveredRoom>(action->message->value).room, *c.published);
    }
}

TEST_F(CanvasInputTest, HoverUsesTheCameraAndScaleAndFindsNothingInAMissingArea) {
    MapView v = view();
    v.update(Message::Scaled{100, Vec2{-2, 0}});
    CanvasState state;
    // Room 2 at (2, 0) now sits at the centre.
    auto action = handle_canvas_event(v, state, CanvasEvent::CursorMoved{}, kBounds, kCentre + Vec2{20, 20});
    EXPECT_EQ(std::get<Message::SetHoveredRoom>(action->message->value).room, (RoomKey{kKeep, 2}));

    // This area is not in the atlas. The room left over from the old area must be cleared by a
    // message, not kept.
    v.area_id = test_area_id(9);
    v.hovered_room = RoomKey{kKeep, 2};
    action = handle_canvas_event(v, state, CanvasEvent::CursorMoved{}, kBounds, kCentre);
    EXPECT_EQ(std::get<Message::SetHoveredRoom>(action->message->value).room, std::nullopt);
}

}  // namespace
