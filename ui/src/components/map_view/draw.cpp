/*
 * Paints one area of the map in layers: grid dots, exits, rooms, the player marker, then labels,
 * with later layers covering earlier ones. Exits, marker and labels are drawn in map units through
 * a world transform, while dots and rooms are small images copied to canvas pixels. ExitLayer goes
 * through the area's connections before painting any of them, and hands over its labels to be
 * drawn last. Rooms, exits and labels outside the visible map rectangle are skipped.
 */
#include "ui/src/components/map_view/draw.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "theme/src/builtins/colors.h"
#include "theme/src/qt.h"

namespace tavrin_ui::components::map_view {

namespace {

using tavrin_map::models::AreaCache;
using tavrin_map::models::AtlasCache;
using tavrin_map::models::ExitDirection;
using tavrin_map::models::RoomConnection;
using tavrin_map::models::RoomConnectionEnd;

// Map units, unless named as pixels.
constexpr double kGridDotRadius = 0.1;
// A stub starts at the room's centre, but the room is painted over it later. With the room's edge
// 0.25 from the centre, a cardinal stub shows for 0.15.
constexpr double kStubLength = 0.4;
constexpr double kOtherAreaDotRadius = 0.075;
constexpr double kLabelAnchorDistance = 0.5;
constexpr double kLabelSize = 0.375;
constexpr double kLabelLineHeight = 1.2 * kLabelSize;
// One-way arrows stop at this square, 0.0625 outside the target room's edge, because rooms are
// painted over exits. At scale 40 that gap is 2.5 pixels, more than the 1 pixel by which the
// outline extends past the edge.
constexpr double kTargetClipHalfSize = 0.3125;
constexpr double kArrowLength = 0.1;
constexpr double kRoomHalfSize = 0.25;
constexpr double kRoomCornerRadius = 0.1;
constexpr double kMarkerRadius = 0.125;
constexpr double kExitStrokePixels = 1;
constexpr double kRoomOutlinePixels = 2;
// Labels are shaped at this pixel size and scaled down to kLabelSize.
constexpr int kLabelFontPixels = 64;

namespace colors = tavrin_theme::builtins::colors;
const QColor kExitColor = tavrin_theme::qt::color(colors::kMapExit);
const QColor kRoomOutline = tavrin_theme::qt::color(colors::kMapRoomOutline);
const QColor kMarkerColor = tavrin_theme::qt::color(colors::kMapMarker);
const QString kUnknownArea = QStringLiteral("(unknown area)");

// The unit step of a compass direction ((1, −1) for Northeast); none for the
// directions without a place on the map.
std::optional<QPointF> compass_step(ExitDirection direction) {
    switch (direction) {
        case ExitDirection::North: return QPointF(0, -1);
        case ExitDirection::Northeast: return QPointF(1, -1);
        case ExitDirection::East: return QPointF(1, 0);
        case ExitDirection::Southeast: return QPointF(1, 1);
        case ExitDirection::South: return QPointF(0, 1);
        case ExitDirection::Southwest: return QPointF(-1, 1);
        case ExitDirection::West: return QPointF(-1, 0);
        case ExitDirection::Northwest: return QPointF(-1, -1);
        default: return std::nullopt;
    }
}

bool is_cardinal(ExitDirection d) {
    return d == ExitDirection::North || d == ExitDirection::East || d == ExitDirection::South ||
           d == ExitDirection::West;
}

// Exits into another area point up for Up and down for everything off the compass.
QPointF other_area_step(ExitDirection direction) {
    if (direction == ExitDirection::Up) return {0, -1};
    return compass_step(direction).value_or(QPointF(0, 1));
}

// Where the segment from `start` toward `target` enters the clipping square
// around `target`; `target` itself when the segment is too short or misses it.
QPointF clip_one_way_end(QPointF start, QPointF target) {
    QPointF d = target - start;
    // 2^-23, the float epsilon. Ends closer than this on both axes give no usable direction.
    constexpr double kTiny = 1.0 / (1 << 23);
    if (std::abs(d.x()) < kTiny && std::abs(d.y()) < kTiny) return target;
    double left = target.x() - kTargetClipHalfSize, right = target.x() + kTargetClipHalfSize;
    double top = target.y() - kTargetClipHalfSize, bottom = target.y() + kTargetClipHalfSize;
    // The fraction of the segment to keep, where 1 means the target itself. An edge can only lower
    // it, so the crossing nearest the start wins. From (0, 0) to (1, 0) the left edge at 0.6875
    // gives t = 0.6875, while the right edge at 1.3125 lies past the target and is ignored.
    double t = 1;
    auto try_edge = [&](double edge, double from, double delta, double cross_from, double cross_delta, double lo,
                        double hi) {
        double t_edge = (edge - from) / delta;
        double cross = cross_from + cross_delta * t_edge;
        if (0 < t_edge && t_edge < t && lo <= cross && cross <= hi) t = t_edge;
    };
    // Without movement along x, the division in try_edge would be by zero; the segment then runs
    // parallel to these two edges.
    if (d.x() != 0) {
        try_edge(left, start.x(), d.x(), start.y(), d.y(), top, bottom);
        try_edge(right, start.x(), d.x(), start.y(), d.y(), top, bottom);
    }
    if (d.y() != 0) {
        try_edge(top, start.y(), d.y(), start.x(), d.x(), left, right);
        try_edge(bottom, start.y(), d.y(), start.x(), d.x(), left, right);
    }
    return start + d * t;
}

QPolygonF arrow_head(QPointF start, QPointF tip) {
    // The two base corners lie 0.1 behind the tip and 0.1 to either side. A tip at (0.6875, 0)
    // reached from the west has them at (0.5875, 0.1) and (0.5875, -0.1). If both points are
    // equal, atan2(0, 0) is 0 and the head points east.
    double angle = std::atan2(tip.y() - start.y(), tip.x() - start.x());
    QPointF along(std::cos(angle) * kArrowLength, std::sin(angle) * kArrowLength);
    QPointF across(-along.y(), along.x());
    return QPolygonF({tip, tip - along + across, tip - along - across});
}

// A label noted while exits are collected and drawn at the end of the frame. Its `name` points
// into the atlas, so it must not outlive that atlas.
struct PendingLabel {
    QPointF anchor;
    QPointF step;             // which side of the anchor the text lies on
    const std::string* name;  // null for an area that is not loaded
};

// Collects a frame's exit shapes (all in one colour), skipping what is off-canvas.
class ExitLayer {
public:
    ExitLayer(const AtlasCache& atlas, QRectF visible) : atlas_(atlas), visible_(visible) {}

