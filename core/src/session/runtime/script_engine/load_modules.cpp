// Loading of the user's modules: every module file of the server's "modules"
// folder, imported by one generated main module.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <asio.hpp>

#include "core/src/home.h"
#include "core/src/session/runtime/script_engine.h"
#include "platform/js_runtime/src/url.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::runtime::script_engine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kModuleExtensions[] = {".js", ".ts", ".jsx", ".tsx"};

bool is_module_name(std::string_view name) {
    for (std::string_view extension : kModuleExtensions)
        if (name.ends_with(extension)) return true;
    return false;
}

// A single-quoted script string literal holding `text`.
std::string string_literal(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    out += '\'';
    return out;
}

Error host_error(const js_runtime::Error& error) {
    return Error(error.detailed());
}

// What made a module fail, in one line: the file, line and column the engine
// names and its message ("/.../modules/bad.js, line 3, column 5: SyntaxError:
// Unexpected identifier 'x'"), or, when it names no place, every message of
// the error from the outermost down.
std::string failure_cause(const js_runtime::Error& error) {
    if (const auto& where = error.location()) {
        std::string file = where->script;
        if (auto url = js_runtime::url::parse(where->script))
            if (auto path = js_runtime::url::to_file_path(*url)) file = path_plain(*path);
        return fmt::format("{}, line {}, column {}: {}", file, where->line, where->column, error.chain().back());
    }
    return fmt::format("{}", fmt::join(error.chain(), ": "));
}

// Logs `what`, the cause and `consequence` on the next line (with the
// script's stack when it goes deeper than the place named), and adds the
// warning the session shows: `what`, `consequence`, and the cause below.
void report_failure(std::string_view what, std::string_view consequence, const js_runtime::Error& error,
                    std::vector<std::string>& warnings) {
    std::string cause = failure_cause(error);
    const std::string& stack = error.stack();
    std::size_t first_frame = stack.find("\n    at ");
    bool deeper = first_frame != std::string::npos && stack.find("\n    at ", first_frame + 1) != std::string::npos;
    TLOG_WARN(kLogTarget, "{}: {}\n{}{}{}", what, cause, consequence, deeper ? "\n" : "", deeper ? stack : "");
    warnings.push_back(fmt::format("{}; {}\n{}", what, consequence, cause));
}

// What a module that threw kept from running, by file name: the modules whose
// own code has not run, apart from the one that threw (it is named by the cause).
std::string not_run_after_failure(js_runtime::Runtime& runtime, const std::vector<std::string>& names,
                                  const std::vector<std::string>& urls, const js_runtime::Error& error) {
    auto href = [](const std::string& url) {
        auto parsed = js_runtime::url::parse(url);
        return parsed ? parsed->href() : url;
    };
    std::string thrower = error.location() ? href(error.location()->script) : std::string();
    std::vector<std::string_view> kept;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        js_runtime::ModuleState state = runtime.module_state(urls[i]);
        bool threw_here = href(urls[i]) == thrower;
        if (state == js_runtime::ModuleState::Waiting || (state == js_runtime::ModuleState::Errored && !threw_here))
            kept.push_back(names[i]);
    }
    if (kept.empty()) return "the other modules have run";
    return fmt::format("{} did not run", fmt::join(kept, ", "));
}

// The module files of the folder in the byte order of their names, so that a
// player can order them by naming them (the listing's own order is the file
// system's, a hash order on most).
Result<std::vector<std::string>> find_module_names(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return std::unexpected(
            Error::from_error_code(ec).context("Could not read from modules directory: " + path_quoted(dir)));
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(Error::from_error_code(ec).context("Failed to read directory entry"));
        fs::file_status status = it->symlink_status(ec);
        if (ec) return std::unexpected(Error::from_error_code(ec).context("Failed to get file type"));
        if (status.type() != fs::file_type::regular) continue;
        std::string name = it->path().filename().string();
        if (!is_valid_utf8(name)) return make_error("File name contains invalid UTF-8");
        if (is_module_name(name)) names.push_back(std::move(name));
    }
    if (ec) return std::unexpected(Error::from_error_code(ec).context("Failed to read directory entry"));
    std::sort(names.begin(), names.end());  // char_traits<char> compares bytes unsigned
    return names;
}

