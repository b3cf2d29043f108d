/*
 * Pins the text, JSON, hashing and debug forms of the map's identifiers. Ids parse from several
 * UUID spellings but are written in one, and room numbers are signed 32-bit integers. Parsing
 * returns either a value or an error whose exact wording is checked, so changing a message breaks
 * these tests.
 */
#include "map/src/models/ids.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "map/src/models/json.h"

namespace tavrin_map::models {
namespace {

constexpr const char* kId = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Ids, EveryStandardTextFormReadsToTheSameIdAndWritesLowercaseHyphenated) {
    // Uppercase, unhyphenated, braced and URN spellings must all end up as the same value.
    for (const char* text : {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
                             "67e5504410b1426f9247bb680e5fe0c8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                             "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
        SCOPED_TRACE(text);
        auto id = AreaId::parse(text);
        ASSERT_TRUE(id) << id.error();
        EXPECT_EQ(id->to_string(), kId);
        EXPECT_EQ(*id, *AreaId::parse(kId));
    }
}

TEST(Ids, MalformedTextFailsWithTheParserReason) {
    // Groups are numbered from zero, so group 4 is the fifth and last. Character positions count
    // from one: the g is the 36th of 36 characters. Text without hyphens is measured against 32
    // digits, which is why empty input reports length 0 rather than a missing group.
    const std::pair<const char*, const char*> cases[] = {
        {"67e55044-10b1-426f-9247-bb680e5fe0c", "invalid group length in group 4: expected 12, found 11"},
        {"67e55044-10b1-426f-9247-bb680e5fe0c8a", "invalid group length in group 4: expected 12, found 13"},
        {"67e55044-10b1-426f-9247-bb680e5fe0cg",
         "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `g` at 36"},
        {"67e5504410b1426f9247bb680e5fe0c", "invalid length: expected length 32 for simple format, found 31"},
        {"", "invalid length: expected length 32 for simple format, found 0"},
        {"67e55044-10b1-426f-9247bb680e5fe0c8", "invalid group count: expected 5, found 4"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        auto id = ExitId::parse(text);
        ASSERT_FALSE(id);
        EXPECT_EQ(id.error(), std::string("UUID parsing failed: ") + reason);
    }
}

TEST(Ids, JsonFormTakesOnlyStrings) {
    using json::Json;
    EXPECT_EQ(json::read_id<AreaTag>(Json(kId))->to_string(), kId);
    // A value that is not a string is rejected by its JSON type; a string that is malformed passes
    // on the parser's own message.
    const std::pair<Json, const char*> cases[] = {
        {Json(5), "invalid type: integer `5`, expected a UUID string"},
        {Json::array(), "invalid type: sequence, expected a UUID string"},
        {Json::object(), "invalid type: map, expected a UUID string"},
        {Json(nullptr), "invalid type: null, expected a UUID string"},
        {Json("abc"), "UUID parsing failed: invalid length: expected length 32 for simple format, found 3"},
    };
    for (const auto& [value, message] : cases) EXPECT_EQ(json::read_id<AreaTag>(value).error().message, message);
}

TEST(Ids, RoomNumbersAreSigned32BitJsonIntegers) {
    using json::Json;
    // Both ends of the range are accepted, and one past the maximum is an invalid value. Anything
    // written with a fraction or exponent is an invalid type instead, even when whole: 1e2 is read
    // as 100.0.
    EXPECT_EQ(*json::read_i32(*json::parse("-2147483648")), INT32_MIN);
    EXPECT_EQ(*json::read_i32(*json::parse("2147483647")), INT32_MAX);
    EXPECT_EQ(json::read_i32(*json::parse("2147483648")).error().message,
              "invalid value: integer `2147483648`, expected i32");
    EXPECT_EQ(json::read_i32(*json::parse("3.0")).error().message, "invalid type: floating point `3.0`, expected i32");
    EXPECT_EQ(json::read_i32(*json::parse("1e2")).error().message,
              "invalid type: floating point `100.0`, expected i32");
}

TEST(Ids, EqualityAndHashingAreByValue) {
    AreaId a = *AreaId::parse(kId);
    AreaId b = *AreaId::parse("00000000-0000-0000-0000-000000000001");
    EXPECT_NE((RoomKey{a, 7}), (RoomKey{b, 7}));
    EXPECT_EQ((RoomKey{a, 7}), (RoomKey{*AreaId::parse(kId), 7}));
    // Four entries leave three, as the repeated pair collapses, while 7 and -7 remain different
    // rooms.
    std::unordered_set<RoomKey> keys{{a, 7}, {b, 7}, {a, -7}, {a, 7}};
    EXPECT_EQ(keys.size(), 3u);
    // Ids parsed separately must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<AreaId>()(a), std::hash<AreaId>()(*AreaId::parse(kId)));
    EXPECT_TRUE(AreaId{}.is_nil());
}

TEST(Ids, DebugForms) {
    AreaId a = *AreaId::parse(kId);
    EXPECT_EQ(a.debug(), "AreaId(67e55044-10b1-426f-9247-bb680e5fe0c8)");
    EXPECT_EQ((RoomKey{a, -3}).debug(),
              "RoomKey { area_id: AreaId(67e55044-10b1-426f-9247-bb680e5fe0c8), room_number: RoomNumber(-3) }");
    // The alternate form puts each nested value on its own line, indented by four spaces and
    // followed by a comma.
    EXPECT_EQ((RoomKey{a, -3}).debug_node().render_alternate(),
              "RoomKey {\n"
              "    area_id: AreaId(\n"
              "        67e55044-10b1-426f-9247-bb680e5fe0c8,\n"
              "    ),\n"
              "    room_number: RoomNumber(\n"
              "        -3,\n"
              "    ),\n"
              "}");
}

}  // namespace
}  // namespace tavrin_map::models
