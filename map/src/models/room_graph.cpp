/*
 * Packs all rooms and exits into flat arrays for path searches. Rooms and destinations get
 * consecutive node numbers; the edges of node n lie in edges_ from offsets_[n] up to offsets_[n +
 * 1]. A key is found through its area's number range or, failing that, through an open-addressing
 * hash table. RoomGraphCache builds the graph on first use and then shares it between threads.
 */
#include "map/src/models/room_graph.h"

#include <algorithm>
#include <stdexcept>

namespace tavrin_map::models {

// All rooms are numbered before any exit is looked at, so nodes below room_count_ are rooms and
// later ones are destinations that no room holds.
RoomGraph RoomGraph::build(const std::unordered_map<AreaId, AreaCachePtr>& areas) {
    RoomGraph graph;
    size_t rooms = 0;
    for (const auto& [id, area] : areas) {
        rooms += area->rooms.size();
        if (area->rooms.empty()) continue;
        auto [low, high] = std::ranges::minmax(area->rooms, {}, [](const RoomCachePtr& r) { return r->room_number; });
        // Computed in 64 bits, as the difference of two 32-bit numbers can overflow. Rooms 1, 2
        // and 100 span 100, above the limit of 3 * 2 + 64 = 70, so they are hashed.
        int64_t span = int64_t{high->room_number} - low->room_number + 1;
        // Room numbers are given out one after the other; an area whose
        // numbers are far apart keeps its keys in the hash table.
        if (span <= static_cast<int64_t>(area->rooms.size()) * 2 + 64)
            graph.ranges_[id] = {low->room_number, std::vector<Node>(static_cast<size_t>(span), kNoNode)};
    }
    // The size must stay a power of two, because hashed_slot masks with size - 1. Zero marks a
    // free slot.
    graph.slots_.assign(64, 0);
    graph.keys_.reserve(rooms);

    std::vector<const RoomCache*> room_of_node;
    room_of_node.reserve(rooms);
    for (const auto& [id, area] : areas) {
        NumberRange* range = graph.range_of(id);
        for (const RoomCachePtr& room : area->rooms) {
            Node node = graph.find_or_add({id, room->room_number}, range);
            // A new node equals the current size. A smaller one means the area lists the number
            // twice, and the later room wins.
            if (node == room_of_node.size())
                room_of_node.push_back(room.get());
            else
                room_of_node[node] = room.get();
        }
    }
    graph.room_count_ = room_of_node.size();

    graph.offsets_.reserve(graph.room_count_ + 1);
    const AreaId* last_area = nullptr;
    NumberRange* last_range = nullptr;
    for (const RoomCache* room : room_of_node) {
        // Taken before the room's edges are added: rooms with 2, 0 and 3 edges give 0, 2, 2.
        graph.offsets_.push_back(static_cast<uint32_t>(graph.edges_.size()));
        for (const ExitCache& exit : room->exits) {
            // Hidden, closed and locked exits are kept; only an incomplete destination is passed
            // over.
            if (!exit.to_area_id || !exit.to_room_number) continue;
            // Most exits lead into the area of the exit before them.
            if (!last_area || !(*last_area == *exit.to_area_id)) {
                last_area = &*exit.to_area_id;
                last_range = graph.range_of(*last_area);
            }
            graph.edges_.push_back(
                {graph.find_or_add({*exit.to_area_id, *exit.to_room_number}, last_range), exit.weight});
        }
        // A search numbers its steps in 32 bits: one per exit followed.
        if (graph.edges_.size() >= UINT32_MAX - 1) throw std::length_error("too many exits for a path search");
    }
    // Gives roomless destinations empty edge lists and adds the closing offset. With three rooms,
    // five keys and the edges above, the result is 0, 2, 2, 5, 5, 5.
    graph.offsets_.resize(graph.keys_.size() + 1, static_cast<uint32_t>(graph.edges_.size()));
    // A NaN weight fails this test too; a graph without edges passes it.
    graph.weights_non_negative_ =
        std::ranges::all_of(graph.edges_, [](const Edge& edge) { return edge.weight >= 0.0f; });
    graph.renumber_breadth_first();
    return graph;
}

// Numbers the rooms in breadth-first order along the exits, from the first
// room and then from the first room not reached yet, so that rooms a few
// steps apart sit close in memory: a search's frontier then reads few cache
// lines. The destinations that no room holds keep their order after the rooms.
void RoomGraph::renumber_breadth_first() {
    size_t nodes = keys_.size();
    std::vector<Node> order;  // new number -> old
    order.reserve(nodes);
    std::vector<Node> renumbered(nodes, kNoNode);  // old -> new
    for (Node root = 0; root < room_count_; ++root) {
        if (renumbered[root] != kNoNode) continue;
        renumbered[root] = static_cast<Node>(order.size());
        order.push_back(root);
        // `order` doubles as the queue: nodes appended inside the loop are visited by it later,
        // until the root's component is used up.
        for (size_t head = order.size() - 1; head < order.size(); ++head) {
            for (const Edge& edge : edges(order[head])) {
                if (edge.to >= room_count_ || renumbered[edge.to] != kNoNode) continue;
                renumbered[edge.to] = static_cast<Node>(order.size());
                order.push_back(edge.to);
            }
        }
    }
    for (Node node = static_cast<Node>(room_count_); node < nodes; ++node) {
        renumbered[node] = node;
        order.push_back(node);
    }

    std::vector<RoomKey> keys(nodes);
    std::vector<uint32_t> offsets;
    offsets.reserve(nodes + 1);
    std::vector<Edge> edges_out;
    edges_out.reserve(edges_.size());
    for (Node node = 0; node < nodes; ++node) {
        keys[node] = keys_[order[node]];
        offsets.push_back(static_cast<uint32_t>(edges_out.size()));
        // edges() still reads the old arrays, so the members are replaced only after this loop. If
        // `order` is 0, 2, 1, new node 1 takes old node 2's edges, and an edge to old 1 now points
        // to 2.
        for (const Edge& edge : edges(order[node])) edges_out.push_back({renumbered[edge.to], edge.weight});
    }
    offsets.push_back(static_cast<uint32_t>(edges_out.size()));
    keys_ = std::move(keys);
    offsets_ = std::move(offsets);
    edges_ = std::move(edges_out);
    for (auto& [id, range] : ranges_)
        for (Node& node : range.nodes)
            if (node != kNoNode) node = renumbered[node];
    // Slots hold node + 1. Their positions depend on the key alone, so nothing has to be rehashed.
    for (Node& slot : slots_)
        if (slot != 0) slot = renumbered[slot - 1] + 1;
}

RoomGraph::NumberRange* RoomGraph::range_of(const AreaId& area) const {
    auto it = ranges_.find(area);
    return it == ranges_.end() ? nullptr : &it->second;
}

// Returns the key's slot or the free slot where it belongs. Probing ends because the table is kept
// at most half full.
RoomGraph::Node* RoomGraph::hashed_slot(const RoomKey& key) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = std::hash<RoomKey>()(key) & mask;; i = (i + 1) & mask)
        if (slots_[i] == 0 || keys_[slots_[i] - 1] == key) return &slots_[i];
}

