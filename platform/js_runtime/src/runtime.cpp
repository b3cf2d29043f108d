/*
 * Builds a V8 isolate with one context, runs scripts in it and tears it down in a fixed order.
 * Native ops become script functions that carry a pointer to their OpRecord; a call lands in a
 * sync or an async callback, which turns C++ exceptions into script exceptions or promise
 * rejections. The methods that run script open a ScriptRun, mark that a turn is needed, run under
 * a TryCatch and return an escaped handle or an Error. The ops and callbacks share one
 * RuntimeImpl, which must stay at its address while the isolate lives.
 */
#include "platform/js_runtime/src/runtime.h"

#include "platform/js_runtime/src/fatal_errors.h"
#include "platform/js_runtime/src/platform.h"
#include "platform/js_runtime/src/runtime_impl.h"
#include "platform/js_runtime/src/url.h"
#include "platform/logging/src/logging.h"

namespace js_runtime {
namespace {

// C++ exceptions must not unwind through V8's frames, so they are caught here and rethrown to the
// script as JavaScript errors.
void sync_op_callback(const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* op = static_cast<OpRecord*>(info.Data().As<v8::External>()->Value());
    // Set before the op runs, so an op that returns nothing yields null and one that sets a result
    // overwrites it.
    info.GetReturnValue().SetNull();
    OpCall call(*op->runtime, info);
    try {
        op->sync(call);
    } catch (const ScriptError& e) {
        throw_script_error(info.GetIsolate(), e.kind, e.message);
    } catch (const ExceptionPending&) {
        // Already scheduled in the isolate.
    } catch (const std::exception& e) {
        throw_script_error(info.GetIsolate(), ErrorKind::Error, e.what());
    }
}

// Hands the script a promise before the op starts, then gives the op only a deferred made from an
// id. The resolver waits in `pending_ops` under that id until something settles it.
void async_op_callback(const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* op = static_cast<OpRecord*>(info.Data().As<v8::External>()->Value());
    RuntimeImpl& rt = *op->runtime;
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Promise::Resolver> resolver;
    // Creation fails only with an exception or a termination already pending in the isolate, so
    // returning is enough to pass it on.
    if (!v8::Promise::Resolver::New(context).ToLocal(&resolver)) return;
    info.GetReturnValue().Set(resolver->GetPromise());
    std::uint64_t id = rt.next_op_id++;
    // Registered before the op is called, so the id handed to `make_deferred` already has its
    // entry.
    rt.pending_ops.emplace(id, v8::Global<v8::Promise::Resolver>(isolate, resolver));

    // Nothing escapes as an exception: every failure rejects the promise.
    auto reject_now = [&](v8::Local<v8::Value> reason) {
        // Erasing the entry claims the right to settle: the first caller gets 1 and rejects, a
        // later one gets 0 and does nothing. So an op that throws a ScriptError while a script
        // exception is also pending rejects once, with the ScriptError.
        if (rt.pending_ops.erase(id)) std::ignore = resolver->Reject(context, reason);
    };
    // Opened before the OpCall, so script exceptions raised while the op reads its arguments end
    // up here and not in the calling script.
    v8::TryCatch try_catch(isolate);
    OpCall call(rt, info);
    try {
        op->async(call, rt.make_deferred(id));
    } catch (const ScriptError& e) {
        reject_now(make_error_value(isolate, e.kind, e.message));
    } catch (const ExceptionPending&) {
    } catch (const std::exception& e) {
        reject_now(make_error_value(isolate, ErrorKind::Error, e.what()));
    }
    // An ExceptionPending lands here with the script's own exception, which becomes the rejection
    // reason. A termination is not a value a promise can carry: it is rethrown so that the script
    // goes on unwinding.
    if (try_catch.HasCaught()) {
        if (!try_catch.HasTerminated())
            reject_now(try_catch.Exception());
        else
            try_catch.ReThrow();
    }
}

// Keeps `rejections` down to promises that are still without a handler. A rejection is not
// reported at once, because the script may attach a `catch` later in the same turn.
void promise_reject_callback(v8::PromiseRejectMessage message) {
    v8::Local<v8::Promise> promise = message.GetPromise();
    v8::Isolate* isolate = promise->GetIsolate();
    RuntimeImpl& rt = RuntimeImpl::from(isolate);
    switch (message.GetEvent()) {
        case v8::kPromiseRejectWithNoHandler:
            rt.rejections.emplace_back(v8::Global<v8::Promise>(isolate, promise),
                                       v8::Global<v8::Value>(isolate, message.GetValue()));
            break;
        case v8::kPromiseHandlerAddedAfterReject:
            // Compares the promises by identity, so another promise rejected with the same value
            // keeps its entry.
            std::erase_if(rt.rejections, [&](const auto& entry) { return entry.first == promise; });
            break;
        // The remaining events concern resolving or rejecting a promise that is already settled,
        // which changes nothing.
        default: break;
    }
}

// The text goes in as an argument of a fixed "{}" format, so braces printed by a script are not
// read as placeholders.
void default_console(ConsoleLevel level, const std::string& text) {
    switch (level) {
        case ConsoleLevel::Debug: TLOG_DEBUG("js_runtime::console", "{}", text); break;
        case ConsoleLevel::Info: TLOG_INFO("js_runtime::console", "{}", text); break;
        case ConsoleLevel::Warn: TLOG_WARN("js_runtime::console", "{}", text); break;
        case ConsoleLevel::Error: TLOG_ERROR("js_runtime::console", "{}", text); break;
    }
}

// The heap, young generation included, is `heap_bytes`. The young generation
// V8 derives from a small heap is 3 MB; one built-in call that makes millions
// of objects (the keys of a long array) then promotes them through thousands of
// scavenges, several times slower than with the semi-spaces of V8's own default
// heap. Semi-spaces are committed as they are used.
void size_heap(v8::ResourceConstraints& constraints, std::size_t heap_bytes) {
    constexpr std::size_t kMaxYoung = std::size_t{48} << 20;  // three 16 MB semi-space-sized parts
    // Three sixteenths of the heap, up to the cap: a 64 MB heap gives 12 MB, and from 256 MB on it
    // stays at 48 MB. Dividing first keeps the product from overflowing.
    std::size_t young = std::min(kMaxYoung, heap_bytes / 16 * 3);
    constraints.ConfigureDefaultsFromHeapSize(0, heap_bytes);
    // V8's own split stands when its young generation is already at least this large.
    if (young <= constraints.max_young_generation_size_in_bytes()) return;
    constraints.set_max_young_generation_size_in_bytes(young);
    // The old generation gives up what the young one gains, so the sum stays at the limit: 64 MB
    // becomes 12 MB young and 52 MB old. It cannot underflow, since `young` is at most 3/16 of the
    // heap.
    constraints.set_max_old_generation_size_in_bytes(heap_bytes - young);
}

}  // namespace

// --- Scope ---

Scope::Scope(Runtime& runtime)
    : isolate_(runtime.isolate()),
      isolate_scope_(isolate_),
      handle_scope_(isolate_),
      context_(runtime.context()),
      context_scope_(context_) {}

// --- ops ---

Runtime& OpCall::runtime() const {
    return *runtime_.self;
}
OpState& OpCall::state() const {
    return runtime_.op_state;
}

// The function holds a raw pointer to `op`, so the record must outlive any call of it. With kThrow
// and no prototype, `new` on an op throws a TypeError.
v8::Local<v8::Function> RuntimeImpl::make_op_function(v8::Local<v8::Context> ctx, OpRecord& op) {
    v8::Local<v8::External> data = v8::External::New(isolate, &op);
    // A declaration with both bodies set runs as an async op, and its sync body is not called.
    auto callback = op.async ? async_op_callback : sync_op_callback;
    v8::Local<v8::FunctionTemplate> tmpl =
        v8::FunctionTemplate::New(isolate, callback, data, {}, 0, v8::ConstructorBehavior::kThrow);
    tmpl->RemovePrototype();
    v8::Local<v8::Function> function = tmpl->GetFunction(ctx).ToLocalChecked();
    function->SetName(make_string(isolate, op.name));
    return function;
}

v8::Local<v8::Object> RuntimeImpl::make_ops_object(v8::Local<v8::Context> ctx, std::vector<OpDecl> decls) {
    v8::Local<v8::Object> object = make_null_proto_object(isolate);
    for (OpDecl& decl : decls) {
        // Each record gets its own heap allocation: the functions point at it, and growth of `ops`
        // may move the unique_ptrs but not the records.
        auto record = std::make_unique<OpRecord>(
            OpRecord{this, std::move(decl.name), std::move(decl.sync), std::move(decl.async)});
        v8::Local<v8::Function> function = make_op_function(ctx, *record);
        std::ignore = object->Set(ctx, make_string(isolate, record->name), function);
        ops.push_back(std::move(record));
    }
    // Freezing comes after the loop, since properties can no longer be added or replaced
    // afterwards. It keeps scripts from swapping an op for a function of their own.
    std::ignore = object->SetIntegrityLevel(ctx, v8::IntegrityLevel::kFrozen);
    return object;
}

// --- errors ---

Error RuntimeImpl::value_error(v8::Local<v8::Context> ctx, v8::Local<v8::Value> exception,
                               v8::Local<v8::Message> message) {
    // Converting the value and reading `stack` can both run script code that throws. Such an
    // exception is swallowed here, and the fallback text or an empty stack stays in place.
    v8::TryCatch inner(isolate);
    std::string text = "[unknown error]";
    if (!exception.IsEmpty()) {
        v8::Local<v8::String> converted;
        if (exception->ToString(ctx).ToLocal(&converted)) text = utf8(isolate, converted);
    }
    // Made before the stack is read: reading it formats the frames, after which
    // the engine can no longer tell where an error made elsewhere was thrown.
    if (message.IsEmpty() && !exception.IsEmpty()) message = v8::Exception::CreateMessage(isolate, exception);
    std::string stack;
    // A thrown primitive, as in `throw 1`, has no `stack`; its stack text is built further down
    // from the location.
    if (!exception.IsEmpty() && exception->IsObject()) {
        v8::Local<v8::Value> value;
        if (exception.As<v8::Object>()->Get(ctx, make_string(isolate, "stack")).ToLocal(&value) && value->IsString())
            stack = utf8(isolate, value.As<v8::String>());
    }
    std::optional<Location> location;
    if (!message.IsEmpty()) {
        std::string where = to_text(isolate, message->GetScriptResourceName());
        int line = message->GetLineNumber(ctx).FromMaybe(0);
        int column = message->GetStartColumn(ctx).FromMaybe(0);
        if (!where.empty()) location = Location{where, line, column + 1};
    }
    // An error without frames (a syntax error) still says where it happened.
    if (stack.find("\n    at ") == std::string::npos && location) {
        stack = text + "\n    at " + location->script + ":" + std::to_string(location->line) + ":" +
                std::to_string(location->column);
    }
    return Error(std::move(text), std::move(stack), std::move(location));
}

Error RuntimeImpl::exception_error(v8::Local<v8::Context> ctx, v8::TryCatch& try_catch) {
    // A termination leaves no useful exception value, so the watch that tracks the limits supplies
    // the error instead.
    if (try_catch.HasTerminated()) return watch->stop_error();
    return value_error(ctx, try_catch.Exception(), try_catch.Message());
}

// --- Runtime ---

Runtime::Runtime() : impl_(std::make_unique<RuntimeImpl>()) {}

// A failure returns early and drops `runtime`, so the destructor also has to cope with a runtime
// whose context or modules were never finished.
Result<std::unique_ptr<Runtime>> Runtime::create(RuntimeOptions options) {
    initialize();
    std::unique_ptr<Runtime> runtime(new Runtime());
    RuntimeImpl& rt = *runtime->impl_;
    rt.self = runtime.get();
    rt.executor = options.executor ? options.executor : std::make_shared<asio::io_context>();
    rt.console = options.console ? std::move(options.console) : default_console;
    rt.storage_dir = std::move(options.web_storage_dir);
    rt.schemes = {"file", "ext"};
    for (auto& scheme : options.module_schemes) rt.schemes.insert(scheme);
    rt.completions = std::make_shared<Deferred::Shared>();
    // A raw pointer: `rt.executor` holds the shared ownership.
    rt.completions->executor = rt.executor.get();

    // Buffers get a budget of their own, as large as the heap.
    rt.allocator = std::make_unique<BudgetedAllocator>(options.limits.heap_bytes);
    v8::Isolate::CreateParams params;
    // V8 keeps using the allocator until the isolate is disposed, so `rt` owns it and the
    // destructor disposes the isolate first.
    params.array_buffer_allocator = rt.allocator.get();
    if (options.limits.heap_bytes) size_heap(params.constraints, *options.limits.heap_bytes);
    rt.isolate = v8::Isolate::New(params);
    install_fatal_handlers(rt.isolate);
    // Callbacks that receive only an isolate find the runtime through this slot, so it is filled
    // before any script runs.
    rt.isolate->SetData(0, &rt);
    rt.watch = std::make_unique<ScriptWatch>(rt.isolate, options.limits, std::move(options.interrupt));
    rt.life = std::make_shared<IsolateLife>(IsolateLife{rt.isolate});
    // Promise reactions do not run by themselves when a script returns; they wait for an explicit
    // microtask run.
    rt.isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    rt.isolate->SetPromiseRejectCallback(promise_reject_callback);
    rt.install_module_hooks();

    // Built in a helper so that a failure leaves every scope before the isolate is disposed.
    Result<void> built = [&]() -> Result<void> {
        v8::Isolate::Scope isolate_scope(rt.isolate);
        v8::HandleScope handle_scope(rt.isolate);
        v8::Local<v8::Context> ctx = v8::Context::New(rt.isolate);
        rt.context.Reset(rt.isolate, ctx);
        v8::Context::Scope context_scope(ctx);

        // The op table every extension's ops are published in: `core.ops`.
        std::vector<OpDecl> all_ops;
        for (Extension& extension : options.extensions) {
            // The ops of all extensions share one flat table. When two carry the same name, the
            // later one replaces the earlier, because the object is frozen only after all are set.
            for (OpDecl& op : extension.ops) all_ops.push_back(std::move(op));
            for (ModuleSource& module : extension.modules) {
                auto parsed = url::parse(module.specifier);
                // Keyed by the normalised URL, so different spellings of one address meet in one
                // entry; a specifier that does not parse is kept as written. A repeated key
                // replaces the earlier source.
                std::string key = parsed ? parsed->href() : module.specifier;
                rt.embedded_sources[key] = std::move(module.code);
            }
        }
        v8::Local<v8::Object> core = make_null_proto_object(rt.isolate);
        std::ignore = core->Set(ctx, make_string(rt.isolate, "ops"), rt.make_ops_object(ctx, std::move(all_ops)));
        std::ignore = core->SetIntegrityLevel(ctx, v8::IntegrityLevel::kFrozen);
        // DontEnum keeps `core` out of loops over the global object's keys, while scripts can
        // still reach it by name.
        std::ignore = ctx->Global()->DefineOwnProperty(ctx, make_string(rt.isolate, "core"), core, v8::DontEnum);

        // The web interfaces: a script that receives its private ops.
        {
            v8::TryCatch try_catch(rt.isolate);
            // These ops are not published in `core.ops`: the bootstrap script receives them only
            // as an argument.
            v8::Local<v8::Object> internal = rt.make_ops_object(ctx, rt.web_ops());
            v8::Local<v8::Value> setup;
            v8::Local<v8::Script> script;
            v8::ScriptOrigin origin(rt.isolate, make_string(rt.isolate, "ext:runtime/bootstrap.js"));
            // The script's completion value must be a function. If it runs without throwing but
            // yields something else, nothing was caught and the error text is "[unknown error]".
            if (!v8::Script::Compile(ctx, make_string(rt.isolate, kBootstrapSource), &origin).ToLocal(&script) ||
                !script->Run(ctx).ToLocal(&setup) || !setup->IsFunction()) {
                return std::unexpected<Error>(
                    rt.exception_error(ctx, try_catch).context("Failed to set up the web interfaces"));
            }
            v8::Local<v8::Value> args[] = {internal, v8::Boolean::New(rt.isolate, rt.storage_dir.has_value())};
            if (setup.As<v8::Function>()->Call(ctx, v8::Undefined(rt.isolate), 2, args).IsEmpty()) {
                return std::unexpected<Error>(
                    rt.exception_error(ctx, try_catch).context("Failed to set up the web interfaces"));
            }
        }

        // All initialisers run before the first entry module, so a module's ops can use state
        // stored by an extension that is listed later.
        for (Extension& extension : options.extensions) {
            if (extension.init) extension.init(rt.op_state);
        }
        for (Extension& extension : options.extensions) {
            if (!extension.entry_module) continue;
            auto parsed = url::parse(*extension.entry_module);
            // Normalised the same way as the keys of `embedded_sources`, so an embedded entry
            // module is looked up under the key it was stored with.
            std::string specifier = parsed ? parsed->href() : *extension.entry_module;
            auto id = rt.load_module_graph(ctx, specifier, std::nullopt, "");
            Result<void> done = id ? rt.instantiate(ctx, *id) : Result<void>(std::unexpected(id.error()));
            if (done) {
                ModuleEvaluation evaluation = runtime->evaluate_module(*id);
                rt.run_microtasks();
                // An empty poll result, as opposed to a failed one, does not fail the set-up; only
                // an error already known after this one microtask run does.
                if (auto result = evaluation.poll(*runtime); result && !*result)
                    done = std::unexpected(result->error());
            }
            if (!done) {
                return std::unexpected<Error>(
                    std::move(done.error())
                        .context("Failed to evaluate the entry module of extension " + extension.name));
            }
        }
        return {};
    }();
    if (!built) return std::unexpected(std::move(built.error()));
    return runtime;
}

// The order matters: first stop what can interrupt or feed the runtime, then close the completion
// queue, then drop the V8 handles while the isolate still lives, and dispose it last.
Runtime::~Runtime() {
    RuntimeImpl& rt = *impl_;
    rt.watch.reset();
    stop_fetches(rt);
    close_storage(rt);
    {
        // The queue may be shared with other threads. Closing and emptying it under one lock means
        // that none of them sees it emptied but still open.
        std::lock_guard lock(rt.completions->mutex);
        rt.completions->closed = true;
        rt.completions->queue.clear();
        rt.completions->has_completions.store(false, std::memory_order_relaxed);
    }
    rt.completions->sleeper = nullptr;
    rt.completions->wake_handler = nullptr;
    {
        // These containers hold V8 handles, which have to be reset before Dispose.
        v8::Isolate::Scope isolate_scope(rt.isolate);
        rt.pending_ops.clear();
        rt.timers.clear();
        rt.timer_queue.clear();
        rt.rejections.clear();
        rt.modules.clear();
        rt.native_templates.clear();
        // V8 does not promise to run weak callbacks when an isolate is disposed, so the boxes
        // still listed are freed by hand.
        rt.free_natives();
        rt.context.Reset();
    }
    // Op functions point into these records, so they go only after the context is released and no
    // more script will run.
    rt.ops.clear();
    rt.isolate->Dispose();
    rt.life.reset();  // persistent handles held elsewhere now drop without touching V8
    rt.isolate = nullptr;
}

v8::Isolate* Runtime::isolate() const {
    return impl_->isolate;
}
v8::Local<v8::Context> Runtime::context() const {
    // Makes a new local handle, so the caller needs an open handle scope.
    return impl_->context.Get(impl_->isolate);
}
OpState& Runtime::op_state() {
    return impl_->op_state;
}
asio::io_context& Runtime::executor() {
    return *impl_->executor;
}
void Runtime::set_console_handler(ConsoleHandler handler) {
    // An empty handler brings back the default logging one.
    impl_->console = handler ? std::move(handler) : default_console;
}
std::weak_ptr<IsolateLife> Runtime::life() const {
    return impl_->life;
}
std::size_t Runtime::native_object_count() const {
    return impl_->natives.size();
}
bool Runtime::exhausted() const {
    return impl_->watch->exhausted();
}
std::optional<Error> Runtime::take_bound_stop() {
    return impl_->watch->take_bound_stop();
}

// Opens its own Scope, so it can be called with none open. The value's handle would die with that
// Scope, so only success or failure is returned.
Result<void> Runtime::execute_script(std::string_view name, std::string_view source) {
    Scope scope(*this);
    auto result = evaluate(name, source);
    if (!result) return std::unexpected(std::move(result.error()));
    return {};
}

// The caller must hold a Scope: the context has to be entered, and the returned handle escapes
// into the caller's handle scope.
Result<v8::Local<v8::Value>> Runtime::evaluate(std::string_view name, std::string_view source) {
    RuntimeImpl& rt = *impl_;
    ScriptRun run(rt);
    if (run.refused()) return std::unexpected(*run.refused());
    // Set before running, because even a script that fails halfway may have left promise reactions
    // or timers behind.
    rt.needs_turn = true;
    v8::EscapableHandleScope scope(rt.isolate);
    v8::Local<v8::Context> ctx = context();
    v8::TryCatch try_catch(rt.isolate);
    v8::ScriptOrigin origin(rt.isolate, make_string(rt.isolate, name));
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> value;
    if (!v8::Script::Compile(ctx, make_string(rt.isolate, source), &origin).ToLocal(&script) ||
        !script->Run(ctx).ToLocal(&value)) {
        return std::unexpected(rt.exception_error(ctx, try_catch));
    }
    // Checked even though a value came back: a run that was stopped is reported as an error and
    // its value is dropped.
    if (auto stopped = run.stopped()) return std::unexpected(std::move(*stopped));
    return scope.Escape(value);
}

// Compiles without running anything, so it neither opens a ScriptRun nor sets `needs_turn`.
Result<Persistent<v8::Script>> Runtime::compile_script(std::string_view source, std::string_view name) {
    RuntimeImpl& rt = *impl_;
    Scope scope(*this);
    v8::Local<v8::Context> ctx = scope.context();
    v8::TryCatch try_catch(rt.isolate);
    v8::Local<v8::String> text;
    try {
        // Text that cannot become a V8 string raises a ScriptError, which is turned into a plain
        // Error before it reaches the embedder.
        text = make_string(rt.isolate, source);
    } catch (const ScriptError& e) {
        return make_error(e.message);
    }
    v8::Local<v8::Script> script;
    bool compiled;
    if (name.empty()) {
        compiled = v8::Script::Compile(ctx, text).ToLocal(&script);
    } else {
        v8::ScriptOrigin origin(rt.isolate, make_string(rt.isolate, name));
        compiled = v8::Script::Compile(ctx, text, &origin).ToLocal(&script);
    }
    // The local handle dies with `scope`, so the result has to be a persistent one.
    if (compiled) return persist(script);

    v8::Local<v8::Message> message = try_catch.Message();
    if (message.IsEmpty()) return make_error("unknown error");
    std::string resource = "[unknown script]";
    v8::Local<v8::Value> resource_name = message->GetScriptResourceName();
    if (!resource_name.IsEmpty()) {
        // A separate TryCatch, so a failing conversion does not disturb the compile error held by
        // the outer one.
        v8::TryCatch inner(rt.isolate);
        v8::Local<v8::String> converted;
        resource = resource_name->ToString(ctx).ToLocal(&converted) ? utf8(rt.isolate, converted) : "";
    }
    int line = std::max(0, message->GetLineNumber(ctx).FromMaybe(0));
    int column = std::max(0, message->GetStartColumn(ctx).FromMaybe(0)) + 1;
    std::string exception = "[unknown error]";
    if (try_catch.HasCaught()) {
        v8::TryCatch inner(rt.isolate);
        v8::Local<v8::String> converted;
        if (try_catch.Exception()->ToString(ctx).ToLocal(&converted)) exception = utf8(rt.isolate, converted);
    }
    // Reads like "a.js:2 SyntaxError: x"; the column goes only into the Location. It is built
    // first because `exception` is moved from in the next statement.
    std::string where = resource + ":" + std::to_string(line) + " " + exception;
    return std::unexpected(Error(std::move(exception), "", Location{resource, line, column}).context(std::move(where)));
}

Result<v8::Local<v8::Value>> Runtime::run_script(const Persistent<v8::Script>& script) {
    RuntimeImpl& rt = *impl_;
    ScriptRun run(rt);
    if (run.refused()) return std::unexpected(*run.refused());
    rt.needs_turn = true;
    v8::EscapableHandleScope scope(rt.isolate);
    v8::Local<v8::Context> ctx = context();
    v8::TryCatch try_catch(rt.isolate);
    v8::Local<v8::Script> local = script.get(rt.isolate);
    // The handle is also empty for a default-made or moved-from Persistent, which gets the same
    // error.
    if (local.IsEmpty()) return make_error("The script belongs to a runtime that is gone");
    v8::Local<v8::Value> value;
    if (!local->Run(ctx).ToLocal(&value)) return std::unexpected(rt.exception_error(ctx, try_catch));
    if (auto stopped = run.stopped()) return std::unexpected(std::move(*stopped));
    return scope.Escape(value);
}

// Calls with an undefined receiver, which a sloppy-mode function sees as the global object. The
// function and the arguments are local handles, so the caller's handle scope must be open, and the
// result escapes into it.
Result<v8::Local<v8::Value>> Runtime::call(v8::Local<v8::Function> function, std::span<v8::Local<v8::Value>> args) {
    RuntimeImpl& rt = *impl_;
    ScriptRun run(rt);
    if (run.refused()) return std::unexpected(*run.refused());
    rt.needs_turn = true;
    v8::EscapableHandleScope scope(rt.isolate);
    v8::Local<v8::Context> ctx = context();
    v8::TryCatch try_catch(rt.isolate);
    v8::Local<v8::Value> value;
    if (!function->Call(ctx, v8::Undefined(rt.isolate), static_cast<int>(args.size()), args.data()).ToLocal(&value))
        return std::unexpected(rt.exception_error(ctx, try_catch));
    if (auto stopped = run.stopped()) return std::unexpected(std::move(*stopped));
    return scope.Escape(value);
}

}  // namespace js_runtime
