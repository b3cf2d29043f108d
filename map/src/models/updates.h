#pragma once
// The records in which the map store hands a change to the cloud map service:
// creation arguments (the service assigns the ids) and partial updates. Each
// writes itself as a JSON object with every key in order; an absent value,
// and a float that is NaN or infinite, is written as null.

#include <cstdint>
#include <optional>
#include <string>

#include "map/src/models/ids.h"
#include "map/src/models/records.h"

namespace tavrin_map::models {

struct AreaUpdates {
    std::optional<std::string> name{};
    // No change, or a change to an atlas or to none. Written as the id only
    // when it holds one; null otherwise.
    std::optional<std::optional<AtlasId>> atlas_id{};

    std::string to_json() const;         // compact: the request body
    std::string to_json_pretty() const;  // indented: the request log line
};

struct RoomUpdates {
    std::optional<std::string> title{};
    std::optional<std::string> description{};
    std::optional<int32_t> level{};
    std::optional<float> x{};
    std::optional<float> y{};
    std::optional<std::string> color{};

    std::string to_json() const;
    std::string to_json_pretty() const;
};

struct ExitArgs {
    ExitDirection from_direction = ExitDirection::North;
    std::optional<AreaId> to_area_id{};
    std::optional<RoomNumber> to_room_number{};
    std::optional<ExitDirection> to_direction{};
    std::optional<std::string> path{};
    bool is_hidden = false;
    bool is_closed = false;
    bool is_locked = false;
    float weight = 1;
    std::optional<std::string> command{};

    std::string to_json() const;
    std::string to_json_pretty() const;
};

struct ExitUpdates {
    std::optional<ExitDirection> from_direction{};
    std::optional<AreaId> to_area_id{};
    std::optional<RoomNumber> to_room_number{};
    std::optional<ExitDirection> to_direction{};
    std::optional<std::string> path{};
    std::optional<bool> is_hidden{};
    std::optional<bool> is_closed{};
    std::optional<bool> is_locked{};
    std::optional<float> weight{};
    std::optional<std::string> command{};
    std::optional<ExitStyle> style{};
    std::optional<std::string> color{};

    std::string to_json() const;
    std::string to_json_pretty() const;
};

struct LabelArgs {
    int32_t level = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    HorizontalAlignment horizontal_alignment = HorizontalAlignment::Left;
    VerticalAlignment vertical_alignment = VerticalAlignment::Top;
    std::string text{};
    std::string color{};
    std::optional<std::string> background_color{};
    int32_t font_size = 0;
    int32_t font_weight = 0;

    std::string to_json() const;
    std::string to_json_pretty() const;
};

struct LabelUpdates {
    std::optional<int32_t> level{};
    std::optional<float> x{};
    std::optional<float> y{};
    std::optional<float> width{};
    std::optional<float> height{};
    std::optional<HorizontalAlignment> horizontal_alignment{};
    std::optional<VerticalAlignment> vertical_alignment{};
    std::optional<std::string> text{};
    std::optional<std::string> color{};
    std::optional<std::string> background_color{};
    std::optional<int32_t> font_size{};
    std::optional<int32_t> font_weight{};

    std::string to_json() const;
    std::string to_json_pretty() const;
};

struct ShapeArgs {
    int32_t level = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::optional<std::string> background_color{};
    std::optional<std::string> stroke_color{};
    ShapeType shape_type = ShapeType::Rectangle;
    float border_radius = 0;
    std::optional<float> stroke_width{};

    std::string to_json() const;
    std::string to_json_pretty() const;
};

struct ShapeUpdates {
    std::optional<int32_t> level{};
    std::optional<float> x{};
    std::optional<float> y{};
    std::optional<float> width{};
    std::optional<float> height{};
    std::optional<std::string> background_color{};
    std::optional<std::string> stroke_color{};
    std::optional<ShapeType> shape_type{};
    std::optional<float> border_radius{};
    std::optional<float> stroke_width{};

    std::string to_json() const;
    std::string to_json_pretty() const;
};

}  // namespace tavrin_map::models
