/*
 * Ties a session id to a watch receiver, so that each change the receiver reports comes out as
 * that id.
 */
#include "jsx_widgets/src/subscription.h"

#include <utility>

namespace jsx_widgets::subscription {

Subscription::Subscription(SessionId session_id, Notifier notifier)
    : session_id_(session_id), notifier_(std::move(notifier)) {}

WidgetStream Subscription::start() const {
    return WidgetStream(session_id_, notifier_->subscribe());
}

WidgetStream::WidgetStream(SessionId session_id, watch::Receiver receiver)
    : session_id_(session_id), receiver_(std::move(receiver)) {}

std::optional<SessionId> WidgetStream::next() {
    if (!receiver_.changed()) return std::nullopt;
    return session_id_;
}

std::optional<SessionId> WidgetStream::try_next() {
    // Nothing here may just mean no new change; finished() tells that apart from the end.
    if (!receiver_.try_changed()) return std::nullopt;
    return session_id_;
}

}  // namespace jsx_widgets::subscription
