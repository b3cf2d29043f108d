#pragma once
// Identifiers of the map model. Areas, atlases, exits, labels and shapes carry
// UUIDs; a room is named by its number within its area.

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "map/src/models/debug_fmt.h"

namespace tavrin_map::models {

using RoomNumber = int32_t;

namespace detail {
// Reads a UUID in any standard text form: 32 hexadecimal digits, the
// hyphenated 36-character form, that form in curly braces, or behind
// "urn:uuid:". Digits may be upper or lower case. The error reads
// "UUID parsing failed: " and the reason.
std::expected<std::array<uint8_t, 16>, std::string> parse_uuid(std::string_view text);
// Lowercase hyphenated text of 16 bytes.
std::string uuid_text(const std::array<uint8_t, 16>& bytes);
// A hash of 16 bytes, keyed at random once per run: walking a hash map keyed
// by ids gives no defined order.
size_t hash_mix(uint64_t value);
inline size_t hash_uuid(const std::array<uint8_t, 16>& bytes) {
    uint64_t w[2];
    std::memcpy(w, bytes.data(), 16);
    return hash_mix(w[0] * 0x9e3779b97f4a7c15ULL ^ w[1]);
}
}  // namespace detail

struct AreaTag {
    static constexpr std::string_view name = "AreaId";
};
struct AtlasTag {
    static constexpr std::string_view name = "AtlasId";
};
struct ExitTag {
    static constexpr std::string_view name = "ExitId";
};
struct LabelTag {
    static constexpr std::string_view name = "LabelId";
};
struct ShapeTag {
    static constexpr std::string_view name = "ShapeId";
};
struct PlainUuidTag {
    static constexpr std::string_view name = "Uuid";
};

// A 16-byte UUID. `Tag` keeps the id kinds apart at compile time.
template <typename Tag>
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    auto operator<=>(const Uuid&) const = default;
    bool operator==(const Uuid& other) const {
        uint64_t a[2], b[2];
        std::memcpy(a, bytes.data(), 16);
        std::memcpy(b, other.bytes.data(), 16);
        return ((a[0] ^ b[0]) | (a[1] ^ b[1])) == 0;
    }

    // Lowercase hyphenated text, e.g. "67e55044-10b1-426f-9247-bb680e5fe0c8".
    std::string to_string() const { return detail::uuid_text(bytes); }

    // Reads any standard UUID text form (see detail::parse_uuid).
    static std::expected<Uuid, std::string> parse(std::string_view text) {
        auto parsed = detail::parse_uuid(text);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        return Uuid{*parsed};
    }

    // The all-zero UUID.
    bool is_nil() const { return bytes == std::array<uint8_t, 16>{}; }

    // `AreaId(67e55044-...)`.
    debug_fmt::DebugNode debug_node() const {
        return debug_fmt::DebugNode::tuple(std::string(Tag::name), {debug_fmt::DebugNode::plain(to_string())});
    }
    std::string debug() const { return debug_node().render(); }
};

using AreaId = Uuid<AreaTag>;
using AtlasId = Uuid<AtlasTag>;
using ExitId = Uuid<ExitTag>;
using LabelId = Uuid<LabelTag>;
using ShapeId = Uuid<ShapeTag>;
// A UUID that has no id type of its own (an area's user).
using PlainUuid = Uuid<PlainUuidTag>;

// `RoomNumber(12)`.
inline debug_fmt::DebugNode room_number_debug_node(RoomNumber n) {
    return debug_fmt::DebugNode::tuple("RoomNumber", {debug_fmt::DebugNode::plain(std::to_string(n))});
}

struct RoomKey {
    AreaId area_id;
    RoomNumber room_number = 0;

    auto operator<=>(const RoomKey&) const = default;
    bool operator==(const RoomKey&) const = default;

    // `RoomKey { area_id: AreaId(..), room_number: RoomNumber(..) }`.
    debug_fmt::DebugNode debug_node() const {
        return debug_fmt::DebugNode::record(
            "RoomKey", {{"area_id", area_id.debug_node()}, {"room_number", room_number_debug_node(room_number)}});
    }
    std::string debug() const { return debug_node().render(); }
};

}  // namespace tavrin_map::models

template <typename Tag>
struct std::hash<tavrin_map::models::Uuid<Tag>> {
    size_t operator()(const tavrin_map::models::Uuid<Tag>& id) const noexcept {
        return tavrin_map::models::detail::hash_uuid(id.bytes);
    }
};

template <>
struct std::hash<tavrin_map::models::RoomKey> {
    size_t operator()(const tavrin_map::models::RoomKey& key) const noexcept {
        size_t h = std::hash<tavrin_map::models::AreaId>()(key.area_id);
        return tavrin_map::models::detail::hash_mix(h ^ static_cast<uint32_t>(key.room_number));
    }
};
