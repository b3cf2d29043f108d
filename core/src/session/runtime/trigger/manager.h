#pragma once
// The trigger and alias manager of one session: compiled triggers and aliases,
// the five combined pattern sets that find in one pass which of them match a
// line or a command, and what firing queues on the session's second action
// queue. It lives on the session thread and takes no locks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/src/error.h"
#include "core/src/models/aliases.h"
#include "core/src/models/triggers.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/session/runtime/script_action.h"
#include "core/src/session/runtime/trigger/captures.h"
#include "core/src/session/runtime/trigger/regex.h"
#include "core/src/session/styled_line.h"
#include "core/src/shared_string.h"

namespace tavrin_core::session::runtime::trigger {

using script_action::ScriptAction;

// The highest nesting depth at which aliases are still matched.
inline constexpr uint32_t kMaxDepth = 100;
inline constexpr std::string_view kDepthLimitMessage =
    "Script processor bailing, depth limit reached. Do you have an alias that triggers itself?";

// Where a definition given to the manager was made, to name it when it fails.
enum class DefinitionSource { File, Script };

// A definition's failure under a context that names it: its kind ("Trigger"),
// its name and its file (empty: a script made it), as in "Trigger 'x' from
// triggers.json was not added" or "Alias 'y' from a script was not added".
Result<void> named_failure(Result<void> pushed, std::string_view kind, std::string_view name, std::string_view file);

// One compiled trigger, or one compiled alias (no raw patterns, no
// anti-patterns, never a prompt trigger).
struct Trigger {
    std::string name;
    std::vector<Regex> patterns;
    std::vector<Regex> raw_patterns;
    RegexSet anti_patterns;
    ScriptAction script_action;
    bool prompt = false;
    bool enabled = true;

    // A compiled alias, enabled; the first pattern that does not compile gives
    // the engine's error.
    static Result<Trigger> create(std::string name, const std::vector<std::string>& patterns, ScriptAction action);
};

// A combined set and, per member, the position of its trigger in the list and
// of its expression within that trigger's patterns (or raw patterns).
struct IndexedPatternSet {
    std::vector<std::size_t> trigger_indices;
    std::vector<std::size_t> pattern_indices;
    PatternSet set;
};

class Manager {
public:
    // Compiles the script text of a definition that is not plain text and
    // gives its script id (the script engine's `add_script`); the second
    // argument names its owner ("trigger 'tell'") in compile errors.
    using ScriptCompiler = std::function<Result<std::size_t>(const std::string&, const std::string&)>;

    // An empty manager: the four trigger sets are built before the first line.
    explicit Manager(ActionSender script_action_tx);

    // Adds a trigger, or replaces the one of that name in its place. Nothing
    // changes when an expression does not compile. A script action is named
    // after the trigger (aliases likewise), for its errors and timing record.
    Result<void> push_trigger(const SharedString& name, const SharedStringList& patterns,
                              const SharedStringList& raw_patterns, const SharedStringList& anti_patterns,
                              ScriptAction action, bool prompt, bool enabled);
    Result<void> push_simple_alias(const SharedString& name, const SharedStringList& patterns, SharedString text);
    Result<void> push_javascript_alias(const SharedString& name, const SharedStringList& patterns,
                                       std::size_t script_id);
    Result<void> push_javascript_function_alias(const SharedString& name, const SharedStringList& patterns,
                                                std::size_t function_id);
    // Adds or replaces an alias. The alias set is rebuilt before the next
    // command is matched, so a batch of definitions builds it once.
    void add_or_update_alias(Trigger alias);

    // A definition from the server's files or a script: plain text becomes
    // `ScriptAction::Simple`, any other language a script compiled with
    // `compile`. The definition's enabled flag is kept (aliases included). A
    // failure names the definition over the engine's message: "Trigger 'x' from
    // triggers.json was not added" (or "from a script").
    Result<void> push_trigger_definition(const SharedString& name, const models::triggers::TriggerDefinition& def,
                                         const ScriptCompiler& compile, DefinitionSource source);
    Result<void> push_alias_definition(const SharedString& name, const models::aliases::AliasDefinition& def,
                                       const ScriptCompiler& compile, DefinitionSource source);

    // A name that is not present changes nothing.
    void enable_trigger(std::string_view name, bool enabled);
    void enable_alias(std::string_view name, bool enabled);

    // A server row its line end decided a line: raw patterns over the raw
    // text, then patterns over the text. (The session commits the row after
    // what they queued.)
    Result<void> process_incoming_line(const styled_line::StyledLine& line);
    // A server row the server's silence decided a prompt: the same with the
    // prompt triggers only.
    Result<void> process_partial_line(const styled_line::StyledLine& line);
    // A line end that ended a prompt's row: that row is a line for the
    // triggers that have not seen it, the line triggers.
    Result<void> process_ended_prompt(const styled_line::StyledLine& line);
    // One command at a nesting depth: its aliases, then `SendUnlessCaptured`.
    // Fails, sending nothing for the command, when the depth limit is passed.
    Result<void> process_nested_outgoing_line(const SharedString& text, uint32_t depth);
    // A command typed by the player or from a line that began with "=".
    Result<void> process_outgoing_line(const SharedString& text) { return process_nested_outgoing_line(text, 0); }

    const std::vector<Trigger>& triggers() const { return triggers_; }
    const std::vector<Trigger>& aliases() const { return aliases_; }

private:
    // Where the text being matched comes from.
    enum class Source { ServerLine, Command };

    Result<void> process_line_inner(std::string_view text, uint32_t depth, const IndexedPatternSet& set,
                                    const std::vector<Trigger>& list, bool use_raw_patterns,
                                    const std::optional<CaptureFlag>& captured, Source source,
                                    bool skip_prompt_triggers = false);
    Result<void> run_simple(std::string_view action_text, const MatchList& matches, uint32_t depth, Source source);
    Result<void> queue(RuntimeAction action);
    void rebuild_pattern_sets();
    void rebuild_alias_regex_set();
    Result<void> push_alias(const SharedString& name, const SharedStringList& patterns, ScriptAction action,
                            bool enabled);

    ActionSender script_action_tx_;
    std::vector<Trigger> triggers_;
    std::vector<Trigger> aliases_;
    IndexedPatternSet pattern_set_;             // every trigger's patterns
    IndexedPatternSet raw_pattern_set_;         // every trigger's raw patterns
    IndexedPatternSet prompt_pattern_set_;      // the prompt triggers' patterns
    IndexedPatternSet prompt_raw_pattern_set_;  // the prompt triggers' raw patterns
    IndexedPatternSet alias_pattern_set_;       // every alias's patterns
    std::unordered_map<std::string, std::size_t> trigger_names_;
    std::unordered_map<std::string, std::size_t> alias_names_;
    bool pattern_sets_dirty_ = true;
    bool alias_set_dirty_ = false;
};

}  // namespace tavrin_core::session::runtime::trigger
