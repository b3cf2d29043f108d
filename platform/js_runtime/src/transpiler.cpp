/*
 * Turns TypeScript, TSX and JSX source into JavaScript by calling a JavaScript function held in a
 * V8 isolate of its own. Plain JavaScript is returned unchanged before any lock or isolate is
 * touched. Other kinds take the mutex, build the one instance on first need, and go through its
 * `run`, which gives back either the output text or an error. A failed setup is stored as text and
 * reported by each later `run`, not when it happens. The exit handler takes the same mutex and
 * sets a flag, so a late call gets an error and does not build a second isolate.
 */
#include "platform/js_runtime/src/transpiler.h"

#include <v8.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/js_runtime/src/convert.h"
#include "platform/js_runtime/src/fatal_errors.h"
#include "platform/js_runtime/src/platform.h"

namespace js_runtime {

extern const char* const kTranspilerSource;

namespace {

// Atomic because it is read without the mutex.
std::atomic<std::size_t> load_count{0};

// One isolate for the whole process, used under its lock from any thread.
class Transpiler {
public:
    Transpiler() {
        allocator_.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
        v8::Isolate::CreateParams params;
        params.array_buffer_allocator = allocator_.get();
        isolate_ = v8::Isolate::New(params);
        install_fatal_handlers(isolate_);
        // The isolate is entered from whichever thread calls, so the constructor and destructor
        // lock it just as `run` does.
        v8::Locker locker(isolate_);
        v8::Isolate::Scope isolate_scope(isolate_);
        v8::HandleScope handle_scope(isolate_);
        v8::Local<v8::Context> context = v8::Context::New(isolate_);
        v8::Context::Scope context_scope(context);
        context_.Reset(isolate_, context);
        v8::TryCatch try_catch(isolate_);
        v8::ScriptOrigin origin(isolate_, make_string(isolate_, "ext:runtime/transpiler.js"));
        v8::Local<v8::Script> script;
        v8::Local<v8::Value> function;
        // The script has to leave a global function named `transpile`. The first step that fails
        // ends the chain and leaves `function_` empty, which is how `run` recognises a failed
        // setup.
        if (v8::Script::Compile(context, make_string(isolate_, kTranspilerSource), &origin).ToLocal(&script) &&
            !script->Run(context).IsEmpty() &&
            context->Global()->Get(context, make_string(isolate_, "transpile")).ToLocal(&function) &&
            function->IsFunction()) {
            function_.Reset(isolate_, function.As<v8::Function>());
        } else {
            // Stays as it is when nothing was thrown, for example when the global exists but is
            // not a function.
            setup_error_ = "unknown error";
            v8::Local<v8::String> text;
            if (try_catch.HasCaught() && try_catch.Exception()->ToString(context).ToLocal(&text))
                setup_error_ = utf8(isolate_, text);
        }
        ++load_count;
    }

    ~Transpiler() {
        {
            // The persistent handles are released while the isolate still exists. The inner block
            // then closes the scopes, since V8 does not allow disposing an isolate that is still
            // entered.
            v8::Locker locker(isolate_);
            v8::Isolate::Scope isolate_scope(isolate_);
            function_.Reset();
            context_.Reset();
        }
        isolate_->Dispose();
    }

    Result<std::string> run(std::string_view source, SourceKind kind, std::string_view name) {
        v8::Locker locker(isolate_);
        v8::Isolate::Scope isolate_scope(isolate_);
        v8::HandleScope handle_scope(isolate_);
        v8::Local<v8::Context> context = context_.Get(isolate_);
        v8::Context::Scope context_scope(context);
        // Setup is not retried: the stored reason comes back on each call.
        if (function_.IsEmpty()) return make_error("The transpiler could not be loaded: " + setup_error_);
        v8::TryCatch try_catch(isolate_);
        // JavaScript would end up as "jsx" here; `transpile` returns before that can happen.
        const char* kind_name = kind == SourceKind::TypeScript ? "ts" : kind == SourceKind::Tsx ? "tsx" : "jsx";
        v8::Local<v8::Value> result;
        // A C++ ScriptError is handled by the catch. A JavaScript exception instead leaves the
        // call's result empty and is read from `try_catch` further down.
        try {
            v8::Local<v8::Value> args[] = {make_string(isolate_, source), make_string(isolate_, kind_name),
                                           make_string(isolate_, name)};
            if (function_.Get(isolate_)->Call(context, v8::Undefined(isolate_), 3, args).ToLocal(&result) &&
                result->IsString()) {
                return utf8(isolate_, result.As<v8::String>());
            }
        } catch (const ScriptError& e) {
            return make_error("Failed to transpile " + std::string(name) + ": " + e.message);
        }
        // Kept when the call returned something other than a string without throwing.
        std::string message = "unknown error";
        if (try_catch.HasCaught()) {
            v8::Local<v8::String> text;
            if (try_catch.Exception()->ToString(context).ToLocal(&text)) message = utf8(isolate_, text);
        }
        // The transpiler's state is per call: a later call starts afresh.
        return make_error("Failed to transpile " + std::string(name) + ": " + message);
    }

private:
    // The isolate uses this allocator until it is disposed in the destructor body, which runs
    // before members are destroyed.
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator_;
    v8::Isolate* isolate_ = nullptr;
    v8::Global<v8::Context> context_;
    v8::Global<v8::Function> function_;
    std::string setup_error_;
};

// The process's transpiler: created on first use, disposed at exit (before the
// V8 platform goes). Calls are serialised by this mutex.
std::mutex transpiler_mutex;
Transpiler* transpiler = nullptr;
bool shut_down = false;

void dispose_transpiler() {
    std::lock_guard lock(transpiler_mutex);
    delete transpiler;
    transpiler = nullptr;
    shut_down = true;
}

}  // namespace

// Query and fragment are cut first, so "a.ts?v=1" is TypeScript. The comparison is case-sensitive:
// "a.TS" counts as JavaScript.
SourceKind source_kind(std::string_view url) {
    std::size_t end = url.find_first_of("?#");
    std::string_view path = url.substr(0, end);
    if (path.ends_with(".ts")) return SourceKind::TypeScript;
    if (path.ends_with(".tsx")) return SourceKind::Tsx;
    if (path.ends_with(".jsx")) return SourceKind::Jsx;
    return SourceKind::JavaScript;
}

Result<std::string> transpile(std::string_view source, SourceKind kind, std::string_view name) {
    if (kind == SourceKind::JavaScript) return std::string(source);
    std::lock_guard lock(transpiler_mutex);
    if (shut_down) return make_error("The transpiler is shut down");
    if (!transpiler) {
        // V8 has to be initialised before an isolate can be created.
        initialize();
        transpiler = new Transpiler();
        std::atexit(dispose_transpiler);  // runs before the platform's static destructor
    }
    return transpiler->run(source, kind, name);
}

std::size_t transpiler_load_count() {
    return load_count.load();
}

}  // namespace js_runtime
