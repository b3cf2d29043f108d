/*
 * Checks the map editor window in two layers. The first tests call update() on a plain
 * MapEditorWindow and read its fields, with no widget involved. The fixture then puts a
 * MapEditorWindowView on top, where a pointer move on the canvas becomes a queued message, apply()
 * updates the window and syncs the view, and the test reads the caption and labels. The areas come
 * from a MapStore, and a window picks its first area when it is constructed, so it matters whether
 * the atlas is set before or after that.
 */
#include "ui/src/windows/map_editor_window/map_editor_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "test_support/src/qt_app.h"
#include "theme/src/tavrin.h"
#include "ui/src/windows/map_editor_window/view.h"
#include "ui/tests/map/map_fixture.h"

namespace {

using namespace tavrin_test::map;
using namespace tavrin_ui::windows::map_editor_window;
namespace map_view = tavrin_ui::components::map_view;
using Lines = std::vector<std::string>;

const AreaId kKeep = test_area_id(1);
const AreaId kMoor = test_area_id(2);

// Both areas have a room 1, so a lookup by number alone would not tell them apart. Room 7 has its
// own title and a description with markup, which the caption test expects back literally.
AtlasCachePtr keep_and_moor() {
    auto seventh = room(7, 3, 1, "#00ff00");
    seventh.title = "Great Hall";
    seventh.description = "Banners hang <b>high</b> above.";
    return build_atlas({{kKeep, "Keep", {room(1, 0, 0), seventh}}, {kMoor, "Moor", {room(1, -4, 2)}}});
}

TEST(MapEditorWindow, OpensOnALoadedAreaOrTheNilArea) {
    MapStore store;
    MapEditorWindow empty(store.mapper());
    EXPECT_TRUE(empty.area_id.is_nil());
    EXPECT_EQ(empty.map_view.area_id, empty.area_id);

    // A single area is loaded, so the result does not depend on which one a window would prefer.
    store.set_atlas(build_atlas({{kMoor, "Moor", {room(1, 0, 0)}}}));
    MapEditorWindow loaded(store.mapper());
    EXPECT_EQ(loaded.area_id, kMoor);
    EXPECT_EQ(loaded.map_view.area_id, kMoor);
    EXPECT_FALSE(loaded.hovered_room);
}

TEST(MapEditorWindow, FollowsEveryReportedLocation) {
    MapStore store;
    store.set_atlas(keep_and_moor());
    MapEditorWindow window(store.mapper());
    struct Step {
        AreaId area;
        std::optional<RoomNumber> room;
        std::optional<RoomKey> player;
        map_view::Vec2 camera_target;
    };
    // The steps run on one window, so each starts from what the one before left. The camera target
    // is the room's position negated: room 7 at (3, 1) gives (-3, -1). Reporting an area without a
    // room clears the player but leaves the camera where it was heading.
    const Step steps[] = {
        {kKeep, 7, RoomKey{kKeep, 7}, {-3, -1}},
        {kMoor, 1, RoomKey{kMoor, 1}, {4, -2}},
        // Another store's area: shown as missing, player and camera kept.
        {test_area_id(9), 4, RoomKey{kMoor, 1}, {4, -2}},
        {kKeep, std::nullopt, std::nullopt, {4, -2}},
    };
    for (const auto& step : steps) {
        window.update(Message::SetCurrentLocation{step.area, step.room});
        EXPECT_EQ(window.area_id, step.area);
        EXPECT_EQ(window.map_view.area_id, step.area);
        EXPECT_EQ(window.map_view.player_location, step.player);
        // Compares the target and not the value, since no frame ticks arrive here to move the
        // camera.
        EXPECT_EQ(window.map_view.camera.target(), step.camera_target);
    }
}

TEST(MapEditorWindow, KeepsTheViewsHoveredRoom) {
    MapStore store;
    store.set_atlas(keep_and_moor());
    MapEditorWindow window(store.mapper());
    window.update(Message::MapViewMessage{map_view::Message::SetHoveredRoom{RoomKey{kKeep, 7}}});
    EXPECT_EQ(window.hovered_room, (RoomKey{kKeep, 7}));
    // Scaling raises no event in the map view, and the window must not take that for the pointer
    // having left the room.
    window.update(Message::MapViewMessage{map_view::Message::Scaled{80, std::nullopt}});
    EXPECT_EQ(window.hovered_room, (RoomKey{kKeep, 7}));
    EXPECT_EQ(window.map_view.scale, 80);
    window.update(Message::MapViewMessage{map_view::Message::SetHoveredRoom{std::nullopt}});
    EXPECT_FALSE(window.hovered_room);
}

// The window driven as the application drives it: messages from the view are
// applied on a later turn of the event loop, then the view is synced.
class MapEditorWindowViewTest : public ::testing::Test {
protected:
    void SetUp() override { tavrin_test::qt_app(); }

