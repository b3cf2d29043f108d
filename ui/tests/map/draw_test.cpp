/*
 * Paints small atlases with draw_area into an off-screen image and compares pixels with the
 * expected colours. render() supplies a black 600 × 500 image, sets the frame's size to match and
 * returns both as a Render, whose at() turns a map point back into a pixel with the same scale and
 * camera. Tests can thus name their probe points in map units, with y growing downwards, so North
 * is negative. The label tests instead scan the whole image and check the box around the text.
 */
#include "ui/src/components/map_view/draw.h"

#include <gtest/gtest.h>

#include <QImage>

#include "test_support/src/qt_app.h"
#include "ui/tests/map/map_fixture.h"

namespace {

using namespace tavrin_test::map;
using tavrin_ui::components::map_view::draw_area;
using tavrin_ui::components::map_view::Frame;
using tavrin_ui::components::map_view::Vec2;
using D = ExitDirection;

const AreaId kKeep = test_area_id(1);
const AreaId kMoor = test_area_id(2);
const AreaId kUnloaded = test_area_id(3);
constexpr int kWidth = 600, kHeight = 500;
// Puts map points with two decimals on pixel centres at scale 100.
constexpr Vec2 kHalfPixel{0.005f, 0.005f};

struct Render {
    QImage image;
    Frame frame;