// The module file URLs of the folder, in the order of `names`.
Result<std::vector<std::string>> module_urls(const fs::path& dir, const std::vector<std::string>& names) {
    std::vector<std::string> urls;
    urls.reserve(names.size());
    for (const std::string& name : names) {
        auto url = js_runtime::url::from_file_path(dir / name);
        if (!url) return make_error("Failed to convert file path to URL");
        TLOG_INFO(kLogTarget, "Found module: {}", *url);
        urls.push_back(std::move(*url));
    }
    return urls;
}

// Waits for the evaluation while polling the event loop, sleeping on the
// executor until the next timer, the wake of finished async work, or the
// deadline. Empty when the deadline passed first.
Result<std::optional<js_runtime::Result<void>>> await_evaluation(js_runtime::Runtime& runtime,
                                                                 js_runtime::ModuleEvaluation& evaluation,
                                                                 std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    asio::io_context& io = runtime.executor();
    asio::steady_timer sleeper(io);
    runtime.set_wake_handler([&sleeper] { sleeper.cancel(); });
    struct ClearWake {
        js_runtime::Runtime& runtime;
        ~ClearWake() { runtime.set_wake_handler({}); }
    } clear_wake{runtime};

    for (;;) {
        if (auto outcome = evaluation.poll(runtime)) return outcome;
        auto state = runtime.poll_event_loop();
        if (!state) return std::unexpected(host_error(state.error()));
        if (auto outcome = evaluation.poll(runtime)) return outcome;
        if (Clock::now() >= deadline) return std::nullopt;

        Clock::time_point wake = std::min(runtime.next_due().value_or(Clock::time_point::max()), deadline);
        sleeper.expires_at(wake);
        bool fired = false;
        sleeper.async_wait([&fired](const std::error_code&) { fired = true; });
        if (io.stopped()) io.restart();
        while (!fired) {
            if (io.run_one() == 0 && !fired) return make_error("The executor stopped while modules were loading");
        }
    }
}

}  // namespace

std::string modules_import_source(const std::vector<std::string>& urls) {
    std::string source;
    for (const std::string& url : urls) {
        if (!source.empty()) source += '\n';
        source += "import " + string_literal(url) + ";";
    }
    return source;
}

Result<void> ScriptEngine::load_modules(js_runtime::Runtime& runtime, const std::string& server_name,
                                        std::vector<std::string>& warnings, std::chrono::milliseconds timeout) {
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()).context("Failed to get tavrin home directory"));
    fs::path dir = *home / server_name / "modules";

    std::error_code ec;
    fs::file_status status = fs::status(dir, ec);
    if (ec || status.type() == fs::file_type::not_found) {
        TLOG_INFO(kLogTarget, "Modules directory does not exist: {}", path_quoted(dir));
        return {};
    }

    auto names = find_module_names(dir);
    if (!names) return std::unexpected(std::move(names.error()));
    auto urls = module_urls(dir, *names);
    if (!urls) return std::unexpected(std::move(urls.error()));
    if (urls->empty()) {
        TLOG_INFO(kLogTarget, "No modules found in directory: {}", path_quoted(dir));
        return {};
    }

    std::string source = modules_import_source(*urls);
    TLOG_INFO(kLogTarget, "Loading {} modules with code:\n{}", urls->size(), source);

    auto id = runtime.load_main_module(kModulesUrl, source);
    if (!id) {
        report_failure("Failed to load modules", "none of them has run", id.error(), warnings);
        return {};
    }

    js_runtime::ModuleEvaluation evaluation = runtime.evaluate_module(*id);
    auto outcome = await_evaluation(runtime, evaluation, std::chrono::steady_clock::now() + timeout);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (!*outcome) {
        TLOG_WARN(kLogTarget, "Modules still running after {} s, going on without waiting for them: {}",
                  std::chrono::duration<double>(timeout).count(), fmt::join(*urls, ", "));
        return {};
    }
    if (!**outcome) {
        const js_runtime::Error& error = (**outcome).error();
        report_failure("Failed to evaluate modules", not_run_after_failure(runtime, *names, *urls, error), error,
                       warnings);
        return {};
    }
    TLOG_INFO(kLogTarget, "Successfully loaded {} modules", urls->size());
    return {};
}

}  // namespace tavrin_core::session::runtime::script_engine