    void add(const RoomConnection& connection) {
        QPointF centre(connection.x, connection.y);
        std::visit(
            [&]<class E>(const E& end) {
                if constexpr (std::is_same_v<E, RoomConnectionEnd::Unconnected>) {
                    // An unconnected exit shows only in the four cardinal directions; a diagonal
                    // or off-compass one draws nothing.
                    if (is_cardinal(connection.from_direction) && near(centre, centre))
                        stub(centre, *compass_step(connection.from_direction));
                } else if constexpr (std::is_same_v<E, RoomConnectionEnd::OtherArea>) {
                    add_other_area(centre, other_area_step(connection.from_direction), end.area_id);
                } else if constexpr (std::is_same_v<E, RoomConnectionEnd::SameLevel>) {
                    add_same_level(connection, centre, end);
                }
                // A room on another level gets no line.
            },
            connection.end);
    }

    void paint(QPainter& painter) const {
        QPen pen(kExitColor, kExitStrokePixels, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        // A cosmetic pen keeps its width under the world transform. Without this a width of 1
        // would mean one map unit, 40 pixels at the default scale.
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLines(lines_.data(), int(lines_.size()));
        for (const QPolygonF& run : runs_) painter.drawPolyline(run);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kExitColor);
        for (QPointF dot : dots_) painter.drawEllipse(dot, kOtherAreaDotRadius, kOtherAreaDotRadius);
        for (const QPolygonF& arrow : arrows_) painter.drawPolygon(arrow);
    }

    const std::vector<PendingLabel>& labels() const { return labels_; }

private:
    // Whether anything drawn between two points (stubs and arrows included) can show.
    bool near(QPointF a, QPointF b) const {
        // 0.575 in total, beyond the end of a cardinal stub (0.4) and of the dot on it (0.475).
        // The margin also gives an area to the box of a single point or of a level line, since an
        // empty QRectF intersects nothing.
        constexpr double kReach = kLabelAnchorDistance + kOtherAreaDotRadius;
        QRectF box = QRectF(a, b).normalized().adjusted(-kReach, -kReach, kReach, kReach);
        return box.intersects(visible_);
    }

    // A diagonal step is 1 on both axes, so its stub ends 0.4 away on both, about 0.57 from the
    // centre.
    QPointF stub(QPointF centre, QPointF step) {
        QPointF end = centre + step * kStubLength;
        lines_.emplace_back(centre, end);
        return end;
    }

