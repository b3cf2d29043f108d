// The map API of scripts: the global object `mapper` and the global class
// `Area`, whose rooms are `Room` objects. Areas and rooms are snapshots taken
// when they were fetched; fetch them again to see later changes.

type AreaId = [bigint, bigint];
type ExitId = [bigint, bigint];
type LabelId = [bigint, bigint];
type ShapeId = [bigint, bigint];
type RoomNumber = number;

interface CreateRoomParams {
  title?: string;
  description?: string;
  level?: number;
  x?: number;
  y?: number;
  color?: string;
}

interface Exit {
  id: ExitId;
  from_direction: string;
  from_area_id: AreaId;
  from_room_number: RoomNumber;
  to_direction?: string;
  to_area_id?: AreaId;
  to_room_number?: RoomNumber;
  is_hidden: boolean;
  is_closed: boolean;
  is_locked: boolean;
  weight: number;
  command?: string;
}

interface ExitArgs {
  from_direction: string;
  to_direction?: string;
  to_area_id?: AreaId;
  to_room_number?: RoomNumber;
  is_hidden?: boolean;
  is_closed?: boolean;
  is_locked?: boolean;
  weight?: number;
  command?: string;
}

type ExitUpdates = Partial<Omit<Exit, "id">>;

declare const core: { ops: any };

const {
  op_tavrin_mapper_set_current_location,
  op_tavrin_mapper_list_area_ids,
  op_tavrin_mapper_create_area,
  op_tavrin_mapper_get_area_by_id,
  op_tavrin_mapper_get_area_name,
  op_tavrin_mapper_get_area_id,
  op_tavrin_mapper_rename_area,
  op_tavrin_mapper_list_area_room_numbers,
  op_tavrin_mapper_list_rooms_by_title_and_description,
  op_tavrin_mapper_list_rooms_by_title_description_and_visible_exits,
  op_tavrin_mapper_get_area_room_by_number,
  op_tavrin_mapper_get_area_property,
  op_tavrin_mapper_get_area_next_room_number,
  op_tavrin_mapper_get_room_area_id,
  op_tavrin_mapper_get_room_number,
  op_tavrin_mapper_get_room_title,
  op_tavrin_mapper_get_room_description,
  op_tavrin_mapper_get_room_level,
  op_tavrin_mapper_get_room_x,
  op_tavrin_mapper_get_room_y,
  op_tavrin_mapper_get_room_color,
  op_tavrin_mapper_get_room_property,
  op_tavrin_mapper_get_room_exits,
  op_tavrin_mapper_set_room_title,
  op_tavrin_mapper_set_room_description,
  op_tavrin_mapper_set_room_color,
  op_tavrin_mapper_set_room_level,
  op_tavrin_mapper_set_room_x,
  op_tavrin_mapper_set_room_y,
  op_tavrin_mapper_set_room_property,
  op_tavrin_mapper_create_room,
  op_tavrin_mapper_create_room_exit,
  op_tavrin_mapper_set_room_exit,
  op_tavrin_mapper_delete_room,
  op_tavrin_mapper_delete_room_exit,
  op_tavrin_mapper_get_path_between_rooms,
} = core.ops;

class Room {
  #handle: unknown;

  constructor(handle: unknown) {
    this.#handle = handle;
  }

