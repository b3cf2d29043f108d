#pragma once
// What a view may read of a session's map store: the atlas snapshot and its
// version, without locking. Nothing here writes, loads or syncs, so a reader
// needs no more of the store than this header. Copies share the store, which
// lives while any handle to it does.

#include <cstdint>
#include <memory>
#include <utility>

#include "map/src/models/atlas_cache.h"

namespace tavrin_map::mapper {

class Inner;

class MapReader {
public:
    explicit MapReader(std::shared_ptr<const Inner> store) : store_(std::move(store)) {}

    // The current snapshot.
    models::AtlasCachePtr atlas() const;
    // Moves on each time the snapshot is replaced by a different one: a view
    // keeps the value it drew and redraws when it differs. Read it before
    // `atlas()`, so a change in between costs one extra redraw, never a miss.
    uint64_t atlas_version() const;

private:
    std::shared_ptr<const Inner> store_;
};

}  // namespace tavrin_map::mapper
