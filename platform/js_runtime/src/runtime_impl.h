#pragma once
// Internals of `Runtime`, shared by the files that implement it. Not for embedders.

#include <v8.h>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/js_runtime/src/array_buffers.h"
#include "platform/js_runtime/src/runtime.h"
#include "platform/js_runtime/src/script_watch.h"

struct sqlite3;

namespace js_runtime {

using Clock = std::chrono::steady_clock;

// One registered op; the function template's data points here.
struct OpRecord {
    RuntimeImpl* runtime;
    std::string name;
    SyncOpFn sync;
    AsyncOpFn async;
};

// Completions of async ops, filled from any thread, drained by the loop.
struct Deferred::Shared {
    struct Completion {
        std::uint64_t id;
        bool ok;
        ValueBuilder build;
        ErrorKind kind;
        std::string message;
    };
    std::mutex mutex;
    std::deque<Completion> queue;
    // Whether `queue` holds anything, written under the lock: the loop asks
    // before every action and takes the lock only when there is something.
    std::atomic<bool> has_completions{false};
    bool closed = false;  // the runtime is gone
    asio::io_context* executor = nullptr;
    // Runtime thread only (touched in handlers posted to the executor).
    asio::steady_timer* sleeper = nullptr;
    std::function<void()> wake_handler;

    void push(Completion completion);
};

struct Timer {
    v8::Global<v8::Function> callback;
    std::vector<v8::Global<v8::Value>> args;
    std::chrono::milliseconds interval{0};
    bool repeat = false;
    Clock::time_point due;
};

struct NativeBox {
    RuntimeImpl* runtime;
    const void* tag;
    std::shared_ptr<void> value;
    v8::Global<v8::Object> handle;
};

struct ModuleRecord {
    std::string url;
    v8::Global<v8::Module> module;
};

// A fetch running on its own worker thread.
struct FetchWorker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

struct RuntimeImpl {
    Runtime* self = nullptr;
    std::unique_ptr<BudgetedAllocator> allocator;
    v8::Isolate* isolate = nullptr;
    // Bounds every run of script code (see script_watch.h); goes before the isolate.
    std::unique_ptr<ScriptWatch> watch;
    v8::Global<v8::Context> context;
    std::shared_ptr<IsolateLife> life;
    OpState op_state;
    std::shared_ptr<asio::io_context> executor;
    ConsoleHandler console;
    std::vector<std::unique_ptr<OpRecord>> ops;

    // Modules: by id (index), by URL, and by identity hash for referrer lookups.
    std::vector<ModuleRecord> modules;
    std::unordered_map<std::string, ModuleId> module_by_url;
    std::unordered_multimap<int, ModuleId> module_by_hash;
    std::unordered_map<std::string, std::string> embedded_sources;
    std::set<std::string> schemes;

    // Event loop.
    std::shared_ptr<Deferred::Shared> completions;
    std::unordered_map<std::uint64_t, v8::Global<v8::Promise::Resolver>> pending_ops;
    std::uint64_t next_op_id = 1;
    std::map<std::uint32_t, Timer> timers;
    std::set<std::pair<Clock::time_point, std::uint32_t>> timer_queue;
    std::uint32_t next_timer_id = 1;
    std::deque<Error> loop_errors;
    // Script code ran outside the loop (it may have queued microtasks): poll soon.
    bool needs_turn = false;
    std::vector<std::pair<v8::Global<v8::Promise>, v8::Global<v8::Value>>> rejections;

    // Native objects.
    std::unordered_set<NativeBox*> natives;
    std::unordered_map<std::string, v8::Global<v8::FunctionTemplate>> native_templates;

    // Web storage and fetch.
    std::optional<std::filesystem::path> storage_dir;
    sqlite3* storage_db = nullptr;
    std::vector<FetchWorker> fetches;
    std::shared_ptr<std::atomic<bool>> fetch_cancel = std::make_shared<std::atomic<bool>>(false);

    static RuntimeImpl& from(v8::Isolate* isolate) { return *static_cast<RuntimeImpl*>(isolate->GetData(0)); }

    // Ops and objects.
    v8::Local<v8::Function> make_op_function(v8::Local<v8::Context> context, OpRecord& op);
    v8::Local<v8::Object> make_ops_object(v8::Local<v8::Context> context, std::vector<OpDecl> decls);

    // Errors.
    Error exception_error(v8::Local<v8::Context> context, v8::TryCatch& try_catch);
    Error value_error(v8::Local<v8::Context> context, v8::Local<v8::Value> exception,
                      v8::Local<v8::Message> message = {});

    // Modules (modules.cpp).
    Result<ModuleId> load_module_graph(v8::Local<v8::Context> context, const std::string& url,
                                       std::optional<std::string> source, const std::string& referrer);
    Result<ModuleId> load_one(v8::Local<v8::Context> context, const std::string& url, std::optional<std::string> source,
                              const std::string& referrer, std::vector<ModuleId>& loaded);
    Result<std::string> resolve_specifier(std::string_view specifier, const std::string& referrer) const;
    Result<std::string> fetch_source(const std::string& url) const;
    const ModuleRecord* record_of(v8::Local<v8::Module> module) const;
    Result<void> instantiate(v8::Local<v8::Context> context, ModuleId id);
    void install_module_hooks();

    // Event loop (event_loop.cpp).
    Result<LoopState> poll();
    void run_microtasks();
    void settle_completions(v8::Local<v8::Context> context);
    void run_due_timers(v8::Local<v8::Context> context);
    void report_rejections(v8::Local<v8::Context> context);
    std::uint32_t add_timer(v8::Local<v8::Function> callback, std::vector<v8::Global<v8::Value>> args, double delay_ms,
                            bool repeat);
    void clear_timer(std::uint32_t id);
    Deferred make_deferred(std::uint64_t id);

    // Native objects (native_object.cpp).
    void free_natives();

    // Web interfaces (web/*.cpp): internal ops for the bootstrap script.
    std::vector<OpDecl> web_ops();
    void close_web();
};

// Internal ops of each web interface.
void add_console_ops(std::vector<OpDecl>& ops);
void add_timer_ops(std::vector<OpDecl>& ops);
void add_text_ops(std::vector<OpDecl>& ops);
void add_url_ops(std::vector<OpDecl>& ops);
void add_fetch_ops(std::vector<OpDecl>& ops);
void add_storage_ops(std::vector<OpDecl>& ops);
void close_storage(RuntimeImpl& runtime);
void stop_fetches(RuntimeImpl& runtime);

// The embedded bootstrap script of the web interfaces (generated at build time).
extern const char* const kBootstrapSource;

}  // namespace js_runtime
