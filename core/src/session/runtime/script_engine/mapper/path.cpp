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
// in the order they were pushed. Entries of a few costs at a time wait in
// first-in first-out lanes, one lane per cost, which keep push order by
// themselves; with the whole-number weights of most maps nearly every entry
// goes through a lane. Entries of any other cost wait in a binary heap, keyed
// by their cost key above their push count. A pop takes the heap's top when
// its cost is at most that of the cheapest lane: a cost goes to the heap only
// while no lane has it, so a heap entry of a lane's cost was pushed before
// the lane opened, and before every entry of it. Entries thus leave in
// exactly the order of one heap holding them all.
class Frontier {
public:
    struct Popped {
        uint32_t cost_key;
        Node node;
    };

    void clear() {
        for (size_t i = 0; i < open_lanes_; ++i) lanes_[by_cost_[i]].clear();
        open_lanes_ = 0;
        last_key_ = 0;
        heap_.clear();
        heap_pushed_ = 0;
    }

    [[gnu::always_inline]] void push(uint32_t cost_key, Node node) {
        // Most pushes of one expansion go to the lane the last push went to.
        if (cost_key == last_key_) [[likely]]
            return lanes_[last_lane_].items.push_back(node);
        push_slow(cost_key, node);
    }

    // Takes the cheapest entry into `out`; false when there is none.
    [[gnu::always_inline]] bool pop(Popped& out) {
        if (open_lanes_ != 0) [[likely]] {
            Lane& lane = lanes_[by_cost_[0]];
            if (heap_.empty() || lane.cost_key < heap_.front().key >> 32) [[likely]] {
                out = {lane.cost_key, lane.items[lane.head]};
                if (++lane.head == lane.items.size()) [[unlikely]]
                    close_cheapest_lane();
                return true;
            }
        } else if (heap_.empty()) {
            return false;
        }
        std::pop_heap(heap_.begin(), heap_.end(), HeapAfter{});
        HeapEntry entry = heap_.back();
        heap_.pop_back();
        out = {static_cast<uint32_t>(entry.key >> 32), entry.node};
        return true;
    }

private:
    static constexpr size_t kLanes = 8;

    struct Lane {
        uint32_t cost_key = 0;
        size_t head = 0;
        std::vector<Node> items;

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

    [[gnu::noinline]] void push_slow(uint32_t cost_key, Node node) {
        size_t at = 0;
        for (; at < open_lanes_; ++at) {
            Lane& lane = lanes_[by_cost_[at]];
            if (lane.cost_key == cost_key) {
                remember(by_cost_[at]);
                return lane.items.push_back(node);
            }
            if (lane.cost_key > cost_key) break;
        }
        if (open_lanes_ < kLanes) {
            uint8_t free = by_cost_[open_lanes_];
            std::copy_backward(by_cost_.begin() + at, by_cost_.begin() + open_lanes_,
                               by_cost_.begin() + open_lanes_ + 1);
            by_cost_[at] = free;
            ++open_lanes_;
            lanes_[free].cost_key = cost_key;
            lanes_[free].items.push_back(node);
            remember(free);
            return;
        }
        heap_.push_back({uint64_t{cost_key} << 32 | heap_pushed_++, node});
        std::push_heap(heap_.begin(), heap_.end(), HeapAfter{});
    }

    void remember(uint8_t lane) {
        last_lane_ = lane;
        last_key_ = lanes_[lane].cost_key;
    }

    void close_cheapest_lane() {
        uint8_t closed = by_cost_[0];
        lanes_[closed].clear();
        if (closed == last_lane_) last_key_ = 0;
        std::copy(by_cost_.begin() + 1, by_cost_.begin() + open_lanes_, by_cost_.begin());
        by_cost_[--open_lanes_] = closed;
    }

