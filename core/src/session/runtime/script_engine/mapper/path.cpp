#include "core/src/session/runtime/script_engine/mapper/path.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>
#include <unordered_map>

namespace tavrin_core::session::runtime::script_engine::mapper {
namespace {

using tavrin_map::models::RoomKey;

// Costs ordered as numbers, NaN above every number and equal to itself.
bool cost_less(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

constexpr uint32_t kNoPredecessor = UINT32_MAX;

struct Node {
    RoomKey key;
    uint32_t predecessor;
    float cost;
    bool settled = false;  // expanded: its cost and predecessor are final
};

struct Entry {
    float cost;
    uint64_t order;  // equal costs pop in the order they were pushed
    uint32_t node;
};

struct EntryAfter {
    bool operator()(const Entry& a, const Entry& b) const {
        if (cost_less(b.cost, a.cost)) return true;
        if (cost_less(a.cost, b.cost)) return false;
        return a.order > b.order;
    }
};

}  // namespace

std::vector<RoomKey> shortest_path(const tavrin_map::models::AtlasCache& atlas, const RoomKey& start,
                                   const RoomKey& goal) {
    std::vector<Node> nodes;
    std::unordered_map<RoomKey, uint32_t> index;
    std::priority_queue<Entry, std::vector<Entry>, EntryAfter> heap;
    uint64_t pushed = 0;

    nodes.push_back({start, kNoPredecessor, 0.0f});
    index.emplace(start, 0);
    heap.push({0.0f, pushed++, 0});

    std::optional<uint32_t> reached;
    while (!heap.empty()) {
        Entry entry = heap.top();
        heap.pop();
        if (nodes[entry.node].key == goal) {
            reached = entry.node;
            break;
        }
        if (cost_less(nodes[entry.node].cost, entry.cost) || nodes[entry.node].settled) continue;  // stale
        nodes[entry.node].settled = true;
        tavrin_map::models::RoomCachePtr room = atlas.rooms_by_key.find(nodes[entry.node].key);
        if (!room) continue;
        for (const auto& exit : room->exits) {
            if (!exit.to_area_id || !exit.to_room_number) continue;
            RoomKey next{*exit.to_area_id, *exit.to_room_number};
            float cost = entry.cost + exit.weight;
            auto [slot, added] = index.try_emplace(next, static_cast<uint32_t>(nodes.size()));
            if (added) {
                nodes.push_back({next, entry.node, cost});
            } else {
                Node& known = nodes[slot->second];
                // A settled node keeps its path: with weights of zero and more
                // nothing cheaper can come, and negative loops cannot spin.
                if (known.settled || !cost_less(cost, known.cost)) continue;
                known.predecessor = entry.node;
                known.cost = cost;
            }
            heap.push({cost, pushed++, slot->second});
        }
    }

    std::vector<RoomKey> path;
    if (!reached) return path;
    for (uint32_t n = *reached; n != kNoPredecessor; n = nodes[n].predecessor) path.push_back(nodes[n].key);
    std::ranges::reverse(path);
    return path;
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
