#pragma once
// The pane's two streams for its window's subscription: the session's events
// (whose first read starts the session thread) and the changes of the session's
// script-built widgets. Both are drained on the UI thread when woken; destroying
// either stops it (the session is asked to shut down with its stream). The
// session stream takes in at most 4,096 lines per turn of the event loop and
// then wakes itself again, so a flooding session never starves input or paint.

#include <memory>

#include "core/src/session.h"
#include "core/src/session/events.h"
#include "jsx_widgets/src/widget.h"
#include "platform/gui/src/stream.h"
#include "platform/gui/src/subscription.h"

namespace tavrin_ui::components::session_pane {

using tavrin_core::session::SessionId;
using tavrin_core::session::SessionParams;
using tavrin_core::session::TaggedSessionEvent;

// The session's events; the stream asks to be read at once, and that first read
// shows "Loading session..." and starts the session.
std::unique_ptr<gui::Stream<TaggedSessionEvent>> session_stream(std::shared_ptr<const SessionParams> params);
// Yields `session_id` after each change of the root's widget map.
std::unique_ptr<gui::Stream<SessionId>> widget_stream(const jsx_widgets::widget::JsxRoot& root, SessionId session_id);

// The same as subscriptions: the session one identified by the session id (so
// one session per pane), the widget one by the session id and the root's notifier.
gui::Subscription<TaggedSessionEvent> session_subscription(std::shared_ptr<const SessionParams> params);
gui::Subscription<SessionId> widget_subscription(const jsx_widgets::widget::JsxRoot& root, SessionId session_id);

}  // namespace tavrin_ui::components::session_pane