RoomGraph::Node RoomGraph::find(const RoomKey& key) const {
    // When the range has a slot for the number, its answer is final, even kNoNode: such keys are
    // never put in the hash table.
    if (NumberRange* range = range_of(key.area_id))
        if (Node* node = range->slot(key.room_number)) return *node;
    if (slots_.empty()) return kNoNode;
    Node slot = *hashed_slot(key);
    return slot == 0 ? kNoNode : slot - 1;
}

// `range` must be the range of key.area_id, or null if it has none.
RoomGraph::Node RoomGraph::find_or_add(const RoomKey& key, NumberRange* range) {
    Node* in_range = range ? range->slot(key.room_number) : nullptr;
    if (in_range && *in_range != kNoNode) return *in_range;
    Node* hashed = nullptr;
    if (!in_range) {
        hashed = hashed_slot(key);
        if (*hashed != 0) return *hashed - 1;
    }
    if (keys_.size() >= kNoNode - 1) throw std::length_error("too many rooms for a path search");
    Node node = static_cast<Node>(keys_.size());
    keys_.push_back(key);
    if (in_range) {
        *in_range = node;
    } else {
        *hashed = node + 1;
        // The 33rd key in 64 slots makes 66 > 64 and doubles the table. `hashed` points into the
        // old array afterwards and must not be used again.
        if (++hashed_ * 2 > slots_.size()) grow();
    }
    return node;
}

void RoomGraph::grow() {
    std::vector<Node> old(slots_.size() * 2, 0);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (Node slot : old) {
        if (slot == 0) continue;
        // The keys are distinct, so the first free slot will do without comparing.
        size_t i = std::hash<RoomKey>()(keys_[slot - 1]) & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

// Copies nothing: the target drops its graph and rebuilds it on the next get. References handed
// out earlier become invalid, so no reader may still be using them.
RoomGraphCache& RoomGraphCache::operator=(const RoomGraphCache&) {
    std::lock_guard lock(building_);
    ready_.store(nullptr, std::memory_order_relaxed);
    graph_.reset();
    return *this;
}

// `areas` matters only to the call that builds; later calls return the same graph whatever they
// pass. If the build throws, nothing is stored and the next call tries again.
const RoomGraph& RoomGraphCache::get(const std::unordered_map<AreaId, AreaCachePtr>& areas) const {
    if (const RoomGraph* graph = ready_.load(std::memory_order_acquire)) return *graph;
    std::lock_guard lock(building_);
    // Checked again under the lock, as another thread may have built the graph while this one
    // waited.
    if (!graph_) {
        graph_ = std::make_unique<const RoomGraph>(RoomGraph::build(areas));
        // Pairs with the acquire load above, so a thread that sees the pointer also sees the
        // finished graph.
        ready_.store(graph_.get(), std::memory_order_release);
    }
    return *graph_;
}

}  // namespace tavrin_map::models
