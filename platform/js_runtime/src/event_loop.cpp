// The event loop of Runtime: async-op completions, timers, microtasks,
// unhandled rejections, and the driver that sleeps between turns.

#include <libplatform/libplatform.h>

#include <asio/post.hpp>

#include "platform/js_runtime/src/platform.h"
#include "platform/js_runtime/src/runtime_impl.h"

namespace js_runtime {

// --- Deferred ---

void Deferred::Shared::push(Completion completion) {
    // Queues without waking the owner, unlike `settle`; the flag makes `next_due` answer "now".
    std::lock_guard lock(mutex);
    if (closed) return;
    queue.push_back(std::move(completion));
    has_completions.store(true, std::memory_order_release);
}

Deferred::Deferred(std::shared_ptr<Shared> shared, std::uint64_t id) : shared_(std::move(shared)), id_(id) {}
// The moved-from object is left with no `shared_`, so its destructor does not reject the
// operation.
Deferred::Deferred(Deferred&& other) noexcept : shared_(std::move(other.shared_)), id_(other.id_) {}
Deferred& Deferred::operator=(Deferred&& other) noexcept {
    if (this != &other) {
        // The operation held so far would otherwise stay in `pending_ops` for good, and the loop
        // would never become Ready.
        if (shared_) reject(ErrorKind::Error, "Async operation dropped without a result");
        shared_ = std::move(other.shared_);
        id_ = other.id_;
    }
    return *this;
}
Deferred::~Deferred() {
    if (shared_) reject(ErrorKind::Error, "Async operation dropped without a result");
}

void Deferred::resolve(ValueBuilder build) {
    settle(std::move(build), true, ErrorKind::Error, {});
}
void Deferred::resolve_null() {
    settle({}, true, ErrorKind::Error, {});
}
void Deferred::reject(ErrorKind kind, std::string message) {
    settle({}, false, kind, std::move(message));
}

void Deferred::settle(ValueBuilder build, bool ok, ErrorKind kind, std::string message) {
    // Taking `shared_` out marks this object as settled, so a second resolve or reject, and the
    // destructor, do nothing.
    std::shared_ptr<Shared> shared = std::move(shared_);
    if (!shared) return;  // settled before
    std::lock_guard lock(shared->mutex);
    if (shared->closed) return;
    shared->queue.push_back(Shared::Completion{id_, ok, std::move(build), kind, std::move(message)});
    shared->has_completions.store(true, std::memory_order_release);
    // Wake the owner on its own thread; the handler only touches runtime-thread fields.
    asio::post(*shared->executor, [shared] {
        // `sleeper` is set only while `run_event_loop` waits; cancelling it ends that wait early.
        if (shared->sleeper) shared->sleeper->cancel();
        if (shared->wake_handler) shared->wake_handler();
    });
}

Deferred RuntimeImpl::make_deferred(std::uint64_t id) {
    return Deferred(completions, id);
}

// --- timers ---

std::uint32_t RuntimeImpl::add_timer(v8::Local<v8::Function> callback, std::vector<v8::Global<v8::Value>> args,
                                     double delay_ms, bool repeat) {
    // A repeating timer gets at least 1 ms, so a delay of 0.5 becomes 1 when repeating and 0
    // otherwise.
    if (!(delay_ms >= 1)) delay_ms = repeat ? 1 : 0;  // NaN and negatives too
    // The limit of 2^31 - 1 ms also keeps infinity out of the integer cast below.
    if (delay_ms > 2147483647.0) delay_ms = 2147483647.0;
    std::uint32_t id = next_timer_id++;
    Timer timer;
    timer.callback.Reset(isolate, callback);
    timer.args = std::move(args);
    timer.interval = std::chrono::milliseconds(static_cast<std::int64_t>(delay_ms));
    timer.repeat = repeat;
    timer.due = Clock::now() + timer.interval;
    // Each timer has one entry here and one in `timers`; the entry must carry the timer's current
    // `due`, because that is how it is found again for removal.
    timer_queue.emplace(timer.due, id);
    timers.emplace(id, std::move(timer));
    return id;
}

void RuntimeImpl::clear_timer(std::uint32_t id) {
    auto it = timers.find(id);
    if (it == timers.end()) return;
    timer_queue.erase({it->second.due, id});
    timers.erase(it);
}

void RuntimeImpl::run_due_timers(v8::Local<v8::Context> ctx) {
    Clock::time_point now = Clock::now();
    // Ids are collected first because callbacks may add or clear timers, which would upset the
    // iteration. A zero-delay timer added by a callback therefore waits for the next turn.
    std::vector<std::uint32_t> due;
    for (auto it = timer_queue.begin(); it != timer_queue.end() && it->first <= now; ++it) due.push_back(it->second);
    for (std::uint32_t id : due) {
        auto it = timers.find(id);
        if (it == timers.end()) continue;  // cleared by an earlier callback
        v8::HandleScope scope(isolate);
        Timer& timer = it->second;
        timer_queue.erase({timer.due, id});
        // Callback and arguments are taken into local handles before the timer is erased below, or
        // cleared by its own callback.
        v8::Local<v8::Function> callback = timer.callback.Get(isolate);
        std::vector<v8::Local<v8::Value>> args;
        for (auto& arg : timer.args) args.push_back(arg.Get(isolate));
        if (timer.repeat) {
            // The next run counts from this pass, not from the missed time: a 10 ms interval found
            // 35 ms late runs once and is next due 10 ms after `now`. Rescheduling before the call
            // lets the callback clear its own timer.
            timer.due = now + timer.interval;
            timer_queue.emplace(timer.due, id);
        } else {
            timers.erase(it);
        }
        {
            // A refused run was reported when runs began to be refused.
            ScriptRun run(*this);
            if (run.refused()) continue;
            v8::TryCatch try_catch(isolate);
            // An exception is queued for `poll` to return, so the remaining due timers still run.
            if (callback->Call(ctx, v8::Undefined(isolate), static_cast<int>(args.size()), args.data()).IsEmpty())
                loop_errors.push_back(exception_error(ctx, try_catch));
            else if (auto stopped = run.stopped())
                loop_errors.push_back(std::move(*stopped));
        }
        // Promise reactions of this callback run before the next timer's callback.
        run_microtasks();
    }
}

// --- completions, microtasks, rejections ---

void RuntimeImpl::settle_completions(v8::Local<v8::Context> ctx) {
    std::deque<Deferred::Shared::Completion> ready;
    {
        // The queue is swapped out so that no script runs under the lock: an operation settled
        // meanwhile, even on this thread, can take the mutex. Clearing the flag under the same
        // lock keeps it from hiding a later completion.
        std::lock_guard lock(completions->mutex);
        ready.swap(completions->queue);
        completions->has_completions.store(false, std::memory_order_relaxed);
    }
    for (auto& completion : ready) {
        auto it = pending_ops.find(completion.id);
        if (it == pending_ops.end()) continue;
        v8::HandleScope scope(isolate);
        v8::Local<v8::Promise::Resolver> resolver = it->second.Get(isolate);
        // Removed before settling, so the operation stops counting as pending even when the run is
        // refused and its promise stays unsettled.
        pending_ops.erase(it);
        // Settling may run script code (a `then` getter of the value).
        ScriptRun run(*this);
        if (run.refused()) continue;
        if (!completion.ok) {
            std::ignore = resolver->Reject(ctx, make_error_value(isolate, completion.kind, completion.message));
            continue;
        }
        v8::TryCatch try_catch(isolate);
        v8::Local<v8::Value> value = v8::Null(isolate);
        try {
            // Without a builder, as after `resolve_null`, the value stays null.
            if (completion.build) value = completion.build(isolate, ctx);
        } catch (const ScriptError& e) {
            std::ignore = resolver->Reject(ctx, make_error_value(isolate, e.kind, e.message));
            continue;
        } catch (const ExceptionPending&) {
        } catch (const std::exception& e) {
            std::ignore = resolver->Reject(ctx, make_error_value(isolate, ErrorKind::Error, e.what()));
            continue;
        }
        if (try_catch.HasCaught()) {
            // The exception is read before `Reset` drops it. This is also where a builder that
            // threw `ExceptionPending` ends up.
            v8::Local<v8::Value> exception = try_catch.Exception();
            try_catch.Reset();
            std::ignore = resolver->Reject(ctx, exception);
        } else {
            std::ignore = resolver->Resolve(ctx, value.IsEmpty() ? v8::Null(isolate).As<v8::Value>() : value);
        }
    }
}

void RuntimeImpl::run_microtasks() {
    ScriptRun run(*this);
    if (run.refused()) return;
    v8::TryCatch try_catch(isolate);
    isolate->PerformMicrotaskCheckpoint();  // a terminated microtask drops the rest of the queue
    // At most one error is queued per checkpoint: termination is looked at first, and a stop noted
    // by the run only otherwise.
    if (try_catch.HasTerminated())
        loop_errors.push_back(watch->stop_error());
    else if (auto stopped = run.stopped())
        loop_errors.push_back(std::move(*stopped));
}

void RuntimeImpl::report_rejections(v8::Local<v8::Context> ctx) {
    // The list is taken out first because `value_error` may run script that adds rejections; those
    // are left for the next turn.
    auto pending = std::move(rejections);
    rejections.clear();
    for (auto& [promise, reason] : pending) {
        v8::HandleScope scope(isolate);
        ScriptRun run(*this);  // the reason's string form may be script code
        if (run.refused()) continue;
        Error error = value_error(ctx, reason.Get(isolate));
        loop_errors.push_back(Error("Uncaught (in promise) " + error.message(), error.stack()));
    }
}

// Runs one turn without sleeping, in a fixed order: engine tasks, completions, timers, rejections,
// with microtasks after completions and timers. Ready means that no timer and no pending operation
// is left, so an interval keeps the loop Pending until it is cleared.
Result<LoopState> RuntimeImpl::poll() {
    v8::Isolate::Scope isolate_scope(isolate);
    v8::HandleScope handle_scope(isolate);
    v8::Local<v8::Context> ctx = context.Get(isolate);
    v8::Context::Scope context_scope(ctx);

    // Cleared at the start, so that work done during this turn can ask for another one.
    needs_turn = false;
    while (v8::platform::PumpMessageLoop(&platform(), isolate, v8::platform::MessageLoopBehavior::kDoNotWait)) {}
    settle_completions(ctx);
    run_microtasks();
    run_due_timers(ctx);
    run_microtasks();
    report_rejections(ctx);
    // Only workers that have set `done` are joined, so a fetch still in progress does not block
    // the turn.
    std::erase_if(fetches, [](FetchWorker& worker) {
        if (!worker.done->load()) return false;
        worker.thread.join();
        return true;
    });

    // One error is returned per call. If two timers throw in the same turn, the second error stays
    // queued, `next_due` answers "now", and a later call returns it.
    if (!loop_errors.empty()) {
        Error error = std::move(loop_errors.front());
        loop_errors.pop_front();
        return std::unexpected(std::move(error));
    }
    return timers.empty() && pending_ops.empty() ? LoopState::Ready : LoopState::Pending;
}

// --- Runtime ---

Result<LoopState> Runtime::poll_event_loop() {
    return impl_->poll();
}

// Tells when `poll` is next needed: now, at the earliest timer, or no value when only an outside
// completion can bring new work.
std::optional<Clock::time_point> Runtime::next_due() const {
    RuntimeImpl& rt = *impl_;
    if (rt.completions->has_completions.load(std::memory_order_acquire)) return Clock::now();
    if (rt.needs_turn || !rt.loop_errors.empty() || !rt.rejections.empty()) return Clock::now();
    if (!rt.timer_queue.empty()) return rt.timer_queue.begin()->first;
    return std::nullopt;
}

void Runtime::set_wake_handler(std::function<void()> handler) {
    impl_->completions->wake_handler = std::move(handler);
}

// Gives true once `done` holds (or, without `done`, once the loop is Ready), false at the
// deadline, and an error as soon as a turn returns one. At least one turn runs, even when the
// deadline has passed.
Result<bool> Runtime::run_event_loop(std::function<bool()> done, std::optional<Clock::time_point> deadline) {
    RuntimeImpl& rt = *impl_;
    asio::io_context& io = *rt.executor;
    asio::steady_timer sleeper(io);
    struct Unregister {
        Deferred::Shared& shared;
        // `sleeper` is a local of this function, so the shared pointer to it must be cleared on
        // every way out, before a later wake handler could use it.
        ~Unregister() { shared.sleeper = nullptr; }
    } unregister{*rt.completions};

    for (;;) {
        auto state = rt.poll();
        if (!state) return std::unexpected(std::move(state.error()));
        // Asked before the deadline is checked, so a result that arrives in the last turn still
        // counts.
        if (done ? done() : *state == LoopState::Ready) return true;
        if (*state == LoopState::Ready && !next_due()) {
            // Nothing in this runtime can make progress any more.
            return make_error("The event loop has nothing left to run, but the awaited result is still pending");
        }
        if (deadline && Clock::now() >= *deadline) return false;

        Clock::time_point wake = next_due().value_or(Clock::time_point::max());
        // With a timer due in 500 ms and a deadline in 200 ms, the wait ends at 200 ms, one more
        // turn runs, and then false is returned.
        if (deadline) wake = std::min(wake, *deadline);
        sleeper.expires_at(wake);
        bool fired = false;
        sleeper.async_wait([&](const std::error_code&) { fired = true; });
        // A completion settled just before this is not missed: its wake handler runs only inside
        // `run_one` below, when the pointer is already set.
        rt.completions->sleeper = &sleeper;
        // An executor that ran out of work stays stopped, and `run_one` would return 0 at once.
        if (io.stopped()) io.restart();
        // Cancelling only queues the wait's handler, so handlers are run until that one has set
        // `fired`.
        while (!fired) {
            if (io.run_one() == 0) {
                if (!fired) return make_error("The executor stopped while the event loop was waiting");
            }
            // Any other handler may have queued work for this runtime: look again.
            if (!fired) sleeper.cancel();
        }
        rt.completions->sleeper = nullptr;
    }
}

}  // namespace js_runtime
