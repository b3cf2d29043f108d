#include "ui/src/components/map_view/draw.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin_ui::components::map_view {

namespace {

using tavrin_map::models::AreaCache;
using tavrin_map::models::AtlasCache;
using tavrin_map::models::ExitDirection;
using tavrin_map::models::RoomConnection;
using tavrin_map::models::RoomConnectionEnd;

// Map units, unless named as pixels.
constexpr double kGridDotRadius = 0.1;
constexpr double kStubLength = 0.4;
constexpr double kOtherAreaDotRadius = 0.075;
constexpr double kLabelAnchorDistance = 0.5;
constexpr double kLabelSize = 0.375;
constexpr double kLabelLineHeight = 1.2 * kLabelSize;
constexpr double kTargetClipHalfSize = 0.3125;
constexpr double kArrowLength = 0.1;
constexpr double kRoomHalfSize = 0.25;
constexpr double kRoomCornerRadius = 0.1;
constexpr double kMarkerRadius = 0.125;
constexpr double kExitStrokePixels = 1;
constexpr double kRoomOutlinePixels = 2;
// Labels are shaped at this pixel size and scaled down to kLabelSize.
constexpr int kLabelFontPixels = 64;

const QColor kExitColor(164, 164, 164);
const QColor kRoomOutline = QColor::fromRgbF(0, 0, 0, 0.1f);
const QColor kMarkerColor(0, 0, 255);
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
    constexpr double kTiny = 1.0 / (1 << 23);
    if (std::abs(d.x()) < kTiny && std::abs(d.y()) < kTiny) return target;
    double left = target.x() - kTargetClipHalfSize, right = target.x() + kTargetClipHalfSize;
    double top = target.y() - kTargetClipHalfSize, bottom = target.y() + kTargetClipHalfSize;
    double t = 1;
    auto try_edge = [&](double edge, double from, double delta, double cross_from, double cross_delta, double lo,
                        double hi) {
        double t_edge = (edge - from) / delta;
        double cross = cross_from + cross_delta * t_edge;
        if (0 < t_edge && t_edge < t && lo <= cross && cross <= hi) t = t_edge;
    };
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
    double angle = std::atan2(tip.y() - start.y(), tip.x() - start.x());
    QPointF along(std::cos(angle) * kArrowLength, std::sin(angle) * kArrowLength);
    QPointF across(-along.y(), along.x());
    return QPolygonF({tip, tip - along + across, tip - along - across});
}

struct PendingLabel {
    QPointF anchor;
    QPointF step;  // which side of the anchor the text lies on
    QString text;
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
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLines(lines_.data(), int(lines_.size()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(kExitColor);
        for (QPointF dot : dots_) painter.drawEllipse(dot, kOtherAreaDotRadius, kOtherAreaDotRadius);
        for (const QPolygonF& arrow : arrows_) painter.drawPolygon(arrow);
    }

    const std::vector<PendingLabel>& labels() const { return labels_; }

private:
    // Whether anything drawn between two points (stubs and arrows included) can show.
    bool near(QPointF a, QPointF b) const {
        constexpr double kReach = kLabelAnchorDistance + kOtherAreaDotRadius;
        QRectF box = QRectF(a, b).normalized().adjusted(-kReach, -kReach, kReach, kReach);
        return box.intersects(visible_);
    }

    QPointF stub(QPointF centre, QPointF step) {
        QPointF end = centre + step * kStubLength;
        lines_.emplace_back(centre, end);
        return end;
    }

    void add_other_area(QPointF centre, QPointF step, const AreaId& other) {
        if (near(centre, centre)) dots_.push_back(stub(centre, step));
        auto area = atlas_.areas.find(other);
        QString name = area == atlas_.areas.end() ? kUnknownArea : QString::fromStdString(area->second->name);
        labels_.push_back({centre + step * kLabelAnchorDistance, step, std::move(name)});
    }

    void add_same_level(const RoomConnection& connection, QPointF centre, const RoomConnectionEnd::SameLevel& end) {
        QPointF target(end.x, end.y);
        if (!near(centre, target)) return;
        QPointF start = is_cardinal(connection.from_direction)
                            ? stub(centre, *compass_step(connection.from_direction))
                            : centre;
        std::optional<QPointF> target_stub;
        if (is_cardinal(end.to_direction)) target_stub = stub(target, *compass_step(end.to_direction));
        if (connection.is_two_way) {
            lines_.emplace_back(start, target_stub.value_or(target));
            return;
        }
        QPointF tip = clip_one_way_end(start, target);
        lines_.emplace_back(start, tip);
        arrows_.push_back(arrow_head(start, tip));
    }

    const AtlasCache& atlas_;
    QRectF visible_;
    std::vector<QLineF> lines_;
    std::vector<QPointF> dots_;
    std::vector<QPolygonF> arrows_;
    std::vector<PendingLabel> labels_;
};

void draw_grid(QPainter& painter, const QRectF& visible, float scale) {
    if (scale <= 20) return;
    double alpha = scale > 50 ? 0.05 : (scale - 20) / 30 * 0.05;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, float(alpha)));
    for (double x = std::floor(visible.left()); x < std::ceil(visible.right()); ++x)
        for (double y = std::floor(visible.top()); y < std::ceil(visible.bottom()); ++y)
            painter.drawEllipse(QPointF(x, y), kGridDotRadius, kGridDotRadius);
}

