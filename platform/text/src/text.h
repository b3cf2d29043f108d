#pragma once
// UTF-8 checks and the debug form of a text, for messages and logs.

#include <string>
#include <string_view>

namespace platform::text {

// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// How many bytes at the end of `bytes` begin a UTF-8 character that more bytes
// could still complete (0 to 3): a character cut where a read ended.
size_t incomplete_utf8_tail(std::string_view bytes);

// The longest start of `text` of at most `max_bytes` that does not cut a
// UTF-8 character.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

// The bytes read as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Text quoted for debug output: between double quotes, with backslash escapes for
// quotes, backslashes and control characters (`\"`, `\\`, `\n`, `\r`, `\t`,
// `\0`, `\u{1b}`), and invalid UTF-8 bytes as `\xNN`.
std::string debug_quoted(std::string_view text);

}  // namespace platform::text
