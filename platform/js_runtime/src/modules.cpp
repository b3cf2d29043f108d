// The ES-module side of Runtime: loading module graphs, resolving imports,
// dynamic import, import.meta, evaluation.

#include <fstream>
#include <sstream>

#include "platform/js_runtime/src/runtime_impl.h"
#include "platform/js_runtime/src/transpiler.h"
#include "platform/js_runtime/src/url.h"

namespace js_runtime {
namespace {

std::string in_quotes(std::string_view text) {
    std::string out(1, '"');
    out.append(text);
    out.push_back('"');
    return out;
}

// V8 calls this for each import while linking. It loads nothing: `load_one` has already loaded the
// whole graph, and both use `resolve_specifier`, so they arrive at the same URL key.
v8::MaybeLocal<v8::Module> resolve_callback(v8::Local<v8::Context> context, v8::Local<v8::String> specifier,
                                            v8::Local<v8::FixedArray>, v8::Local<v8::Module> referrer) {
    v8::Isolate* isolate = context->GetIsolate();
    RuntimeImpl& rt = RuntimeImpl::from(isolate);
    const ModuleRecord* record = rt.record_of(referrer);
    // Without a record the referrer is empty, so only absolute URLs can be resolved.
    std::string referrer_url = record ? record->url : "";
    auto resolved = rt.resolve_specifier(to_text(isolate, specifier), referrer_url);
    if (!resolved) {
        // V8 expects a pending exception with an empty result; `instantiate` catches it and turns
        // it into an `Error`.
        throw_script_error(isolate, ErrorKind::TypeError, resolved.error().message());
        return {};
    }
    auto it = rt.module_by_url.find(*resolved);
    if (it == rt.module_by_url.end()) {
        throw_script_error(isolate, ErrorKind::TypeError, "Module not loaded: " + in_quotes(*resolved));
        return {};
    }
    return rt.modules[it->second].module.Get(isolate);
}

void import_meta_callback(v8::Local<v8::Context> context, v8::Local<v8::Module> module, v8::Local<v8::Object> meta) {
    v8::Isolate* isolate = context->GetIsolate();
    RuntimeImpl& rt = RuntimeImpl::from(isolate);
    if (const ModuleRecord* record = rt.record_of(module))
        std::ignore = meta->CreateDataProperty(context, make_string(isolate, "url"), make_string(isolate, record->url));
}

// Loads, links and starts the imported module during the call. Failures on the way reject the
// returned promise instead of throwing at the `import()` expression; an empty result is returned
// only when V8 itself failed to make a promise.
v8::MaybeLocal<v8::Promise> dynamic_import_callback(v8::Local<v8::Context> context, v8::Local<v8::Data>,
                                                    v8::Local<v8::Value> resource_name, v8::Local<v8::String> specifier,
                                                    v8::Local<v8::FixedArray>) {
    v8::Isolate* isolate = context->GetIsolate();
    RuntimeImpl& rt = RuntimeImpl::from(isolate);
    v8::EscapableHandleScope scope(isolate);
    v8::Local<v8::Promise::Resolver> resolver;
    if (!v8::Promise::Resolver::New(context).ToLocal(&resolver)) return {};

    // The rejection is a TypeError carrying only the outermost message; the causes further down
    // the chain are not included.
    auto fail = [&](const Error& error) {
        std::ignore = resolver->Reject(context, make_error_value(isolate, ErrorKind::TypeError, error.message()));
        return scope.Escape(resolver->GetPromise());
    };
    std::string referrer = to_text(isolate, resource_name);
    auto url = rt.resolve_specifier(to_text(isolate, specifier), referrer);
    if (!url) return fail(url.error());
    // A URL that is already loaded gives the existing module, so repeated imports share one
    // instance.
    auto id = rt.load_module_graph(context, *url, std::nullopt, referrer);
    if (!id) return fail(id.error());
    if (auto ok = rt.instantiate(context, *id); !ok) return fail(ok.error());

    v8::Local<v8::Module> module = rt.modules[*id].module.Get(isolate);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> evaluated;
    if (!module->Evaluate(context).ToLocal(&evaluated)) {
        std::ignore = resolver->Reject(context, try_catch.Exception());
        return scope.Escape(resolver->GetPromise());
    }
    // Settle with the namespace once the evaluation (with its top-level await) is done.
    v8::Local<v8::Function> on_done =
        v8::Function::New(
            context, [](const v8::FunctionCallbackInfo<v8::Value>& info) { info.GetReturnValue().Set(info.Data()); },
            module->GetModuleNamespace())
            .ToLocalChecked();
    v8::Local<v8::Promise> chained;
    // The handler ignores the fulfilled value and returns the namespace stored as its data. No
    // rejection handler is given, so a failed evaluation passes on to the chained promise.
    if (!evaluated.As<v8::Promise>()->Then(context, on_done).ToLocal(&chained)) return {};
    return scope.Escape(chained);
}

}  // namespace

// Both hooks belong to the isolate and must be in place before script uses `import()` or
// `import.meta`. The resolver for static imports is passed at link time instead.
void RuntimeImpl::install_module_hooks() {
    isolate->SetHostInitializeImportMetaObjectCallback(import_meta_callback);
    isolate->SetHostImportModuleDynamicallyCallback(dynamic_import_callback);
}

const ModuleRecord* RuntimeImpl::record_of(v8::Local<v8::Module> module) const {
    // Identity hashes are not unique, so every module with the same hash is compared by handle.
    // Modules forgotten after a failed load are not found.
    auto [begin, end] = module_by_hash.equal_range(module->GetIdentityHash());
    for (auto it = begin; it != end; ++it) {
        const ModuleRecord& record = modules[it->second];
        if (record.module == module) return &record;
    }
    return nullptr;
}

// Tries the specifier as an absolute URL first, then against the referrer. "./b.js" imported from
// a module at "/lib/a.js" gives "/lib/b.js" under the same scheme and host, while a bare name such
// as "utils" is refused. The result is the normalised URL, which serves as the key in
// `module_by_url`, so different spellings of one URL share a module.
Result<std::string> RuntimeImpl::resolve_specifier(std::string_view specifier, const std::string& referrer) const {
    std::optional<url::Url> resolved = url::parse(specifier);
    if (!resolved) {
        bool relative = specifier.starts_with("/") || specifier.starts_with("./") || specifier.starts_with("../");
        if (!relative) {
            return make_error("Cannot resolve " + in_quotes(specifier) +
                              (referrer.empty() ? "" : " from " + in_quotes(referrer)) +
                              ": only URLs and paths starting with \"/\", \"./\" or \"../\" can be imported");
        }
        // An empty referrer, or one that is not a URL, gives no base, and the relative specifier
        // then fails.
        std::optional<url::Url> base = url::parse(referrer);
        if (base) resolved = url::parse(specifier, &*base);
        if (!resolved) return make_error("Cannot resolve " + in_quotes(specifier) + " from " + in_quotes(referrer));
    }
    // Checked after resolving, so relative imports are held to the same set of schemes as absolute
    // ones.
    if (!schemes.contains(resolved->scheme)) {
        return make_error("Cannot import " + in_quotes(resolved->href()) + ": the scheme \"" + resolved->scheme +
                          ":\" is not supported");
    }
    return resolved->href();
}

Result<std::string> RuntimeImpl::fetch_source(const std::string& module_url) const {
    // Embedded sources come first, so a URL listed there is answered without touching the disk.
    if (auto it = embedded_sources.find(module_url); it != embedded_sources.end()) return it->second;
    std::optional<url::Url> parsed = url::parse(module_url);
    std::optional<std::filesystem::path> path = parsed ? url::to_file_path(*parsed) : std::nullopt;
    if (!path) return make_error("Module not found: " + in_quotes(module_url));
    std::ifstream in(*path, std::ios::binary);
    std::error_code ec;
    // Opening a directory as a stream can succeed on some platforms, with only the reads failing,
    // hence the separate check.
    if (!in || std::filesystem::is_directory(*path, ec)) {
        // Saved before the `exists` call below can change it.
        int err = errno;
        std::string reason = std::filesystem::exists(*path, ec)
                                 ? std::error_code(err, std::generic_category()).message()
                                 : "No such file or directory";
        Error error("Could not read " + path->string() + ": " + reason);
        // Seen from the outside, a missing file gives three messages: "Failed to load module"
        // added by `load_one`, then "Module not found", then "Could not read" with the reason.
        return std::unexpected(std::move(error).context("Module not found: " + in_quotes(module_url)));
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Loads a module and everything it imports statically, or nothing: on failure each module added by
// this call is removed again, while modules loaded earlier stay. `source` applies to the root
// only; its imports are fetched.
Result<ModuleId> RuntimeImpl::load_module_graph(v8::Local<v8::Context> ctx, const std::string& module_url,
                                                std::optional<std::string> source, const std::string& referrer) {
    std::vector<ModuleId> loaded;
    auto result = load_one(ctx, module_url, std::move(source), referrer, loaded);
    if (!result) {
        // Forget the part of the graph that did load, so a later attempt starts afresh.
        for (ModuleId id : loaded) {
            // The slot itself stays in `modules`, because ids are indexes and erasing it would
            // shift those behind it. An empty handle marks it as not loaded, which
            // `evaluate_module` checks.
            ModuleRecord& record = modules[id];
            // Must come before `url` is cleared below, since the URL is the key.
            module_by_url.erase(record.url);
            std::erase_if(module_by_hash, [&](const auto& entry) { return entry.second == id; });
            record.module.Reset();
            record.url.clear();
        }
    }
    return result;
}

// Works depth first: compiles one module, registers it, then calls itself for each import. Ids
// created on the way are added to `loaded` so that the caller can undo them.
Result<ModuleId> RuntimeImpl::load_one(v8::Local<v8::Context> ctx, const std::string& module_url,
                                       std::optional<std::string> source, const std::string& referrer,
                                       std::vector<ModuleId>& loaded) {
    // Also ends import cycles: when a imports b and b imports a, the second visit to a finds the
    // id registered before its imports were followed. A `source` passed for a loaded URL is not
    // used.
    if (auto it = module_by_url.find(module_url); it != module_by_url.end()) return it->second;
    auto failure = [&](Error error) {
        std::string what = "Failed to load module " + in_quotes(module_url);
        if (!referrer.empty()) what += " imported from " + in_quotes(referrer);
        return std::unexpected(std::move(error).context(std::move(what)));
    };

    if (!source) {
        auto fetched = fetch_source(module_url);
        if (!fetched) return failure(std::move(fetched.error()));
        source = std::move(*fetched);
    }
    // The kind comes from the URL alone, so a source passed in by the caller is transpiled under
    // the same rule as a fetched one.
    SourceKind kind = source_kind(module_url);
    if (kind != SourceKind::JavaScript) {
        auto code = transpile(*source, kind, module_url);
        if (!code) return failure(std::move(code.error()));
        source = std::move(*code);
    }

    v8::EscapableHandleScope scope(isolate);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::String> text;
    try {
        // `make_string` may throw `ScriptError`, which an op's caller would handle; here it has to
        // become a `Result`.
        text = make_string(isolate, *source);
    } catch (const ScriptError& e) {
        return failure(Error(e.message));
    }
    // The module's URL becomes the script name, which returns as the referrer in
    // `dynamic_import_callback`. The last argument marks the source as a module, which
    // `CompileModule` requires.
    v8::ScriptOrigin origin(isolate, make_string(isolate, module_url), 0, 0, false, -1, {}, false, false, true);
    v8::ScriptCompiler::Source compiler_source(text, origin);
    v8::Local<v8::Module> module;
    if (!v8::ScriptCompiler::CompileModule(isolate, &compiler_source).ToLocal(&module))
        return failure(exception_error(ctx, try_catch));

    // The id is the index the record is about to get, so it must be taken before the push.
    ModuleId id = static_cast<ModuleId>(modules.size());
    modules.push_back(ModuleRecord{module_url, v8::Global<v8::Module>(isolate, module)});
    module_by_url.emplace(module_url, id);
    module_by_hash.emplace(module->GetIdentityHash(), id);
    // Noted before the imports are followed, so a failing import also undoes this module.
    loaded.push_back(id);

    v8::Local<v8::FixedArray> requests = module->GetModuleRequests();
    for (int i = 0; i < requests->Length(); ++i) {
        v8::Local<v8::ModuleRequest> request = requests->Get(ctx, i).As<v8::ModuleRequest>();
        std::string specifier = to_text(isolate, request->GetSpecifier());
        auto resolved = resolve_specifier(specifier, module_url);
        if (!resolved) return failure(std::move(resolved.error()));
        auto child = load_one(ctx, *resolved, std::nullopt, module_url, loaded);
        // Passed on without another wrapper, so the message names the failing module and its
        // direct importer, however deep the graph is. If a imports b and b imports a missing c, it
        // names c and b, not a.
        if (!child) return std::unexpected(std::move(child.error()));
    }
    return id;
}

Result<void> RuntimeImpl::instantiate(v8::Local<v8::Context> ctx, ModuleId id) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Module> module = modules[id].module.Get(isolate);
    // Anything already linked, or further along, counts as success, so repeated imports may call
    // this again. An evaluation error of such a module shows up when it is evaluated, not here.
    if (module->GetStatus() != v8::Module::kUninstantiated) return {};
    v8::TryCatch try_catch(isolate);
    if (module->InstantiateModule(ctx, resolve_callback).IsNothing())
        return std::unexpected(
            exception_error(ctx, try_catch).context("Failed to link module " + in_quotes(modules[id].url)));
    return {};
}

// Loads and links the graph without running it; `evaluate_module` does that. The URL must be
// absolute, as there is no referrer to resolve it against.
Result<ModuleId> Runtime::load_main_module(std::string_view module_url, std::string source) {
    RuntimeImpl& rt = *impl_;
    Scope scope(*this);
    std::optional<url::Url> parsed = url::parse(module_url);
    if (!parsed) return make_error("Invalid module URL " + in_quotes(module_url));
    std::string href = parsed->href();
    // `load_one` would return the existing module and silently ignore the new source.
    if (rt.module_by_url.contains(href)) return make_error("Module " + in_quotes(href) + " is already loaded");
    auto id = rt.load_module_graph(scope.context(), href, std::move(source), "");
    if (!id) return id;
    if (auto linked = rt.instantiate(scope.context(), *id); !linked) return std::unexpected(std::move(linked.error()));
    return id;
}

// Starts the evaluation and returns at once. Every failure is kept in the returned object and
// comes out of its `poll`; a top-level await finishes only as the event loop is driven.
ModuleEvaluation Runtime::evaluate_module(ModuleId id) {
    RuntimeImpl& rt = *impl_;
    Scope scope(*this);
    ModuleEvaluation evaluation;
    // The empty handle is that of a module removed after its graph failed to load.
    if (id < 0 || static_cast<std::size_t>(id) >= rt.modules.size() || rt.modules[id].module.IsEmpty()) {
        evaluation.failed_ = Error("Module " + std::to_string(id) + " is not loaded");
        return evaluation;
    }
    ScriptRun run(rt);
    if (run.refused()) {
        evaluation.failed_ = *run.refused();
        return evaluation;
    }
    // Makes `next_due` answer "now", so that a loop about to sleep first takes a turn for what the
    // module started.
    rt.needs_turn = true;
    v8::Local<v8::Module> module = rt.modules[id].module.Get(rt.isolate);
    v8::TryCatch try_catch(rt.isolate);
    v8::Local<v8::Value> result;
    if (!module->Evaluate(scope.context()).ToLocal(&result)) {
        evaluation.failed_ = rt.exception_error(scope.context(), try_catch);
        return evaluation;
    }
    evaluation.promise_ = persist(result.As<v8::Promise>());
    // Its rejection is reported through the evaluation, not as an unhandled one.
    result.As<v8::Promise>()->MarkAsHandled();
    // A module that throws at top level can reject during `Evaluate`, before the promise is marked
    // as handled, so an entry recorded by then is taken out again.
    std::erase_if(rt.rejections, [&](const auto& entry) { return entry.first == result; });
    return evaluation;
}

// Opens no scopes, so the caller needs a handle scope, and V8 requires the module to be linked. An
// id out of range throws `std::out_of_range`.
v8::Local<v8::Object> Runtime::module_namespace(ModuleId id) {
    return impl_->modules.at(id).module.Get(impl_->isolate)->GetModuleNamespace().As<v8::Object>();
}

ModuleState Runtime::module_state(std::string_view module_url) {
    RuntimeImpl& rt = *impl_;
    std::optional<url::Url> parsed = url::parse(module_url);
    // Looked up in normalised form, as the modules were registered.
    auto it = rt.module_by_url.find(parsed ? parsed->href() : std::string(module_url));
    if (it == rt.module_by_url.end()) return ModuleState::NotLoaded;
    Scope scope(*this);
    switch (rt.modules.at(it->second).module.Get(rt.isolate)->GetStatus()) {
        case v8::Module::kEvaluating: return ModuleState::Evaluating;
        case v8::Module::kEvaluated: return ModuleState::Evaluated;
        case v8::Module::kErrored: return ModuleState::Errored;
        // Covers a module that is loaded but whose evaluation has not begun, linked or not.
        default: return ModuleState::Waiting;
    }
}

// Gives no value while the evaluation is pending, otherwise its outcome. It only looks at the
// promise and does not run the loop, and it may be asked again after it has answered.
std::optional<Result<void>> ModuleEvaluation::poll(Runtime& runtime) {
    if (failed_) return std::unexpected(*failed_);
    Scope scope(runtime);
    v8::Local<v8::Promise> promise = promise_.get(scope.isolate());
    if (promise.IsEmpty()) return std::unexpected(Error("The runtime of this evaluation is gone"));
    switch (promise->State()) {
        case v8::Promise::kPending: return std::nullopt;
        case v8::Promise::kFulfilled: return Result<void>{};
        case v8::Promise::kRejected: {
            ScriptRun run(runtime);  // the reason's string form may be script code
            // When script may no longer run, the refusal is returned in place of the rejection
            // reason.
            if (run.refused()) return std::unexpected(*run.refused());
            return std::unexpected(runtime.impl().value_error(scope.context(), promise->Result()));
        }
    }
    return std::nullopt;
}

Result<void> Runtime::evaluate_module_to_completion(ModuleId id) {
    ModuleEvaluation evaluation = evaluate_module(id);
    std::optional<Result<void>> outcome;
    // The outcome is stored from within the `done` check, after each turn. An error from elsewhere
    // in the loop, such as a throwing timer, ends the wait and is returned even if the evaluation
    // is still pending.
    auto finished = run_event_loop([&] { return (outcome = evaluation.poll(*this)).has_value(); });
    if (!finished) return std::unexpected(std::move(finished.error()));
    return outcome ? std::move(*outcome) : Result<void>{};
}

}  // namespace js_runtime
