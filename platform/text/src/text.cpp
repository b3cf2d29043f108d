/*
 * Checks, cuts and repairs UTF-8 with two shared helpers: one measures a valid character, the
 * other how many bytes a single error covers. Validation and lossy conversion first skip the valid
 * start of the input, eight ASCII bytes at a time where they can. No state is kept between calls,
 * so a caller reading in chunks has to carry an incomplete tail over itself.
 */
#include "platform/text/src/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace platform::text {

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0 if it is not one.
[[gnu::always_inline]] inline size_t utf8_sequence_length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t len;
    // These bounds apply to the second byte only; four lead bytes narrow them below, and later
    // bytes take the full 80..BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c == 0xE0) {
        len = 3;
        // A lower second byte would be an overlong form: E0 80 AF would spell '/', which fits in
        // one byte.
        lo = 0xA0;
    } else if (c >= 0xE1 && c <= 0xEC)
        len = 3;
    else if (c == 0xED) {
        len = 3;
        // ED A0 80 would be U+D800, the first surrogate.
        hi = 0x9F;
    } else if (c >= 0xEE && c <= 0xEF)
        len = 3;
    else if (c == 0xF0) {
        len = 4;
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3)
        len = 4;
    else if (c == 0xF4) {
        len = 4;
        // F4 90 80 80 would be U+110000, one past the last code point.
        hi = 0x8F;
    } else
        return 0;
    // Must come before the reads below, which would otherwise run past the end.
    if (i + len > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return len;
}

// Length of the maximal prefix of an invalid sequence that counts as one error.
size_t invalid_prefix_length(std::string_view s, size_t i) {
    // Starts at one so that callers always move forward, even on a byte that can begin nothing.
    size_t n = 1;
    while (i + n < s.size() && n < 3) {
        std::string_view probe = s.substr(i, n + 1);
        // Keep going while the bytes could still begin a valid sequence.
        unsigned char c = static_cast<unsigned char>(probe[0]);
        unsigned char next = static_cast<unsigned char>(probe[n]);
        if (next < 0x80 || next > 0xBF) break;
        // Only the second byte has lead-specific limits. For C0 AF the lead itself is impossible,
        // so the error is one byte long and AF becomes an error of its own.
        if (n == 1) {
            if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next > 0x9F) || (c == 0xF0 && next < 0x90) ||
                (c == 0xF4 && next > 0x8F) || c < 0xC2 || c > 0xF4)
                break;
        }
        size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (n + 1 >= need) break;
        ++n;
    }
    return n;
}

// Offset of the first byte that does not begin a valid UTF-8 sequence, or the size.
size_t valid_utf8_prefix(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII eight bytes at a time.
        if (i + 8 <= bytes.size()) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if (uint64_t high = word & 0x8080808080808080ull; high != 0) {
                // On a little-endian machine the lowest set bit belongs to the earliest byte. If
                // only the eighth byte is high, the bit is 63 and 63 / 8 skips seven bytes.
                i += static_cast<size_t>(__builtin_ctzll(high)) / 8;  // up to the first non-ASCII byte
            } else {
                i += 8;
                continue;
            }
        }
        size_t len = utf8_sequence_length(bytes, i);
        if (len == 0) return i;
        i += len;
    }
    return i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    return valid_utf8_prefix(bytes) == bytes.size();
}

size_t incomplete_utf8_tail(std::string_view bytes) {
    const size_t size = bytes.size();
    for (size_t tail = std::min<size_t>(3, size); tail > 0; --tail) {
        const size_t at = size - tail;
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0xC2 || lead > 0xF4 || utf8_sequence_length(bytes, at) != 0) continue;
        // The error must reach exactly to the end, or more bytes could not complete it. F0 9F 98
        // gives 3, while ED A0 gives 0 because the error stops after ED.
        if (invalid_prefix_length(bytes, at) == tail) return tail;
    }
    return 0;
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[end] is the first byte dropped, and it exists because of the size check above. If it is
    // a continuation byte the cut is inside a character: "h\xC3\xA9llo" cut at 2 steps back to 1.
    // Only the bit pattern is looked at, so the text should already be valid.
    size_t end = max_bytes;
    // Back to the start of the character the cut falls into (at most three steps).
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
    return text.substr(0, end);
}

std::string utf8_lossy(std::string_view bytes) {
    size_t valid = valid_utf8_prefix(bytes);
    if (valid == bytes.size()) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    out.append(bytes.substr(0, valid));
    for (size_t i = valid; i < bytes.size();) {
        size_t len = utf8_sequence_length(bytes, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += invalid_prefix_length(bytes, i);
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        size_t len = utf8_sequence_length(s, i);
        if (len == 0) {
            // Goes one byte at a time, unlike utf8_lossy, so that each bad byte shows its value.
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
            ++i;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (len == 1) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\0': out += "\\0"; break;
                default:
                    if (c < 0x20 || c == 0x7f)
                        out += fmt::format("\\u{{{:x}}}", c);
                    else
                        out += static_cast<char>(c);
            }
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    out += "\"";
    return out;
}

}  // namespace platform::text
