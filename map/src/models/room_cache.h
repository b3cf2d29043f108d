#pragma once
// Immutable snapshots of a room and its exits, shared by std::shared_ptr:
// every change makes a new snapshot from the old one.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "map/src/models/ids.h"
#include "map/src/models/records.h"
#include "map/src/models/updates.h"

namespace tavrin_map::models {

// Red, green, blue and alpha, each from 0 to 1.
using Rgba = std::array<float, 4>;

// Neutral grey: the colour of an empty or unparsable colour text.
inline constexpr Rgba kDefaultColor = {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};

// Parses CSS colour text; the default grey when it does not parse.
Rgba parse_color(std::string_view text);

// The set of directions of a room's visible exits, one bit a direction. The
// diagonals take their bits in the order Northeast, Southeast, Southwest,
// Northwest; the two highest bits are never set.
struct ExitBitfield {
    uint16_t bits = 0;

    static constexpr uint16_t bit(ExitDirection d) {
        constexpr uint16_t table[] = {0x1,   0x2,  0x4,   0x8,   0x10,  0x20,   0x40,
                                      0x200, 0x80, 0x100, 0x400, 0x800, 0x1000, 0x2000};
        return table[static_cast<size_t>(d)];
    }
    void insert(ExitDirection d) { bits = static_cast<uint16_t>(bits | bit(d)); }
    bool contains(ExitDirection d) const { return bits & bit(d); }
    bool operator==(const ExitBitfield&) const = default;
};

struct ExitCache {
    ExitId id;
    ExitDirection from_direction = ExitDirection::North;
    std::optional<AreaId> to_area_id;
    std::optional<RoomNumber> to_room_number;
    std::optional<ExitDirection> to_direction;
    std::optional<std::string> path;  // absent when the record's text is empty
    bool is_hidden = false;
    bool is_closed = false;
    bool is_locked = false;
    float weight = 0;
    std::optional<std::string> command;  // absent when the record's text is empty
    ExitStyle style = ExitStyle::Normal;
    std::optional<std::string> color;  // absent when the record's text is empty
    Rgba color_rgba = kDefaultColor;

    bool operator==(const ExitCache&) const = default;

    static ExitCache from(Exit exit);
};

// The visible-exit set of an exit list: the from-directions of the exits
// that are not hidden.
ExitBitfield visible_exit_set(const std::vector<ExitCache>& exits);

struct RoomCache;
using RoomCachePtr = std::shared_ptr<const RoomCache>;

struct RoomCache {
    std::string title;
    std::string description;
    std::string search_key;  // title, CR LF, description
    std::string color;       // the colour text as given, possibly empty
    std::unordered_map<std::string, std::string> properties;
    std::vector<ExitCache> exits;
    Rgba color_rgba = kDefaultColor;
    RoomNumber room_number = 0;
    int32_t level = 0;
    float x = 0;
    float y = 0;
    ExitBitfield visible_exits;

    bool operator==(const RoomCache&) const = default;

    // A snapshot of a room record.
    static RoomCache from(RoomWithDetails room);
    // A room that its area does not have yet: empty texts and key, grey, at
    // level 0 and (0, 0).
    static RoomCache blank(RoomNumber room_number);
    // A copy with the present fields of `updates` applied; the search key is
    // rebuilt when a title or a description is set.
    RoomCache apply_updates(RoomUpdates updates) const;
    // A copy with another exit list (and its visible-exit set).
    RoomCache with_exits(std::vector<ExitCache> exits) const;
    RoomCache clone() const { return *this; }
};

}  // namespace tavrin_map::models
