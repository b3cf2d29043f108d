/*
 * Spawns a session and reads its events on a separate thread, which applies each one to recorded
 * lines, batches, event names and a terminal buffer. One mutex guards that record, and a condition
 * variable is notified after each event so that the test thread can wait for a state. The test
 * acts through the sender that arrives with RuntimeReady. Plain accessors copy under the lock,
 * while the _unlocked ones are for code that already holds it, such as a wait_until predicate.
 */
#pragma once
// A headless session pane: drives a session the way the window's pane does
// (the definitions batch and connect on RuntimeReady, Send for typed lines,
// Shutdown when dropped) and keeps what it is shown for the tests to look at.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/session.h"
#include "core/src/session/definitions.h"
#include "core/src/tagged_union.h"
#include "core/src/terminal_buffer.h"
#include "map/src/mapper.h"

namespace tavrin_test {

using namespace tavrin_core;
using namespace tavrin_core::session;
using runtime::RuntimeAction;

class TestPane {
public:
    // One batch as the pane saw it: each Append's text, "\n" for each
    // EnsureNewLine, and "<replace N>" and the text for each ReplaceOpenLine.
    using Batch = std::vector<std::string>;

    TestPane(uint32_t id, std::string server, std::string profile,
             std::optional<tavrin_map::mapper::Mapper> mapper = std::nullopt,
             std::optional<js_runtime::ScriptLimits> script_limits = std::nullopt,
             std::optional<std::chrono::milliseconds> line_end_wait = std::nullopt)
        : server_(server), profile_(profile) {
        auto params = std::make_shared<SessionParams>();
        params->server_name = make_shared_string(server);
        params->profile_name = make_shared_string(profile);
        // A profile that cannot be loaded is no error here: the session then gets an empty
        // caption.
        auto config = models::profile::load_profile(server, profile);
        params->caption = make_shared_string(config ? config->config.caption : std::string());
        if (mapper) params->mapper = std::make_shared<const tavrin_map::mapper::Mapper>(std::move(*mapper));
        params->session_id = SessionId{id};
        // Left alone when not given, so the default in SessionParams stays in force.
        if (script_limits) params->script_limits = *script_limits;
        params->line_end_wait = line_end_wait;
        stream_ = spawn(std::move(params));
        // Started in the constructor body, not the initializer list: the thread uses the mutex and
        // the condition variable, which are declared after reader_ and must be built first.
        reader_ = std::thread([this] { read_events(); });
    }

    // The order matters. Shutdown goes out while the sender is still held, the pause is lifted so
    // that a reader parked in read_events() can move on, and stop() ends the stream so that next()
    // runs dry. The lock is released before join(), because the reader takes it to handle its last
    // events and to set ended_.
    ~TestPane() {
        {
            std::lock_guard lock(mutex_);
            if (sender_) (void)sender_->send(RuntimeAction::Shutdown{});
            sender_.reset();
            paused_ = false;
        }
        cv_.notify_all();
        stream_->stop();
        reader_.join();
    }

    // Typed input: sent only once the session gave its sender.
    void submit(const std::string& text) { send(RuntimeAction::Send{make_shared_string(text)}); }
    void reload() { send(RuntimeAction::Reload{}); }
    void send(RuntimeAction action) {
        std::lock_guard lock(mutex_);
        // Without a sender the action is dropped, not queued, so a test has to see RuntimeReady
        // before it sends anything that counts.
        if (sender_) (void)sender_->send(std::move(action));
    }

    // Stops taking events (the channel fills up) until resumed.
    void pause() {
        std::lock_guard lock(mutex_);
        // The reader looks at this between events. If it is already blocked in next(), it still
        // takes and handles one more event before it stops.
        paused_ = true;
    }
    void resume() {
        {
            std::lock_guard lock(mutex_);
            paused_ = false;
        }
        cv_.notify_all();
    }

