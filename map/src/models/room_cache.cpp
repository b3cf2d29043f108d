/*
 * Converts the service's records into snapshots and derives new snapshots from old ones. Three
 * members are computed rather than copied: the RGBA colour, the search key and the visible-exit
 * set. Each function that changes a source member also refreshes what depends on it, and the const
 * methods work on a copy, so holders of the old snapshot see no change.
 */
#include "map/src/models/room_cache.h"

#include "platform/css_color/src/css_color.h"

namespace tavrin_map::models {
namespace {

std::optional<std::string> non_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

std::string search_key_of(const std::string& title, const std::string& description) {
    std::string key;
    // The 2 is the CR LF, so the key is built with one allocation at most.
    key.reserve(title.size() + 2 + description.size());
    key += title;
    key += "\r\n";
    key += description;
    return key;
}

}  // namespace

Rgba parse_color(std::string_view text) {
    auto color = css_color::parse(text);
    if (!color) return kDefaultColor;
    return css_color::to_unit_rgba(*color);
}

ExitCache ExitCache::from(Exit exit) {
    ExitCache out;
    // Must come before exit.color is moved from below.
    out.color_rgba = exit.color.empty() ? kDefaultColor : parse_color(exit.color);
    out.id = exit.id;
    out.from_direction = exit.from_direction;
    out.to_area_id = exit.to_area_id;
    out.to_room_number = exit.to_room_number;
    out.to_direction = exit.to_direction;
    out.path = non_empty(std::move(exit.path));
    out.is_hidden = exit.is_hidden;
    out.is_closed = exit.is_closed;
    out.is_locked = exit.is_locked;
    out.weight = exit.weight;
    out.command = non_empty(std::move(exit.command));
    out.style = exit.style;
    out.color = non_empty(std::move(exit.color));
    return out;
}

ExitBitfield visible_exit_set(const std::vector<ExitCache>& exits) {
    ExitBitfield set;
    for (const ExitCache& exit : exits)
        if (!exit.is_hidden) set.insert(exit.from_direction);
    return set;
}

// The key and the colour are computed while the record's texts are still intact; the moves follow.
RoomCache RoomCache::from(RoomWithDetails room) {
    RoomCache out;
    out.search_key = search_key_of(room.title, room.description);
    out.title = std::move(room.title);
    out.description = std::move(room.description);
    out.color_rgba = room.color.empty() ? kDefaultColor : parse_color(room.color);
    out.color = std::move(room.color);
    // A repeated name overwrites: a=1 followed by a=2 leaves a=2.
    for (Property& p : room.properties) out.properties.insert_or_assign(std::move(p.name), std::move(p.value));
    out.exits.reserve(room.exits.size());
    for (Exit& e : room.exits) out.exits.push_back(ExitCache::from(std::move(e)));
    out.room_number = room.room_number;
    out.level = room.level;
    out.x = room.x;
    out.y = room.y;
    // Reads out.exits, since the record's exits have been moved from by now.
    out.visible_exits = visible_exit_set(out.exits);
    return out;
}

RoomCache RoomCache::blank(RoomNumber room_number) {
    RoomCache out;
    out.room_number = room_number;
    return out;
}

RoomCache RoomCache::apply_updates(RoomUpdates updates) const {
    RoomCache out = *this;
    if (updates.title) out.title = std::move(*updates.title);
    if (updates.description) out.description = std::move(*updates.description);
    // Moving out of an optional's value leaves the optional engaged, so these tests still hold
    // after the moves above. The key is built from `out`, which combines a new title with an old
    // description.
    if (updates.title || updates.description) out.search_key = search_key_of(out.title, out.description);
    if (updates.level) out.level = *updates.level;
    if (updates.x) out.x = *updates.x;
    if (updates.y) out.y = *updates.y;
    if (updates.color) {
        // Parsed before the text is moved away.
        out.color_rgba = parse_color(*updates.color);
        out.color = std::move(*updates.color);
    }
    return out;
}

RoomCache RoomCache::with_exits(std::vector<ExitCache> exits) const {
    RoomCache out = *this;
    out.exits = std::move(exits);
    // The set must be recomputed from the new list, or it would describe the old exits.
    out.visible_exits = visible_exit_set(out.exits);
    return out;
}

}  // namespace tavrin_map::models
