#pragma once
// Painting one area of a map snapshot: the dot grid, the exits (stubs, lines,
// one-way arrows, dots and labels for exits into other areas), the rooms and
// the player's marker. Everything is built anew from the snapshot on every
// frame; what lies outside the canvas is skipped before any path is built.

#include <QPainter>
#include <QSizeF>

#include <optional>

#include "map/src/models/atlas_cache.h"
#include "ui/src/components/map_view.h"

namespace tavrin_ui::components::map_view {

// What a frame shows of the snapshot, and how.
struct Frame {
    AreaId area_id;
    std::optional<RoomKey> player_location;
    float scale = kDefaultScale;
    Vec2 camera;  // the camera's current value
    QSizeF size;  // the canvas, in pixels
};

Frame frame_of(const MapView& view, QSizeF size);

// Paints into `painter` from its present origin; leaves its state as it was.
// An area the snapshot does not hold paints nothing at all.
void draw_area(QPainter& painter, const tavrin_map::models::AtlasCache& atlas, const Frame& frame);

// One frame of the view, from the snapshot current now.
inline void draw(QPainter& painter, const MapView& view, QSizeF size) {
    draw_area(painter, *view.mapper.atlas(), frame_of(view, size));
}

}  // namespace tavrin_ui::components::map_view
