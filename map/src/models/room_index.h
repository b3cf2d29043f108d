#pragma once
// Persistent hash indexes of rooms for the atlas snapshot. An index is a
// two-level trie of shared nodes keyed by a hash of the key: a copy of an
// index shares every node, and a change copies only the root, one middle
// node and one leaf. So a new atlas that differs from the old one by a few
// rooms costs a few node copies, not a rebuild over every room, and a lookup
// is one hash and three steps whatever the number of rooms.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "map/src/models/ids.h"
#include "map/src/models/room_cache.h"

namespace tavrin_map::models {

// A room in an index list: the id its area is stored under and the room.
struct IndexedRoom {
    AreaId area_id;
    RoomCachePtr room;

    bool operator==(const IndexedRoom&) const = default;
};

namespace room_index {

inline uint64_t hash_text(std::string_view text) {
    return detail::hash_mix(std::hash<std::string_view>()(text));
}

// A trie of `Slot`s (each with a member `uint64_t hash`): 256 middle nodes
// under the root, 256 leaves under each, chosen by the top 16 bits of the hash.
template <typename Slot>
class Trie {
public:
    template <typename Match>
    const Slot* find(uint64_t hash, Match match) const {
        if (!root_) return nullptr;
        const auto& mid = root_->mids[hash >> 56];
        if (!mid) return nullptr;
        const auto& leaf = mid->leaves[(hash >> 48) & 0xff];
        if (!leaf) return nullptr;
        for (const Slot& slot : leaf->entries)
            if (slot.hash == hash && match(slot)) return &slot;
        return nullptr;
    }

    // The entries under `hash`, for change: nodes still shared with another
    // index are copied first.
    std::vector<Slot>& leaf_for_write(uint64_t hash) {
        Root& root = own(root_);
        Mid& mid = own(root.mids[hash >> 56]);
        return own(mid.leaves[(hash >> 48) & 0xff]).entries;
    }

    // Drops the leaf under `hash` when it holds no slot (only after
    // leaf_for_write, so the path is already this index's own).
    void prune(uint64_t hash) {
        auto& leaf = root_->mids[hash >> 56]->leaves[(hash >> 48) & 0xff];
        if (leaf && leaf->entries.empty()) leaf.reset();
    }

    template <typename F>
    void for_each(F f) const {
        if (!root_) return;
        for (const auto& mid : root_->mids)
            if (mid)
                for (const auto& leaf : mid->leaves)
                    if (leaf)
                        for (const Slot& slot : leaf->entries) f(slot);
    }

private:
    struct Leaf {
        std::vector<Slot> entries;
    };
    struct Mid {
        std::array<std::shared_ptr<Leaf>, 256> leaves;
    };
    struct Root {
        std::array<std::shared_ptr<Mid>, 256> mids;
    };

    // A node of this index alone, for change. A node that only this index
    // refers to can only be reached through it, so it is changed in place;
    // one still shared with another index is copied.
    template <typename Node>
    static Node& own(std::shared_ptr<Node>& node) {
        if (!node) {
            node = std::make_shared<Node>();
        } else if (node.use_count() != 1) {
            node = std::make_shared<Node>(*node);
        } else {
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *node;
    }

    std::shared_ptr<Root> root_;
};

// Key of the index of rooms by visible exits and search key.
struct ExitsAndSearchKey {
    using Key = std::pair<ExitBitfield, std::string_view>;
    static Key key_of(const RoomCache& r) { return {r.visible_exits, r.search_key}; }
    static uint64_t hash(const Key& k) {
        return detail::hash_mix(std::hash<std::string_view>()(k.second) ^ (uint64_t{k.first.bits} << 47));
    }
};
struct SearchKey {
    using Key = std::string_view;
    static Key key_of(const RoomCache& r) { return r.search_key; }
    static uint64_t hash(Key k) { return hash_text(k); }
};
struct Title {
    using Key = std::string_view;
    static Key key_of(const RoomCache& r) { return r.title; }
    static uint64_t hash(Key k) { return hash_text(k); }
};
struct Description {
    using Key = std::string_view;
    static Key key_of(const RoomCache& r) { return r.description; }
    static uint64_t hash(Key k) { return hash_text(k); }
};

}  // namespace room_index

// A map from a key derived from a room (a text, or visible exits and a text)
// to the list of rooms with that key, in the order they were added. Keys are
// compared exactly. The key text is not copied: it is read from the rooms.
template <typename Traits>
class RoomListIndex {
public:
    using Key = typename Traits::Key;

