#pragma once
// The cheapest path found straight on an atlas snapshot: one room key lookup
// per room expanded, no dense graph. The path search of the map ops must give
// the same rooms; tests compare the two and the benchmarks measure both.

#include <vector>

#include "map/src/models/atlas_cache.h"
#include "map/src/models/ids.h"

namespace tavrin_test {

std::vector<tavrin_map::models::RoomKey> lookup_shortest_path(const tavrin_map::models::AtlasCache& atlas,
                                                              const tavrin_map::models::RoomKey& start,
                                                              const tavrin_map::models::RoomKey& goal);

}  // namespace tavrin_test
