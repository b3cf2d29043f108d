#include "test_support/src/lookup_path_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>

namespace tavrin_test {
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

// The discovered rooms by key: open addressing over node indexes, with the
// key's hash kept beside each index so that a probe rarely reads a node.
class NodeIndex {
public:
    NodeIndex() : slots_(1024) {}

    // The node of `key`, or `fresh` (and `key` recorded under it) when new.
    std::pair<uint32_t, bool> find_or_add(const RoomKey& key, uint32_t fresh, const std::vector<Node>& nodes) {
        uint64_t hash = std::hash<RoomKey>()(key) | 1;  // 0 marks an empty slot
        for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.hash == 0) {
                slot = {hash, fresh};
                if (++used_ * 2 > slots_.size()) grow();
                return {fresh, true};
            }
            if (slot.hash == hash && nodes[slot.node].key == key) return {slot.node, false};
        }
    }

private:
    struct Slot {
        uint64_t hash = 0;
        uint32_t node = 0;
    };

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.hash == 0) continue;
            size_t i = slot.hash & (slots_.size() - 1);
            while (slots_[i].hash != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

}  // namespace

std::vector<RoomKey> lookup_shortest_path(const tavrin_map::models::AtlasCache& atlas, const RoomKey& start,
                                          const RoomKey& goal) {
    std::vector<Node> nodes;
    NodeIndex index;
    std::priority_queue<Entry, std::vector<Entry>, EntryAfter> heap;
    uint64_t pushed = 0;

    nodes.push_back({start, kNoPredecessor, 0.0f});
    index.find_or_add(start, 0, nodes);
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
            auto [node, added] = index.find_or_add(next, static_cast<uint32_t>(nodes.size()), nodes);
            if (added) {
                nodes.push_back({next, entry.node, cost});
            } else {
                Node& known = nodes[node];
                // A settled node keeps its path: with weights of zero and more
                // nothing cheaper can come, and negative loops cannot spin.
                if (known.settled || !cost_less(cost, known.cost)) continue;
                known.predecessor = entry.node;
                known.cost = cost;
            }
            heap.push({cost, pushed++, node});
        }
    }

    std::vector<RoomKey> path;
    if (!reached) return path;
    for (uint32_t n = *reached; n != kNoPredecessor; n = nodes[n].predecessor) path.push_back(nodes[n].key);
    std::ranges::reverse(path);
    return path;
}

}  // namespace tavrin_test