    // The rooms under `key`; empty when there are none.
    std::span<const IndexedRoom> find(const Key& key) const {
        const Slot* slot = trie_.find(Traits::hash(key), [&](const Slot& s) { return matches(s, key); });
        if (!slot) return {};
        return slot->rooms;
    }
    // The number of keys.
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Calls f(key, rooms) for every key, in no defined order.
    template <typename F>
    void for_each(F f) const {
        trie_.for_each(
            [&](const Slot& s) { f(Traits::key_of(*s.rooms.front().room), std::span<const IndexedRoom>(s.rooms)); });
    }

    // Appends a room to the list under its key.
    void add(const AreaId& area_id, const RoomCachePtr& room) {
        Key key = Traits::key_of(*room);
        uint64_t hash = Traits::hash(key);
        auto& entries = trie_.leaf_for_write(hash);
        for (Slot& s : entries) {
            if (s.hash == hash && matches(s, key)) {
                s.rooms.push_back({area_id, room});
                return;
            }
        }
        entries.push_back({hash, {{area_id, room}}});
        ++size_;
    }

    // Removes the entry of `room` under `area_id`; a key left without rooms goes.
    void remove(const AreaId& area_id, const RoomCache* room) {
        Key key = Traits::key_of(*room);
        uint64_t hash = Traits::hash(key);
        if (!trie_.find(hash, [&](const Slot& s) { return matches(s, key); })) return;
        auto& entries = trie_.leaf_for_write(hash);
        for (size_t i = 0; i < entries.size(); ++i) {
            Slot& s = entries[i];
            if (s.hash != hash || !matches(s, key)) continue;
            std::erase_if(s.rooms, [&](const IndexedRoom& e) { return e.room.get() == room && e.area_id == area_id; });
            if (s.rooms.empty()) {
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                --size_;
                trie_.prune(hash);
            }
            return;
        }
    }

private:
    struct Slot {
        uint64_t hash;
        std::vector<IndexedRoom> rooms;  // never empty
    };
    static bool matches(const Slot& s, const Key& key) { return Traits::key_of(*s.rooms.front().room) == key; }

    room_index::Trie<Slot> trie_;
    size_t size_ = 0;
};

// A map from `RoomKey` to one room.
class RoomKeyIndex {
public:
    RoomCachePtr find(const RoomKey& key) const {
        const Slot* slot = trie_.find(hash(key), [&](const Slot& s) { return s.key == key; });
        return slot ? slot->room : nullptr;
    }
    bool contains(const RoomKey& key) const { return find(key) != nullptr; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    template <typename F>
    void for_each(F f) const {
        trie_.for_each([&](const Slot& s) { f(s.key, s.room); });
    }

    // Puts `room` under `key`, replacing the room there.
    void insert_or_assign(const RoomKey& key, RoomCachePtr room) {
        uint64_t h = hash(key);
        auto& entries = trie_.leaf_for_write(h);
        for (Slot& s : entries) {
            if (s.hash == h && s.key == key) {
                s.room = std::move(room);
                return;
            }
        }
        entries.push_back({h, key, std::move(room)});
        ++size_;
    }

    void erase(const RoomKey& key) {
        uint64_t h = hash(key);
        if (!trie_.find(h, [&](const Slot& s) { return s.key == key; })) return;
        auto& entries = trie_.leaf_for_write(h);
        std::erase_if(entries, [&](const Slot& s) { return s.hash == h && s.key == key; });
        --size_;
        trie_.prune(h);
    }

private:
    struct Slot {
        uint64_t hash;
        RoomKey key;
        RoomCachePtr room;
    };
    static uint64_t hash(const RoomKey& key) { return std::hash<RoomKey>()(key); }

    room_index::Trie<Slot> trie_;
    size_t size_ = 0;
};

}  // namespace tavrin_map::models
