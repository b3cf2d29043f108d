/*
 * Matches server lines against triggers and outgoing commands against aliases, and queues what the
 * matches ask for. Definitions are compiled into two lists, each with a name index and pattern
 * sets that are rebuilt on the next match after a change. Every kind of line ends up in
 * process_line_inner, which finds the triggers hit and queues their actions on script_action_tx_.
 * Plain-text actions instead go through run_simple back into alias matching, one depth further,
 * until kMaxDepth stops them. Scripts are not run here, only queued.
 */
#include "core/src/session/runtime/trigger/manager.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/src/session/runtime/script_engine/definition_javascript.h"
#include "core/src/session/runtime/trigger/expansion.h"
#include "core/src/tagged_union.h"

namespace tavrin_core::session::runtime::trigger {

namespace {

// Lets callers treat a null list as an empty one. The static vector keeps the returned reference
// valid in that case.
const std::vector<std::string>& items(const SharedStringList& list) {
    static const std::vector<std::string> empty;
    return list ? *list : empty;
}

// All or nothing: the first source that does not compile gives the error, and the expressions
// before it are dropped.
Result<std::vector<Regex>> compile_all(const std::vector<std::string>& sources) {
    std::vector<Regex> out;
    out.reserve(sources.size());
    for (const auto& source : sources) {
        auto re = Regex::compile(source);
        if (!re) return std::unexpected(std::move(re.error()));
        out.push_back(std::move(*re));
    }
    return out;
}

// One set over the patterns (or raw patterns) of the triggers it takes, in list
// order and, within a trigger, in pattern order.
IndexedPatternSet build_set(const std::vector<Trigger>& list, bool raw, bool prompt_only) {
    // Member m of the set belongs to trigger trigger_indices[m] and its pattern
    // pattern_indices[m]. Two triggers with two patterns and one pattern give {0, 0, 1} and {0, 1,
    // 0}, so a hit on member 2 is the second trigger's first pattern. The indices are positions in
    // the list, so a changed list needs a new set. Disabled triggers are included; they are sorted
    // out when matching.
    IndexedPatternSet out;
    std::vector<const Regex*> members;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Trigger& trigger = list[i];
        if (prompt_only && !trigger.prompt) continue;
        const auto& expressions = raw ? trigger.raw_patterns : trigger.patterns;
        for (std::size_t j = 0; j < expressions.size(); ++j) {
            members.push_back(&expressions[j]);
            out.trigger_indices.push_back(i);
            out.pattern_indices.push_back(j);
        }
    }
    out.set = PatternSet(members);
    return out;
}

// Where a compiled action for a definition comes from (TypeScript is transpiled first).
Result<ScriptAction> definition_action(models::ScriptLang language, const std::optional<std::string>& script,
                                       const Manager::ScriptCompiler& compile, const std::string& owner) {
    std::string text = script.value_or("");
    // Plain text is kept as it is and expanded at each match, since the captures differ every
    // time. Other languages are compiled once here, and only the id is kept.
    if (language == models::ScriptLang::Plaintext) return ScriptAction::Simple{make_shared_string(std::move(text))};
    auto javascript = script_engine::definition_javascript(text, language);
    if (!javascript) return std::unexpected(std::move(javascript.error()));
    auto id = compile(*javascript, owner);
    if (!id) return std::unexpected(std::move(id.error()));
    return ScriptAction::Javascript{*id};
}

SharedStringList shared_list(const std::optional<std::vector<std::string>>& list) {
    return make_shared_string_list(list.value_or(std::vector<std::string>{}));
}

}  // namespace

// Passes a success through unchanged and puts the definition's name and origin on an error, such
// as "Alias 'x' from aliases.json was not added". An empty file means that a script made the
// definition.
Result<void> named_failure(Result<void> pushed, std::string_view kind, std::string_view name, std::string_view file) {
    if (pushed) return pushed;
    std::string from = file.empty() ? std::string("a script") : std::string(file);
    return std::unexpected(
        std::move(pushed.error()).context(fmt::format("{} '{}' from {} was not added", kind, name, from)));
}