    // Also looks every few milliseconds: some conditions (what waits in the
    // stream while the pane is paused) change without an event that wakes it.
    bool wait_until(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        // Held whenever done() runs, so the predicate must read through the _unlocked accessors;
        // lines() or connected() would lock the same non-recursive mutex again. stream_pending()
        // takes no pane lock and may be used.
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            // Checked after done(), so a condition that becomes true during the last wait still
            // counts.
            if (std::chrono::steady_clock::now() >= deadline) return false;
            cv_.wait_for(lock, std::chrono::milliseconds(10));
        }
        return true;
    }
    // Waits until a line of the buffer holds `text`.
    bool wait_for_line(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        return wait_until(
            [&] {
                for (const auto& line : lines_)
                    if (line.find(text) != std::string::npos) return true;
                return false;
            },
            timeout);
    }

    // The accessors below pass lambdas that return a member by value, so the copy is complete
    // before the lock is released and the caller never holds a reference into the live record.
    template <typename F>
    auto locked(F f) -> decltype(f()) {
        std::lock_guard lock(mutex_);
        return f();
    }

    // Snapshots, taken under the pane's lock.
    std::vector<std::string> lines() {
        return locked([&] { return lines_; });
    }
    std::vector<Batch> batches() {
        return locked([&] { return batches_; });
    }
    std::vector<std::string> events() {
        return locked([&] { return events_; });
    }
    std::vector<std::shared_ptr<const std::vector<BufferUpdate>>> raw_batches() {
        // Copies the pointers only; the update vectors are const and shared with the events that
        // brought them.
        return locked([&] { return raw_batches_; });
    }
    int ready_count() {
        return locked([&] { return ready_count_; });
    }
    // The lines a terminal buffer fed with every update and line edit shows
    // (gagged lines left out).
    std::vector<std::string> shown_lines() {
        return locked([&] {
            std::vector<std::string> shown;
            for (size_t i = 0; i < buffer_.size(); ++i)
                if (!buffer_[i].gagged) shown.emplace_back(buffer_[i].line.text());
            return shown;
        });
    }
    // The raw texts of those lines ("" for a line without one).
    std::vector<std::string> shown_raw() {
        return locked([&] {
            std::vector<std::string> shown;
            // Same filter as in shown_lines(), so index i means the same line in both as long as
            // no event is handled between the two calls.
            for (size_t i = 0; i < buffer_.size(); ++i)
                if (!buffer_[i].gagged) shown.emplace_back(buffer_[i].line.raw().value_or(""));
            return shown;
        });
    }
    // Events the session has sent that the pane has not taken yet.
    size_t stream_pending() const { return stream_->pending(); }
    bool connected() {
        return locked([&] { return connected_; });
    }
    bool ended() {
        return locked([&] { return ended_; });
    }

