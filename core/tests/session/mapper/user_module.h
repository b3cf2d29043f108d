#pragma once
// A user module that builds a small town on the map, walks it and searches
// it, recording what it saw in `globalThis.seen` (and, without a map store,
// the errors it got).

namespace tavrin_mapper_test {

inline constexpr const char* kUserModule = R"(
const seen: unknown[] = [];
globalThis.seen = seen;
try {
  const town = await mapper.createArea("Town");
  const square = mapper.createRoom(town, { title: "Square", description: "A busy square." });
  const street = mapper.createRoom(town, { title: "Street", description: "Narrow." });
  const gate = mapper.createRoom(town.id, { title: "Gate", description: "Tall." });
  await mapper.createRoomExit(town, square, { from_direction: "East", to_area_id: town.id, to_room_number: street });
  await mapper.createRoomExit(town, street, { from_direction: "East", to_area_id: town.id, to_room_number: gate });
  await mapper.createRoomExit(town, square, { from_direction: "North", to_area_id: town.id, to_room_number: gate, weight: 5 });
  seen.push(mapper.getPathBetweenRooms(town.id, square, town.id, gate).map(([, n]) => n).join(">"));
  const here = mapper.listRoomsByTitleDescriptionAndVisibleExits("Square", "A busy square.", ["North", "East"]);
  seen.push(here.map((r) => `${r.title}#${r.room_number}:${r.exits.length}`).join());
  seen.push(mapper.listRoomsByTitleAndDescription("Street", "Narrow.").length);
} catch (e) {
  seen.push("threw " + e.message);
}
await mapper.createArea("Other").then(() => seen.push("created"), (e) => seen.push("rejected " + e.message));
)";

}  // namespace tavrin_mapper_test