    // At scale 100 with the kHalfPixel camera, (0, -0.35) becomes x = floor(300.5) = 300 and y =
    // floor(215.5) = 215. The half keeps float rounding from tipping the result into the
    // neighbouring pixel.
    QColor at(Vec2 w) const {
        int x = int(std::floor(kWidth / 2.0 + frame.scale * (w.x + frame.camera.x)));
        int y = int(std::floor(kHeight / 2.0 + frame.scale * (w.y + frame.camera.y)));
        return image.pixelColor(x, y);
    }
    // The exit colour, rgb(164, 164, 164), give or take the edge smoothing.
    bool stroked(Vec2 w) const {
        // Red may lie from 149 to 179, but the channels must be equal, so a coloured room does not
        // pass for a line.
        QColor c = at(w);
        return std::abs(c.red() - 164) < 16 && c.red() == c.green() && c.green() == c.blue();
    }
    // The limit of 40 lets a grid dot, about 13 bright at most, count as blank.
    bool blank(Vec2 w) const { return at(w).red() < 40 && at(w).green() < 40 && at(w).blue() < 40; }
};

Render render(const AtlasCachePtr& atlas, Frame frame) {
    // Qt needs its application object before fonts can be used to paint the labels.
    tavrin_test::qt_app();
    // Overwrites whatever size the caller gave, so frames passed in can leave it out.
    frame.size = QSizeF(kWidth, kHeight);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    draw_area(painter, *atlas, frame);
    // Ended before the return, so the image is no longer being painted on when it is copied into
    // the result.
    painter.end();
    return {image, frame};
}

Frame keep_at_scale(float scale, std::optional<RoomKey> player = std::nullopt) {
    return {.area_id = kKeep, .player_location = player, .scale = scale, .camera = kHalfPixel};
}

TEST(MapDraw, RoomsInTheirColoursAndTheMarkerOnlyOnThePlayersRoomOfTheShownArea) {
    // Moor has a room 2 at the same place as Keep's, so a marker matched by number without the
    // area would show up in the third case.
    auto atlas = build_atlas({
        {kKeep, "Keep", {room(1, 0, 0, "#ff0000"), room(2, 1, 0, "rgb(0, 255, 0)"), room(3, -1, 0, "no colour")}},
        {kMoor, "Moor", {room(2, 1, 0)}},
    });
    struct Case {
        const char* name;
        std::optional<RoomKey> player;
        bool marked;
    };
    const Case cases[] = {
        {"player in room 2", RoomKey{kKeep, 2}, true},
        {"no player", std::nullopt, false},
        {"player in another area", RoomKey{kMoor, 2}, false},
        {"player room the area lacks", RoomKey{kKeep, 99}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Render r = render(atlas, keep_at_scale(100, c.player));
        EXPECT_EQ(r.at({0, 0}), QColor(255, 0, 0));
        // A colour that cannot be parsed falls back to mid grey.
        EXPECT_EQ(r.at({-1, 0}), QColor(128, 128, 128));
        // Inside room 2 but off the marker, so it stays green whether or not the player is there.
        EXPECT_EQ(r.at({1.18f, 0.1f}), QColor(0, 255, 0));
        EXPECT_EQ(r.at({1, 0}), c.marked ? QColor(0, 0, 255) : QColor(0, 255, 0));
    }
}

TEST(MapDraw, AnAreaTheSnapshotLacksLeavesTheCanvasUntouched) {
    // One snapshot holds a different area and the other holds none; both must leave the image as
    // render() filled it.
    for (const auto& atlas : {build_atlas({{kKeep, "Keep", {room(1, 0, 0)}}}), build_atlas({})}) {
        Frame frame{.area_id = kMoor, .player_location = RoomKey{kMoor, 1}, .scale = 80};
        Render r = render(atlas, frame);
        QImage untouched(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        untouched.fill(Qt::black);
        EXPECT_EQ(r.image, untouched);
    }
}

TEST(MapDraw, GridDotsFadeInAbove20AndAreFullFrom50) {
    auto atlas = build_atlas({{kKeep, "Keep", {room(1, 0, 0)}}});
    struct Case {
        float scale;
        int grey;  // white at the grid alpha over black
    };
    // The fade is linear between 20 and 50: at 35 it is halfway, half of 13, which the tolerance
    // of 1 accepts as 6.
    for (auto c : {Case{20, 0}, Case{35, 6}, Case{50, 13}, Case{60, 13}}) {
        SCOPED_TRACE(c.scale);
        Render r = render(atlas, keep_at_scale(c.scale));
        // Dots sit on whole map points; (2, 1) and (-2, -1) are well away from the one room at the
        // origin.
        EXPECT_NEAR(r.at({2, 1}).red(), c.grey, 1);
        EXPECT_NEAR(r.at({-2, -1}).green(), c.grey, 1);
        // Between the dots nothing is drawn.
        EXPECT_EQ(r.at({1.5f, 0.5f}), QColor(Qt::black));
    }
}

TEST(MapDraw, ExitsStubsLinesAndArrows) {
    struct Probe {
        Vec2 at;
        bool stroked;
    };
    struct Case {
        const char* name;
        std::vector<RoomWithDetails> rooms;
        std::vector<Probe> probes;
    };
    // At scale 100 an offset of 0.05 is 5 pixels. For the North/South pair the stubs end at y =
    // -0.4 and -1.6, so the probes at -0.3, -1 and -1.7 hit the first stub, the join and the
    // second stub, while the one 0.04 to the side would be covered by an arrow head. For one-way
    // East the two probes at x = 1.62 hit both wings of the head, and those at 1.55 and 1.71 bound
    // it from behind and in front.
    const Case cases[] = {
        {"unconnected North is a 0.4 stub",
         {room(1, 0, 0, "", {exit_to(D::North, std::nullopt, std::nullopt)})},
         {{{0, -0.35f}, true}, {{0, -0.45f}, false}}},
        {"unconnected Northeast draws nothing",
         {room(1, 0, 0, "", {exit_to(D::Northeast, std::nullopt, std::nullopt)})},
         {{{0.3f, -0.3f}, false}}},
        {"Up into another area is drawn like North, with a dot at the stub end",
         {room(1, 0, 0, "", {exit_to(D::Up, kUnloaded, 1)})},
         {{{0, -0.35f}, true}, {{0.05f, -0.4f}, true}, {{0.05f, 0.35f}, false}}},
        {"Down into another area is drawn like South",
         {room(1, 0, 0, "", {exit_to(D::Down, kUnloaded, 1)})},
         {{{0, 0.35f}, true}, {{0, -0.35f}, false}}},
        {"two-way North/South: two stubs joined, no arrow",
         {room(1, 0, 0, "", {exit_to(D::North, kKeep, 2, D::South)}),
          room(2, 0, -2, "", {exit_to(D::South, kKeep, 1, D::North)})},
         {{{0, -0.3f}, true}, {{0, -1}, true}, {{0, -1.7f}, true}, {{0.04f, -1.55f}, false}}},
        {"one-way East ends with its arrow tip on the clipping square, past the target's stub",
         {room(1, 0, 0, "", {exit_to(D::East, kKeep, 2, D::West)}), room(2, 2, 0)},
         {{{1, 0}, true},
          {{1.62f, 0.05f}, true},
          {{1.62f, -0.05f}, true},
          {{1.71f, 0.02f}, false},
          {{1.55f, 0.05f}, false}}},
        {"one-way diagonal without stubs ends on the square's edge",
         {room(1, 0, 0, "", {exit_to(D::Southeast, kKeep, 2)}), room(2, 2, 2)},
         {{{1, 1}, true}, {{1.6f, 1.6f}, true}, {{1.72f, 1.72f}, false}}},
        {"a room on another level gets no line and no stub",
         {room(1, 0, 0, "", {exit_to(D::East, kKeep, 2, D::West)}), room(2, 2, 0, "#00ff00", {}, 1)},
         {{{0.35f, 0}, false}, {{1.3f, 0}, false}, {{1.65f, 0}, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The atlas holds Keep alone, so exits to kUnloaded lead to an area the snapshot lacks.
        Render r = render(build_atlas({{kKeep, "Keep", c.rooms}}), keep_at_scale(100));
        for (const auto& probe : c.probes) {
            SCOPED_TRACE(testing::Message() << "at (" << probe.at.x << ", " << probe.at.y << ")");
            if (probe.stroked)
                EXPECT_TRUE(r.stroked(probe.at)) << r.at(probe.at).name().toStdString();
            else
                EXPECT_TRUE(r.blank(probe.at)) << r.at(probe.at).name().toStdString();
        }
    }
    // Rooms on other levels are drawn all the same.
    Render r = render(build_atlas({{kKeep, "Keep", {room(1, 2, 0, "#00ff00", {}, 1)}}}), keep_at_scale(100));
    EXPECT_EQ(r.at({2, 0}), QColor(0, 255, 0));
}

// The box of the label pixels: light pixels more than 0.48 from the room centre.
QRectF label_box(const Render& r) {
    QRectF box;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Inverse of Render::at, taken at the pixel's centre: at scale 100, x = 300 gives 0.5
            // / 100 - 0.005 = 0.
            double wx = (x + 0.5 - kWidth / 2.0) / r.frame.scale - r.frame.camera.x;
            double wy = (y + 0.5 - kHeight / 2.0) / r.frame.scale - r.frame.camera.y;
            // The square of 0.48 hides the room and its stubs, which end at 0.4, and the
            // brightness limit of 60 drops the grid dots.
            if (std::max(std::abs(wx), std::abs(wy)) <= 0.48 || r.image.pixelColor(x, y).red() < 60) continue;
            // The size must not be zero, because QRectF ignores a null rectangle in a union. A box
            // that is still null at the end means no label was found.
            box |= QRectF(wx, wy, 0.001, 0.001);
        }
    return box;
}

TEST(MapDraw, OtherAreaLabelsSitBesideTheirAnchorAndNameTheArea) {
    auto with_exit = [](D direction, AreaId to) {
        // Moor has no rooms although the exit leads to its room 1: the label needs just the area's
        // name.
        return build_atlas({{kKeep, "Keep", {room(1, 0, 0, "", {exit_to(direction, to, 1)})}}, {kMoor, "Moor", {}}});
    };
    // Three pixels at scale 100, for glyph edges that do not fill the text box exactly.
    constexpr double kSlack = 0.03;
    QRectF north = label_box(render(with_exit(D::North, kMoor), keep_at_scale(100)));
    ASSERT_FALSE(north.isNull());
    // The label sits above the room, between y = -0.95 and the room's edge at -0.5, centred on the
    // exit.
    EXPECT_LE(north.bottom(), -0.5 + kSlack);
    EXPECT_GE(north.top(), -0.5 - 0.45 - kSlack);
    EXPECT_NEAR(north.center().x(), 0, 0.05);

    QRectF west = label_box(render(with_exit(D::West, kMoor), keep_at_scale(100)));
    ASSERT_FALSE(west.isNull());
    EXPECT_LE(west.right(), -0.5 + kSlack);
    EXPECT_NEAR(west.center().y(), 0, 0.08);

    QRectF southeast = label_box(render(with_exit(D::Southeast, kMoor), keep_at_scale(100)));
    ASSERT_FALSE(southeast.isNull());
    EXPECT_GE(southeast.left(), 0.5 - kSlack);
    EXPECT_GE(southeast.top(), 0.5 - kSlack);

    // "(unknown area)" names an area that is not loaded: longer than "Moor".
    QRectF unknown = label_box(render(with_exit(D::North, kUnloaded), keep_at_scale(100)));
    EXPECT_GT(unknown.width(), 2 * north.width());
    EXPECT_NEAR(unknown.center().x(), 0, 0.05);
}

}  // namespace
