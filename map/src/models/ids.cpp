/*
 * Converts between UUID text and its 16 bytes, and mixes 64-bit values into hashes. Parsing picks
 * the accepted form by text length, strips any wrapper and leaves hyphenated bodies to one shared
 * helper; failures come back as message text instead of exceptions.
 */
#include "map/src/models/ids.h"

#include <fmt/format.h>

#include <random>
#include <vector>

namespace tavrin_map::models::detail {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string failed(const std::string& reason) {
    return "UUID parsing failed: " + reason;
}

// `text` is the whole input; `body` the part after any prefix, starting at
// `offset` in `text` (for character positions in messages).
std::expected<std::array<uint8_t, 16>, std::string> parse_hyphenated(std::string_view body, size_t offset) {
    // Checking characters first means the decoding below never meets the -1 of `hex_value`.
    // Positions count from 1 in the whole input: after a nine-character prefix, the first body
    // character is reported as 10.
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '-' && hex_value(body[i]) < 0)
            return std::unexpected(failed(
                fmt::format("invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
                            "found `{}` at {}",
                            body[i], offset + i + 1)));
    }
    std::vector<std::string_view> groups;
    size_t start = 0;
    while (true) {
        size_t dash = body.find('-', start);
        // Leading, trailing or doubled hyphens give empty groups, which the count or length check
        // then rejects.
        groups.push_back(body.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (groups.size() != 5)
        return std::unexpected(failed(fmt::format("invalid group count: expected 5, found {}", groups.size())));
    static constexpr size_t lengths[] = {8, 4, 4, 4, 12};
    for (size_t g = 0; g < 5; ++g)
        if (groups[g].size() != lengths[g])
            return std::unexpected(failed(fmt::format("invalid group length in group {}: expected {}, found {}", g,
                                                      lengths[g], groups[g].size())));
    std::array<uint8_t, 16> bytes{};
    size_t n = 0;
    // The checked lengths add up to 32 digits, exactly 16 bytes, and each is even, so a digit pair
    // never spans two groups.
    for (auto group : groups)
        for (size_t i = 0; i < group.size(); i += 2, ++n)
            bytes[n] = static_cast<uint8_t>(hex_value(group[i]) << 4 | hex_value(group[i + 1]));
    return bytes;
}

uint64_t random_seed() {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
}

// Each step is reversible, so different inputs give different 64-bit results while a small change
// spreads over many bits.
uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

}  // namespace

std::expected<std::array<uint8_t, 16>, std::string> parse_uuid(std::string_view text) {
    switch (text.size()) {
        case 32: {
            std::array<uint8_t, 16> bytes{};
            for (size_t i = 0; i < 32; ++i) {
                int v = hex_value(text[i]);
                if (v < 0)
                    return std::unexpected(
                        failed(fmt::format("invalid character: expected an optional prefix of `urn:uuid:` followed by "
                                           "[0-9a-fA-F-], found `{}` at {}",
                                           text[i], i + 1)));
                // Even positions fill the high half of a byte and odd ones the low half: `a7`
                // gives 0xA0, then 0xA7. The bytes must start at zero for this.
                bytes[i / 2] = static_cast<uint8_t>(bytes[i / 2] | (i % 2 ? v : v << 4));
            }
            return bytes;
        }
        case 36: return parse_hyphenated(text, 0);
        case 38:
            if (text.front() == '{' && text.back() == '}') return parse_hyphenated(text.substr(1, 36), 1);
            break;
        case 45:
            if (text.starts_with("urn:uuid:")) return parse_hyphenated(text.substr(9), 9);
            break;
        default: break;
    }
    // This call can only fail, since five valid groups and four hyphens take exactly 36
    // characters. It is made for its more precise message about a bad character or group.
    if (text.size() == 38 || text.size() == 45 || text.find('-') != std::string_view::npos)
        return parse_hyphenated(text, 0);
    return std::unexpected(
        failed(fmt::format("invalid length: expected length 32 for simple format, found {}", text.size())));
}

std::string uuid_text(const std::array<uint8_t, 16>& bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits. Output is
        // lower case, so upper-case input does not come back unchanged.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0xF];
    }
    return out;
}

size_t hash_mix(uint64_t value) {
    // Drawn once, on the first call, and kept for the life of the process. Equal values hash alike
    // within a run, but hashes must not be stored or compared across runs.
    static const uint64_t seed = random_seed();
    return static_cast<size_t>(mix64(value ^ seed));
}

}  // namespace tavrin_map::models::detail
