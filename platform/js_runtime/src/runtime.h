#pragma once
// A JavaScript runtime over V8: one isolate and one main context, made from
// options (extensions with native ops, module schemes, a web-storage folder, the
// executor it runs on), with an op state, ES modules, classic scripts and an
// event loop that the owner polls. See ARCHITECTURE.md ("JavaScript runtime host").
//
// A runtime is touched only from the thread that created it; the executor given
// in the options is run on that thread. Call `js_runtime::initialize()` once per
// process before creating any runtime.

#include <v8.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/js_runtime/src/convert.h"
#include "platform/js_runtime/src/error.h"
#include "platform/js_runtime/src/op_state.h"
#include "platform/js_runtime/src/persistent.h"
#include "platform/js_runtime/src/script_limits.h"

namespace asio {
class io_context;
}

namespace js_runtime {

class Runtime;
struct RuntimeImpl;

// Builds a script value on the runtime's thread (when an async op settles). It
// may be destroyed on the settling thread, so it should capture plain values
// and shared pointers, not script handles.
using ValueBuilder = std::function<v8::Local<v8::Value>(v8::Isolate*, v8::Local<v8::Context>)>;

// The promise of one async op call. Settle it once, from any thread; the
// promise settles on the runtime's thread at its next event-loop poll (the
// executor is woken). A Deferred dropped without settling rejects with
// "Async operation dropped without a result". Settling after the runtime is
// gone does nothing.
class Deferred {
public:
    Deferred(Deferred&&) noexcept;
    Deferred& operator=(Deferred&&) noexcept;
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;
    ~Deferred();

    // Resolves with the value that `build` makes on the runtime's thread; a
    // `ScriptError` (or a pending script exception) thrown by `build` rejects.
    void resolve(ValueBuilder build);
    void resolve_null();
    // Rejects with a new error object of the given kind.
    void reject(ErrorKind kind, std::string message);

    struct Shared;  // internal

private:
    friend struct RuntimeImpl;
    Deferred(std::shared_ptr<Shared> shared, std::uint64_t id);
    void settle(ValueBuilder build, bool ok, ErrorKind kind, std::string message);
    std::shared_ptr<Shared> shared_;
    std::uint64_t id_ = 0;
};

using SyncOpFn = std::function<void(OpCall&)>;
using AsyncOpFn = std::function<void(OpCall&, Deferred)>;

// One native op, published as `core.ops.<name>`.
struct OpDecl {
    std::string name;
    SyncOpFn sync;    // a sync op: returns `call.set_return(..)` (null when not set)
    AsyncOpFn async;  // an async op: returns a promise; errors reject, never throw

    static OpDecl sync_op(std::string name, SyncOpFn fn) { return {std::move(name), std::move(fn), {}}; }
    static OpDecl async_op(std::string name, AsyncOpFn fn) { return {std::move(name), {}, std::move(fn)}; }
};

// An ES module whose source the runtime holds (an extension's module, or any
// module the embedder provides under one of the accepted schemes).
struct ModuleSource {
    std::string specifier;  // its URL, e.g. "ext:widgets/widgets.ts"
    std::string code;       // TypeScript/JSX by the URL's extension, else JavaScript
};

struct Extension {
    std::string name = {};
    std::vector<OpDecl> ops = {};
    std::vector<ModuleSource> modules = {};        // importable by their specifiers
    std::optional<std::string> entry_module = {};  // one of `modules`, evaluated at creation
    std::function<void(OpState&)> init = {};       // fills the op state once, at creation
};

// The largest response body `fetch` keeps; a longer one rejects the fetch
// with a TypeError.
inline constexpr std::size_t kFetchBodyLimit = std::size_t{64} << 20;
// The bytes of keys and values (UTF-8) that `localStorage` holds per folder; a
// write past it throws a "QuotaExceededError" and stores nothing.
inline constexpr std::size_t kWebStorageQuota = std::size_t{5} << 20;

enum class ConsoleLevel { Debug, Info, Warn, Error };
using ConsoleHandler = std::function<void(ConsoleLevel, const std::string&)>;

struct RuntimeOptions {
    // Initialised, and their entry modules evaluated, in this order.
    std::vector<Extension> extensions;
    // URL schemes the module loader accepts besides "file" and "ext".
    std::vector<std::string> module_schemes;
    // Folder of the `localStorage` database (created on first use); without one
    // scripts have no `localStorage`.
    std::optional<std::filesystem::path> web_storage_dir;
    // The executor of the owning thread; a private one when empty.
    std::shared_ptr<asio::io_context> executor;
    // Where `console` output goes; the log (target "js_runtime::console") when empty.
    ConsoleHandler console;
    ScriptLimits limits;
    std::shared_ptr<ScriptInterrupt> interrupt;
};

enum class LoopState { Ready, Pending };

// Enters the runtime's isolate and main context with a fresh handle scope.
class Scope {
public:
    explicit Scope(Runtime& runtime);
    v8::Isolate* isolate() const { return isolate_; }
    v8::Local<v8::Context> context() const { return context_; }

private:
    v8::Isolate* isolate_;
    v8::Isolate::Scope isolate_scope_;
    v8::HandleScope handle_scope_;
    v8::Local<v8::Context> context_;
    v8::Context::Scope context_scope_;
};

using ModuleId = int;

// How far a loaded module's evaluation went. `Waiting`: none of its own code
// has run (not evaluated yet, or an import of it threw first).
enum class ModuleState { NotLoaded, Waiting, Evaluating, Evaluated, Errored };

// The completion of a module evaluation: settles when its top-level await finishes.
class ModuleEvaluation {
public:
    // Empty while the evaluation is still running.
    std::optional<Result<void>> poll(Runtime& runtime);

private:
    friend class Runtime;
    std::optional<Error> failed_;
    Persistent<v8::Promise> promise_;
};

class Runtime {
public:
    static Result<std::unique_ptr<Runtime>> create(RuntimeOptions options);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    v8::Isolate* isolate() const;
    // The main context (needs a handle scope; `Scope` gives both).
    v8::Local<v8::Context> context() const;
    OpState& op_state();
    asio::io_context& executor();
    void set_console_handler(ConsoleHandler handler);

