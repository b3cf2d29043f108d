#pragma once
// Identifiers of the map model. Areas, atlases, exits, labels and shapes carry
// UUIDs; a room is named by its number within its area.

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace tavrin_map::models {

using RoomNumber = int32_t;

// A 16-byte UUID. `Tag` keeps the id kinds apart at compile time.
template <typename Tag>
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    auto operator<=>(const Uuid&) const = default;
    bool operator==(const Uuid&) const = default;

    // Lowercase hyphenated text, e.g. "67e55044-10b1-426f-9247-bb680e5fe0c8".
    std::string to_string() const {
        static constexpr char hex[] = "0123456789abcdef";
        std::string out;
        out.reserve(36);
        for (size_t i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
            out += hex[bytes[i] >> 4];
            out += hex[bytes[i] & 0xF];
        }
        return out;
    }
};

using AreaId = Uuid<struct AreaTag>;
using AtlasId = Uuid<struct AtlasTag>;
using ExitId = Uuid<struct ExitTag>;
using LabelId = Uuid<struct LabelTag>;
using ShapeId = Uuid<struct ShapeTag>;

struct RoomKey {
    AreaId area_id;
    RoomNumber room_number = 0;

    auto operator<=>(const RoomKey&) const = default;
    bool operator==(const RoomKey&) const = default;
};

}  // namespace tavrin_map::models