// Raw patterns and anti-patterns keep their defaults here. The script's owner is not set either;
// push_alias does that once the name is in place.
Result<Trigger> Trigger::create(std::string name, const std::vector<std::string>& patterns, ScriptAction action) {
    auto compiled = compile_all(patterns);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    Trigger alias;
    alias.name = std::move(name);
    alias.patterns = std::move(*compiled);
    alias.script_action = std::move(action);
    return alias;
}

Manager::Manager(ActionSender script_action_tx) : script_action_tx_(std::move(script_action_tx)) {}

// ---- Definitions ----

Result<void> Manager::push_trigger(const SharedString& name, const SharedStringList& patterns,
                                   const SharedStringList& raw_patterns, const SharedStringList& anti_patterns,
                                   ScriptAction action, bool prompt, bool enabled) {
    // The trigger is built in full before triggers_ is touched, so a pattern that does not compile
    // leaves an older trigger of the same name working.
    Trigger trigger;
    trigger.name = *name;
    auto compiled = compile_all(items(patterns));
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    trigger.patterns = std::move(*compiled);
    auto raw = compile_all(items(raw_patterns));
    if (!raw) return std::unexpected(std::move(raw.error()));
    trigger.raw_patterns = std::move(*raw);
    auto anti = RegexSet::compile(items(anti_patterns));
    if (!anti) return std::unexpected(std::move(anti.error()));
    trigger.anti_patterns = std::move(*anti);
    trigger.script_action = std::move(action);
    set_script_owner(trigger.script_action, "trigger", trigger.name);
    trigger.prompt = prompt;
    trigger.enabled = enabled;

    // A known name is replaced in its old slot. That keeps its place in the firing order and keeps
    // the positions stored in trigger_names_ valid.
    if (auto found = trigger_names_.find(trigger.name); found != trigger_names_.end()) {
        triggers_[found->second] = std::move(trigger);
    } else {
        // The size before the push is the new trigger's position. The name has to be read before
        // the trigger is moved away.
        trigger_names_.emplace(trigger.name, triggers_.size());
        triggers_.push_back(std::move(trigger));
    }
    // The sets still describe the old patterns; the next line to be matched rebuilds them. Loading
    // many triggers thus costs one rebuild.
    pattern_sets_dirty_ = true;
    return {};
}

Result<void> Manager::push_alias(const SharedString& name, const SharedStringList& patterns, ScriptAction action,
                                 bool enabled) {
    auto alias = Trigger::create(*name, items(patterns), std::move(action));
    if (!alias) return std::unexpected(std::move(alias.error()));
    set_script_owner(alias->script_action, "alias", alias->name);
    alias->enabled = enabled;
    add_or_update_alias(std::move(*alias));
    return {};
}

Result<void> Manager::push_simple_alias(const SharedString& name, const SharedStringList& patterns, SharedString text) {
    return push_alias(name, patterns, ScriptAction::Simple{std::move(text)}, true);
}

Result<void> Manager::push_javascript_alias(const SharedString& name, const SharedStringList& patterns,
                                            std::size_t script_id) {
    return push_alias(name, patterns, ScriptAction::Javascript{script_id}, true);
}

Result<void> Manager::push_javascript_function_alias(const SharedString& name, const SharedStringList& patterns,
                                                     std::size_t function_id) {
    return push_alias(name, patterns, ScriptAction::JavascriptFunction{function_id}, true);
}

// Same slot rule as for triggers: an alias with a known name keeps its position, a new one goes to
// the end.
void Manager::add_or_update_alias(Trigger alias) {
    if (auto found = alias_names_.find(alias.name); found != alias_names_.end()) {
        aliases_[found->second] = std::move(alias);
    } else {
        alias_names_.emplace(alias.name, aliases_.size());
        aliases_.push_back(std::move(alias));
    }
    // Rebuilt when the next command is matched: rebuilding here, once per
    // alias, made loading n aliases cost n builds of a growing set.
    alias_set_dirty_ = true;
}

