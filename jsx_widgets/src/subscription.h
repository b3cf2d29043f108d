#pragma once
// The change subscription of a session pane's script-built widgets: identified by the
// pane's session id and the root's change notifier, it yields the session id each time
// the widget map changes. Bursts of changes made while nobody waits fold into one item.

#include <cstdint>
#include <functional>
#include <optional>

#include "jsx_widgets/src/hashed_arc.h"
#include "jsx_widgets/src/watch.h"

namespace jsx_widgets::subscription {

using SessionId = std::uint32_t;
using Notifier = hashed_arc::HashedArc<watch::Sender>;

class WidgetStream;

// The identity of one pane's widget subscription: equal exactly when the session ids
// are equal and both refer to the same notifier; the widgets themselves play no part.
class Subscription {
public:
    Subscription(SessionId session_id, Notifier notifier);

    SessionId session_id() const { return session_id_; }
    const Notifier& notifier() const { return notifier_; }

    // Starts the stream. Changes made before this call yield nothing.
    WidgetStream start() const;

    friend bool operator==(const Subscription&, const Subscription&) = default;

private:
    SessionId session_id_;
    Notifier notifier_;
};

// A started subscription, read by one thread at a time: a worker that loops on
// next(), or the UI thread, which calls try_next() when the wake-up arrives. close()
// may be called from any other thread to stop it. The stream does not keep the
// notifier alive: it ends once the root (every copy) is gone.
class WidgetStream {
public:
    // Blocks until the widget map changed since the last item (or since the start),
    // then yields the session id; several changes in between give one item.
    // Returns nothing once the stream has ended (root dropped or closed).
    std::optional<SessionId> next();
    // The session id if the widget map changed since the last item; never blocks.
    std::optional<SessionId> try_next();
    // The root is gone and its last change was taken, or the stream was closed.
    bool finished() const { return receiver_.finished(); }
    // `wake` is called from any thread when a change arrives or the root goes,
    // then not again until try_next() has come back empty. It must only post a
    // call that drains the stream later.
    void set_wake(std::function<void()> wake) { receiver_.set_wake(std::move(wake)); }
    // Whether next() would return at once with an item.
    bool ready() const { return receiver_.has_changed(); }
    // Ends the stream from any thread; a blocked next() returns nothing.
    void close() { receiver_.close(); }

private:
    friend class Subscription;
    WidgetStream(SessionId session_id, watch::Receiver receiver);

    SessionId session_id_;
    watch::Receiver receiver_;
};

}  // namespace jsx_widgets::subscription

template <>
struct std::hash<jsx_widgets::subscription::Subscription> {
    std::size_t operator()(const jsx_widgets::subscription::Subscription& s) const noexcept {
        std::size_t h = std::hash<jsx_widgets::subscription::Notifier>{}(s.notifier());
        return h ^ (std::hash<std::uint32_t>{}(s.session_id()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
