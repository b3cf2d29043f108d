/*
 * Turns runtime actions into one-line texts, so that a test can compare a whole queue with a
 * single string. The overload for one action picks a format by the type held in its variant, and
 * the overload for a list joins those texts in order. The tests spell the formats out literally,
 * so a change here has to be made in their tables too.
 */
#pragma once
// Short texts of the actions the ops send, for tables of expected results.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <string>
#include <vector>

#include "core/src/session/runtime/actions.h"

namespace script_engine_test {

// Keeps an absent list apart from an empty one: nullopt gives "-" and an empty list "[]". Elements
// are not quoted, so {"a", ""} gives "[a,]", and an element that contains a comma looks like two.
inline std::string list_text(const std::optional<std::vector<std::string>>& list) {
    return list ? fmt::format("[{}]", fmt::join(*list, ",")) : "-";
}

// Names, texts and definitions are dereferenced without a check, so the action must have them set.
inline std::string describe(const tavrin_core::session::runtime::RuntimeAction& action) {
    using A = tavrin_core::session::runtime::RuntimeAction;
    // The branch is chosen at compile time, which lets each one use members that only its own type
    // has. A type without a branch still compiles but reads "other action", with none of its
    // fields compared. Empty pattern lists differ by kind: the optional lists of an AddTrigger
    // definition print "-" when absent, while those of a function trigger are dereferenced first
    // and print "[]".
    return std::visit(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::AddAlias>)
                return fmt::format("AddAlias {} pattern={} script={} enabled={} lang={}", *a.name,
                                   a.definition->pattern, a.definition->script.value_or("-"), a.definition->enabled,
                                   static_cast<int>(a.definition->language));
            else if constexpr (std::is_same_v<T, A::AddTrigger>)
                return fmt::format("AddTrigger {} {} {} {} script={} enabled={} prompt={} lang={}", *a.name,
                                   list_text(a.definition->patterns), list_text(a.definition->raw_patterns),
                                   list_text(a.definition->anti_patterns), a.definition->script.value_or("-"),
                                   a.definition->enabled, a.definition->prompt,
                                   static_cast<int>(a.definition->language));
            else if constexpr (std::is_same_v<T, A::AddJavascriptFunctionAlias>)
                return fmt::format("FnAlias {} {} #{}", *a.name, list_text(*a.patterns), a.function_id);
            else if constexpr (std::is_same_v<T, A::AddJavascriptFunctionTrigger>)
                return fmt::format("FnTrigger {} {} {} {} #{} prompt={} enabled={}", *a.name, list_text(*a.patterns),
                                   list_text(*a.raw_patterns), list_text(*a.anti_patterns), a.function_id, a.prompt,
                                   a.enabled);
            else if constexpr (std::is_same_v<T, A::SetAliasEnabled>)
                return fmt::format("AliasEnabled {} {}", *a.name, a.enabled);
            else if constexpr (std::is_same_v<T, A::SetTriggerEnabled>)
                return fmt::format("TriggerEnabled {} {}", *a.name, a.enabled);
            else if constexpr (std::is_same_v<T, A::Echo>)
                return "Echo " + *a.text;
            else if constexpr (std::is_same_v<T, A::Send>)
                return "Send " + *a.text;
            else if constexpr (std::is_same_v<T, A::SendRaw>)
                return "SendRaw " + *a.text;
            else if constexpr (std::is_same_v<T, A::Reload>)
                return "Reload";
            else if constexpr (std::is_same_v<T, A::BufferLineOperation>)
                return fmt::format("Line {}: {}", a.line_number,
                                   tavrin_core::session::runtime::line_operation::debug_string(a.operation));
            else if constexpr (std::is_same_v<T, A::SetCurrentLocation>)
                return fmt::format("Location {} {}", a.area_id.to_string(),
                                   a.room_number ? std::to_string(*a.room_number) : std::string("none"));
            else
                return "other action";
        },
        action.value);
}

// An empty list gives the empty text, which the tests use to say that no action was sent.
inline std::string describe(const std::vector<tavrin_core::session::runtime::RuntimeAction>& actions) {
    std::vector<std::string> texts;
    for (const auto& action : actions) texts.push_back(describe(action));
    return fmt::format("{}", fmt::join(texts, " | "));
}

}  // namespace script_engine_test