void draw_rooms(QPainter& painter, const AreaCache& area, const QRectF& visible) {
    QPen outline(kRoomOutline, kRoomOutlinePixels, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
    outline.setCosmetic(true);
    painter.setPen(outline);
    for (const auto& room : area.rooms) {
        QRectF square(room->x - kRoomHalfSize, room->y - kRoomHalfSize, 2 * kRoomHalfSize, 2 * kRoomHalfSize);
        if (!square.intersects(visible)) continue;
        auto channel = [&](size_t i) { return std::clamp(room->color_rgba[i], 0.0f, 1.0f); };
        painter.setBrush(QColor::fromRgbF(channel(0), channel(1), channel(2), channel(3)));
        painter.drawRoundedRect(square, kRoomCornerRadius, kRoomCornerRadius);
    }
}

void draw_labels(QPainter& painter, const std::vector<PendingLabel>& labels, const QRectF& visible) {
    if (labels.empty()) return;
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setPixelSize(kLabelFontPixels);
    QFontMetricsF metrics(font);
    constexpr double k = kLabelSize / kLabelFontPixels;
    constexpr double line_height = kLabelLineHeight / k;
    // Glyphs sit in the middle of their line box.
    double baseline = (line_height - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
    painter.setFont(font);
    painter.setPen(kExitColor);
    for (const auto& label : labels) {
        double width = metrics.horizontalAdvance(label.text);
        // A step of +1 puts the text after the anchor, −1 before it, 0 around it.
        QPointF box_origin(-width * (1 - label.step.x()) / 2, -line_height * (1 - label.step.y()) / 2);
        QRectF box(label.anchor + box_origin * k, QSizeF(width * k, line_height * k));
        if (!box.intersects(visible)) continue;
        painter.save();
        painter.translate(label.anchor);
        painter.scale(k, k);
        painter.drawText(box_origin + QPointF(0, baseline), label.text);
        painter.restore();
    }
}

}  // namespace

Frame frame_of(const MapView& view, QSizeF size) {
    return {view.area_id, view.player_location, view.scale, view.camera.value(), size};
}

void draw_area(QPainter& painter, const AtlasCache& atlas, const Frame& frame) {
    auto found = atlas.areas.find(frame.area_id);
    if (found == atlas.areas.end()) return;
    const AreaCache& area = *found->second;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame.size.width() / 2, frame.size.height() / 2);
    painter.scale(frame.scale, frame.scale);
    painter.translate(frame.camera.x, frame.camera.y);

    QRectF visible(-frame.camera.x - frame.size.width() / (2 * frame.scale),
                   -frame.camera.y - frame.size.height() / (2 * frame.scale), frame.size.width() / frame.scale,
                   frame.size.height() / frame.scale);
    draw_grid(painter, visible, frame.scale);

    // Strokes are whole pixels wide: a pixel of slack keeps their edges.
    double slack = (kRoomOutlinePixels + 1) / frame.scale;
    QRectF reach = visible.adjusted(-slack, -slack, slack, slack);
    ExitLayer exits(atlas, reach);
    for (const auto& connection : area.room_connections) exits.add(connection);
    exits.paint(painter);

    draw_rooms(painter, area, reach);

    if (frame.player_location && frame.player_location->area_id == frame.area_id) {
        if (auto room = area.get_room(frame.player_location->room_number)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kMarkerColor);
            painter.drawEllipse(QPointF(room->x, room->y), kMarkerRadius, kMarkerRadius);
        }
    }

    draw_labels(painter, exits.labels(), reach);
    painter.restore();
}

}  // namespace tavrin_ui::components::map_view
