#include "map/src/models/room_graph.h"

#include <stdexcept>

namespace tavrin_map::models {

RoomGraph RoomGraph::build(const RoomKeyIndex& rooms) {
    RoomGraph graph;
    size_t slots = 1024;
    while (slots < rooms.size() * 2) slots *= 2;
    graph.slots_.assign(slots, 0);
    graph.keys_.reserve(rooms.size());

    std::vector<const RoomCache*> room_of_node;
    room_of_node.reserve(rooms.size());
    rooms.for_each([&](const RoomKey& key, const RoomCachePtr& room) {
        graph.find_or_add(key);
        room_of_node.push_back(room.get());
    });
    graph.room_count_ = room_of_node.size();

    graph.offsets_.reserve(graph.room_count_ + 1);
    for (const RoomCache* room : room_of_node) {
        graph.offsets_.push_back(static_cast<uint32_t>(graph.edges_.size()));
        for (const ExitCache& exit : room->exits) {
            if (!exit.to_area_id || !exit.to_room_number) continue;
            graph.edges_.push_back({graph.find_or_add({*exit.to_area_id, *exit.to_room_number}), exit.weight});
        }
        // A search numbers its steps in 32 bits: one per exit followed.
        if (graph.edges_.size() >= UINT32_MAX - 1) throw std::length_error("too many exits for a path search");
    }
    graph.offsets_.resize(graph.keys_.size() + 1, static_cast<uint32_t>(graph.edges_.size()));
    return graph;
}

RoomGraph::Node RoomGraph::find(const RoomKey& key) const {
    if (slots_.empty()) return kNoNode;
    size_t mask = slots_.size() - 1;
    for (size_t i = std::hash<RoomKey>()(key) & mask;; i = (i + 1) & mask) {
        uint32_t slot = slots_[i];
        if (slot == 0) return kNoNode;
        if (keys_[slot - 1] == key) return slot - 1;
    }
}

RoomGraph::Node RoomGraph::find_or_add(const RoomKey& key) {
    size_t mask = slots_.size() - 1;
    for (size_t i = std::hash<RoomKey>()(key) & mask;; i = (i + 1) & mask) {
        uint32_t slot = slots_[i];
        if (slot != 0) {
            if (keys_[slot - 1] == key) return slot - 1;
            continue;
        }
        if (keys_.size() >= kNoNode - 1) throw std::length_error("too many rooms for a path search");
        Node node = static_cast<Node>(keys_.size());
        keys_.push_back(key);
        slots_[i] = node + 1;
        if (keys_.size() * 2 > slots_.size()) grow();
        return node;
    }
}

void RoomGraph::grow() {
    std::vector<uint32_t> slots(slots_.size() * 2, 0);
    size_t mask = slots.size() - 1;
    for (Node node = 0; node < keys_.size(); ++node) {
        size_t i = std::hash<RoomKey>()(keys_[node]) & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = node + 1;
    }
    slots_ = std::move(slots);
}

RoomGraphCache& RoomGraphCache::operator=(const RoomGraphCache&) {
    std::lock_guard lock(building_);
    ready_.store(nullptr, std::memory_order_relaxed);
    graph_.reset();
    return *this;
}

const RoomGraph& RoomGraphCache::get(const RoomKeyIndex& rooms) const {
    if (const RoomGraph* graph = ready_.load(std::memory_order_acquire)) return *graph;
    std::lock_guard lock(building_);
    if (!graph_) {
        graph_ = std::make_unique<const RoomGraph>(RoomGraph::build(rooms));
        ready_.store(graph_.get(), std::memory_order_release);
    }
    return *graph_;
}

}  // namespace tavrin_map::models