Result<void> Manager::push_trigger_definition(const SharedString& name, const models::triggers::TriggerDefinition& def,
                                              const ScriptCompiler& compile, DefinitionSource source) {
    // The lambda gathers every way to fail, from compiling the script to compiling a pattern, so
    // that named_failure adds the name and origin in one place.
    auto pushed = [&]() -> Result<void> {
        auto action =
            definition_action(def.language, def.script, compile, script_action::script_owner("trigger", *name));
        if (!action) return std::unexpected(std::move(action.error()));
        return push_trigger(name, shared_list(def.patterns), shared_list(def.raw_patterns),
                            shared_list(def.anti_patterns), std::move(*action), def.prompt, def.enabled);
    }();
    return named_failure(std::move(pushed), "Trigger", *name, source == DefinitionSource::File ? "triggers.json" : "");
}

Result<void> Manager::push_alias_definition(const SharedString& name, const models::aliases::AliasDefinition& def,
                                            const ScriptCompiler& compile, DefinitionSource source) {
    auto pushed = [&]() -> Result<void> {
        auto action = definition_action(def.language, def.script, compile, script_action::script_owner("alias", *name));
        if (!action) return std::unexpected(std::move(action.error()));
        // A definition holds a single pattern, while push_alias takes a list.
        return push_alias(name, make_shared_string_list({def.pattern}), std::move(*action), def.enabled);
    }();
    return named_failure(std::move(pushed), "Alias", *name, source == DefinitionSource::File ? "aliases.json" : "");
}

// An unknown name is ignored. The sets need no rebuild, because process_line_inner reads the
// enabled flag at each match.
void Manager::enable_trigger(std::string_view name, bool enabled) {
    if (auto found = trigger_names_.find(std::string(name)); found != trigger_names_.end())
        if (found->second < triggers_.size()) triggers_[found->second].enabled = enabled;
}

void Manager::enable_alias(std::string_view name, bool enabled) {
    if (auto found = alias_names_.find(std::string(name)); found != alias_names_.end())
        if (found->second < aliases_.size()) aliases_[found->second].enabled = enabled;
}

// Plain and raw patterns, each once for all triggers and once for prompt triggers only. They share
// one dirty flag, so they are always rebuilt together.
void Manager::rebuild_pattern_sets() {
    pattern_set_ = build_set(triggers_, false, false);
    raw_pattern_set_ = build_set(triggers_, true, false);
    prompt_pattern_set_ = build_set(triggers_, false, true);
    prompt_raw_pattern_set_ = build_set(triggers_, true, true);
    pattern_sets_dirty_ = false;
}

void Manager::rebuild_alias_regex_set() {
    alias_pattern_set_ = build_set(aliases_, false, false);
    alias_set_dirty_ = false;
}

// ---- Matching ----

Result<void> Manager::process_incoming_line(const styled_line::StyledLine& line) {
    if (pattern_sets_dirty_) rebuild_pattern_sets();
    // The raw form, when the line has one, is matched before the plain text. These are separate
    // passes, so a trigger with both kinds of pattern can fire once in each. An error in the raw
    // pass skips the plain one.
    if (auto raw = line.raw()) {
        auto r = process_line_inner(*raw, 0, raw_pattern_set_, triggers_, true, std::nullopt, Source::ServerLine);
        if (!r) return r;
    }
    return process_line_inner(line.text(), 0, pattern_set_, triggers_, false, std::nullopt, Source::ServerLine);
}