    // A persistent handle owned by the caller (see persistent.h).
    template <typename T>
    Persistent<T> persist(v8::Local<T> value) const {
        return Persistent<T>(life(), isolate(), value);
    }

    // --- classic scripts (each opens its own scope and catches exceptions) ---

    // Runs `source` as a classic script named `name` and discards its value.
    Result<void> execute_script(std::string_view name, std::string_view source);
    // Runs `source` and returns its completion value, within the caller's `Scope`.
    Result<v8::Local<v8::Value>> evaluate(std::string_view name, std::string_view source);
    // Compiles `source` bound to the main context; `name` empty means no origin.
    // The error reads "{resource}:{line} {exception}" (resource "undefined" for
    // a script without origin), over the exception alone as its cause, with
    // the line and column as its location.
    Result<Persistent<v8::Script>> compile_script(std::string_view source, std::string_view name = {});
    // Runs a compiled script; its completion value, within the caller's `Scope`.
    Result<v8::Local<v8::Value>> run_script(const Persistent<v8::Script>& script);
    // Calls `function` with an undefined receiver, within the caller's `Scope`.
    Result<v8::Local<v8::Value>> call(v8::Local<v8::Function> function, std::span<v8::Local<v8::Value>> args);

    // --- ES modules ---

    // Loads the main module from `source` under `url`, and every module it
    // imports (file:, ext: and the extra schemes), transpiling .ts/.tsx/.jsx.
    Result<ModuleId> load_main_module(std::string_view url, std::string source);
    // Starts evaluating a loaded module (microtasks run when the loop is polled).
    ModuleEvaluation evaluate_module(ModuleId id);
    // The module's namespace object, within the caller's `Scope`.
    v8::Local<v8::Object> module_namespace(ModuleId id);
    // The state of the module loaded under `url`. One that threw, and every
    // module that imports it, is `Errored`.
    ModuleState module_state(std::string_view url);

    // --- event loop ---

    // One non-blocking turn: pumps V8's message loop, settles completed async
    // ops, runs due timers and microtasks. Ready when nothing is left pending.
    // An uncaught timer error or unhandled rejection is returned once, as an error.
    Result<LoopState> poll_event_loop();
    // When the loop next has work: now while completions or errors wait, the
    // earliest timer otherwise; empty when only outside work can wake it.
    std::optional<std::chrono::steady_clock::time_point> next_due() const;
    // Called on the runtime's thread (through the executor) when async work
    // completes, so an owner that sleeps until `next_due()` can wake.
    void set_wake_handler(std::function<void()> handler);
    // Drives the loop on the executor, sleeping between turns, until `done`
    // returns true (or, without `done`, until the loop is ready) or `deadline`
    // passes. Returns whether it finished (false: deadline). An error of the loop
    // ends it. Must not be called from a handler running on the executor.
    Result<bool> run_event_loop(std::function<bool()> done = {},
                                std::optional<std::chrono::steady_clock::time_point> deadline = {});
    // Evaluates a module and drives the loop until its evaluation completes.
    Result<void> evaluate_module_to_completion(ModuleId id);

    // Native objects alive in this runtime (for leak checks).
    std::size_t native_object_count() const;

    // The heap stayed nearly full after a run was stopped at the heap limit:
    // every later run is refused, and the owner should make a new runtime.
    bool exhausted() const;
    // What stopped the latest run ended at a bound (time or heap), once: for
    // runs whose errors the owner does not see itself (a module's top level).
    std::optional<Error> take_bound_stop();

    RuntimeImpl& impl() { return *impl_; }

private:
    Runtime();
    std::weak_ptr<IsolateLife> life() const;
    std::unique_ptr<RuntimeImpl> impl_;
};

// One run of script code the embedder drives itself (setting a property that
// may call a setter, then running a script): the time limit covers it whole,
// and a refused run is known before anything runs. Runs nest; the runtime's
// own calls inside it join it.
class ScriptRun {
public:
    explicit ScriptRun(Runtime& runtime);
    explicit ScriptRun(RuntimeImpl& runtime);
    ~ScriptRun();
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // Why no script code may run now (an interrupt, an exhausted heap); empty
    // when it may.
    const std::optional<Error>& refused() const { return refused_; }
    // What a bound or an interrupt stopped this run with; also when its code
    // finished before the stop took effect (a long built-in call returns to
    // code that checks for it no more). Empty when nothing stopped it.
    std::optional<Error> stopped() const;

private:
    ScriptWatch* watch_;
    std::optional<Error> refused_;
};

template <typename T>
v8::Local<v8::Object> wrap_native(Runtime& runtime, std::string_view class_name, std::shared_ptr<T> value) {
    return detail::wrap_native(runtime.impl(), class_name, detail::native_tag<T>(), std::move(value));
}

}  // namespace js_runtime
