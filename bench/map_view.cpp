// Painting the map view: an area of 10,000 rooms with four exits each into a
// 1920x1080 image, at the default scale (most rooms off the canvas) and at a
// scale that shows the whole area, each next to painting as many plain filled
// rectangles at the rooms' places (the floor for this drawing).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstring>

#include "test_support/src/qt_app.h"
#include "ui/src/components/map_view/draw.h"

namespace {

using namespace tavrin_map::models;
using tavrin_ui::components::map_view::draw_area;
using tavrin_ui::components::map_view::Frame;

constexpr int kSide = 100;  // rooms along each edge
constexpr int kWidth = 1920, kHeight = 1080;
constexpr float kWholeAreaScale = float(kHeight) / (kSide + 1);

AreaId bench_area_id() {
    AreaId id;
    id.bytes[0] = 0xbe;
    return id;
}

Exit grid_exit(ExitDirection from, int col, int row, ExitDirection back) {
    static uint32_t next_id = 0;
    Exit e;
    ++next_id;
    std::memcpy(e.id.bytes.data(), &next_id, sizeof next_id);
    e.from_direction = from;
    // Exits off the edge lead into another area, which shows a stub and a label.
    bool inside = col >= 0 && col < kSide && row >= 0 && row < kSide;
    e.to_area_id = inside ? bench_area_id() : AreaId{};
    e.to_room_number = inside ? row * kSide + col + 1 : 1;
    e.to_direction = back;
    return e;
}

const AtlasCache& atlas() {
    static const AtlasCachePtr built = [] {
        AreaWithDetails area;
        area.area.id = bench_area_id();
        area.area.name = "Bench";
        const char* colors[] = {"#c04040", "#4080c0", "#40a040", "#d0a030", ""};
        for (int row = 0; row < kSide; ++row)
            for (int col = 0; col < kSide; ++col) {
                RoomWithDetails room;
                room.room_number = row * kSide + col + 1;
                room.x = float(col);
                room.y = float(row);
                room.color = colors[(row + col) % 5];
                room.exits = {grid_exit(ExitDirection::North, col, row - 1, ExitDirection::South),
                              grid_exit(ExitDirection::East, col + 1, row, ExitDirection::West),
                              grid_exit(ExitDirection::South, col, row + 1, ExitDirection::North),
                              // Every third west exit is one-way: its reverse is missing above.
                              grid_exit(ExitDirection::West, col - 1, row, ExitDirection::East)};
                if (col % 3 == 0 && col > 0) room.exits[3].to_direction = ExitDirection::Southwest;
                area.rooms.push_back(std::move(room));
            }
        AreaMap areas;
        areas.emplace(area.area.id, std::make_shared<const AreaCache>(AreaCache::new_with_area(std::move(area))));
        return std::make_shared<const AtlasCache>(AtlasCache::new_with_areas(std::move(areas)));
    }();
    return *built;
}

Frame frame_at(float scale) {
    return {.area_id = bench_area_id(),
            .player_location = RoomKey{bench_area_id(), kSide * kSide / 2},
            .scale = scale,
            .camera = {-(kSide - 1) / 2.0f, -(kSide - 1) / 2.0f},
            .size = QSizeF(kWidth, kHeight)};
}

void paint_frames(benchmark::State& state, float scale, void (*paint)(QPainter&, const Frame&)) {
    tavrin_test::qt_app();
    atlas();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    Frame frame = frame_at(scale);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        paint(painter, frame);
    }
    state.counters["rooms"] = kSide * kSide;
}

void paint_map(QPainter& painter, const Frame& frame) {
    draw_area(painter, atlas(), frame);
}

// The floor: one plain rectangle per room under the same transform.
void paint_plain_rectangles(QPainter& painter, const Frame& frame) {
    painter.translate(kWidth / 2.0, kHeight / 2.0);
    painter.scale(frame.scale, frame.scale);
    painter.translate(frame.camera.x, frame.camera.y);
    const AreaCache& area = *atlas().areas.begin()->second;
    for (const auto& room : area.rooms) painter.fillRect(QRectF(room->x - 0.25, room->y - 0.25, 0.5, 0.5), Qt::gray);
}

void BM_PaintArea_DefaultScale(benchmark::State& state) {
    paint_frames(state, 40, paint_map);
}
void BM_PlainRectangles_DefaultScale(benchmark::State& state) {
    paint_frames(state, 40, paint_plain_rectangles);
}
void BM_PaintArea_WholeArea(benchmark::State& state) {
    paint_frames(state, kWholeAreaScale, paint_map);
}
void BM_PlainRectangles_WholeArea(benchmark::State& state) {
    paint_frames(state, kWholeAreaScale, paint_plain_rectangles);
}

BENCHMARK(BM_PaintArea_DefaultScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRectangles_DefaultScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintArea_WholeArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRectangles_WholeArea)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
