#pragma once
// Drives a SessionPane the way its window does, without a window: the pane's
// session stream is drained when it wakes, each event goes through the pane's
// update, and the messages its tasks yield are applied in turn.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/src/tagged_union.h"
#include "ui/src/components/session_pane.h"
#include "ui/src/components/session_pane/streams.h"

namespace tavrin_test {

namespace session_pane = tavrin_ui::components::session_pane;

// Applies `task`'s yielded messages to `pane` at once (and theirs, and so on);
// its work runs on a thread of its own, as on the runtime's workers.
inline void apply_yields(session_pane::SessionPane& pane, gui::Task<session_pane::Message> task) {
    for (auto& action : task.actions()) {
        if (auto* yield = std::get_if<gui::task_action::Yield<session_pane::Message>>(&action)) {
            apply_yields(pane, pane.update(std::move(yield->msg)).task);
        } else if (auto* work = std::get_if<gui::task_action::Work<session_pane::Message>>(&action)) {
            std::optional<session_pane::Message> msg;
            std::thread([&] { msg = work->run(); }).join();
            if (msg) apply_yields(pane, pane.update(std::move(*msg)).task);
        }
    }
}
inline void apply_yields(session_pane::SessionPane& pane, session_pane::Update update) {
    apply_yields(pane, std::move(update.task));
}

// A pane as its window makes it, once its start task has read the session's parameters.
inline session_pane::SessionPane started_pane(uint32_t id, const std::string& server, const std::string& profile) {
    auto [pane, start] = session_pane::SessionPane::create(tavrin_core::session::SessionId{id}, server, profile);
    apply_yields(pane, std::move(start));
    return std::move(pane);
}

// A command typed into the pane's input and entered, as the player does it.
inline void enter_command(session_pane::SessionPane& pane, const std::string& text) {
    using Input = tavrin_ui::components::session_input::Message;
    apply_yields(pane, pane.update(session_pane::Message::Input{Input::InputChanged{text}}));
    apply_yields(pane, pane.update(session_pane::Message::Input{Input::Submit{}}));
}
// A hotkey the pane's input matched.
inline void press_hotkey(session_pane::SessionPane& pane, tavrin_core::session::HotkeyId id) {
    using Input = tavrin_ui::components::session_input::Message;
    apply_yields(pane, pane.update(session_pane::Message::Input{Input::HotkeyTriggered{id}}));
}

// The text of every held line of a buffer, oldest first.
inline std::vector<std::string> buffer_lines(const tavrin_core::terminal_buffer::TerminalBuffer& buffer) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < buffer.size(); ++i) lines.emplace_back(buffer[i].line.text());
    return lines;
}

class PaneDriver {
public:
    PaneDriver(uint32_t id, const std::string& server, const std::string& profile)
        : pane(started_pane(id, server, profile)), stream_(session_pane::session_stream(pane.params())) {
        stream_->set_wake([wake = wake_] {
            std::lock_guard lock(wake->mutex);
            wake->woken = true;
            wake->cv.notify_all();
        });
    }

    // Applies the session's events until `done()` holds; false after a generous bound.
    bool run_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (auto event = stream_->try_next()) {
                if (tavrin_core::holds<tavrin_core::session::SessionEvent::RuntimeReady>(event->event)) ++ready_count;
                apply_yields(pane, pane.update(session_pane::Message::SessionEvent{std::move(event->event)}));
                continue;
            }
            std::unique_lock lock(wake_->mutex);
            if (!wake_->cv.wait_until(lock, deadline, [&] { return wake_->woken; })) return done();
            wake_->woken = false;
        }
        return true;
    }
    bool run_until_line(const std::string& text) {
        return run_until([&] {
            for (const auto& line : buffer_lines(*pane.buffer()))
                if (line.find(text) != std::string::npos) return true;
            return false;
        });
    }
    void send(const std::string& text) { enter_command(pane, text); }

    session_pane::SessionPane pane;
    int ready_count = 0;

private:
    struct Wake {
        std::mutex mutex;
        std::condition_variable cv;
        bool woken = false;
    };
    std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
    std::unique_ptr<gui::Stream<tavrin_core::session::TaggedSessionEvent>> stream_;
};

}  // namespace tavrin_test
