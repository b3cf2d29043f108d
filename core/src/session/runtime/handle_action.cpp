// What each runtime action does to the session.

#include "core/src/session/runtime.h"
#include "core/src/tagged_union.h"

namespace tavrin_core::session::runtime {

namespace {

// Cuts at every separator, keeping empty pieces.
template <typename F>
void cut(std::string_view text, std::string_view separators, F&& piece) {
    for (;;) {
        size_t at = text.find_first_of(separators);
        piece(text.substr(0, at));
        if (at == std::string_view::npos) return;
        text.remove_prefix(at + 1);
    }
}

std::string with_detail(std::string_view prefix, const Error& error) {
    return std::string(prefix) + error.detailed();
}

}  // namespace

Result<ActionResult> Inner::command_cut(std::string_view text) {
    std::vector<RuntimeAction> commands;
    cut(text, ";\n", [&](std::string_view piece) {
        commands.emplace_back(RuntimeAction::ProcessCommand{make_shared_string(std::string(piece))});
    });
    return ActionResult::Actions{std::move(commands)};
}

asio::awaitable<Result<void>> Inner::send_lines(std::string_view text) {
    std::vector<std::string_view> pieces;
    cut(text, "\n", [&](std::string_view piece) { pieces.push_back(piece); });
    for (auto piece : pieces) {
        FlushOutcome sending = send(piece);
        if (auto sent = co_await deliver(std::move(sending)); !sent) co_return sent;
    }
    FlushOutcome flushing = flush_buffer_updates();
    co_return co_await deliver(std::move(flushing));
}

trigger::Manager::ScriptCompiler Inner::compile_script() {
    return [engine = script_engine.get()](const std::string& text) { return engine->add_script(text); };
}

Result<ScriptAction> Inner::compile_action(const std::optional<std::string>& script, models::ScriptLang language) {
    if (language == models::ScriptLang::Plaintext)
        return ScriptAction::Simple{make_shared_string(script.value_or(std::string()))};
    auto id = script_engine->add_definition_script(script.value_or(std::string()), language);
    if (!id) return std::unexpected(std::move(id.error()));
    return ScriptAction::Javascript{*id};
}

std::optional<Result<ActionResult>> Inner::handle_action_at_once(RuntimeAction& action) {
    using R = Result<ActionResult>;
    const R done = ActionResult::Continue{};

    if (auto* a = get_if<RuntimeAction::IncomingLine>(action)) {
        script_engine->set_current_line(std::weak_ptr<const styled_line::StyledLine>(a->line));
        if (auto processed = trigger_manager->process_incoming_line(a->line); !processed)
            return ActionResult::Echo{with_detail("Error processing line ", processed.error())};
        return done;
    }
    if (auto* a = get_if<RuntimeAction::PartialLine>(action)) {
        script_engine->set_current_line(std::weak_ptr<const styled_line::StyledLine>(a->line));
        if (auto processed = trigger_manager->process_partial_line(a->line); !processed)
            return ActionResult::Echo{with_detail("Error processing partial line ", processed.error())};
        return done;
    }
    if (auto* a = get_if<RuntimeAction::CommitLine>(action)) {
        commit(a->line, true);
        return done;
    }
    if (auto* a = get_if<RuntimeAction::CommitPartialLine>(action)) {
        commit(a->line, false);
        return done;
    }
    if (auto* a = get_if<RuntimeAction::Send>(action)) {
        if (a->secret) quiet_sends_ = true;
        const std::string& text = *a->text;
        if (!text.empty() && text.front() == '=') {
            if (auto processed =
                    trigger_manager->process_nested_outgoing_line(make_shared_string(text.substr(1)), 0);
                !processed)
                return ActionResult::Echo{with_detail("Error processing command ", processed.error())};
            return done;
        }
        return command_cut(text);
    }
    if (auto* a = get_if<RuntimeAction::ProcessCommand>(action)) {
        script_engine->set_is_captured(false);
        if (auto processed = trigger_manager->process_nested_outgoing_line(a->text, 0); !processed)
            return ActionResult::Echo{with_detail("Error processing command ", processed.error())};
        return done;
    }
    if (auto* a = get_if<RuntimeAction::RunScript>(action)) {
        script_engine->set_is_captured(true);
        auto ran = script_engine->run_script(*trigger_manager, a->script_id, a->matches, a->depth);
        R result = ran ? std::move(*ran) : ActionResult::Echo{with_detail("JavaScript Error: ", ran.error())};
        if (script_engine->get_is_captured() && a->captured) (*a->captured)->store(true);
        return result;
    }
    if (auto* a = get_if<RuntimeAction::CallJavascriptFunction>(action)) {
        script_engine->set_is_captured(true);
        auto ran = script_engine->call_javascript_function(*trigger_manager, a->function_id, a->matches, a->depth);
        R result =
            ran ? std::move(*ran) : ActionResult::Echo{with_detail("Error in Javascript Function: ", ran.error())};
        if (script_engine->get_is_captured() && a->captured) (*a->captured)->store(true);
        return result;
    }
    if (auto* a = get_if<RuntimeAction::Connect>(action)) {
        auto next = std::make_unique<connection::Connection>(action_tx, executor_);
        if (a->on_connect) next->on_connect(action_tx, *a->on_connect);
        next->connect(*a->host, a->port);
        connection.reset();  // the old task ends after the new one has started
        connection = std::move(next);
        return done;
    }
    if (auto* a = get_if<RuntimeAction::AddAlias>(action)) {
        // Plain text becomes a simple alias; a script is compiled (TypeScript
        // transpiled first). The definition's enabled flag is kept.
        if (auto pushed = trigger_manager->push_alias_definition(a->name, a->definition, compile_script()); !pushed)
            return std::unexpected(pushed.error());
        return done;
    }
    if (auto* a = get_if<RuntimeAction::AddJavascriptFunctionAlias>(action)) {
        if (auto pushed = trigger_manager->push_javascript_function_alias(a->name, a->patterns, a->function_id);
            !pushed)
            return std::unexpected(pushed.error());
        return done;
    }
    if (auto* a = get_if<RuntimeAction::AddTrigger>(action)) {
        if (auto pushed = trigger_manager->push_trigger_definition(a->name, a->definition, compile_script()); !pushed)
            return std::unexpected(pushed.error());
        return done;
    }
    if (auto* a = get_if<RuntimeAction::AddJavascriptFunctionTrigger>(action)) {
        if (auto pushed = trigger_manager->push_trigger(a->name, a->patterns, a->raw_patterns, a->anti_patterns,
                                                        ScriptAction::JavascriptFunction{a->function_id}, a->prompt,
                                                        a->enabled);
            !pushed)
            return std::unexpected(pushed.error());
        return done;
    }
    if (auto* a = get_if<RuntimeAction::SetAliasEnabled>(action)) {
        trigger_manager->enable_alias(*a->name, a->enabled);
        return done;
    }
    if (auto* a = get_if<RuntimeAction::SetTriggerEnabled>(action)) {
        trigger_manager->enable_trigger(*a->name, a->enabled);
        return done;
    }
    if (holds<RuntimeAction::Reload>(action)) return ActionResult::Reload{};
    if (holds<RuntimeAction::Shutdown>(action)) return ActionResult::Close{};
    if (holds<RuntimeAction::Noop>(action)) return done;
    return std::nullopt;
}

asio::awaitable<Result<ActionResult>> Inner::handle_action(RuntimeAction action) {
    using R = Result<ActionResult>;
    const R done = ActionResult::Continue{};
    if (auto at_once = handle_action_at_once(action)) co_return std::move(*at_once);

    if (auto* a = get_if<RuntimeAction::Flush>(action)) {
        (void)a;
        FlushOutcome flushing = flush_buffer_updates();
        if (auto sent = co_await deliver(std::move(flushing)); !sent) co_return std::unexpected(sent.error());
        co_return done;
    }
    if (auto* a = get_if<RuntimeAction::SendRaw>(action)) {
        if (auto sent = co_await send_lines(*a->text); !sent) co_return std::unexpected(sent.error());
        co_return done;
    }
    if (auto* a = get_if<RuntimeAction::SendUnlessCaptured>(action)) {
        if (a->captured->load()) co_return done;
        if (auto sent = co_await send_lines(*a->text); !sent) co_return std::unexpected(sent.error());
        co_return done;
    }
    if (auto* a = get_if<RuntimeAction::Echo>(action)) {
        FlushOutcome echoing = echo_str(*a->text);
        if (auto sent = co_await deliver(std::move(echoing)); !sent) co_return std::unexpected(sent.error());
        co_return done;
    }
    if (auto* a = get_if<RuntimeAction::BufferLineOperation>(action)) {
        SessionEvent event = SessionEvent::PerformLineOperation{a->line_number, a->operation};
        if (auto sent = co_await send_event(std::move(event)); !sent)
            co_return std::unexpected(sent.error());
        co_return done;
    }
    if (auto* a = get_if<RuntimeAction::AddHotkey>(action)) {
        HotkeyId id{next_hotkey_id++};
        auto compiled = compile_action(a->definition.script, a->definition.language);
        ScriptAction script_action;
        if (compiled) {
            script_action = std::move(*compiled);
        } else {
            FlushOutcome warning = echo_warn_str(with_detail("Error adding script: ", compiled.error()));
            if (auto warned = co_await deliver(std::move(warning)); !warned) co_return std::unexpected(warned.error());
        }
        hotkey_actions.emplace(id, std::move(script_action));
        SessionEvent event = SessionEvent::RegisterHotkey{id, a->definition};
        if (auto sent = co_await send_event(std::move(event)); !sent)
            co_return std::unexpected(sent.error());
        co_return done;
    }
    if (auto* a = get_if<RuntimeAction::RunHotkey>(action)) {
        auto found = hotkey_actions.find(a->id);
        if (found == hotkey_actions.end()) co_return make_error(fmt::format("Hotkey {} not found", a->id.value));
        const auto& value = found->second.value;
        if (auto* raw = std::get_if<ScriptAction::Raw>(&value)) {
            SharedString text = raw->text;
            FlushOutcome sending = send(*text);
            if (auto sent = co_await deliver(std::move(sending)); !sent) co_return std::unexpected(sent.error());
            co_return done;
        }
        if (auto* simple = std::get_if<ScriptAction::Simple>(&value)) co_return command_cut(*simple->text);
        static const MatchList kNoMatches = std::make_shared<const MatchList::element_type>();
        if (auto* script = std::get_if<ScriptAction::Javascript>(&value)) {
            auto ran = script_engine->run_script(*trigger_manager, script->script_id, kNoMatches, 0);
            if (!ran) co_return ActionResult::Echo{with_detail("Error in Javascript Function: ", ran.error())};
            co_return std::move(*ran);
        }
        if (auto* function = std::get_if<ScriptAction::JavascriptFunction>(&value)) {
            auto ran = script_engine->call_javascript_function(*trigger_manager, function->function_id, kNoMatches, 0);
            if (!ran) co_return ActionResult::Echo{with_detail("Error calling Javascript Function: ", ran.error())};
            co_return std::move(*ran);
        }
        co_return done;
    }
    if (auto* a = get_if<RuntimeAction::SetMapperCurrentLocation>(action)) {
        SessionEvent event = SessionEvent::SetCurrentLocation{a->area_id, a->room_number};
        if (auto sent = co_await send_event(std::move(event)); !sent)
            co_return std::unexpected(sent.error());
        co_return done;
    }
    if (holds<RuntimeAction::Connected>(action)) {
        SessionEvent event = SessionEvent::Connected{};
        if (auto sent = co_await send_event(std::move(event)); !sent) co_return std::unexpected(sent.error());
        co_return done;
    }
    if (holds<RuntimeAction::Disconnected>(action)) {
        SessionEvent event = SessionEvent::Disconnected{};
        if (auto sent = co_await send_event(std::move(event)); !sent)
            co_return std::unexpected(sent.error());
        co_return done;
    }
    co_return done;
}

}  // namespace tavrin_core::session::runtime
