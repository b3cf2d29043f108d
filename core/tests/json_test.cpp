/*
 * Checks the strict JSON layer through a small record reader, and the pretty printer directly. The
 * reader parses the text, opens the root as a record and takes its fields, and passes the first
 * failure on unchanged, so the tests can compare exact messages.
 */
#include <gtest/gtest.h>

#include "core/src/models/json.h"

namespace json = tavrin_core::models::json;

namespace {

struct Port {
    uint16_t port = 0;
    std::optional<std::string> note;
};

tavrin_core::Result<Port> read_port(std::string_view text) {
    auto root = json::parse(text);
    if (!root) return std::unexpected(root.error());
    auto record = json::Record::open(*root, "struct Port");
    if (!record) return std::unexpected(record.error());
    Port p;
    // A required field fails when its key is absent, while the optional note may be absent or
    // null. The type of the target sets the range: 65535 fits a uint16_t and 65536 is refused.
    if (auto ok = record->required("port", p.port); !ok) return std::unexpected(ok.error());
    if (auto ok = record->field("note", p.note); !ok) return std::unexpected(ok.error());
    return p;
}

}  // namespace

TEST(StrictJson, ErrorsNameTheProblemAndPosition) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"{\n  \"port\": 65536\n}", "invalid value: integer `65536`, expected u16 at line 2 column 15"},
        {"{\"port\": -1}", "invalid value: integer `-1`, expected u16 at line 1 column 11"},
        {"{\"port\": 23.5}", "invalid type: floating point `23.5`, expected u16 at line 1 column 13"},
        {"{\"port\": \"23\"}", "invalid type: string \"23\", expected u16 at line 1 column 13"},
        {"{\"port\": 1, \"note\": 5}", "invalid type: integer `5`, expected a string at line 1 column 21"},
        {"{\"note\": null}", "missing field `port` at line 1 column 14"},
        {"{\"port\": 1,\n \"port\": 2}", "duplicate field `port` at line 2 column 7"},
        {"[1]", "invalid type: sequence, expected struct Port at line 1 column 3"},
        {std::string(200, '[') + std::string(200, ']'), "recursion limit exceeded at line 1 column 129"},
    };
    for (const Case& c : cases) {
        auto got = read_port(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().message(), c.error) << c.text;
    }
    // Syntax errors come from the parser, with its own position text.
    for (std::string text : {"", "{\"port\": 1} x", "{\"port\": 1,}", "{\"port\": 01}", "// c\n{\"port\": 1}"}) {
        auto got = read_port(text);
        ASSERT_FALSE(got) << text;
        EXPECT_TRUE(got.error().message().starts_with("parse error at line ")) << got.error().message();
    }
}

TEST(StrictJson, AFileCutOffInsideALongStringShowsOnlyTheStartOfIt) {
    struct Case {
        std::string body;
        std::string shown;
    };
    auto repeat = [](std::string_view piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    // The excerpt holds at most 40 bytes, counting the opening quote. That leaves room for 39 of
    // "y", but for only 19 of the two-byte "é", as a twentieth would end at byte 41.
    const Case cases[] = {
        {repeat("y", 100000), repeat("y", 39)}, {repeat("é", 50000), repeat("é", 19)},  // cut on a character boundary
    };
    for (const Case& c : cases) {
        const std::string text = "{\"a\": {\"script\": \"" + c.body;
        auto got = json::parse(text);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), "parse error at line 1, column " + std::to_string(text.size() + 1) +
                                             ": syntax error while parsing value - invalid string: missing closing "
                                             "quote; last read: '\"" +
                                             c.shown + "...'");
    }
}

TEST(StrictJson, AcceptsWhiteSpaceUnknownKeysAndNullForOptional) {
    // The unknown key "x" may even occur twice, whereas a repeated known field is an error.
    auto got = read_port(" \n{\"x\": {\"deep\": [null, 1.5]}, \"x\": 1, \"port\": 65535, \"note\": null}\t\n");
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->port, 65535);
    EXPECT_FALSE(got->note);
}

TEST(StrictJson, PrettyForm) {
    // The ordered type keeps insertion order, so "b" stays ahead of "a" in the text.
    nlohmann::ordered_json doc = {{"b", "x\"\n\x01é"},
                                  {"a", nlohmann::ordered_json::array()},
                                  {"c", {1, 2}},
                                  {"d", nlohmann::ordered_json::object()}};
    auto text = json::pretty(doc);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n  \"b\": \"x\\\"\\n\\u0001é\",\n  \"a\": [],\n  \"c\": [\n    1,\n    2\n  ],\n  \"d\": {}\n}");
    // Text that is not valid UTF-8 can't be written as JSON, and comes back as a failed result.
    EXPECT_FALSE(json::pretty(nlohmann::ordered_json(std::string("\xff"))));
}
