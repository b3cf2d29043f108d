#pragma once
// A dense view of an atlas snapshot's rooms and exits for path searches. Every
// room of the key index, and every room that an exit leads to, is a node
// numbered from 0; a node's exits are one range of a flat array of (node,
// weight) pairs. Following an exit is then an array read, where the snapshot
// itself needs a key lookup per room.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "map/src/models/ids.h"
#include "map/src/models/room_index.h"

namespace tavrin_map::models {

class RoomGraph {
public:
    using Node = uint32_t;
    static constexpr Node kNoNode = UINT32_MAX;

    struct Edge {
        Node to;
        float weight;
    };

    // The graph of `rooms`: the rooms come first (nodes 0 to rooms.size() - 1),
    // then the destinations that no room of the index holds, which have no
    // exits. A node's exits are its room's exits that name both a destination
    // area and a room number, in the room's order.
    static RoomGraph build(const RoomKeyIndex& rooms);

    // The node of `key`; kNoNode when no room has that key and no exit leads there.
    Node find(const RoomKey& key) const;

    size_t node_count() const { return keys_.size(); }
    size_t room_count() const { return room_count_; }
    size_t edge_count() const { return edges_.size(); }
    const RoomKey& key(Node node) const { return keys_[node]; }
    std::span<const Edge> edges(Node node) const {
        return {edges_.data() + offsets_[node], edges_.data() + offsets_[node + 1]};
    }

private:
    Node find_or_add(const RoomKey& key);
    void grow();

    std::vector<RoomKey> keys_;      // node -> key
    std::vector<uint32_t> offsets_;  // node -> its first edge; one more at the end
    std::vector<Edge> edges_;
    // Open addressing over the keys: node + 1 per slot, 0 for an empty one.
    std::vector<uint32_t> slots_;
    size_t room_count_ = 0;
};

// The graph of one atlas snapshot, built by the first caller that asks for it
// and then shared by every later one, on any thread. A copy starts without a
// graph: a copied atlas is about to be changed into a new snapshot.
class RoomGraphCache {
public:
    RoomGraphCache() = default;
    RoomGraphCache(const RoomGraphCache&) {}
    RoomGraphCache& operator=(const RoomGraphCache&);

    const RoomGraph& get(const RoomKeyIndex& rooms) const;

private:
    mutable std::atomic<const RoomGraph*> ready_{nullptr};
    mutable std::mutex building_;
    mutable std::unique_ptr<const RoomGraph> graph_;
};

}  // namespace tavrin_map::models