Result<void> Manager::process_partial_line(const styled_line::StyledLine& line) {
    // Rebuilt here too: a set built before a trigger was replaced could point
    // at a pattern the trigger no longer has.
    if (pattern_sets_dirty_) rebuild_pattern_sets();
    // Only the prompt sets are used: other triggers do not see a line that is still open.
    if (auto raw = line.raw()) {
        auto r =
            process_line_inner(*raw, 0, prompt_raw_pattern_set_, triggers_, true, std::nullopt, Source::ServerLine);
        if (!r) return r;
    }
    return process_line_inner(line.text(), 0, prompt_pattern_set_, triggers_, false, std::nullopt, Source::ServerLine);
}

// Runs the sets of all triggers but passes over the prompt ones, which process_partial_line
// matches while the line is open.
Result<void> Manager::process_ended_prompt(const styled_line::StyledLine& line) {
    if (pattern_sets_dirty_) rebuild_pattern_sets();
    if (auto raw = line.raw()) {
        auto r = process_line_inner(*raw, 0, raw_pattern_set_, triggers_, true, std::nullopt, Source::ServerLine, true);
        if (!r) return r;
    }
    return process_line_inner(line.text(), 0, pattern_set_, triggers_, false, std::nullopt, Source::ServerLine, true);
}

Result<void> Manager::process_nested_outgoing_line(const SharedString& text, uint32_t depth) {
    // Never dirty while a command's matching runs (aliases are added only
    // between actions), so the set being walked by a caller stays in place.
    if (alias_set_dirty_) rebuild_alias_regex_set();
    // Each command has its own flag, so an alias that consumes one command does not hold back
    // another.
    CaptureFlag captured = make_capture_flag();
    // A failure here (the depth limit) goes to the caller, which shows it, and
    // the command is not sent.
    auto r = process_line_inner(*text, depth, alias_pattern_set_, aliases_, false, captured, Source::Command);
    if (!r) return r;
    // Queued after the actions of the matching aliases, and also when the flag is already up: it
    // is looked at when this action is handled, as a queued script may still raise it. For an
    // alias "n" with the text "north;look", the two new commands are queued first, then "n" itself
    // with its flag raised.
    auto sent = queue(RuntimeAction::SendUnlessCaptured{std::move(captured), text});
    if (!sent) return std::unexpected(std::move(sent.error()).context("Could not send outgoing line to runtime"));
    return {};
}

