#pragma once
// The text of a plain-text trigger or alias action: capture keys replaced by
// their values, and the result cut into commands.

#include <string>
#include <string_view>
#include <vector>

#include "core/src/session/runtime/trigger/captures.h"

namespace tavrin_core::session::runtime::trigger {

// Replaces the capture keys ("$0", "$1", a group's name) in one pass over the
// text: at each position the longest key that starts there is replaced by its
// value, and an inserted value is never scanned again. So "$10" is group 10
// when the pattern has one, else group 1 followed by "0".
std::string expand_captures(std::string_view text, const MatchList& matches);

// Cuts a text at every ";" and every line feed. Empty pieces are kept: ";;",
// a trailing ";" and the empty text each give an empty command.
std::vector<std::string_view> split_commands(std::string_view text);

}  // namespace tavrin_core::session::runtime::trigger
