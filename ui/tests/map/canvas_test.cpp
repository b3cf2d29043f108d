/*
 * Sends synthetic mouse and wheel events to a shown Canvas and checks what its messages do to the
 * MapView behind it. A message goes through the callback, which records it in sent and queues a
 * call that updates view and then syncs canvas. The mouse and wheel helpers therefore process
 * pending events before they return, so that assertions see the applied state. The glide test lets
 * the canvas's own frames run until the camera rests.
 */
#include "ui/src/components/map_view/canvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <deque>

#include "test_support/src/qt_app.h"
#include "ui/tests/map/map_fixture.h"

namespace {

using namespace tavrin_test::map;
using namespace tavrin_ui::components::map_view;

const AreaId kKeep = test_area_id(1);

// A map view driven as the application drives it: the canvas's messages are
// applied on a later turn of the event loop, then the canvas is synced.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        tavrin_test::qt_app();
        store.set_atlas(build_atlas({{kKeep, "Keep", {room(1, 0, 0, "#ff0000"), room(2, 3, 1, "#00ff00")}}}));
        canvas = std::make_unique<Canvas>([this](Message m) {
            sent.push_back(m);
            // The canvas is the context object, so Qt drops calls still queued when it is
            // destroyed.
            QMetaObject::invokeMethod(
                canvas.get(),
                [this, m] {
                    view.update(m);
                    canvas->sync(view);
                },
                Qt::QueuedConnection);
        });
        canvas->sync(view);
        canvas->resize(400, 300);
        canvas->show();
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
        QApplication::processEvents();
    }
    void wheel(QPoint pixels, QPoint angle) {
        QPointF at(200, 150);
        QWheelEvent event(at, canvas->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(canvas.get(), &event);
        QApplication::processEvents();
    }

    // Declared before view, whose initializer already reads from the store.
    MapStore store;
    MapView view{store.mapper(), kKeep};
    std::unique_ptr<Canvas> canvas;
    std::vector<Message> sent;
};

TEST_F(CanvasTest, RightButtonDragPansTheCamera) {
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {180, 60}, Qt::NoButton, Qt::RightButton);
    // The pointer went 80 right and 40 up; at scale 40 that is (2, -1) in map units.
    EXPECT_EQ(view.camera.value(), (Vec2{2, -1}));
    mouse(QEvent::MouseButtonRelease, {180, 60}, Qt::RightButton, Qt::NoButton);
    sent.clear();
    mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view.camera.value(), (Vec2{2, -1}));
    for (const auto& m : sent) EXPECT_FALSE(std::holds_alternative<Message::Translated>(m.value));
}

TEST_F(CanvasTest, WheelNotchesAreLinesAndTouchpadDeltasArePixels) {
    wheel({}, {0, 120});
    // One notch is 120 angle units and adds a tenth: 40 * 1.1 = 44.
    EXPECT_FLOAT_EQ(view.scale, 44);
    wheel({0, 10}, {0, 120});
    // The pixel delta wins over the angle: 10 pixels add ten tenths, so 44 doubles to 88. Two
    // notches back then take off two tenths.
    EXPECT_FLOAT_EQ(view.scale, 88);
    wheel({}, {0, -240});
    EXPECT_FLOAT_EQ(view.scale, 88 * 0.8f);
}

TEST_F(CanvasTest, HoveringARoomReportsIt) {
    // Room 2 at (3, 1) sits 120 right of and 40 below the centre at scale 40.
    mouse(QEvent::MouseMove, {320, 190}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view.hovered_room, (RoomKey{kKeep, 2}));
    // 100 right of the centre is map point (2.5, 0), which no room covers.
    mouse(QEvent::MouseMove, {300, 150}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view.hovered_room, std::nullopt);
}

TEST_F(CanvasTest, FramesDriveTheGlideToThePlayersRoomAndStopAtRest) {
    EXPECT_FALSE(canvas->is_animating());
    // Updates the view directly, past the callback, so sent holds just what the canvas itself
    // emits.
    view.update(Message::SetCurrentLocation{kKeep, 2});
    canvas->sync(view);
    EXPECT_TRUE(canvas->is_animating());
    ASSERT_TRUE(tavrin_test::process_events_until([&] { return !view.camera.is_animating(); }));
    EXPECT_FALSE(canvas->is_animating());
    EXPECT_EQ(view.camera.value(), (Vec2{-3, -1}));
    // Each frame was a tick, and the glide took more than one.
    EXPECT_GT(sent.size(), 1u);

    // The player's room is drawn at the centre with the marker on it.
    QImage image = canvas->grab().toImage();
    EXPECT_EQ(image.pixelColor(200, 150), QColor(0, 0, 255));
    // 7 pixels are 0.175 map units at scale 40: beyond the marker but still inside the room.
    EXPECT_EQ(image.pixelColor(200 + 7, 150 + 7), QColor(0, 255, 0));
}

}  // namespace
