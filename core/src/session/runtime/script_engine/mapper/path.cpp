#include "core/src/session/runtime/script_engine/mapper/path.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tavrin_core::session::runtime::script_engine::mapper {
namespace {

using tavrin_map::models::RoomGraph;
using tavrin_map::models::RoomKey;
using Node = RoomGraph::Node;
constexpr Node kNoNode = RoomGraph::kNoNode;

// Costs as unsigned keys in the order of the search: numbers as numbers (-0
// equal to 0), NaN above every number and equal to itself. Keys of numbers
// run from 0x007fffff (minus infinity) to 0xff800000 (infinity), NaN is
// 0xffffffff; 0 is no cost's key.
uint32_t cost_key(float cost) {
    uint32_t bits = std::bit_cast<uint32_t>(cost);
    uint32_t key = bits ^ (static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31) | 0x80000000u);
    key = bits == 0x80000000u ? 0x80000000u : key;
    return (bits & 0x7fffffffu) > 0x7f800000u ? UINT32_MAX : key;
}

// The open entries of a search, popped cheapest first and, among equal costs,
// in the order they were pushed: each entry's order is one 64-bit key, its
// cost key above its push count. Entries of a few costs at a time wait in
// first-in first-out lanes, one lane per cost, which keep push order by
// themselves; with the whole-number weights of most maps nearly every entry
// goes through a lane. Entries of any other cost wait in a binary heap. A pop
// takes the smaller of the heap's top and the head of the cheapest lane, so
// entries leave in exactly the order of one heap holding them all.
class Frontier {
public:
    struct Popped {
        uint32_t cost_key;
        Node node;
    };

    void clear() {
        for (size_t i = 0; i < open_lanes_; ++i) lanes_[by_cost_[i]].clear();
        open_lanes_ = 0;
        heap_.clear();
        pushed_ = 0;
    }

    bool empty() const { return open_lanes_ == 0 && heap_.empty(); }

    [[gnu::always_inline]] void push(uint32_t cost_key, Node node) {
        uint32_t order = pushed_++;
        size_t at = 0;
        for (; at < open_lanes_; ++at) {
            Lane& lane = lanes_[by_cost_[at]];
            if (lane.cost_key == cost_key) return lane.items.push_back({order, node});
            if (lane.cost_key > cost_key) break;
        }
        if (open_lanes_ < kLanes) {
            uint8_t free = by_cost_[open_lanes_];
            std::copy_backward(by_cost_.begin() + at, by_cost_.begin() + open_lanes_, by_cost_.begin() + open_lanes_ + 1);
            by_cost_[at] = free;
            ++open_lanes_;
            lanes_[free].cost_key = cost_key;
            lanes_[free].items.push_back({order, node});
            return;
        }
        heap_.push_back({uint64_t{cost_key} << 32 | order, node});
        std::push_heap(heap_.begin(), heap_.end(), HeapAfter{});
    }

    [[gnu::always_inline]] Popped pop() {
        if (open_lanes_ != 0) {
            Lane& lane = lanes_[by_cost_[0]];
            Item item = lane.items[lane.head];
            if (heap_.empty() || (uint64_t{lane.cost_key} << 32 | item.order) < heap_.front().key) {
                Popped out{lane.cost_key, item.node};
                if (++lane.head == lane.items.size()) close_cheapest_lane();
                return out;
            }
        }
        std::pop_heap(heap_.begin(), heap_.end(), HeapAfter{});
        HeapEntry entry = heap_.back();
        heap_.pop_back();
        return {static_cast<uint32_t>(entry.key >> 32), entry.node};
    }

private:
    static constexpr size_t kLanes = 8;

    struct Item {
        uint32_t order;
        Node node;
    };
    struct Lane {
        uint32_t cost_key = 0;
        size_t head = 0;
        std::vector<Item> items;

        void clear() {
            head = 0;
            items.clear();
        }
    };
    struct HeapEntry {
        uint64_t key;
        Node node;
    };
    struct HeapAfter {
        bool operator()(const HeapEntry& a, const HeapEntry& b) const { return a.key > b.key; }
    };

