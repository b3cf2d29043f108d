/*
 * Applies map changes to the in-memory atlas and carries the matching writes to the backend. Room
 * edits build a new snapshot, swap it in and queue an operation, which the worker later passes to
 * the backend call of its kind. Loading and creating instead wait for earlier queued writes, call
 * the backend on the caller's thread and touch the atlas only after it succeeded. Snapshots are
 * never altered in place, so a reader can keep an old one while writers move on.
 */
#include "map/src/mapper.h"

#include "platform/logging/src/logging.h"
#include "platform/variant/src/overloaded.h"

namespace tavrin_map::mapper {

using models::AreaCache;
using models::RoomCache;

namespace {

constexpr const char* kTarget = "tavrin_map::mapper";

}  // namespace

AtlasCachePtr MapReader::atlas() const {
    return store_->atlas();
}

// The version rises just after the atlas is swapped. A reader that takes the version first and the
// atlas second therefore gets a snapshot at least as new as that version.
uint64_t MapReader::atlas_version() const {
    return store_->atlas_version();
}

// Both atomics start with a real object, an empty optional and an empty atlas, so readers need no
// null check before the first load. The worker comes last because its handler copies the backend
// and counter pointers set up before it; holding copies rather than `this` keeps both alive for as
// long as the handler exists.
Inner::Inner(std::shared_ptr<MapperBackend> backend, MapperOptions options)
    : current_atlas_id_(std::make_shared<const std::optional<models::AtlasId>>()),
      atlas_(std::make_shared<const AtlasCache>(AtlasCache::new_with_areas({}))),
      backend_(std::move(backend)),
      sync_counters_(std::make_shared<SyncCounters>()),
      options_(options),
      sync_tx_([backend = backend_, counters = sync_counters_](AreaSyncOperation&& operation) {
          handle_sync_operation(*backend, *counters, std::move(operation));
      }) {}

// Drains explicitly while the other members still exist, and stays silent when nothing is left.
Inner::~Inner() {
    auto left = sync_tx_.close_and_drain(options_.drain_timeout);
    if (left.unsent + left.in_flight > 0)
        TLOG_WARN(kTarget, "Map store closed with {} sync operations left unsent ({} still in flight)", left.unsent,
                  left.in_flight);
}

void Inner::send_sync_operation(AreaSyncOperation operation) {
    // Counted before the push, so a refused operation appears under both queued and failed.
    sync_counters_->queued.fetch_add(1, std::memory_order_relaxed);
    if (!sync_tx_.push(operation)) {
        sync_counters_->failed.fetch_add(1, std::memory_order_relaxed);
        TLOG_WARN(kTarget, "Failed to send sync operation: {}", "channel closed");
    }
}

// Runs one operation and records its outcome. A failure is counted and logged but not retried
// here, and the local atlas keeps its change. The visitor has no catch-all case, so a new
// operation kind does not compile until it is handled here.
void Inner::handle_sync_operation(const MapperBackend& backend, SyncCounters& counters, AreaSyncOperation&& operation) {
    using Op = AreaSyncOperation;
    MapResult<void> result = std::visit(
        platform::variant::overloaded{
            [&](Op::UpdateArea& op) { return backend.update_area(op.area_id, std::move(op.updates)); },
            [&](Op::DeleteArea& op) { return backend.delete_area(op.area_id); },
            [&](Op::SetAreaProperty& op) { return backend.set_area_property(op.area_id, op.name, op.value); },
            [&](Op::DeleteAreaProperty& op) { return backend.delete_area_property(op.area_id, op.name); },
            [&](Op::UpdateRoom& op) -> MapResult<void> {
                // The room sent back is dropped, because every case must give the same result type
                // and the atlas already holds the local change.
                auto room = backend.update_room({op.area_id, op.room_number}, std::move(op.updates));
                if (!room) return std::unexpected(std::move(room.error()));
                return {};
            },
            [&](Op::DeleteRoom& op) {
                return backend.delete_room({op.area_id, op.room_number});
            },
            [&](Op::SetRoomProperty& op) {
                return backend.set_room_property({op.area_id, op.room_number}, op.name, op.value);
            },
            [&](Op::DeleteRoomProperty& op) {
                return backend.delete_room_property({op.area_id, op.room_number}, op.name);
            },
            [&](Op::UpdateExit& op) { return backend.update_exit(op.area_id, op.exit_id, std::move(op.updates)); },
            [&](Op::DeleteExit& op) { return backend.delete_exit(op.area_id, op.exit_id); },
            [&](Op::UpdateLabel& op) { return backend.update_label(op.area_id, op.label_id, std::move(op.updates)); },
            [&](Op::DeleteLabel& op) { return backend.delete_label(op.area_id, op.label_id); },
            [&](Op::UpdateShape& op) { return backend.update_shape(op.area_id, op.shape_id, std::move(op.updates)); },
            [&](Op::DeleteShape& op) { return backend.delete_shape(op.area_id, op.shape_id); },
        },
        operation.kind);
    if (result) {
        counters.succeeded.fetch_add(1, std::memory_order_relaxed);
    } else {
        counters.failed.fetch_add(1, std::memory_order_relaxed);
        TLOG_WARN(kTarget, "Failed to handle sync operation: {}", result.error().to_string());
    }
}

MapResult<void> Inner::load_all_areas() {
    // What this session queued earlier must be on the service before it is read back.
    sync_tx_.wait_for_earlier();
    auto listed = backend_->list_areas();
    if (!listed) return std::unexpected(std::move(listed.error()));
    models::AreaMap areas;
    areas.reserve(listed->size());
    for (const auto& area : *listed) {
        auto details = backend_->get_area(area.id);
        // One unreadable area does not fail the whole load: with three listed and one failing, the
        // atlas gets two and the call still succeeds.
        if (!details) continue;
        areas.insert_or_assign(area.id,
                               std::make_shared<const AreaCache>(AreaCache::new_with_area(std::move(*details))));
    }
    auto loaded = std::make_shared<const AtlasCache>(AtlasCache::new_with_areas(std::move(areas)));
    // The current snapshot is ignored, so the loaded atlas replaces it entirely, also when the
    // swap has to be repeated.
    update_atlas([&](const AtlasCachePtr&) { return loaded; });
    return {};
}

MapResult<models::AreaId> Inner::create_area(std::string name) {
    sync_tx_.wait_for_earlier();
    auto area = backend_->create_area(std::move(name), current_atlas_id());
    if (!area) return std::unexpected(std::move(area.error()));
    // The area is passed on without being moved from, since the builder may run again and its id
    // is still needed below.
    update_atlas([&](const AtlasCachePtr& base) { return AtlasCache::with_created_area(base, *area); });
    return area->id;
}

MapResult<models::ExitId> Inner::create_exit(const models::RoomKey& room, models::ExitArgs args) {
    // The exit's room may still be on the queue (created a moment ago).
    sync_tx_.wait_for_earlier();
    auto exit = backend_->create_room_exit(room, std::move(args));
    if (!exit) return std::unexpected(std::move(exit.error()));
    update_atlas([&](const AtlasCachePtr& base) {
        return AtlasCache::with_created_exit(base, room.area_id, room.room_number, *exit);
    });
    return exit->id;
}

// Copies only the path to the change: a new room, then a new area holding it, then a new atlas
// holding that. If room 12 is unknown in a loaded area, it starts as a blank room 12 with the
// updates applied, and the atlas version rises by one.
void Inner::upsert_room(const models::RoomKey& room, models::RoomUpdates updates) {
    update_atlas([&](const AtlasCachePtr& base) -> AtlasCachePtr {
        auto found = base->areas.find(room.area_id);
        // With the area not loaded, the same snapshot is returned and the version stays as it is,
        // but the server write is still queued.
        if (found == base->areas.end()) return base;
        const AreaCache& area = *found->second;
        models::RoomCachePtr existing = area.get_room(room.room_number);
        RoomCache changed =
            existing ? existing->apply_updates(updates) : RoomCache::blank(room.room_number).apply_updates(updates);
        auto new_area = std::make_shared<const AreaCache>(
            area.upsert_room_cache(room.room_number, std::make_shared<const RoomCache>(std::move(changed))));
        return std::make_shared<const AtlasCache>(base->insert_area(room.area_id, std::move(new_area)));
    });
    // The updates may be moved only now, after the swap, because each retry of the builder reads
    // them again.
    send_sync_operation(AreaSyncOperation::UpdateRoom{room.area_id, room.room_number, std::move(updates)});
}

Mapper::Mapper(std::shared_ptr<MapperBackend> backend, MapperOptions options)
    : inner_(std::make_shared<Inner>(std::move(backend), options)) {}

}  // namespace tavrin_map::mapper
