// What each runtime action does to the session.

#include "core/src/session/runtime/inner.h"
#include "core/src/tagged_union.h"
#include "platform/logging/src/logging.h"
#include "platform/variant/src/overloaded.h"

namespace tavrin_core::session::runtime {

namespace {

using R = Result<ActionResult>;

constexpr const char* kRuntimeTarget = "tavrin_core::session::runtime";

R done() {
    return ActionResult::Continue{};
}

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

trigger::DefinitionSource source_of(bool from_file) {
    return from_file ? trigger::DefinitionSource::File : trigger::DefinitionSource::Script;
}

// A trigger or alias definition that failed is the player's to mend, not the
// session's fault: it is logged as a failed action, and shown as a warning that
// names it, with the engine's message below.
R definition_pushed(const Result<void>& result) {
    if (result) return done();
    if (platform::logging::enabled(platform::logging::Level::Warn))
        TLOG_WARN(kRuntimeTarget, "Error in runtime: {}", result.error().detailed());
    std::vector<RuntimeAction> warning;
    warning.emplace_back(RuntimeAction::Echo{make_shared_string(result.error().with_causes_below()), true});
    return ActionResult::Actions{std::move(warning)};
}

// Only a server line's triggers may edit the line being processed. Their runs
// are the ones without a capture flag: only commands are captured.
script_engine::LineEdits line_edits(const std::optional<CaptureFlag>& captured) {
    return captured ? script_engine::LineEdits::Refused : script_engine::LineEdits::Taken;
}

// How a script's messages name it.
std::string_view owner_of(const SharedString& owner) {
    return owner ? std::string_view(*owner) : script_engine::kUnnamedScript;
}

}  // namespace

Result<ActionResult> Inner::command_cut(std::string_view text, bool secret) {
    std::vector<RuntimeAction> commands;
    cut(text, ";\n", [&](std::string_view piece) {
        commands.emplace_back(RuntimeAction::ProcessCommand{make_shared_string(std::string(piece)), secret});
    });
    return ActionResult::Actions{std::move(commands)};
}

asio::awaitable<Result<void>> Inner::send_lines(std::string_view text, bool masked) {
    std::vector<std::string_view> pieces;
    cut(text, "\n", [&](std::string_view piece) { pieces.push_back(piece); });
    for (auto piece : pieces) {
        FlushOutcome sending = send(piece, masked);
        if (auto sent = co_await deliver(std::move(sending)); !sent) co_return sent;
    }
    FlushOutcome flushing = flush_buffer_updates();
    co_return co_await deliver(std::move(flushing));
}

trigger::Manager::ScriptCompiler Inner::compile_script() {
    return [engine = script_engine_.get()](const std::string& text, const std::string& owner) {
        return engine->add_script(text, owner);
    };
}

Result<ScriptAction> Inner::compile_action(const std::optional<std::string>& script, models::ScriptLang language,
                                           std::string_view owner) {
    if (language == models::ScriptLang::Plaintext)
        return ScriptAction::Simple{make_shared_string(script.value_or(std::string()))};
    auto id = script_engine_->add_definition_script(script.value_or(std::string()), language, owner);
    if (!id) return std::unexpected(std::move(id.error()));
    return ScriptAction::Javascript{*id, make_shared_string(std::string(owner))};
}

ActionResult Inner::finish_script(Result<script_engine::ScriptRun> ran, uint32_t depth, std::string_view error_prefix) {
    if (ran && ran->command) {
        if (auto sent = trigger_manager_->process_nested_outgoing_line(std::move(*ran->command), depth + 1); !sent)
            ran = std::unexpected(std::move(sent.error()));
    }
    if (!ran) return ActionResult::Echo{with_detail(error_prefix, ran.error())};
    return std::move(ran->outcome);
}

Inner::Handling Inner::handle_action(RuntimeAction& action) {
    if (loop_state_->commands.hold(action)) return done();
    return std::visit([this](auto& a) -> Handling { return handle(a); }, action.value);
}

// Handled at once.

bool Inner::can_commit_now() const {
    return !loop_state_->actions.has_script(*script_action_rx_);
}

void Inner::begin_line(const StyledLine& line) {
    // A row decided while an earlier one waits for its commit: the earlier
    // one's triggers still run first, and this row is theirs after that commit.
    if (loop_state_->awaiting_commit.empty()) script_engine_->set_current_line(line);
}

void Inner::end_line() {
    auto& awaiting = loop_state_->awaiting_commit;
    if (awaiting.empty())
        script_engine_->set_current_line(std::nullopt);
    else
        script_engine_->set_current_line(awaiting.front().line);
}

void Inner::decided(StyledLine row, bool ends, bool ends_prompt) {
    std::vector<HeldOutput::Text> after = loop_state_->held_output.take();
    if (can_commit_now()) {
        if (ends_prompt)
            commit_ended_prompt(row);
        else
            commit_row(std::move(row), ends);
        show_own(after);
        return;
    }
    ActionStack& stack = loop_state_->actions;
    stack.take_consequences(*script_action_rx_);
    if (ends)
        stack.push_waiting(RuntimeAction::CommitLine{row});
    else
        stack.push_waiting(RuntimeAction::CommitPartialLine{row});
    loop_state_->awaiting_commit.push_back(
        LoopState::AwaitingCommit{std::move(row), !ends, ends_prompt, std::move(after)});
}

Result<ActionResult> Inner::commit_awaiting() {
    LoopState::AwaitingCommit awaiting = std::move(loop_state_->awaiting_commit.front());
    loop_state_->awaiting_commit.pop_front();
    if (awaiting.ends_prompt)
        commit_ended_prompt(awaiting.line);
    else
        commit_row(std::move(awaiting.line), !awaiting.prompt);
    show_own(awaiting.after);
    return ActionResult::Continue{};
}

Inner::Handling Inner::handle(RuntimeAction::IncomingLine& a) {
    // Its line end decides the row a line: every trigger sees it whole.
    const bool pieces_came = loop_state_->row.open();
    std::optional<StyledLine> prompt = std::exchange(loop_state_->prompt_awaiting_line_end, std::nullopt);
    if (prompt && !pieces_came && a.line.text().empty()) {
        // It ends the prompt's row, which is no row of its own: the prompt is
        // a line for the triggers that have not seen it.
        begin_line(*prompt);
        auto processed = trigger_manager_->process_ended_prompt(*prompt);
        decided(std::move(*prompt), true, /*ends_prompt=*/true);
        if (!processed) return R{ActionResult::Echo{with_detail("Error processing line ", processed.error())}};
        return done();
    }
    ServerRow::Whole whole = loop_state_->row.end(std::move(a.line));
    ScreenLine& screen = loop_state_->screen;
    if (pieces_came && screen.streamed_bytes > 0 && whole.all_shown) {
        // Its pieces show in the pane, all of them: its rest may complete them.
        screen.streamed_whole = whole.line;
        screen.streamed_rest = std::move(whole.rest);
    }
    begin_line(whole.line);
    if (auto processed = trigger_manager_->process_incoming_line(whole.line); !processed) {
        decided(std::move(whole.line), true);
        return R{ActionResult::Echo{with_detail("Error processing line ", processed.error())}};
    }
    decided(std::move(whole.line), true);
    return done();
}

Inner::Handling Inner::handle(RuntimeAction::PartialLine& a) {
    take_piece(a.line);
    return done();
}

void Inner::take_piece(const StyledLine& piece) {
    ServerRow& row = loop_state_->row;
    const auto now = ServerRow::Clock::now();
    row.add(piece, now);
    loop_state_->prompt_awaiting_line_end.reset();
    // A long line still streaming shows as it comes, where nothing else is to
    // show before it.
    if (!row.streaming(now) || !loop_state_->awaiting_commit.empty() || !can_commit_now()) return;
    ScreenLine& screen = loop_state_->screen;
    for (StyledLine& shown : row.take_unshown()) {
        screen.streamed_bytes += shown.text().size();
        output_.append(std::move(shown));
    }
    screen.open = true;
}

void Inner::decide_prompt(bool run_triggers) {
    ServerRow::Whole whole = loop_state_->row.end(StyledLine());
    if (loop_state_->screen.streamed_bytes > 0 && whole.all_shown) loop_state_->screen.streamed_whole = whole.line;
    // At the connection's end no line end follows.
    loop_state_->prompt_awaiting_line_end =
        run_triggers ? std::optional<StyledLine>(whole.line) : std::optional<StyledLine>();
    if (run_triggers) {
        begin_line(whole.line);
        if (auto processed = trigger_manager_->process_partial_line(whole.line); !processed)
            (void)script_action_tx_.send(RuntimeAction::Echo{
                make_shared_string(with_detail("Error processing partial line ", processed.error()))});
    }
    decided(std::move(whole.line), false);
}

bool Inner::decide_prompt_if_due(LazyNow& now) {
    auto at = loop_state_->row.prompt_at();
    if (!at || action_rx_->len() > 0 || now() < *at) return false;
    decide_prompt(true);
    return true;
}

Inner::Handling Inner::handle(RuntimeAction::CommitLine&) {
    return commit_awaiting();
}

R Inner::handle(RuntimeAction::CommitPartialLine&) {
    return commit_awaiting();
}

R Inner::handle(RuntimeAction::Send& a) {
    if (a.secret) quiet_sends_ = true;
    const std::string& text = *a.text;
    // "=" sends the rest as one command, uncut. It is a list of one all the
    // same, so that what it causes goes out before the script's next send.
    if (!text.empty() && text.front() == '=') {
        std::vector<RuntimeAction> command;
        command.emplace_back(RuntimeAction::ProcessCommand{make_shared_string(text.substr(1)), a.secret});
        return ActionResult::Actions{std::move(command)};
    }
    return command_cut(text, a.secret);
}

R Inner::handle(RuntimeAction::ProcessCommand& a) {
    if (a.secret) quiet_sends_ = true;
    script_engine_->set_is_captured(false);
    if (auto processed = trigger_manager_->process_nested_outgoing_line(a.text, 0); !processed)
        return ActionResult::Echo{with_detail("Error processing command ", processed.error())};
    return done();
}

// A trigger's or alias's script captures its line unless it says otherwise.
template <typename Run>
ActionResult Inner::run_capturing(Run run, uint32_t depth, const std::optional<CaptureFlag>& captured,
                                  std::string_view error_prefix) {
    script_engine_->set_is_captured(true);
    ActionResult result = finish_script(run(), depth, error_prefix);
    if (script_engine_->get_is_captured() && captured) (*captured)->store(true);
    return result;
}

R Inner::handle(RuntimeAction::RunScript& a) {
    return run_capturing(
        [&] { return script_engine_->run_script(a.script_id, a.matches, line_edits(a.captured), owner_of(a.owner)); },
        a.depth, a.captured, "JavaScript Error: ");
}

R Inner::handle(RuntimeAction::CallJavascriptFunction& a) {
    return run_capturing(
        [&] {
            return script_engine_->call_javascript_function(a.function_id, a.matches, line_edits(a.captured),
                                                            owner_of(a.owner));
        },
        a.depth, a.captured, "Error in Javascript Function: ");
}

R Inner::handle(RuntimeAction::Connect& a) {
    if (connection_) connection_->end_now();  // its end is reported before the new start
    auto next = std::make_unique<connection::Connection>(action_tx_, executor_);
    if (a.on_connect) next->on_connect(action_tx_, *a.on_connect);
    next->connect(*a.host, a.port);
    connection_ = std::move(next);
    return done();
}

R Inner::handle(RuntimeAction::AddAlias& a) {
    // Plain text becomes a simple alias; a script is compiled (TypeScript
    // transpiled first). The definition's enabled flag is kept.
    return definition_pushed(
        trigger_manager_->push_alias_definition(a.name, *a.definition, compile_script(), source_of(a.from_file)));
}

R Inner::handle(RuntimeAction::AddJavascriptFunctionAlias& a) {
    return definition_pushed(trigger::named_failure(
        trigger_manager_->push_javascript_function_alias(a.name, a.patterns, a.function_id), "Alias", *a.name, ""));
}

R Inner::handle(RuntimeAction::AddTrigger& a) {
    return definition_pushed(
        trigger_manager_->push_trigger_definition(a.name, *a.definition, compile_script(), source_of(a.from_file)));
}

R Inner::handle(RuntimeAction::AddDefinitions& a) {
    // One add each, handled next in this order, so each reports as it would
    // alone (a hotkey registers with the pane, a bad pattern is shown with the
    // file it came from); then the commands that waited for them.
    std::vector<RuntimeAction> adds;
    if (a.batch) {
        const DefinitionBatch& batch = *a.batch;
        adds.reserve(batch.hotkeys.size() + batch.triggers.size() + batch.aliases.size() + 1);
        for (const auto& [name, definition] : batch.hotkeys)
            adds.emplace_back(RuntimeAction::AddHotkey{name, definition});
        for (const auto& [name, definition] : batch.triggers)
            adds.emplace_back(RuntimeAction::AddTrigger{name, definition, true});
        for (const auto& [name, definition] : batch.aliases)
            adds.emplace_back(RuntimeAction::AddAlias{name, definition, true});
    }
    adds.emplace_back(RuntimeAction::DefinitionsInPlace{});
    return ActionResult::Actions{std::move(adds)};
}

R Inner::handle(RuntimeAction::DefinitionsInPlace&) {
    std::vector<RuntimeAction> held = loop_state_->commands.release();
    if (held.empty()) return done();
    return ActionResult::Actions{std::move(held)};
}

R Inner::handle(RuntimeAction::AddJavascriptFunctionTrigger& a) {
    return definition_pushed(trigger::named_failure(
        trigger_manager_->push_trigger(a.name, a.patterns, a.raw_patterns, a.anti_patterns,
                                       ScriptAction::JavascriptFunction{a.function_id}, a.prompt, a.enabled),
        "Trigger", *a.name, ""));
}

R Inner::handle(RuntimeAction::SetAliasEnabled& a) {
    trigger_manager_->enable_alias(*a.name, a.enabled);
    return done();
}

R Inner::handle(RuntimeAction::SetTriggerEnabled& a) {
    trigger_manager_->enable_trigger(*a.name, a.enabled);
    return done();
}

R Inner::handle(RuntimeAction::Reload&) {
    return ActionResult::Reload{};
}

R Inner::handle(RuntimeAction::Shutdown&) {
    return ActionResult::Close{};
}

R Inner::handle(RuntimeAction::Noop&) {
    return done();
}

// Handled with waits (event sends, flushes).

asio::awaitable<R> Inner::handle(RuntimeAction::Flush&) {
    FlushOutcome flushing = flush_buffer_updates();
    if (auto sent = co_await deliver(std::move(flushing)); !sent) co_return std::unexpected(sent.error());
    co_return done();
}

asio::awaitable<R> Inner::handle(RuntimeAction::SendRaw& a) {
    if (auto sent = co_await send_lines(*a.text); !sent) co_return std::unexpected(sent.error());
    co_return done();
}

asio::awaitable<R> Inner::handle(RuntimeAction::SendMasked& a) {
    if (auto sent = co_await send_lines(*a.text, /*masked=*/true); !sent) co_return std::unexpected(sent.error());
    co_return done();
}

asio::awaitable<R> Inner::handle(RuntimeAction::SendUnlessCaptured& a) {
    if (a.captured->load()) co_return done();
    if (auto sent = co_await send_lines(*a.text); !sent) co_return std::unexpected(sent.error());
    co_return done();
}

asio::awaitable<R> Inner::handle(RuntimeAction::Echo& a) {
    FlushOutcome echoing = a.warn ? echo_warn_str(*a.text) : echo_str(*a.text);
    if (auto sent = co_await deliver(std::move(echoing)); !sent) co_return std::unexpected(sent.error());
    co_return done();
}

asio::awaitable<R> Inner::handle(RuntimeAction::BufferLineOperation& a) {
    // An edit of the pane's open line is made here, where the pane and the log
    // both follow it: at once on what it shows, or, while a row's commit onto
    // it waits or a row streams there, at that commit.
    if (a.line_number == output_.open_line_number()) {
        ScreenLine& screen = loop_state_->screen;
        const bool commit_waits = screen.streamed_bytes > 0 || !loop_state_->awaiting_commit.empty();
        if (commit_waits || screen.open) {
            screen.kept_edits.push_back(a.operation);
            if (!commit_waits) make_kept_edits();
            co_return done();
        }
    }
    SessionEvent event = SessionEvent::PerformLineOperation{a.line_number, a.operation};
    co_return co_await report(std::move(event));
}

asio::awaitable<R> Inner::handle(RuntimeAction::AddHotkey& a) {
    const std::string owner = script_action::script_owner("hotkey", *a.name);
    auto compiled = compile_action(a.definition->script, a.definition->language, owner);
    ScriptAction script_action;
    if (compiled) {
        script_action = std::move(*compiled);
    } else {
        FlushOutcome warning = echo_warn_str(with_detail("Error adding script: ", compiled.error()));
        if (auto warned = co_await deliver(std::move(warning)); !warned) co_return std::unexpected(warned.error());
    }
    HotkeyId id = loop_state_->hotkeys.add(*a.definition, std::move(script_action));
    SessionEvent event = SessionEvent::RegisterHotkey{id, *a.definition};
    co_return co_await report(std::move(event));
}

asio::awaitable<R> Inner::handle(RuntimeAction::RunHotkey& a) {
    HotkeyTable::Resolved resolved = loop_state_->hotkeys.resolve(a.id);
    if (!resolved.known) co_return make_error(fmt::format("Hotkey {} not found", a.id.value));
    // Pressed before a rebuild, on keys that are bound to nothing now.
    if (!resolved.action) co_return done();
    static const MatchList kNoMatches = std::make_shared<const MatchList::element_type>();
    const auto& value = resolved.action->value;
    if (auto* raw = std::get_if<ScriptAction::Raw>(&value)) {
        SharedString text = raw->text;
        FlushOutcome sending = send(*text);
        if (auto sent = co_await deliver(std::move(sending)); !sent) co_return std::unexpected(sent.error());
        co_return done();
    }
    co_return std::visit(platform::variant::overloaded{
                             [](const ScriptAction::None&) -> R { return done(); },
                             [](const ScriptAction::Raw&) -> R { return done(); },  // sent above
                             [&](const ScriptAction::Simple& simple) -> R { return command_cut(*simple.text); },
                             [&](const ScriptAction::Javascript& script) -> R {
                                 return finish_script(script_engine_->run_script(script.script_id, kNoMatches,
                                                                                 script_engine::LineEdits::Refused,
                                                                                 owner_of(script.owner)),
                                                      0, "Error in Javascript Function: ");
                             },
                             [&](const ScriptAction::JavascriptFunction& function) -> R {
                                 return finish_script(script_engine_->call_javascript_function(
                                                          function.function_id, kNoMatches,
                                                          script_engine::LineEdits::Refused, owner_of(function.owner)),
                                                      0, "Error calling Javascript Function: ");
                             },
                         },
                         value);
}

asio::awaitable<R> Inner::handle(RuntimeAction::SetCurrentLocation& a) {
    SessionEvent event = SessionEvent::SetCurrentLocation{a.area_id, a.room_number};
    co_return co_await report(std::move(event));
}

asio::awaitable<R> Inner::handle(RuntimeAction::ServerEcho& a) {
    if (auto told = co_await set_server_echo(a.on); !told) co_return std::unexpected(told.error());
    co_return done();
}

asio::awaitable<Result<void>> Inner::set_server_echo(bool on) {
    if (loop_state_->server_echoes == on) co_return Result<void>{};
    loop_state_->server_echoes = on;
    SessionEvent event = SessionEvent::ServerEcho{on};
    co_return co_await send_event(std::move(event));
}

asio::awaitable<R> Inner::handle(RuntimeAction::Connected&) {
    SessionEvent event = SessionEvent::Connected{};
    co_return co_await report(std::move(event));
}

asio::awaitable<R> Inner::handle(RuntimeAction::Disconnected&) {
    // Nothing more comes on this connection: a row still arriving is shown as
    // it came, without triggers, and what waited for it shows after it.
    if (loop_state_->row.open()) decide_prompt(/*run_triggers=*/false);
    // The next connection's first line end ends no prompt of this one.
    loop_state_->prompt_awaiting_line_end.reset();
    // The next connection starts with the player's typing echoed.
    if (auto told = co_await set_server_echo(false); !told) co_return std::unexpected(told.error());
    SessionEvent event = SessionEvent::Disconnected{};
    co_return co_await report(std::move(event));
}

asio::awaitable<R> Inner::report(SessionEvent event) {
    if (auto sent = co_await send_event(std::move(event)); !sent) co_return std::unexpected(sent.error());
    co_return done();
}

}  // namespace tavrin_core::session::runtime
