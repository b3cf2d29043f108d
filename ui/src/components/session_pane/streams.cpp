#include "ui/src/components/session_pane/streams.h"

#include <fmt/format.h>

#include "core/src/tagged_union.h"

#include <functional>
#include <string>
#include <utility>

namespace tavrin_ui::components::session_pane {

namespace {

// How many lines of output one turn of the UI thread's event loop takes in: a
// read of the server can carry hundreds, so a bound on events alone could let
// a flood hold the thread for a long while.
constexpr size_t kLinesPerTurn = 4096;

class SessionEventStream final : public gui::Stream<TaggedSessionEvent> {
public:
    explicit SessionEventStream(std::unique_ptr<tavrin_core::session::SessionStream> inner)
        : inner_(std::move(inner)) {}

    std::optional<TaggedSessionEvent> try_next() override {
        if (lines_this_turn_ >= kLinesPerTurn) {
            // Yield to input and painting; the rest is read on a later turn.
            lines_this_turn_ = 0;
            if (wake_) wake_();
            return std::nullopt;
        }
        auto event = inner_->try_next();
        if (!event) {
            lines_this_turn_ = 0;
        } else if (auto* update = tavrin_core::get_if<tavrin_core::session::SessionEvent::UpdateBuffer>(event->event)) {
            lines_this_turn_ += update->updates->size();
        }
        return event;
    }
    bool finished() const override { return inner_->finished(); }
    void set_wake(std::function<void()> wake) override {
        wake_ = wake;
        inner_->set_wake(wake);
        // The session starts on its stream's first read: ask for one now.
        wake();
    }

private:
    std::unique_ptr<tavrin_core::session::SessionStream> inner_;
    std::function<void()> wake_;
    size_t lines_this_turn_ = 0;
};

class WidgetChangeStream final : public gui::Stream<SessionId> {
public:
    explicit WidgetChangeStream(jsx_widgets::subscription::WidgetStream inner) : inner_(std::move(inner)) {}
    ~WidgetChangeStream() override { inner_.close(); }

    std::optional<SessionId> try_next() override {
        auto id = inner_.try_next();
        if (!id) return std::nullopt;
        return SessionId{*id};
    }
    bool finished() const override { return inner_.finished(); }
    void set_wake(std::function<void()> wake) override { inner_.set_wake(std::move(wake)); }

private:
    jsx_widgets::subscription::WidgetStream inner_;
};

}  // namespace

std::unique_ptr<gui::Stream<TaggedSessionEvent>> session_stream(std::shared_ptr<const SessionParams> params) {
    return std::make_unique<SessionEventStream>(tavrin_core::session::spawn(std::move(params)));
}

std::unique_ptr<gui::Stream<SessionId>> widget_stream(const jsx_widgets::widget::JsxRoot& root, SessionId session_id) {
    return std::make_unique<WidgetChangeStream>(root.subscription(session_id.value).start());
}

gui::Subscription<TaggedSessionEvent> session_subscription(std::shared_ptr<const SessionParams> params) {
    auto identity = fmt::format("session/{}", params->session_id.value);
    return gui::Subscription<TaggedSessionEvent>::run(std::move(identity), [params] { return session_stream(params); });
}

gui::Subscription<SessionId> widget_subscription(const jsx_widgets::widget::JsxRoot& root, SessionId session_id) {
    auto identity = fmt::format("widgets/{}/{}", session_id.value,
                                std::hash<jsx_widgets::subscription::Notifier>{}(root.notifier()));
    return gui::Subscription<SessionId>::run(std::move(identity),
                                             [root, session_id] { return widget_stream(root, session_id); });
}

}  // namespace tavrin_ui::components::session_pane
