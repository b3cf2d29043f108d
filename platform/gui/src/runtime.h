#pragma once
// The driver of a message-driven application on the Qt event loop. The application
// gives its update (one message in, a task out), its subscription, a view sync
// (called once after each burst of updates) and the window operations. Everything
// here runs on the UI thread; worker results and stream wake-ups come back through
// queued calls.
//
// Messages from widget signals wait in an inbox for a later turn of the event loop,
// but never past the next key or button press: before one is delivered, the inbox
// is applied and the views synced, so each keystroke meets the widgets that the
// keystrokes before it asked for (the line emptied or selected after Enter, say).

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/gui/src/send.h"
#include "platform/gui/src/stream.h"
#include "platform/gui/src/subscription.h"
#include "platform/gui/src/task.h"
#include "platform/gui/src/ui_thread.h"

namespace gui {

template <class Msg>
class Runtime {
public:
    struct Application {
        std::function<Task<Msg>(Msg)> update;
        std::function<Subscription<Msg>()> subscription;
        // Bring the widgets in line with the state.
        std::function<void()> sync_views;
        // Open a window now and return its id.
        std::function<WindowId(const WindowSettings&)> open_window;
        std::function<void()> exit;
    };

    // How many items one stream may deliver per turn of the event loop, so that a
    // flooding stream never starves input and painting.
    static constexpr std::size_t kDrainPerTurn = 256;

    explicit Runtime(Application app)
        : app_(std::move(app)),
          mailbox_(Mailbox::create()),
          inbox_(std::make_shared<std::deque<Msg>>()),
          input_gate_([this] { apply_input_messages(); }) {}
    ~Runtime() {
        mailbox_->close();
        streams_.clear();
    }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs a task (the application's first one, say) and syncs the views.
    void start(Task<Msg> task) {
        execute(std::move(task));
        schedule_sync();
    }

    // Applies one message now. Views and subscriptions follow in one queued sync.
    void dispatch(Msg msg) {
        Busy busy(busy_);
        execute(app_.update(std::move(msg)));
        schedule_sync();
    }

    // Applies everything queued now: the sync that a dispatch scheduled runs at once.
    void sync_now() {
        sync_scheduled_ = false;
        sync();
    }

    // What views call from widget signals: the message is applied on a later turn of
    // the event loop or before the next input event, never inside the signal (a sync
    // may be under way, or the widget sending may be one the sync removes).
    Send<Msg> sender() {
        return [this, mailbox = mailbox_, inbox = inbox_](Msg msg) {
            if (!mailbox->is_open()) return;
            inbox->push_back(std::move(msg));
            if (inbox->size() == 1) mailbox->post([this] { apply_inbox(); });
        };
    }

    std::size_t running_streams() const { return streams_.size(); }

private:
    // Marks an update or a sync under way: input events delivered inside one (a
    // nested event loop, a synthetic event) do not start another.
    struct Busy {
        explicit Busy(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
        ~Busy() { flag_ = was_; }
        bool& flag_;
        bool was_;
    };

    struct Running {
        std::unique_ptr<Stream<Msg>> stream;
    };

    void execute(Task<Msg> task) {
        for (auto& action : task.actions()) {
            std::visit(
                [&]<class A>(A& a) {
                    if constexpr (std::is_same_v<A, task_action::Yield<Msg>>) {
                        post_message(std::move(a.msg));
                    } else if constexpr (std::is_same_v<A, task_action::Work<Msg>>) {
                        run_on_worker([mailbox = mailbox_, run = std::move(a.run), this]() mutable {
                            auto msg = run();
                            if (!msg) return;
                            mailbox->post([this, msg = std::move(*msg)]() mutable { dispatch(std::move(msg)); });
                        });
                    } else if constexpr (std::is_same_v<A, task_action::OpenWindow<Msg>>) {
                        WindowId id = app_.open_window(a.settings);
                        post_message(a.opened(id));
                    } else if constexpr (std::is_same_v<A, task_action::Exit>) {
                        mailbox_->post([this] { app_.exit(); });
                    } else {
                        // Focus and selection wait for the views to show what the update made.
                        ui_ops_.push_back(std::move(a));
                    }
                },
                action);
        }
    }

    void apply_inbox() {
        while (!inbox_->empty()) {
            Msg msg = std::move(inbox_->front());
            inbox_->pop_front();
            dispatch(std::move(msg));
        }
    }

    // Before an input event: what the widgets sent so far is applied and shown.
    void apply_input_messages() {
        if (inbox_->empty() || busy_) return;
        apply_inbox();
        if (sync_scheduled_) sync_now();
    }

    void post_message(Msg msg) {
        mailbox_->post([this, msg = std::move(msg)]() mutable { dispatch(std::move(msg)); });
    }

    void schedule_sync() {
        if (sync_scheduled_) return;
        sync_scheduled_ = true;
        mailbox_->post([this] {
            if (!sync_scheduled_) return;
            sync_scheduled_ = false;
            sync();
        });
    }

    void sync() {
        Busy busy(busy_);
        if (app_.sync_views) app_.sync_views();
        sync_subscriptions();
        auto ops = std::move(ui_ops_);
        ui_ops_.clear();
        for (auto& op : ops) {
            if (auto* focus = std::get_if<task_action::Focus>(&op))
                focus_widget(focus->id);
            else if (auto* all = std::get_if<task_action::SelectAll>(&op))
                select_all_in_widget(all->id);
            else if (auto* range = std::get_if<task_action::SelectRange>(&op))
                select_range_in_widget(range->id, range->start, range->end);
        }
    }

    void sync_subscriptions() {
        if (!app_.subscription) return;
        auto wanted = app_.subscription();
        std::map<std::string, Running> next;
        for (auto& entry : wanted.entries()) {
            if (next.contains(entry.identity)) continue;
            auto it = streams_.find(entry.identity);
            if (it != streams_.end()) {
                next.emplace(entry.identity, std::move(it->second));
                streams_.erase(it);
                continue;
            }
            auto& running = next[entry.identity];
            running.stream = entry.start();
            running.stream->set_wake([mailbox = mailbox_, this, identity = entry.identity] {
                mailbox->post([this, identity] { drain(identity); });
            });
        }
        // What is left is no longer wanted: destroying a stream stops it.
        streams_ = std::move(next);
    }

    void drain(const std::string& identity) {
        for (std::size_t n = 0; n < kDrainPerTurn; ++n) {
            auto it = streams_.find(identity);
            if (it == streams_.end()) return;
            auto item = it->second.stream->try_next();
            if (!item) return;
            dispatch(std::move(*item));
        }
        // More may wait, and no wake-up comes until try_next() has come back empty.
        mailbox_->post([this, identity] { drain(identity); });
    }

    Application app_;
    std::shared_ptr<Mailbox> mailbox_;
    // Messages from widget signals, in the order sent.
    std::shared_ptr<std::deque<Msg>> inbox_;
    InputGate input_gate_;
    bool busy_ = false;
    std::map<std::string, Running> streams_;
    std::vector<task_action::Action<Msg>> ui_ops_;
    bool sync_scheduled_ = false;
};

}  // namespace gui