  get room_number(): RoomNumber {
    return op_tavrin_mapper_get_room_number(this.#handle);
  }

  get area_id(): AreaId {
    return op_tavrin_mapper_get_room_area_id(this.#handle);
  }

  get title(): string {
    return op_tavrin_mapper_get_room_title(this.#handle);
  }

  get description(): string {
    return op_tavrin_mapper_get_room_description(this.#handle);
  }

  get level(): number {
    return op_tavrin_mapper_get_room_level(this.#handle);
  }

  get x(): number {
    return op_tavrin_mapper_get_room_x(this.#handle);
  }

  get y(): number {
    return op_tavrin_mapper_get_room_y(this.#handle);
  }

  get color(): string {
    return op_tavrin_mapper_get_room_color(this.#handle);
  }

  get exits(): Exit[] {
    return op_tavrin_mapper_get_room_exits(this.#handle);
  }

  data(key: string): string | undefined {
    return op_tavrin_mapper_get_room_property(this.#handle, key);
  }

  toString(): string {
    return String(this.#handle);
  }
}

class Area {
  #handle: unknown;

  constructor(handle: unknown) {
    this.#handle = handle;
  }

  get id(): AreaId {
    return op_tavrin_mapper_get_area_id(this.#handle);
  }

  get name(): string {
    return op_tavrin_mapper_get_area_name(this.#handle);
  }

  get room_numbers(): RoomNumber[] {
    return op_tavrin_mapper_list_area_room_numbers(this.#handle) ?? [];
  }

  get next_room_number(): RoomNumber {
    return op_tavrin_mapper_get_area_next_room_number(this.#handle);
  }

  room(number: RoomNumber): Room | undefined {
    const handle = op_tavrin_mapper_get_area_room_by_number(this.#handle, number);
    return handle ? new Room(handle) : handle;
  }

  data(key: string): string | undefined {
    return op_tavrin_mapper_get_area_property(this.#handle, key);
  }

  toString(): string {
    return String(this.#handle);
  }
}

function areaArg(area: Area | AreaId): AreaId {
  return area instanceof Area ? area.id : area;
}

function roomArg(room: Room | RoomNumber): RoomNumber {
  return room instanceof Room ? room.room_number : room;
}

const mapper = {
  async createArea(name: string): Promise<Area> {
    return new Area(await op_tavrin_mapper_create_area(name));
  },

  setCurrentLocation(areaId: AreaId, roomNumber?: RoomNumber): void {
    op_tavrin_mapper_set_current_location(areaId, roomNumber);
  },

  get areas(): Area[] {
    return op_tavrin_mapper_list_area_ids().map((id: AreaId) => new Area(op_tavrin_mapper_get_area_by_id(id)));
  },

  getAreaById(id: AreaId): Area {
    return new Area(op_tavrin_mapper_get_area_by_id(id));
  },

  getPathBetweenRooms(
    fromAreaId: AreaId,
    fromRoomNumber: RoomNumber,
    toAreaId: AreaId,
    toRoomNumber: RoomNumber,
  ): [AreaId, RoomNumber][] {
    return op_tavrin_mapper_get_path_between_rooms(fromAreaId, fromRoomNumber, toAreaId, toRoomNumber);
  },

  listRoomsByTitleAndDescription(title: string, description: string): Room[] {
    return op_tavrin_mapper_list_rooms_by_title_and_description(title, description).map(
      ([areaId, roomNumber]: [AreaId, RoomNumber]) => this.getAreaById(areaId).room(roomNumber),
    );
  },

  listRoomsByTitleDescriptionAndVisibleExits(title: string, description: string, exits: string[]): Room[] {
    return op_tavrin_mapper_list_rooms_by_title_description_and_visible_exits(title, description, exits).map(
      ([areaId, roomNumber]: [AreaId, RoomNumber]) => this.getAreaById(areaId).room(roomNumber),
    );
  },

  renameArea(area: Area | AreaId, name: string): void {
    op_tavrin_mapper_rename_area(areaArg(area), name);
  },

  setRoomTitle(area: Area | AreaId, room: Room | RoomNumber, title: string): void {
    const areaId = areaArg(area);
    op_tavrin_mapper_set_room_title(areaId, roomArg(room), title);
  },

  setRoomDescription(area: Area | AreaId, room: Room | RoomNumber, description: string): void {
    const areaId = areaArg(area);
    op_tavrin_mapper_set_room_description(areaId, roomArg(room), description);
  },

  setRoomColor(area: Area | AreaId, room: Room | RoomNumber, color: string): void {
    const areaId = areaArg(area);
    op_tavrin_mapper_set_room_color(areaId, roomArg(room), color);
  },

  setRoomLevel(area: Area | AreaId, room: Room | RoomNumber, level: number): void {
    const areaId = areaArg(area);
    op_tavrin_mapper_set_room_level(areaId, roomArg(room), level);
  },

  setRoomX(area: Area | AreaId, room: Room | RoomNumber, x: number): void {
    const areaId = areaArg(area);
    op_tavrin_mapper_set_room_x(areaId, roomArg(room), x);
  },

  setRoomY(area: Area | AreaId, room: Room | RoomNumber, y: number): void {
    const areaId = areaArg(area);
    op_tavrin_mapper_set_room_y(areaId, roomArg(room), y);
  },

  setRoomProperty(area: Area | AreaId, room: Room | RoomNumber, name: string, value: string): void {
    const areaId = areaArg(area);
    op_tavrin_mapper_set_room_property(areaId, roomArg(room), name, value);
  },

  createRoom(area: Area | AreaId, params: CreateRoomParams): RoomNumber {
    return op_tavrin_mapper_create_room(areaArg(area), params);
  },

  createRoomExit(area: Area | AreaId, room: Room | RoomNumber, exit: ExitArgs): Promise<ExitId> {
    const areaId = areaArg(area);
    return op_tavrin_mapper_create_room_exit(areaId, roomArg(room), exit);
  },

  setRoomExit(area: Area | AreaId, room: Room | RoomNumber, exitId: ExitId, exit: ExitUpdates): ExitId {
    const areaId = areaArg(area);
    return op_tavrin_mapper_set_room_exit(areaId, roomArg(room), exitId, exit);
  },

  deleteRoom(area: Area | AreaId, room: Room | RoomNumber): void {
    const areaId = areaArg(area);
    return op_tavrin_mapper_delete_room(areaId, roomArg(room));
  },

  deleteRoomExit(area: Area | AreaId, room: Room | RoomNumber, exitId: ExitId): ExitId {
    const areaId = areaArg(area);
    return op_tavrin_mapper_delete_room_exit(areaId, roomArg(room), exitId);
  },
};

Object.defineProperty(globalThis, "mapper", { value: mapper });
Object.defineProperty(globalThis, "Area", { value: Area });