    std::array<Lane, kLanes> lanes_;
    // Lane numbers: the open lanes by rising cost, then the free ones.
    std::array<uint8_t, kLanes> by_cost_{0, 1, 2, 3, 4, 5, 6, 7};
    size_t open_lanes_ = 0;
    // The lane of the last push and its cost key; 0, no cost's key, when
    // that lane is closed.
    uint32_t last_key_ = 0;
    uint8_t last_lane_ = 0;
    std::vector<HeapEntry> heap_;
    uint32_t heap_pushed_ = 0;
};

// The cost of a cost key. -0 comes back as 0 and every NaN as one NaN: sums
// from either have the same keys as sums from the cost itself.
float key_cost(uint32_t key) {
    return std::bit_cast<float>(key & 0x80000000u ? key & 0x7fffffffu : ~key);
}

// The tables of the searches of one thread, kept from one search to the next.
// What a search knows of a node is one word, its stamp above its key: the
// stamp tells the searches apart, so the table is reused without being
// cleared, and a node whose stamp is not the search's is unknown to it. The
// key is cost_key of the node's cost, or 0, below every cost's, once the node
// is expanded: its cost and predecessor are final, and every entry of it still
// waiting is stale. A node's predecessor is only read for the path, so it
// lives apart.
struct Scratch {
    std::vector<uint64_t> known;
    std::vector<Node> predecessor;
    uint32_t stamp = 0;
    Frontier frontier;

    // Starts a search over `node_count` nodes; returns its stamp.
    uint32_t begin(size_t node_count) {
        if (known.size() < node_count) {
            known.resize(node_count, 0);
            predecessor.resize(node_count, kNoNode);
        }
        if (stamp == UINT32_MAX) {
            std::ranges::fill(known, 0);
            stamp = 0;
        }
        ++stamp;
        frontier.clear();
        return stamp;
    }
};

// The search from `from` until `to` is taken from the frontier; false when
// it never is. With `kNonNegative` (no weight NaN or below 0) every cost is
// 0, a positive number or infinity, whose key is its bits with the top one
// set, and an expanded node needs no mark: nothing after it costs less.
template <bool kNonNegative>
bool search(const RoomGraph& graph, Node from, Node to, Scratch& scratch) {
    const uint64_t stamp = uint64_t{scratch.begin(graph.node_count())} << 32;
    uint64_t* const known = scratch.known.data();
    Node* const predecessor = scratch.predecessor.data();
    Frontier& frontier = scratch.frontier;

    known[from] = stamp | cost_key(0.0f);
    predecessor[from] = kNoNode;
    frontier.push(cost_key(0.0f), from);
    Frontier::Popped popped;
    while (frontier.pop(popped)) {
        const Node node = popped.node;
        if (node == to) return true;
        // Stale: expanded already, or a cheaper cost came after this entry.
        // Otherwise the entry's key is the node's.
        if (static_cast<uint32_t>(known[node]) < popped.cost_key) continue;
        float cost;
        if constexpr (kNonNegative) {
            cost = std::bit_cast<float>(popped.cost_key & 0x7fffffffu);
        } else {
            known[node] = stamp;
            cost = key_cost(popped.cost_key);
        }
        for (const RoomGraph::Edge& edge : graph.edges(node)) {
            const float next = cost + edge.weight;
            const uint32_t next_key = kNonNegative ? std::bit_cast<uint32_t>(next) | 0x80000000u : cost_key(next);
            // A new node takes any cost; a known one only a smaller one, so
            // equal costs keep the path found first. An expanded node keeps
            // its path: with weights of zero and more nothing cheaper can
            // come, and negative loops cannot spin. The word of a node of
            // another search is at least 2^32 apart from this search's stamp,
            // above every key.
            if (next_key >= (known[edge.to] ^ stamp)) continue;
            known[edge.to] = stamp | next_key;
            predecessor[edge.to] = node;
            frontier.push(next_key, edge.to);
        }
    }
    return false;
}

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
    const bool reached =
        graph.weights_non_negative() ? search<true>(graph, from, to, scratch) : search<false>(graph, from, to, scratch);
    const Node* const predecessor = scratch.predecessor.data();

    std::vector<RoomKey> path;
    if (!reached) return path;
    for (Node n = to; n != kNoNode; n = predecessor[n]) path.push_back(graph.key(n));
    std::ranges::reverse(path);
    return path;
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