Result<void> Manager::process_line_inner(std::string_view text, uint32_t depth, const IndexedPatternSet& set,
                                         const std::vector<Trigger>& list, bool use_raw_patterns,
                                         const std::optional<CaptureFlag>& captured, Source source,
                                         bool skip_prompt_triggers) {
    // An alias whose text matches itself would recurse forever; this ends it. A depth equal to
    // kMaxDepth is still processed.
    if (depth > kMaxDepth) return make_error(std::string(kDepthLimitMessage));
    if (set.set.empty()) return {};

    std::vector<int> hits;
    set.set.matches(text, hits);
    // Members are ordered by trigger position: each run of one trigger's
    // members fires that trigger at most once, triggers in list order.
    for (std::size_t run = 0; run < hits.size();) {
        // With trigger_indices {0, 0, 1} and hits {0, 1, 2}, the first run covers hits 0 and 1 for
        // trigger 0, the second covers hit 2 for trigger 1.
        std::size_t index = set.trigger_indices[static_cast<std::size_t>(hits[run])];
        std::size_t end = run;
        while (end < hits.size() && set.trigger_indices[static_cast<std::size_t>(hits[end])] == index) ++end;
        std::size_t first = run;
        // Moved on before the checks below, so that each continue goes to the next trigger instead
        // of looping on this one.
        run = end;

        if (index >= list.size()) continue;
        const Trigger& trigger = list[index];
        if (!trigger.enabled || holds<ScriptAction::None>(trigger.script_action)) continue;
        if (skip_prompt_triggers && trigger.prompt) continue;
        // Tested against the same text as the patterns, so in the raw pass anti-patterns see the
        // raw line.
        if (trigger.anti_patterns.matches_any(text)) continue;

        // The set proposes; the trigger's own expressions decide, the first
        // one that matches giving the captures.
        const auto& expressions = use_raw_patterns ? trigger.raw_patterns : trigger.patterns;
        std::optional<MatchList> matches;
        // Only the patterns the set reported for this trigger are tried, in pattern order. One
        // that gives no captures passes the turn to the next; if none does, the trigger does not
        // fire.
        for (std::size_t k = first; k < end && !matches; ++k) {
            std::size_t j = set.pattern_indices[static_cast<std::size_t>(hits[k])];
            if (j < expressions.size()) matches = expressions[j].captures(text);
        }
        if (!matches) continue;

        const auto& action = trigger.script_action;
        if (auto* raw = get_if<ScriptAction::Raw>(action)) {
            auto sent = queue(RuntimeAction::SendRaw{raw->text});
            if (!sent) return sent;
            // Server lines carry no flag. For a command, the raw text replaces it, so the command
            // itself is held back once that text is queued.
            if (captured) (*captured)->store(true);
        } else if (auto* simple = get_if<ScriptAction::Simple>(action)) {
            // Raised whatever the text holds: a plain-text alias always takes the place of the
            // command it matched, even with an empty text.
            if (captured) (*captured)->store(true);
            auto r = run_simple(simple->text ? std::string_view(*simple->text) : std::string_view(), *matches, depth,
                                source);
            if (!r) return r;
        } else if (auto* script = get_if<ScriptAction::Javascript>(action)) {
            // The flag goes along without being raised, leaving it to the script whether the
            // command is consumed. The depth goes along too, one higher.
            auto sent =
                queue(RuntimeAction::RunScript{script->script_id, *matches, captured, depth + 1, script->owner});
            if (!sent) return sent;
        } else if (auto* function = get_if<ScriptAction::JavascriptFunction>(action)) {
            auto sent = queue(RuntimeAction::CallJavascriptFunction{function->function_id, *matches, captured,
                                                                    depth + 1, function->owner});
            if (!sent) return sent;
        }
    }
    return {};
}

// The order of expanding and cutting depends on the source. With the text "say $1" and "a;b"
// captured, a command gives "say a" and "b", while a server line gives the single command "say
// a;b".
Result<void> Manager::run_simple(std::string_view action_text, const MatchList& matches, uint32_t depth,
                                 Source source) {
    if (source == Source::Command) {
        // The player's own commands: expand, then cut.
        std::string expanded = expand_captures(action_text, matches);
        // The pieces are views into expanded, which therefore has to live until the loop ends. The
        // first failure drops the remaining pieces and goes back to the caller.
        for (std::string_view piece : split_commands(expanded)) {
            auto r = process_nested_outgoing_line(make_shared_string(std::string(piece)), depth + 1);
            if (!r) return r;
        }
        return {};
    }
    // Server text: cut the action's own text first, so that a captured ";"
    // stays inside its one command. Each command stands alone, as if typed: a
    // failure is shown and the others still run.
    for (std::string_view piece : split_commands(action_text)) {
        auto r = process_nested_outgoing_line(make_shared_string(expand_captures(piece, matches)), depth + 1);
        if (!r) {
            auto shown =
                queue(RuntimeAction::Echo{make_shared_string("Error processing command " + r.error().detailed())});
            // An error that was shown counts as handled, so the method still succeeds. Only when
            // the message cannot be queued does the command's own error go back.
            if (!shown) return r;
        }
    }
    return {};
}

// The one way out to the runtime: nothing is carried out here. A failed send comes back as an
// ordinary error with the same message, which stops the matching in progress.
Result<void> Manager::queue(RuntimeAction action) {
    auto sent = script_action_tx_.send(std::move(action));
    if (!sent) return make_error(std::string(sent.error().message()));
    return {};
}

}  // namespace tavrin_core::session::runtime::trigger