    // Guarded by the pane's lock; for `wait_until` predicates.
    const std::vector<std::string>& lines_unlocked() const { return lines_; }
    const std::vector<std::string>& events_unlocked() const { return events_; }
    bool connected_unlocked() const { return connected_; }
    bool ended_unlocked() const { return ended_; }
    int ready_count_unlocked() const { return ready_count_; }

private:
    void read_events() {
        for (;;) {
            {
                // Released before next(), which may block: otherwise neither send() nor any
                // accessor could run while the session is quiet.
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return !paused_; });
            }
            auto event = stream_->next();
            if (!event) break;
            handle(std::move(event->event));
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        cv_.notify_all();
    }

    // Holds the lock for the whole event, so a waiter never sees half a batch applied.
    void handle(SessionEvent event) {
        std::unique_lock lock(mutex_);
        if (auto* ready = get_if<SessionEvent::RuntimeReady>(event)) {
            events_.push_back("RuntimeReady");
            ++ready_count_;
            auto tx = ready->sender;
            // Read at once here (the window's pane reads them on a worker).
            auto definitions = load_definitions(server_);
            for (auto& warning : definitions.warnings)
                (void)tx.send(RuntimeAction::Echo{make_shared_string(std::move(warning)), true});
            (void)tx.send(RuntimeAction::AddDefinitions{std::move(definitions.batch)});
            // Published after AddDefinitions is sent, and with the lock held until Connect has
            // gone too, so nothing from send() can overtake either of them.
            sender_ = tx;
            // A further RuntimeReady while connected gets the definitions again but no second
            // Connect.
            if (!connected_) {
                auto server = models::server::load_server(server_);
                auto profile = models::profile::load_profile(server_, profile_);
                if (server) {
                    std::optional<SharedString> on_connect;
                    // An empty setting is passed as no value at all, not as an empty line to send.
                    if (profile && !profile->config.send_on_connect.empty())
                        on_connect = make_shared_string(profile->config.send_on_connect);
                    (void)tx.send(RuntimeAction::Connect{make_shared_string(server->config.host), server->config.port,
                                                         on_connect});
                }
            }
        } else if (holds<SessionEvent::Connected>(event)) {
            events_.push_back("Connected");
            connected_ = true;
        } else if (holds<SessionEvent::Disconnected>(event)) {
            events_.push_back("Disconnected");
            connected_ = false;
        } else if (auto* update = get_if<SessionEvent::UpdateBuffer>(event)) {
            Batch batch;
            for (const auto& u : *update->updates) {
                if (auto* append = get_if<BufferUpdate::Append>(u)) {
                    buffer_.append(append->line);
                    batch.emplace_back(append->line.text());
                    // Pieces of one line are joined in lines_ but stay apart in the batch: appends
                    // of "log" and "in: " give one line "login: " and two batch entries.
                    if (open_)
                        lines_.back() += append->line.text();
                    else
                        lines_.emplace_back(append->line.text());
                    open_ = true;
                } else if (auto* replace = get_if<BufferUpdate::ReplaceOpenLine>(u)) {
                    buffer_.replace_open_line(replace->shown_bytes, replace->line);
                    batch.push_back("<replace " + std::to_string(replace->shown_bytes) + ">" +
                                    (replace->line ? std::string(replace->line->text()) : std::string()));
                    if (open_) {
                        std::string& last = lines_.back();
                        // Cuts shown_bytes off the end, at most the whole line, since the unsigned
                        // subtraction would wrap otherwise. With "login: " open, replacing 2 bytes
                        // by "X" leaves "loginX"; replacing 7 by nothing leaves an empty line,
                        // which is removed.
                        last.resize(last.size() - std::min(replace->shown_bytes, last.size()));
                        if (replace->line)
                            last += replace->line->text();
                        else if (last.empty())
                            lines_.pop_back(), open_ = false;
                    } else if (replace->line) {
                        // With no line open, the replacement starts a new one, just as an Append
                        // would.
                        lines_.emplace_back(replace->line->text());
                        open_ = true;
                    }
                } else {
                    buffer_.ensure_new_line();
                    batch.push_back("\n");
                    // Closes the line without adding one, so a second EnsureNewLine in a row
                    // changes the batch but not lines_.
                    open_ = false;
                }
            }
            batches_.push_back(std::move(batch));
            raw_batches_.push_back(update->updates);
        } else if (auto* edit = get_if<SessionEvent::PerformLineOperation>(event)) {
            // Edits reach the terminal buffer alone; lines_ keeps the text as it was, so a test
            // can compare it with shown_lines().
            buffer_.perform_line_operation(edit->line_number, edit->operation);
            events_.push_back(debug_string(event));
        } else if (auto* hotkey = get_if<SessionEvent::RegisterHotkey>(event)) {
            events_.push_back("RegisterHotkey " + std::to_string(hotkey->id.value));
        } else {
            events_.push_back(debug_string(event));
        }
        // Unlocked first, so that a woken waiter can take the mutex at once.
        lock.unlock();
        cv_.notify_all();
    }

    std::string server_;
    std::string profile_;
    std::unique_ptr<SessionStream> stream_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    // Empty until the first RuntimeReady and again once the destructor has sent Shutdown.
    std::optional<runtime::ActionSender> sender_;
    bool paused_ = false;
    bool connected_ = false;
    bool ended_ = false;
    // True while the last entry of lines_ may still grow. It implies that lines_ is not empty,
    // which the calls to back() in handle() rely on.
    bool open_ = false;
    int ready_count_ = 0;
    std::vector<std::string> lines_;
    terminal_buffer::TerminalBuffer buffer_{terminal_buffer::TerminalBuffer::kPaneMaxLines};
    std::vector<std::string> events_;
    std::vector<Batch> batches_;
    std::vector<std::shared_ptr<const std::vector<BufferUpdate>>> raw_batches_;
};

}  // namespace tavrin_test