    void add_other_area(QPointF centre, QPointF step, const AreaId& other) {
        if (near(centre, centre)) dots_.push_back(stub(centre, step));
        auto area = atlas_.areas.find(other);
        const std::string* name = area == atlas_.areas.end() ? nullptr : &area->second->name;
        // Kept even when the dot is off-canvas, because a long name can reach into view from an
        // anchor outside it. draw_labels tests the box of the text itself.
        labels_.push_back({centre + step * kLabelAnchorDistance, step, name});
    }

    // The source stub, the line and (two-way) the target stub form one joined run.
    void add_same_level(const RoomConnection& connection, QPointF centre, const RoomConnectionEnd::SameLevel& end) {
        QPointF target(end.x, end.y);
        if (!near(centre, target)) return;
        QPolygonF run{centre};
        if (is_cardinal(connection.from_direction))
            run << centre + *compass_step(connection.from_direction) * kStubLength;
        // The last point so far: the end of the source stub, or the room's centre without one.
        // Clipping and the arrow's direction start here, so that the head follows the last
        // segment.
        QPointF start = run.back();
        std::optional<QPointF> target_stub;
        if (is_cardinal(end.to_direction)) target_stub = target + *compass_step(end.to_direction) * kStubLength;
        // From (0, 0) going East to (2, 0), entered from West, the run is x = 0, 0.4, 1.6, 2,
        // which add_run reduces to one line.
        if (connection.is_two_way) {
            run << target_stub.value_or(target);
            if (target_stub) run << target;
            add_run(std::move(run));
            return;
        }
        QPointF tip = clip_one_way_end(start, target);
        run << tip;
        add_run(std::move(run));
        // The run ends at the clipped tip, so the target's own stub has to be a separate line.
        if (target_stub) lines_.emplace_back(target, *target_stub);
        arrows_.push_back(arrow_head(start, tip));
    }

    // A straight run (the usual case on a grid) costs one line, not one per segment.
    void add_run(QPolygonF run) {
        // Points count as straight when their cross product with the first-to-last vector is
        // almost zero and they do not lie behind the first point.
        QPointF whole = run.back() - run.front();
        bool straight = std::ranges::all_of(run, [&](QPointF p) {
            QPointF d = p - run.front();
            return std::abs(d.x() * whole.y() - d.y() * whole.x()) < 1e-9 && QPointF::dotProduct(d, whole) >= 0;
        });
        // Being in line is not enough, as the run may double back. With x = 0, 0.4, 0.3 the last
        // step goes backward, and a single line from 0 to 0.3 would lose the part up to 0.4.
        for (qsizetype i = 1; straight && i + 1 < run.size(); ++i)
            straight = QPointF::dotProduct(run[i + 1] - run[i], whole) >= 0;
        if (straight)
            lines_.emplace_back(run.front(), run.back());
        else
            runs_.push_back(std::move(run));
    }

    const AtlasCache& atlas_;
    // In map units, already widened by the slack for strokes.
    QRectF visible_;
    std::vector<QLineF> lines_;
    std::vector<QPolygonF> runs_;
    std::vector<QPointF> dots_;
    std::vector<QPolygonF> arrows_;
    std::vector<PendingLabel> labels_;
};

// Shapes drawn hundreds of times a frame (grid dots, rooms) are painted once per
// colour and quarter-pixel offset into a small image and copied from there: the
// rasterizer's cost per shape would otherwise dominate the frame. The copies
// land within an eighth of a pixel of the exact place. Lives for one frame.
class Stamps {
public:
    // `paint` draws the shape centred on a point, `radius` pixels around it at most.
    using Paint = void (*)(QPainter&, QPointF centre, double scale, const QColor&);

    Stamps(const QPainter& painter, double scale, double radius, Paint paint)
        : scale_(scale),
          dpr_(painter.device()->devicePixelRatioF()),
          half_(int(std::ceil(radius * dpr_)) + 2),
          paint_(paint) {}