    // Kept out of SetUp so that a test can choose whether the atlas is set before the window picks
    // its area.
    void open() {
        window.emplace(store.mapper());
        view = std::make_unique<MapEditorWindowView>(tavrin_theme::tavrin::secondary_window(), [this](Message m) {
            QMetaObject::invokeMethod(
                view.get(), [this, m] { apply(m); }, Qt::QueuedConnection);
        });
        view->sync(*window);
        view->resize(640, 480);
        view->show();
    }
    void apply(Message m) {
        // The view shows what it reads from the window during sync, so the update has to come
        // first.
        window->update(std::move(m));
        view->sync(*window);
    }
    void hover(QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, view->canvas()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->canvas(), &event);
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order: the view goes before the window it shows, and both
    // before the store.
    MapStore store;
    std::optional<MapEditorWindow> window;
    std::unique_ptr<MapEditorWindowView> view;
};

TEST_F(MapEditorWindowViewTest, NoAreaSelectedUntilALocationInALoadedArea) {
    open();
    EXPECT_FALSE(view->shows_map());
    EXPECT_TRUE(view->no_area_label()->isVisible());
    EXPECT_EQ(view->no_area_label()->text(), "No area selected");

    // The areas arrive; the window still shows the nil area.
    store.set_atlas(keep_and_moor());
    // A location in an area the snapshot lacks does not bring up the map either.
    apply(Message::SetCurrentLocation{test_area_id(9), 1});
    EXPECT_FALSE(view->shows_map());

    apply(Message::SetCurrentLocation{kKeep, 7});
    EXPECT_TRUE(view->shows_map());
    EXPECT_TRUE(view->canvas()->isVisible());
    EXPECT_EQ(view->caption_lines(), Lines{"Keep"});
}

TEST_F(MapEditorWindowViewTest, TheCaptionNamesTheHoveredRoomAndGoesBackToTheArea) {
    store.set_atlas(keep_and_moor());
    open();
    // Two areas are loaded, so Keep is named explicitly. Giving no room keeps the camera from
    // gliding, which the pixel positions below rely on.
    apply(Message::SetCurrentLocation{kKeep, std::nullopt});
    // At scale 40 with the camera at rest at (0, 0), room 7 at (3, 1) is 120
    // right of and 40 below the centre of the 640 × 480 canvas.
    hover({440, 280});
    EXPECT_EQ(view->caption_lines(), (Lines{"Keep - Room #7", "Great Hall", "Banners hang <b>high</b> above."}));
    EXPECT_EQ(view->caption()->geometry().topLeft(), QPoint(0, 0));

    // 60 right of and 60 below the centre is map point (1.5, 1.5), where there is no room.
    hover({380, 300});
    EXPECT_EQ(view->caption_lines(), Lines{"Keep"});

    // A hovered room that the snapshot no longer holds leaves the caption empty.
    hover({440, 280});
    store.set_atlas(build_atlas({{kKeep, "Keep", {room(1, 0, 0)}}}));
    // Setting the atlas does not refresh the view by itself; this message brings the sync, while
    // the hovered key still names room 7.
    apply(Message::SetCurrentLocation{kKeep, std::nullopt});
    EXPECT_EQ(view->caption_lines(), Lines{});
    EXPECT_TRUE(view->shows_map());
}

}  // namespace
