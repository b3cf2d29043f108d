#pragma once
// The cheapest walk between two rooms along the rooms' exits.

#include <vector>

#include "map/src/models/atlas_cache.h"
#include "map/src/models/ids.h"

namespace tavrin_core::session::runtime::script_engine::mapper {

// Dijkstra from `start` over the exits that name a destination area and room,
// each costing its weight (32-bit float sums; NaN ranks above every number).
// The rooms from start to goal, both included; [start] when they are equal
// (loaded or not); empty when the goal cannot be reached. Among equally cheap
// paths the one found first wins. Weights are not checked: a negative one can
// make the result other than the cheapest (a room, once expanded,
// keeps its path, so a loop of them ends). Runs on the atlas's dense room
// graph, which the first search on a snapshot builds (AtlasCache::room_graph).
std::vector<tavrin_map::models::RoomKey> shortest_path(const tavrin_map::models::AtlasCache& atlas,
                                                       const tavrin_map::models::RoomKey& start,
                                                       const tavrin_map::models::RoomKey& goal);

}  // namespace tavrin_core::session::runtime::script_engine::mapper
