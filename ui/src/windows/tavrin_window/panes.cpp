// The main window's session panes: messages and session events routed by
// session id, the active pane, and the two streams of every pane.

#include <algorithm>

#include "core/src/tagged_union.h"
#include "platform/logging/src/logging.h"
#include "platform/variant/src/overloaded.h"
#include "ui/src/components/session_pane/streams.h"
#include "ui/src/windows/tavrin_window/tavrin_window.h"

namespace tavrin_ui::windows::tavrin_window {

using platform::variant::overloaded;

// The id is captured rather than a pointer to the pane, because a task can finish after the pane
// has moved within the vector or been closed. on_pane_message looks the id up again and drops the
// message if the pane is gone.
gui::Task<Message> for_pane(SessionId id, gui::Task<session_pane::Message> task) {
    return std::move(task).map([id](session_pane::Message msg) {
        return Message{Message::SessionPaneUserAction{id, std::move(msg)}};
    });
}

// The pointer leads into the session_panes vector, so it must not be kept across anything that
// adds or removes a pane.
session_pane::SessionPane* TavrinWindow::find_pane(SessionId id) {
    auto it = std::ranges::find(session_panes, id, &session_pane::SessionPane::session_id);
    return it == session_panes.end() ? nullptr : &*it;
}

// Null has two causes: no session is active, which is normal and silent, or the active id has no
// pane, which is logged.
session_pane::SessionPane* TavrinWindow::active_pane() {
    if (!active_session) return nullptr;
    auto* pane = find_pane(*active_session);
    if (!pane) TLOG_WARN(kLogTarget, "Active session ID {} not found in session panes", active_session->value);
    return pane;
}

// The id is stored even when no pane has it; then there is no input line to focus and the task is
// empty. The API key notice is cleared because it spoke of the session active at the time of the
// press.
gui::Task<Message> TavrinWindow::set_active_session(SessionId id) {
    active_session = id;
    map_needs_api_key = false;
    auto* pane = find_pane(id);
    if (!pane) return {};
    return gui::Task<Message>::focus(pane->input_id());
}

gui::Task<Message> TavrinWindow::open_session_pane(std::string server_name, std::string profile_name) {
    SessionId id = next_session_id.take();
    auto [pane, start] = session_pane::SessionPane::create(id, std::move(server_name), std::move(profile_name));
    // The pane must be in the vector before set_active_session runs, which searches there for the
    // input line to focus.
    session_panes.push_back(std::move(pane));
    toolbar_expanded = false;
    return gui::Task<Message>::batch(for_pane(id, std::move(start)), set_active_session(id));
}

TavrinWindow::Update TavrinWindow::on_pane_message(SessionId id, session_pane::Message msg) {
    auto* pane = find_pane(id);
    if (!pane) {
        TLOG_WARN(kLogTarget, "Received SessionPaneUserAction for unknown session_id: {}", id.value);
        return {};
    }
    // The pane's update is finished before after_pane_update starts. That matters for Close, which
    // erases the pane this pointer refers to.
    return after_pane_update(id, pane->update(std::move(msg)));
}

TavrinWindow::Update TavrinWindow::on_session_event(tavrin_core::session::TaggedSessionEvent tagged) {
    auto* pane = find_pane(tagged.session_id);
    if (!pane) {
        TLOG_WARN(kLogTarget, "Received SessionEvent for unknown session_id: {}", tagged.session_id.value);
        return {};
    }
    // The event is fed to the pane as one of its messages, so session events and user actions
    // share one path through after_pane_update.
    return after_pane_update(tagged.session_id,
                             pane->update(session_pane::Message::SessionEvent{std::move(tagged.event)}));
}

// Converts the pane's task first, so that it is returned whether or not there is an event, and
// even when the event closes the pane. The work is done by id, since the pane may no longer exist
// at the end.
TavrinWindow::Update TavrinWindow::after_pane_update(SessionId id, session_pane::Update update) {
    auto pane_task = for_pane(id, std::move(update.task));
    if (!update.event) return {std::move(pane_task)};
    using PaneEvent = session_pane::Event;
    Update handled = std::visit(
        overloaded{
            [&](PaneEvent::Close&) -> Update {
                TLOG_INFO(kLogTarget, "Closing session with id: {}", id.value);
                if (active_session == id) {
                    active_session.reset();
                    map_needs_api_key = false;
                }
                // Dropping the pane ends its session.
                std::erase_if(session_panes, [id](const session_pane::SessionPane& p) { return p.session_id() == id; });
                // With panes 0, 1 and 2 and 1 active, closing 1 makes 0 active, the oldest one
                // left. Closing 2 instead leaves 1 active, and no focus moves. After the last pane
                // closes, active_session stays empty.
                if (!active_session && !session_panes.empty())
                    return {set_active_session(session_panes.front().session_id())};
                return {};
            },
            [&](PaneEvent::Activate&) -> Update {
                toolbar_expanded = false;
                return {set_active_session(id)};
            },
            // The toolbar stays as it is, with the editors it opens
            // now for this pane.
            [&](PaneEvent::InputFocused&) -> Update {
                // The input line already has the focus, so no focus task is returned as
                // set_active_session would. The notice is cleared only on a real change of pane;
                // focusing the same pane's input again keeps it.
                if (active_session != id) map_needs_api_key = false;
                active_session = id;
                return {};
            },
            [&](PaneEvent::SetCurrentLocation& location) -> Update {
                return {{}, Event{Event::SetCurrentLocation{location.area_id, location.room_number}}};
            },
        },
        update.event->value);
    // Only the task is replaced, so an event set by the visitor still reaches the caller.
    handled.task = gui::Task<Message>::batch(std::move(pane_task), std::move(handled.task));
    return handled;
}

// Built from the panes present at the time of the call, so a closed pane no longer contributes.
gui::Subscription<Message> TavrinWindow::subscription() const {
    std::vector<gui::Subscription<Message>> parts;
    // A pane's session starts once its parameters are read.
    for (const auto& pane : session_panes)
        if (pane.params())
            parts.push_back(
                session_pane::session_subscription(pane.params()).map([](tavrin_core::session::TaggedSessionEvent e) {
                    return Message{Message::SessionEvent{std::move(e)}};
                }));
    // This pass takes in panes whose parameters are not read yet as well. The subscription
    // delivers the session id itself, so the lambda needs no capture to address the right pane.
    for (const auto& pane : session_panes)
        parts.push_back(session_pane::widget_subscription(pane.jsx_root(), pane.session_id()).map([](SessionId id) {
            return Message{Message::SessionPaneUserAction{id, session_pane::Message::WidgetMessage{}}};
        }));
    return gui::Subscription<Message>::batch(std::move(parts));
}

}  // namespace tavrin_ui::windows::tavrin_window