    void close_cheapest_lane() {
        uint8_t closed = by_cost_[0];
        lanes_[closed].clear();
        std::copy(by_cost_.begin() + 1, by_cost_.begin() + open_lanes_, by_cost_.begin());
        by_cost_[--open_lanes_] = closed;
    }

    std::array<Lane, kLanes> lanes_;
    // Lane numbers: the open lanes by rising cost, then the free ones.
    std::array<uint8_t, kLanes> by_cost_{0, 1, 2, 3, 4, 5, 6, 7};
    size_t open_lanes_ = 0;
    std::vector<HeapEntry> heap_;
    uint32_t pushed_ = 0;
};

// What one search knows of a node. `stamp` tells the searches apart, so the
// table is reused without being cleared: a node whose stamp is not the
// search's is unknown to it. Once a node is expanded its `key` is 0, below
// every cost's: its cost and predecessor are final, and every entry of it
// still waiting is stale.
struct NodeState {
    uint32_t stamp;
    Node predecessor;
    float cost;
    uint32_t key;  // cost_key(cost), or 0 once expanded
};

// The tables of the searches of one thread, kept from one search to the next.
struct Scratch {
    std::vector<NodeState> nodes;
    uint32_t stamp = 0;
    Frontier frontier;

    // Starts a search over `node_count` nodes; returns its stamp.
    uint32_t begin(size_t node_count) {
        if (nodes.size() < node_count) nodes.resize(node_count, NodeState{0, kNoNode, 0.0f, 0});
        if (stamp == UINT32_MAX) {
            for (NodeState& node : nodes) node.stamp = 0;
            stamp = 0;
        }
        ++stamp;
        frontier.clear();
        return stamp;
    }
};

}  // namespace

std::vector<RoomKey> shortest_path(const tavrin_map::models::AtlasCache& atlas, const RoomKey& start,
                                   const RoomKey& goal) {
    if (start == goal) return {start};
    const RoomGraph& graph = atlas.room_graph();
    // A start that no room has and no exit leads to has no exits; a goal that
    // no exit leads to is never reached.
    Node from = graph.find(start);
    Node to = graph.find(goal);
    if (from == kNoNode || to == kNoNode) return {};

    thread_local Scratch scratch;
    const uint32_t stamp = scratch.begin(graph.node_count());
    std::vector<NodeState>& nodes = scratch.nodes;
    Frontier& frontier = scratch.frontier;

    nodes[from] = {stamp, kNoNode, 0.0f, cost_key(0.0f)};
    frontier.push(cost_key(0.0f), from);
    bool reached = false;
    while (!frontier.empty()) {
        auto [popped_key, node] = frontier.pop();
        if (node == to) {
            reached = true;
            break;
        }
        NodeState& at = nodes[node];
        // Stale: expanded already, or a cheaper cost came after this entry.
        // Otherwise the entry's cost is the node's, bit for bit.
        if (at.key < popped_key) continue;
        at.key = 0;
        const float cost = at.cost;
        for (const RoomGraph::Edge& edge : graph.edges(node)) {
            float next = cost + edge.weight;
            uint32_t next_key = cost_key(next);
            NodeState& known = nodes[edge.to];
            // A new node takes any cost; a known one only a smaller one, so
            // equal costs keep the path found first. An expanded node keeps
            // its path: with weights of zero and more nothing cheaper can
            // come, and negative loops cannot spin.
            uint64_t better_than = known.stamp == stamp ? known.key : uint64_t{1} << 32;
            if (next_key >= better_than) continue;
            known = {stamp, node, next, next_key};
            frontier.push(next_key, edge.to);
        }
    }

    std::vector<RoomKey> path;
    if (!reached) return path;
    for (Node n = to; n != kNoNode; n = nodes[n].predecessor) path.push_back(graph.key(n));
    std::ranges::reverse(path);
    return path;
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
