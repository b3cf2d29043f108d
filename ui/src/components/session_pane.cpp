#include "ui/src/components/session_pane.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/src/models/aliases.h"
#include "core/src/models/hotkeys.h"
#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/models/settings.h"
#include "core/src/models/triggers.h"
#include "core/src/tagged_union.h"
#include "map/src/backends/cloud.h"
#include "platform/logging/src/logging.h"

namespace tavrin_ui::components::session_pane {

namespace models = tavrin_core::models;
using tavrin_core::get_if;
using tavrin_core::make_shared_string;
using tavrin_core::session::BufferUpdate;
using tavrin_core::session::runtime::RuntimeAction;
using CoreEvent = tavrin_core::session::SessionEvent;

namespace {

template <class... F>
struct overloaded : F... {
    using F::operator()...;
};

// The texts of one kind of automation definition.
struct DefinitionKind {
    const char* loading;
    const char* send_failed;
    const char* load_failed;
};

// Shows a warning in the session's output, and so in its log. A closed queue
// shows in the sends that follow.
void warn(const ActionSender& sender, std::string text) {
    (void)sender.send(RuntimeAction::Echo{make_shared_string(std::move(text)), true});
}

// Loads one kind of definition and sends each (by name, for a stable order) as
// the action `make` builds; failures are logged and the rest goes on. A file
// that does not load is named, with the reason, in the log and in the session.
template <class Load, class Make>
void send_definitions(const ActionSender& sender, const std::string& server, const DefinitionKind& kind, Load load,
                      Make make) {
    TLOG_INFO(kLogTarget, "{}", kind.loading);
    auto definitions = load(server);
    if (!definitions) {
        TLOG_WARN(kLogTarget, "{}{}: {}", kind.load_failed, server, definitions.error().one_line());
        warn(sender, definitions.error().with_causes_below());
        return;
    }
    std::vector<std::pair<std::string, typename decltype(definitions)::value_type::mapped_type>> sorted(
        definitions->begin(), definitions->end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, definition] : sorted) {
        if (auto sent = sender.send(make(make_shared_string(name), std::move(definition))); !sent)
            TLOG_ERROR(kLogTarget, "{}{}", kind.send_failed, sent.error().message());
    }
}

std::optional<Mapper> mapper_from(const models::settings::Settings& settings) {
    if (!settings.api_key) return std::nullopt;
    return Mapper(std::make_shared<tavrin_map::backends::cloud::CloudMapper>(
        tavrin_map::backends::cloud::kServiceBaseUrl, *settings.api_key));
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
      session_id_(session_id) {
    auto settings = models::settings::load_settings();
    TLOG_INFO(kLogTarget, "Settings: {}", settings);
    auto profile = models::profile::load_profile(server_name_, profile_name_);
    auto caption = make_shared_string(profile ? profile->config.caption : std::string());
    mapper_ = mapper_from(settings);

    auto params = std::make_shared<SessionParams>();
    params->server_name = make_shared_string(server_name_);
    params->profile_name = make_shared_string(profile_name_);
    params->caption = std::move(caption);
    params->jsx_root = jsx_root_;
    params->mapper = mapper_;
    params->session_id = session_id_;
    params_ = std::move(params);
}

gui::Task<Message> SessionPane::update(Message msg) {
    return std::visit(overloaded{
                          [&](Message::Input& input) { return handle_input(std::move(input.msg)); },
                          [&](Message::Send& send_msg) {
                              send(RuntimeAction::Send{std::move(send_msg.text)});
                              return gui::Task<Message>::none();
                          },
                          [&](Message::HotkeyTriggered& hotkey) {
                              send(RuntimeAction::RunHotkey{hotkey.id});
                              return gui::Task<Message>::none();
                          },
                          [&](Message::Reload&) {
                              input_.clear_hotkeys();
                              if (runtime_.sender()) (void)runtime_.sender()->send(RuntimeAction::Reload{});
                              return gui::Task<Message>::none();
                          },
                          [&](Message::Reconnect&) {
                              reconnect();
                              return gui::Task<Message>::none();
                          },
                          [&](Message::SessionEvent& event) { return handle_session_event(std::move(event.event)); },
                          [&](auto&) { return gui::Task<Message>::none(); },
                      },
                      msg.value);
}

gui::Task<Message> SessionPane::handle_input(session_input::Message msg) {
    return input_.update(std::move(msg)).map([](session_input::Event event) -> Message {
        if (auto* send = get_if<session_input::Event::Send>(event))
            return Message::Send{make_shared_string(std::move(send->text))};
        return Message::HotkeyTriggered{std::get<session_input::Event::HotkeyTriggered>(event.value).id};
    });
}

gui::Task<Message> SessionPane::handle_session_event(CoreEvent event) {
    return std::visit(overloaded{
                          [&](CoreEvent::RuntimeReady& ready) { return runtime_ready(std::move(ready.sender)); },
                          [&](CoreEvent::Connected&) {
                              connected_ = true;
                              return gui::Task<Message>::none();
                          },
                          [&](CoreEvent::Disconnected&) {
                              connected_ = false;
                              return gui::Task<Message>::none();
                          },
                          [&](CoreEvent::UpdateBuffer& update) {
                              ++buffer_revision_;
                              for (const auto& item : *update.updates) {
                                  if (auto* append = get_if<BufferUpdate::Append>(item))
                                      buffer_->append(append->line);
                                  else if (auto* replace = get_if<BufferUpdate::ReplaceOpenLine>(item))
                                      buffer_->replace_open_line(replace->shown_bytes, replace->line);
                                  else
                                      buffer_->ensure_new_line();
                              }
                              return gui::Task<Message>::none();
                          },
                          [&](CoreEvent::PerformLineOperation& edit) {
                              ++buffer_revision_;
                              buffer_->perform_line_operation(edit.line_number, edit.operation);
                              return gui::Task<Message>::none();
                          },
                          [&](CoreEvent::RegisterHotkey& hotkey) {
                              input_.register_hotkey(hotkey.id, std::move(hotkey.definition));
                              return gui::Task<Message>::none();
                          },
                          [&](CoreEvent::UnregisterHotkey& hotkey) {
                              input_.unregister_hotkey(hotkey.id);
                              return gui::Task<Message>::none();
                          },
                          [&](CoreEvent::ClearHotkeys&) {
                              input_.clear_hotkeys();
                              return gui::Task<Message>::none();
                          },
                          [&](CoreEvent::SetCurrentLocation& location) {
                              return gui::Task<Message>::done(
                                  Message::SetMapperCurrentLocation{location.area_id, location.room_number});
                          },
                      },
                      event.value);
}

gui::Task<Message> SessionPane::runtime_ready(ActionSender sender) {
    // Makes sure the server's folders exist. One that cannot be made does not
    // stop the session: it goes on without what needed that folder, and says
    // which it is (the session's log says so for its own folder).
    std::vector<models::server::UnmadeSubdir> unmade;
    if (auto server = models::server::load_server(server_name_, unmade); !server)
        TLOG_ERROR(kLogTarget, "Failed to load server config: {}", server.error().message());
    for (const auto& folder : unmade) {
        if (folder.name == models::server::kLogsSubdir) continue;
        TLOG_WARN(kLogTarget, "{}", folder.error.one_line());
        warn(sender, folder.error.one_line());
    }

    send_definitions(sender, server_name_,
                     {"Loading Hotkeys", "Failed to send hotkey to runtime: ", "Failed to load hotkeys for server: "},
                     models::hotkeys::load_hotkeys, [](SharedString name, auto definition) {
                         return RuntimeAction::AddHotkey{std::move(name), std::move(definition)};
                     });
    send_definitions(
        sender, server_name_,
        {"Loading Triggers", "Failed to send trigger to runtime: ", "Failed to load triggers for server: "},
        models::triggers::load_triggers, [](SharedString name, auto definition) {
            return RuntimeAction::AddTrigger{std::move(name), std::move(definition)};
        });
    send_definitions(sender, server_name_,
                     {"Loading Aliases", "Failed to send alias to runtime: ", "Failed to load aliases for server: "},
                     models::aliases::load_aliases, [](SharedString name, auto definition) {
                         return RuntimeAction::AddAlias{std::move(name), std::move(definition)};
                     });
    runtime_.set(std::move(sender));
    // A fresh session connects; one reloaded over a live connection keeps it.
    if (connected_) return gui::Task<Message>::none();
    return gui::Task<Message>::done(Message::Reconnect{});
}

void SessionPane::reconnect() {
    TLOG_INFO(kLogTarget, "Connecting to server");
    if (!runtime_.sender()) return;
    auto profile = models::profile::load_profile(server_name_, profile_name_);
    if (!profile) {
        TLOG_ERROR(kLogTarget, "Failed to load profile config: {}", profile.error().message());
        return;
    }
    // A subfolder that cannot be made was reported when the session became ready.
    std::vector<models::server::UnmadeSubdir> unmade;
    auto server = models::server::load_server(server_name_, unmade);
    if (!server) {
        TLOG_ERROR(kLogTarget, "Failed to load server config: {}", server.error().message());
        return;
    }
    std::optional<SharedString> on_connect;
    if (!profile->config.send_on_connect.empty()) on_connect = make_shared_string(profile->config.send_on_connect);
    if (auto sent = runtime_.sender()->send(
            RuntimeAction::Connect{make_shared_string(server->config.host), server->config.port, on_connect});
        !sent)
        TLOG_ERROR(kLogTarget, "Failed to send connect command to session runtime: {}", sent.error().message());
}

bool SessionPane::send(RuntimeAction action) {
    // Before the session is ready there is nowhere to send: dropped without a word.
    if (!runtime_.sender()) return false;
    auto sent = runtime_.sender()->send(std::move(action));
    if (!sent) TLOG_ERROR(kLogTarget, "Failed to write command to session runtime: {}", sent.error().message());
    return sent.has_value();
}

}  // namespace tavrin_ui::components::session_pane
