#include "ui/src/components/session_pane.h"

#include <utility>
#include <vector>

#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/models/settings.h"
#include "core/src/tagged_union.h"
#include "platform/logging/src/logging.h"
#include "platform/variant/src/overloaded.h"

namespace tavrin_ui::components::session_pane {

namespace models = tavrin_core::models;
using tavrin_core::get_if;
using tavrin_core::make_shared_string;
using tavrin_core::session::BufferUpdate;
using tavrin_core::session::runtime::RuntimeAction;
using CoreEvent = tavrin_core::session::SessionEvent;
using platform::variant::overloaded;

namespace {

// Shows a warning in the session's output, and so in its log. A closed queue
// shows in the sends that follow.
void warn(const ActionSender& sender, std::string text) {
    (void)sender.send(RuntimeAction::Echo{make_shared_string(std::move(text)), true});
}

}  // namespace

RuntimeLink& RuntimeLink::operator=(RuntimeLink&& other) noexcept {
    if (this != &other) {
        shutdown();
        sender_ = std::exchange(other.sender_, std::nullopt);
    }
    return *this;
}

void RuntimeLink::shutdown() {
    // A session that has already ended cannot be told; nothing is lost.
    if (sender_) (void)sender_->send(RuntimeAction::Shutdown{});
    sender_.reset();
}

SessionPane::SessionPane(SessionId session_id, std::string server_name, std::string profile_name)
    : server_name_(std::move(server_name)),
      profile_name_(std::move(profile_name)),
      buffer_(std::make_shared<TerminalBuffer>(TerminalBuffer::kPaneMaxLines)),
      input_(buffer_),
      selection_(std::make_shared<Selection>()),
      session_id_(session_id) {}

std::pair<SessionPane, gui::Task<Message>> SessionPane::create(SessionId session_id, std::string server_name,
                                                               std::string profile_name) {
    SessionPane pane(session_id, std::move(server_name), std::move(profile_name));
    auto task = gui::Task<Message>::perform(
        [session_id, server = pane.server_name_, profile = pane.profile_name_, root = pane.jsx_root_] {
            auto settings = models::settings::load_settings();
            TLOG_INFO(kLogTarget, "Settings: {}", settings);
            return Message{
                Message::ParamsRead{tavrin_core::session::session_params(session_id, server, profile, settings, root)}};
        });
    return {std::move(pane), std::move(task)};
}

Update SessionPane::update(Message msg) {
    using Task = gui::Task<Message>;
    return std::visit(
        overloaded{
            [&](Message::Close&) {
                return Update{Task::none(), Event::Close{}};
            },
            [&](Message::Activate&) {
                return Update{Task::none(), Event::Activate{}};
            },
            [&](Message::InputFocused&) {
                return Update{Task::none(), Event::InputFocused{}};
            },
            [&](Message::Input& input) { return Update{handle_input(std::move(input.msg))}; },
            [&](Message::SessionEvent& event) { return handle_session_event(std::move(event.event)); },
            [&](Message::Reload&) {
                // The hotkeys stay until the session is rebuilt: a key pressed
                // meanwhile runs what the rebuilt session binds to it.
                // A load still under way read the files before this change.
                ++definitions_generation_;
                // The reloaded session has no definitions until the next load sends them.
                awaiting_definitions_ = true;
                if (runtime_.sender()) (void)runtime_.sender()->send(RuntimeAction::Reload{});
                return Update{};
            },
            [&](Message::Reconnect&) { return Update{reconnect()}; },
            [&](Message::DefinitionsLoaded& loaded) { return Update{definitions_loaded(std::move(loaded))}; },
            [&](Message::ParamsRead& read) {
                // The window's subscription starts the session with them.
                params_ = std::move(read.params);
                map_reader_ = params_->map_reader();
                return Update{};
            },
            [&](Message::ConnectRead& read) {
                connect(std::move(read));
                return Update{};
            },
            // The script widgets changed: the view draws them again.
            [&](Message::WidgetMessage&) { return Update{}; },
        },
        msg.value);
}

gui::Task<Message> SessionPane::handle_input(session_input::Message msg) {
    auto [task, event] = input_.update(std::move(msg));
    if (event) {
        std::visit(overloaded{
                       [&](session_input::Event::Send& send) {
                           SharedString text = make_shared_string(std::move(send.text));
                           if (send.masked)
                               send_command(RuntimeAction::SendMasked{std::move(text)});
                           else
                               send_command(RuntimeAction::Send{std::move(text)});
                       },
                       [&](session_input::Event::HotkeyTriggered& hotkey) {
                           send_command(RuntimeAction::RunHotkey{hotkey.id});
                       },
                   },
                   event->value);
    }
    return std::move(task).map([](session_input::Message m) -> Message { return Message::Input{std::move(m)}; });
}

Update SessionPane::handle_session_event(CoreEvent event) {
    return std::visit(
        overloaded{
            [&](CoreEvent::RuntimeReady& ready) { return Update{runtime_ready(std::move(ready.sender))}; },
            [&](CoreEvent::Connected&) {
                connected_ = true;
                return Update{};
            },
            [&](CoreEvent::Disconnected&) {
                connected_ = false;
                return Update{};
            },
            [&](CoreEvent::UpdateBuffer& update) {
                ++buffer_revision_;
                for (const auto& item : *update.updates) {
                    std::visit(overloaded{
                                   [&](const BufferUpdate::Append& append) { buffer_->append(append.line); },
                                   [&](const BufferUpdate::EnsureNewLine&) { buffer_->ensure_new_line(); },
                                   [&](const BufferUpdate::ReplaceOpenLine& replace) {
                                       buffer_->replace_open_line(replace.shown_bytes, replace.line);
                                   },
                               },
                               item.value);
                }
                return Update{};
            },
            [&](CoreEvent::PerformLineOperation& edit) {
                ++buffer_revision_;
                buffer_->perform_line_operation(edit.line_number, edit.operation);
                return Update{};
            },
            [&](CoreEvent::RegisterHotkey& hotkey) {
                input_.register_hotkey(hotkey.id, std::move(hotkey.definition));
                return Update{};
            },
            [&](CoreEvent::UnregisterHotkey& hotkey) {
                input_.unregister_hotkey(hotkey.id);
                return Update{};
            },
            [&](CoreEvent::ClearHotkeys&) {
                input_.clear_hotkeys();
                return Update{};
            },
            [&](CoreEvent::ServerEcho& echo) {
                input_.set_masked(echo.on);
                return Update{};
            },
            [&](CoreEvent::SetCurrentLocation& location) {
                return Update{gui::Task<Message>::none(),
                              Event::SetCurrentLocation{location.area_id, location.room_number}};
            },
        },
        event.value);
}

gui::Task<Message> SessionPane::runtime_ready(ActionSender sender) {
    // Held at once, so that a pane closed meanwhile still ends its session.
    runtime_.set(std::move(sender));
    // The session holds what they ask until its definitions are in place.
    for (auto& command : std::exchange(unsent_commands_, {})) send_command(std::move(command));
    // A rebuilt session has none of the earlier hotkeys; its own come with its
    // definitions, under new ids.
    input_.clear_hotkeys();
    // The files are read on a worker; a load begun before a later ready (a
    // reload) is outdated when it arrives. The session (started or rebuilt)
    // has no definitions until they arrive, whoever asked for it.
    const uint64_t generation = ++definitions_generation_;
    awaiting_definitions_ = true;
    return gui::Task<Message>::perform([server = server_name_, generation] {
        return Message{Message::DefinitionsLoaded{generation, tavrin_core::session::load_definitions(server)}};
    });
}

gui::Task<Message> SessionPane::definitions_loaded(Message::DefinitionsLoaded loaded) {
    if (loaded.generation != definitions_generation_ || !runtime_.sender()) return gui::Task<Message>::none();
    awaiting_definitions_ = false;
    const ActionSender& sender = *runtime_.sender();
    for (auto& warning : loaded.definitions.warnings) warn(sender, std::move(warning));
    // The definitions go before the connect, so its first lines meet them.
    if (auto sent = sender.send(RuntimeAction::AddDefinitions{std::move(loaded.definitions.batch)}); !sent)
        TLOG_ERROR(kLogTarget, "Failed to send definitions to runtime: {}", sent.error().message());
    // A fresh session connects; one reloaded over a live connection keeps it.
    if (connected_ && !reconnect_after_load_) return gui::Task<Message>::none();
    reconnect_after_load_ = false;
    return gui::Task<Message>::done(Message::Reconnect{});
}

gui::Task<Message> SessionPane::reconnect() {
    TLOG_INFO(kLogTarget, "Connecting to server");
    if (!runtime_.sender()) return gui::Task<Message>::none();
    // Not before the definitions: the load's end connects.
    if (awaiting_definitions_) {
        reconnect_after_load_ = true;
        return gui::Task<Message>::none();
    }
    return gui::Task<Message>::perform(
        [server_name = server_name_, profile_name = profile_name_]() -> std::optional<Message> {
            auto profile = models::profile::load_profile(server_name, profile_name);
            if (!profile) {
                TLOG_ERROR(kLogTarget, "Failed to load profile config: {}", profile.error().message());
                return std::nullopt;
            }
            // A subfolder that cannot be made was reported when the session became ready.
            std::vector<models::server::UnmadeSubdir> unmade;
            auto server = models::server::load_server(server_name, unmade);
            if (!server) {
                TLOG_ERROR(kLogTarget, "Failed to load server config: {}", server.error().message());
                return std::nullopt;
            }
            std::optional<SharedString> on_connect;
            if (!profile->config.send_on_connect.empty())
                on_connect = make_shared_string(profile->config.send_on_connect);
            return Message{Message::ConnectRead{
                RuntimeAction::Connect{make_shared_string(server->config.host), server->config.port, on_connect}}};
        });
}

void SessionPane::connect(Message::ConnectRead read) {
    if (!runtime_.sender()) return;
    // A reload came while the files were read: the load's end connects, with what the files hold then.
    if (awaiting_definitions_) {
        reconnect_after_load_ = true;
        return;
    }
    if (auto sent = runtime_.sender()->send(std::move(read.connect)); !sent)
        TLOG_ERROR(kLogTarget, "Failed to send connect command to session runtime: {}", sent.error().message());
}

void SessionPane::send_command(RuntimeAction action) {
    if (!runtime_.sender()) {
        unsent_commands_.push_back(std::move(action));
        return;
    }
    if (auto sent = runtime_.sender()->send(std::move(action)); !sent)
        TLOG_ERROR(kLogTarget, "Failed to write command to session runtime: {}", sent.error().message());
}

}  // namespace tavrin_ui::components::session_pane
