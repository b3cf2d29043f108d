#pragma once
// A dense view of an atlas snapshot's rooms and exits for path searches. Every
// room of the atlas, and every room that an exit leads to, is a node numbered
// from 0; a node's exits are one range of a flat array of (node, weight)
// pairs. Following an exit is then an array read, where the snapshot itself
// needs a key lookup per room.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "map/src/models/area_cache.h"
#include "map/src/models/ids.h"

namespace tavrin_map::models {

class RoomGraph {
public:
    using Node = uint32_t;
    static constexpr Node kNoNode = UINT32_MAX;

    struct Edge {
        Node to;
        float weight;
    };

    // The graph of the rooms of `areas` (keyed by the ids they are stored
    // under): the rooms come first, numbered breadth-first along the exits
    // (so rooms a few steps apart sit close), then the destinations that no
    // room holds, which have no exits. Where a list
    // holds a room number twice, the later room is the node's, as in the
    // atlas's room key index. A node's exits are its room's exits that name
    // both a destination area and a room number, in the room's order.
    static RoomGraph build(const std::unordered_map<AreaId, AreaCachePtr>& areas);

    // The node of `key`; kNoNode when no room has that key and no exit leads there.
    Node find(const RoomKey& key) const;

    size_t node_count() const { return keys_.size(); }
    size_t room_count() const { return room_count_; }
    size_t edge_count() const { return edges_.size(); }
    const RoomKey& key(Node node) const { return keys_[node]; }
    std::span<const Edge> edges(Node node) const {
        return {edges_.data() + offsets_[node], edges_.data() + offsets_[node + 1]};
    }
    // True when no exit's weight is NaN or below 0 (-0 counts as 0).
    bool weights_non_negative() const { return weights_non_negative_; }

private:
    // The nodes of an area whose room numbers are close together, by number
    // from `first`. Keys of other areas, and numbers out of range, are in the
    // hash table.
    struct NumberRange {
        int64_t first = 0;
        std::vector<Node> nodes;

        Node* slot(RoomNumber number) {
            int64_t i = int64_t{number} - first;
            return i >= 0 && i < static_cast<int64_t>(nodes.size()) ? &nodes[static_cast<size_t>(i)] : nullptr;
        }
    };

    Node find_or_add(const RoomKey& key, NumberRange* range);
    NumberRange* range_of(const AreaId& area) const;
    Node* hashed_slot(const RoomKey& key) const;
    void grow();
    void renumber_breadth_first();

    std::vector<RoomKey> keys_;      // node -> key
    std::vector<uint32_t> offsets_;  // node -> its first edge; one more at the end
    std::vector<Edge> edges_;
    mutable std::unordered_map<AreaId, NumberRange> ranges_;
    // Open addressing over the keys not in a range: node + 1, 0 when empty.
    mutable std::vector<Node> slots_;
    size_t hashed_ = 0;
    size_t room_count_ = 0;
    bool weights_non_negative_ = true;
};

// The graph of one atlas snapshot, built by the first caller that asks for it
// and then shared by every later one, on any thread. A copy starts without a
// graph: a copied atlas is about to be changed into a new snapshot.
class RoomGraphCache {
public:
    RoomGraphCache() = default;
    RoomGraphCache(const RoomGraphCache&) {}
    RoomGraphCache& operator=(const RoomGraphCache&);

    const RoomGraph& get(const std::unordered_map<AreaId, AreaCachePtr>& areas) const;

private:
    mutable std::atomic<const RoomGraph*> ready_{nullptr};
    mutable std::mutex building_;
    mutable std::unique_ptr<const RoomGraph> graph_;
};

}  // namespace tavrin_map::models
