#pragma once
// The per-session map store. The whole loaded map is one immutable atlas
// snapshot that any thread reads without locking; writers replace it by
// read-copy-update. Changes are local-first: the atlas changes at once and the
// matching server write goes onto the sync queue, which one worker thread
// performs one operation at a time, in order. Creations whose id the service
// assigns (areas, exits) call the backend directly and wait.

#include "map/src/backends/mapper_backend.h"
#include "map/src/mapper/reader.h"
#include "map/src/mapper/sync_worker.h"
#include "map/src/models/atlas_cache.h"
#include "map/src/models/ids.h"
#include "map/src/models/map_error.h"
#include "map/src/models/updates.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tavrin_map::mapper {

using backends::MapperBackend;
using backends::MapResult;
using models::AtlasCache;
using models::AtlasCachePtr;

// Diagnosis only: nothing in the system reads them.
struct SyncCounters {
    std::atomic<uint64_t> queued{0};
    std::atomic<uint64_t> succeeded{0};
    std::atomic<uint64_t> failed{0};
};

// One queued server write, carrying the arguments of one backend operation.
struct AreaSyncOperation {
    struct UpdateArea {
        models::AreaId area_id;
        models::AreaUpdates updates;
    };
    struct DeleteArea {
        models::AreaId area_id;
    };
    struct SetAreaProperty {
        models::AreaId area_id;
        std::string name;
        std::string value;
    };
    struct DeleteAreaProperty {
        models::AreaId area_id;
        std::string name;
    };
    struct UpdateRoom {
        models::AreaId area_id;
        models::RoomNumber room_number = 0;
        models::RoomUpdates updates;
    };
    struct DeleteRoom {
        models::AreaId area_id;
        models::RoomNumber room_number = 0;
    };
    struct SetRoomProperty {
        models::AreaId area_id;
        models::RoomNumber room_number = 0;
        std::string name;
        std::string value;
    };
    struct DeleteRoomProperty {
        models::AreaId area_id;
        models::RoomNumber room_number = 0;
        std::string name;
    };
    struct UpdateExit {
        models::AreaId area_id;
        models::ExitId exit_id;
        models::ExitUpdates updates;
    };
    struct DeleteExit {
        models::AreaId area_id;
        models::ExitId exit_id;
    };
    struct UpdateLabel {
        models::AreaId area_id;
        models::LabelId label_id;
        models::LabelUpdates updates;
    };
    struct DeleteLabel {
        models::AreaId area_id;
        models::LabelId label_id;
    };
    struct UpdateShape {
        models::AreaId area_id;
        models::ShapeId shape_id;
        models::ShapeUpdates updates;
    };
    struct DeleteShape {
        models::AreaId area_id;
        models::ShapeId shape_id;
    };

    using Kind = std::variant<UpdateArea, DeleteArea, SetAreaProperty, DeleteAreaProperty, UpdateRoom, DeleteRoom,
                              SetRoomProperty, DeleteRoomProperty, UpdateExit, DeleteExit, UpdateLabel, DeleteLabel,
                              UpdateShape, DeleteShape>;

    template <typename V>
    requires std::is_constructible_v<Kind, V&&> AreaSyncOperation(V&& kind) : kind(std::forward<V>(kind)) {}

    Kind kind;
};

struct MapperOptions {
    // How long the end of the store waits for queued writes still unsent.
    std::chrono::milliseconds drain_timeout{10'000};
};

class Inner {
public:
    Inner(std::shared_ptr<MapperBackend> backend, MapperOptions options);
    // Waits (bounded) for the queued writes, and logs how many were left unsent.
    ~Inner();
    Inner(const Inner&) = delete;
    Inner& operator=(const Inner&) = delete;

    // The current snapshot, without locking.
    AtlasCachePtr atlas() const { return atlas_.load(); }
    // See `MapReader::atlas_version`.
    uint64_t atlas_version() const { return atlas_version_.load(std::memory_order_acquire); }
    std::optional<models::AtlasId> current_atlas_id() const { return *current_atlas_id_.load(); }

    // Fills the atlas from the service: the list of areas, then each area in
    // turn (an area that fails to load is left out). A failed listing leaves
    // the atlas as it was.
    MapResult<void> load_all_areas();
    // Creates the area on the service, then adds it (empty) to the atlas.
    MapResult<models::AreaId> create_area(std::string name);
    // Creates the exit on the service, then adds it to its room in the atlas
    // when that room is loaded.
    MapResult<models::ExitId> create_exit(const models::RoomKey& room, models::ExitArgs args);
    // Changes the room in the atlas (a new room starts blank) and queues the
    // server write. Never fails.
    void upsert_room(const models::RoomKey& room, models::RoomUpdates updates);
    // Queues a server write; never blocks.
    void send_sync_operation(AreaSyncOperation operation);

    // Replaces the atlas by read-copy-update: `build` gets the current
    // snapshot and returns the new one (or the same to keep it); when another
    // writer swapped the atlas meanwhile, `build` runs again on the new one.
    // `build` must have no effect besides building. Returns what was stored.
    template <typename Build>
    AtlasCachePtr update_atlas(Build&& build) {
        AtlasCachePtr base = atlas_.load();
        for (;;) {
            AtlasCachePtr next = build(base);
            if (atlas_.compare_exchange_strong(base, next)) {
                if (next != base) atlas_version_.fetch_add(1, std::memory_order_release);
                return next;
            }
        }
    }

    const SyncCounters& sync_counters() const { return *sync_counters_; }

private:
    static void handle_sync_operation(const MapperBackend& backend, SyncCounters& counters,
                                      AreaSyncOperation&& operation);

    std::atomic<std::shared_ptr<const std::optional<models::AtlasId>>> current_atlas_id_;
    std::atomic<std::shared_ptr<const AtlasCache>> atlas_;
    std::atomic<uint64_t> atlas_version_{0};
    std::shared_ptr<MapperBackend> backend_;
    std::shared_ptr<SyncCounters> sync_counters_;
    MapperOptions options_;
    sync_worker::SyncWorker<AreaSyncOperation> sync_tx_;
};

// A session's shared handle to its map store; copies share the store, which
// lives until the last handle is gone.
class Mapper {
public:
    explicit Mapper(std::shared_ptr<MapperBackend> backend, MapperOptions options = {});

    AtlasCachePtr atlas() const { return inner_->atlas(); }
    uint64_t atlas_version() const { return inner_->atlas_version(); }
    void upsert_room(const models::RoomKey& room, models::RoomUpdates updates) const {
        inner_->upsert_room(room, std::move(updates));
    }

    // What a view reads of the store.
    MapReader reader() const { return MapReader(inner_); }

    Inner* operator->() const { return inner_.get(); }
    Inner& inner() const { return *inner_; }

private:
    std::shared_ptr<Inner> inner_;
};

}  // namespace tavrin_map::mapper