    // Copies the shape centred on `centre` (pixels in the painter's world
    // space, which must be unscaled).
    void draw(QPainter& painter, QPointF centre, const QColor& colour) {
        // Splits the centre into a whole device pixel and a quarter: x = 10.6 gives 10 and phase
        // 2, drawn as 10.625. Flooring instead of truncating keeps the fraction positive left of
        // zero, so -0.4 becomes -1 and 0.6.
        QPointF device = centre * dpr_;
        QPointF whole(std::floor(device.x()), std::floor(device.y()));
        int phase_x = int((device.x() - whole.x()) * kPhases), phase_y = int((device.y() - whole.y()) * kPhases);
        // Scale and shape are not in the key because they are fixed for one Stamps object.
        Key key{colour.rgba64(), phase_x, phase_y};
        auto found = images_.find(key);
        if (found == images_.end()) found = images_.emplace(key, render(colour, phase_x, phase_y)).first;
        // Dividing by the ratio undoes the painter's own scaling, so the image's corner lands on a
        // whole device pixel.
        painter.drawImage((whole - QPointF(half_, half_)) / dpr_, found->second);
    }

private:
    static constexpr int kPhases = 4;
    using Key = std::tuple<quint64, int, int>;

    QImage render(const QColor& colour, int phase_x, int phase_y) const {
        QImage image(2 * half_, 2 * half_, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Lets the paint function work in the same logical pixels as the target painter.
        painter.scale(dpr_, dpr_);
        // Adding 0.5 takes the middle of the quarter-pixel step, which is what limits the error to
        // an eighth.
        QPointF centre((half_ + (phase_x + 0.5) / kPhases) / dpr_, (half_ + (phase_y + 0.5) / kPhases) / dpr_);
        paint_(painter, centre, scale_, colour);
        painter.end();
        // Set only now: a painter opened on an image that already had the ratio would scale by it
        // a second time.
        image.setDevicePixelRatio(dpr_);
        return image;
    }

    double scale_;
    double dpr_;
    // Half the image's side in device pixels, with 2 to spare for the phase shift and smooth
    // edges. A room at scale 40 and ratio 1 has radius 12, so this is 14 and the image is 28 by
    // 28.
    int half_;
    Paint paint_;
    std::map<Key, QImage> images_;
};

void paint_grid_dot(QPainter& painter, QPointF centre, double scale, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, kGridDotRadius * scale, kGridDotRadius * scale);
}

void paint_room(QPainter& painter, QPointF centre, double scale, const QColor& colour) {
    QPen outline(kRoomOutline, kRoomOutlinePixels, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
    painter.setPen(outline);
    painter.setBrush(colour);
    double half = kRoomHalfSize * scale;
    painter.drawRoundedRect(QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half), kRoomCornerRadius * scale,
                            kRoomCornerRadius * scale);
}

void draw_grid(QPainter& painter, const QTransform& to_canvas, const QRectF& visible, float scale) {
    if (scale <= 20) return;
    // Fades in between scales 20 and 50: the default 40 gives 20 / 30 * 0.05, about 0.033.
    double alpha = scale > 50 ? 0.05 : (scale - 20) / 30 * 0.05;
    QColor colour = tavrin_theme::qt::color(colors::kMapGridDot.scale_alpha(float(alpha)));
    Stamps dots(painter, scale, kGridDotRadius * scale, paint_grid_dot);
    // Dots sit on whole map coordinates. A visible span from -2.3 to 4.5 covers x from -3 to 4, so
    // a dot cut by the left edge is still drawn.
    for (double x = std::floor(visible.left()); x < std::ceil(visible.right()); ++x)
        for (double y = std::floor(visible.top()); y < std::ceil(visible.bottom()); ++y)
            dots.draw(painter, to_canvas.map(QPointF(x, y)), colour);
}

void draw_rooms(QPainter& painter, const QTransform& to_canvas, const AreaCache& area, const QRectF& visible,
                float scale) {
    // The radius given here sizes the images, so it must include the outline or its outer edge
    // would be cut off.
    Stamps rooms(painter, scale, kRoomHalfSize * scale + kRoomOutlinePixels, paint_room);
    for (const auto& room : area.rooms) {
        QRectF square(room->x - kRoomHalfSize, room->y - kRoomHalfSize, 2 * kRoomHalfSize, 2 * kRoomHalfSize);
        if (!square.intersects(visible)) continue;
        auto channel = [&](size_t i) { return std::clamp(room->color_rgba[i], 0.0f, 1.0f); };
        QColor colour = QColor::fromRgbF(channel(0), channel(1), channel(2), channel(3));
        rooms.draw(painter, to_canvas.map(QPointF(room->x, room->y)), colour);
    }
}

void draw_labels(QPainter& painter, const std::vector<PendingLabel>& labels, const QRectF& visible) {
    if (labels.empty()) return;
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setPixelSize(kLabelFontPixels);
    QFontMetricsF metrics(font);
    // Map units per font pixel, 0.375 / 64. QFont takes whole pixel sizes, so text is laid out
    // large and scaled by this; the line height of 0.45 map units becomes 76.8 font pixels.
    constexpr double k = kLabelSize / kLabelFontPixels;
    constexpr double line_height = kLabelLineHeight / k;
    // Glyphs sit in the middle of their line box.
    double baseline = (line_height - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
    painter.setFont(font);
    painter.setPen(kExitColor);
    for (const auto& label : labels) {
        // A step of +1 puts the text after the anchor, −1 before it, 0 around it.
        double top = -line_height * (1 - label.step.y()) / 2;
        double box_top = label.anchor.y() + top * k;
        // Shaping is the costly part: first the test that needs no text.
        if (box_top > visible.bottom() || box_top + kLabelLineHeight < visible.top()) continue;
        QString text = label.name ? QString::fromStdString(*label.name) : kUnknownArea;
        double width = metrics.horizontalAdvance(text);
        // In font pixels from the anchor: a text 100 wide starts at 0 for a step of 1, at -50 for
        // 0 and at -100 for -1.
        QPointF box_origin(-width * (1 - label.step.x()) / 2, top);
        QRectF box(label.anchor + box_origin * k, QSizeF(width * k, line_height * k));
        if (!box.intersects(visible)) continue;
        // Restored after the text, since translate and scale would otherwise add up from label to
        // label.
        painter.save();
        painter.translate(label.anchor);
        painter.scale(k, k);
        painter.drawText(box_origin + QPointF(0, baseline), text);
        painter.restore();
    }
}

}  // namespace

Frame frame_of(const MapView& view, QSizeF size) {
    // Takes the camera's current value rather than its target, so a frame shows the glide as it
    // stands.
    return {view.area_id, view.player_location, view.scale, view.camera.value(), size};
}

void draw_area(QPainter& painter, const AtlasCache& atlas, const Frame& frame) {
    auto found = atlas.areas.find(frame.area_id);
    // An area missing from this snapshot leaves the canvas as it was.
    if (found == atlas.areas.end()) return;
    const AreaCache& area = *found->second;

    painter.save();
    // Map units to canvas pixels.
    QTransform to_canvas;
    // QTransform applies the last call first: add the camera, scale, then move to the canvas
    // centre. On an 800 by 600 canvas at scale 40 with camera (-3, 2), map point (4, -2) becomes
    // (1, 0), then (40, 0), then (440, 300).
    to_canvas.translate(frame.size.width() / 2, frame.size.height() / 2);
    to_canvas.scale(frame.scale, frame.scale);
    to_canvas.translate(frame.camera.x, frame.camera.y);
    QTransform canvas = painter.worldTransform();
    // The left factor applies first, so map points go to the canvas and then through the transform
    // the painter came with.
    QTransform map = to_canvas * canvas;

    // The inverse of `to_canvas` applied to the whole canvas: width 800, scale 40 and camera x -3
    // show x from -7 to 13.
    QRectF visible(-frame.camera.x - frame.size.width() / (2 * frame.scale),
                   -frame.camera.y - frame.size.height() / (2 * frame.scale), frame.size.width() / frame.scale,
                   frame.size.height() / frame.scale);
    // Strokes are whole pixels wide: a pixel of slack keeps their edges.
    double slack = (kRoomOutlinePixels + 1) / frame.scale;
    QRectF reach = visible.adjusted(-slack, -slack, slack, slack);

    // Stamps are copied whole pixels: no smoothing of their edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    draw_grid(painter, to_canvas, visible, frame.scale);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWorldTransform(map);
    // Must live until draw_labels below, which reads the labels it owns.
    ExitLayer exits(atlas, reach);
    for (const auto& connection : area.room_connections) exits.add(connection);
    exits.paint(painter);

    painter.setRenderHint(QPainter::Antialiasing, false);
    // Back to unscaled canvas pixels, as Stamps requires; `to_canvas` already does the scaling of
    // the centres.
    painter.setWorldTransform(canvas);
    draw_rooms(painter, to_canvas, area, reach, frame.scale);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWorldTransform(map);
    // The view may show an area other than the player's, and a room of the same number there must
    // not get the marker.
    if (frame.player_location && frame.player_location->area_id == frame.area_id) {
        if (auto room = area.get_room(frame.player_location->room_number)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kMarkerColor);
            painter.drawEllipse(QPointF(room->x, room->y), kMarkerRadius, kMarkerRadius);
        }
    }

    // Drawn after the rooms so that they do not cover the text.
    draw_labels(painter, exits.labels(), reach);
    painter.restore();
}

}  // namespace tavrin_ui::components::map_view
