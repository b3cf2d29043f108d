/*
 * Runs the script engine against a temporary home folder and checks what it loads, runs, logs and
 * queues. Constructing an engine already loads the server's modules, so most module tests write
 * their files first. Scripts compile to ids and functions sit in a table by index; a run gets a
 * match list and gives back an outcome and perhaps a command. The fixture hands that command to
 * the trigger manager, whose queue the tests then read. Engine, manager and fixture share the
 * action queue, and the pending edits and line counter are shared between engine and fixture.
 */
#include "core/src/session/runtime/script_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "core/src/session/runtime/script_engine/ops/extension.h"
#include "core/src/session/runtime/trigger/manager.h"
#include "core/src/tagged_union.h"
#include "platform/js_runtime/src/url.h"
#include "test_support/src/log_capture.h"
#include "test_support/src/temp_home.h"

namespace tavrin_core::session::runtime::script_engine {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const std::string kTarget(kLogTarget);

// The order of the pairs is kept, and a script sees it as the key order of its `matches` object.
MatchList matches(std::vector<std::pair<std::string, std::string>> pairs) {
    return std::make_shared<const std::vector<std::pair<std::string, std::string>>>(std::move(pairs));
}

std::string file_url(const fs::path& path) {
    return *js_runtime::url::from_file_path(path);
}

// Holds everything an engine needs but not the engine itself. A test makes that as a local, so it
// is gone before these members are destroyed.
class ScriptEngineTest : public ::testing::Test {
public:
    // `manager_` is built from the sender in `actions_`. Members are initialised in the order of
    // their declaration, so `actions_` has to stay declared above `manager_`.
    ScriptEngineTest() : actions_(action_queue()), events_(event_channel()), manager_(actions_.first) {}

    fs::path server_dir() const { return home_.data_folder() / "server"; }
    fs::path modules_dir() const { return server_dir() / "modules"; }

    // Creates the modules folder on demand. A test that does not call this starts without the
    // folder.
    void write_module(const std::string& name, const std::string& code) {
        fs::create_directories(modules_dir());
        tavrin_test::write_file(modules_dir() / name, code);
    }

    // The modules are loaded inside the constructor, so files written after this call are not
    // picked up by it. The server name must match the last part of `server_dir()`, and the empty
    // optional leaves the engine without a mapper.
    std::unique_ptr<ScriptEngine> make_engine() {
        return std::make_unique<ScriptEngine>(SessionId{7}, make_shared_string("server"),
                                              jsx_widgets::widget::JsxRoot(), std::nullopt, actions_.first,
                                              events_.first, pending_, line_count_, io_);
    }

    // The completion value of `code` in the engine's main context, as a string.
    static std::string eval(ScriptEngine& engine, const std::string& code) {
        // The value is a local handle that lives as long as this scope, so it must be turned into
        // text before the function returns.
        js_runtime::Scope scope(engine.runtime());
        auto value = engine.runtime().evaluate("test.js", code);
        if (!value) return "throws: " + value.error().message();
        return js_runtime::to_string(scope.isolate(), scope.context(), *value);
    }

    // A run as the session finishes it: the returned text goes through the
    // manager as a command one level deeper.
    Result<ActionResult> run(Result<script_engine::ScriptRun> ran, uint32_t depth) {
        // This error means that the engine could not run the script at all. An exception thrown by
        // the script is no error here: it arrives as an Echo outcome.
        if (!ran) return std::unexpected(ran.error());
        if (ran->command) {
            // A run at depth 3 sends its command at depth 4. A failure here replaces the outcome
            // of the run, even though the script itself succeeded.
            if (auto sent = manager_.process_nested_outgoing_line(*ran->command, depth + 1); !sent)
                return std::unexpected(sent.error());
        }
        return ran->outcome;
    }

    // The commands queued so far (`SendUnlessCaptured`), in order.
    Strings sent() {
        Strings out;
        // Empties the queue and drops actions of other kinds, such as added triggers, without a
        // trace. A second call in a row gives nothing, so a test may call this just to clear
        // earlier commands.
        while (auto action = actions_.second.try_recv())
            if (auto* send = get_if<RuntimeAction::SendUnlessCaptured>(*action)) out.push_back(*send->text);
        return out;
    }

    // Reading does not clear the log: messages add up over the whole test. An empty prefix selects
    // the full log of the engine's target.
    Strings log(const std::string& prefix = "") const {
        Strings out;
        for (const std::string& message : logs_.messages(kTarget))
            if (message.starts_with(prefix)) out.push_back(message);
        return out;
    }

    // Declared first and so destroyed last, after the other members.
    tavrin_test::TempHome home_;
    tavrin_test::LogCapture logs_;
    std::shared_ptr<asio::io_context> io_ = std::make_shared<asio::io_context>();
    std::pair<ActionSender, ActionReceiver> actions_;
    std::pair<EventSender, EventReceiver> events_;
    PendingLineOperations pending_ = std::make_shared<line_operation::PendingOperations>();
    LineCount line_count_ = std::make_shared<std::size_t>(0);
    trigger::Manager manager_;
};

TEST_F(ScriptEngineTest, FoldersWithoutModulesLoadNothing) {
    struct Case {
        const char* name;
        std::function<void(ScriptEngineTest&)> prepare;
        std::string expected;
    };
    // The third case puts a valid module one folder deeper. It must not be found, since the scan
    // does not descend into subfolders.
    std::vector<Case> cases = {
        {"absent", [](ScriptEngineTest&) {}, "Modules directory does not exist: "},
        {"empty", [](ScriptEngineTest& t) { fs::create_directories(t.modules_dir()); },
         "No modules found in directory: "},
        {"notes and a subfolder",
         [](ScriptEngineTest& t) {
             t.write_module("notes.txt", "not a module");
             fs::create_directories(t.modules_dir() / "lib");
             tavrin_test::write_file(t.modules_dir() / "lib" / "inner.js", "globalThis.inner = true;");
         },
         "No modules found in directory: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home folder, so what the previous one left behind has to go first.
        fs::remove_all(modules_dir());
        c.prepare(*this);
        // A capture of its own per case makes `front()` the first message of this engine and not
        // that of an earlier one.
        tavrin_test::LogCapture logs;
        auto engine = make_engine();
        EXPECT_EQ(logs.messages(kTarget).front(), c.expected + path_quoted(modules_dir()));
        // Having no modules is a normal state, so nothing may be logged above or below info.
        for (const auto& record : logs.records()) {
            if (record.target == kTarget) {
                EXPECT_EQ(record.level, "info") << record.message;
            }
        }
        EXPECT_EQ(eval(*engine, "typeof globalThis.inner"), "undefined");
    }
}

TEST_F(ScriptEngineTest, LoadsEveryKindOfModuleInNameOrderAndSkipsTheRest) {
    // Each module appends its own file name to a shared list, so the list shows both which modules
    // ran and in what order. Whichever runs first creates it.
    const std::string record = "(globalThis.loaded ||= []).push(import.meta.url.split('/').pop());";
    // Byte order of the names: digits sort as text, capitals before "_" before
    // small letters, and a name beginning with a byte above 0x7F (UTF-8) last.
    const Strings expected = {"._x.js", ".js", "10.js", "9.js", "B.tsx", "_u.jsx", "a.ts", "\xc3\xa9t\xc3\xa9.js"};
    // The type annotation and the JSX would be syntax errors in plain JavaScript. The module
    // reaches its last line, the one that records it, if its extension led to the right transform.
    write_module("a.ts", "const n: number = 1;\n" + record);
    write_module("_u.jsx", "const Box = () => 1;\nconst el = <Box />;\n" + record);
    write_module("B.tsx", "const Box = (): number => 1;\nconst el: unknown = <Box />;\n" + record);
    // The files are not written in the expected order, so the result must come from sorting.
    // "._x.js" precedes ".js" because "_" (0x5F) is below "j" (0x6A). A name that is nothing but
    // the extension still counts as a module.
    for (const char* name : {"\xc3\xa9t\xc3\xa9.js", "9.js", "10.js", ".js", "._x.js"}) write_module(name, record);
    // These three must be missing from the list: the extension is compared with its case, so ".JS"
    // does not count, and neither does ".mjs".
    write_module("Main.JS", record);
    write_module("a.mjs", record);
    write_module("readme.md", record);

    auto engine = make_engine();
    std::string joined;
    for (const std::string& name : expected) joined += (joined.empty() ? "" : ",") + name;
    // (the script sees the URL's percent-encoded name)
    EXPECT_EQ(eval(*engine, "decodeURIComponent(globalThis.loaded.join(','))"), joined)
        << ::testing::PrintToString(log());

    Strings found, imports;
    for (const std::string& name : expected) {
        found.push_back("Found module: " + file_url(modules_dir() / name));
        imports.push_back("import '" + file_url(modules_dir() / name) + "';");
    }
    EXPECT_EQ(log("Found module: "), found);
    std::string source;
    for (const std::string& line : imports) source += (source.empty() ? "" : "\n") + line;
    // The modules are loaded by one generated source with an import per line and no newline at its
    // end. The order of these lines is the order in which the modules ran above.
    EXPECT_EQ(log("Loading "), Strings{"Loading 8 modules with code:\n" + source});
    EXPECT_EQ(log("Successfully loaded "), Strings{"Successfully loaded 8 modules"});
}

TEST_F(ScriptEngineTest, SymlinkedModuleFilesAreSkippedAndASymlinkedFolderIsUsed) {
    // Creating the link does not create its parent, so the server folder must exist first.
    fs::create_directories(server_dir());
    fs::path elsewhere = home_.home() / "elsewhere";
    fs::create_directories(elsewhere);
    // Counts its own runs. Were link.js taken too, it would be a separate module with its own URL
    // and would raise the count to 2.
    tavrin_test::write_file(elsewhere / "real.js", "globalThis.real = (globalThis.real ?? 0) + 1;");
    fs::create_directory_symlink(elsewhere, modules_dir());
    fs::create_symlink(elsewhere / "real.js", elsewhere / "link.js");

    auto engine = make_engine();
    EXPECT_EQ(eval(*engine, "globalThis.real"), "1");
    // The URL goes through the linked folder's path as given and not through the folder it points
    // to.
    EXPECT_EQ(log("Found module: "), Strings{"Found module: " + file_url(modules_dir() / "real.js")});
}

TEST_F(ScriptEngineTest, AThrowingModuleKeepsWhatEarlierModulesDid) {
    write_module("one.js", "globalThis.first = 'ran';");
    write_module("two.js", "throw new TypeError('broken module');");

    auto engine = make_engine();
    // "one.js" sorts before "two.js" and has finished when the second throws. The engine is still
    // built and usable, and its globals are kept.
    EXPECT_EQ(eval(*engine, "globalThis.first"), "ran");
    Strings warnings = log("Failed to evaluate modules: ");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("TypeError: broken module"), std::string::npos) << warnings[0];
    EXPECT_TRUE(log("Successfully loaded").empty());
}

// The whole import graph must load before any of it is evaluated. So a.js does not run although it
// is sound and sorts first, in contrast to an error thrown during evaluation.
TEST_F(ScriptEngineTest, AGraphThatDoesNotLoadRunsNoModule) {
    write_module("a.js", "globalThis.ran = true;");
    write_module("b.js", "import './missing.js';");
    auto engine = make_engine();
    EXPECT_EQ(eval(*engine, "typeof globalThis.ran"), "undefined");
    EXPECT_EQ(log("Failed to load modules: ").size(), 1u);
}

// The test does not turn any event loop itself. The constructor must therefore keep the timers
// going until the awaited promise resolves.
TEST_F(ScriptEngineTest, TopLevelAwaitOnATimerCompletesDuringConstruction) {
    write_module("wait.js", "await new Promise((resolve) => setTimeout(resolve, 20));\nglobalThis.waited = 'yes';");
    auto engine = make_engine();
    EXPECT_EQ(eval(*engine, "globalThis.waited"), "yes");
    EXPECT_EQ(log("Successfully loaded "), Strings{"Successfully loaded 1 modules"});
}

TEST_F(ScriptEngineTest, FileNamesWithQuotesAndBackslashesLoad) {
    write_module("it's.js", "globalThis.quote = 'loaded';");
    write_module("back\\slash.js", "globalThis.backslash = 'loaded';");
    auto engine = make_engine();
    EXPECT_EQ(eval(*engine, "globalThis.quote + ' ' + globalThis.backslash"), "loaded loaded")
        << ::testing::PrintToString(log());
    EXPECT_EQ(modules_import_source({"file:///m/it's.js", "file:///m/a\\b.js"}),
              "import 'file:///m/it\\'s.js';\nimport 'file:///m/a\\\\b.js';");
}

TEST_F(ScriptEngineTest, AModuleThatNeverSettlesDoesNotHoldTheSessionForever) {
    // The engine is made while there are no modules, so its constructor has nothing to wait for.
    // The files written next are then loaded by a direct call with a limit of 100 ms.
    auto engine = make_engine();
    write_module("stuck.js", "globalThis.started = true;\nawait new Promise(() => {});");
    // This module sorts before stuck.js and still waits on its timer when that one starts. Sibling
    // modules with a top-level await do not hold each other up, which is why `started` is set.
    write_module("sleepy.js", "await new Promise((resolve) => setTimeout(resolve, 3600 * 1000));");
    Strings shown;
    // Running out of time counts as success with a warning, not as a failure to load.
    ASSERT_TRUE(ScriptEngine::load_modules(engine->runtime(), "server", shown, std::chrono::milliseconds(100)));
    EXPECT_EQ(eval(*engine, "globalThis.started"), "true");
    Strings warnings = log("Modules still running after ");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file_url(modules_dir() / "stuck.js")), std::string::npos) << warnings[0];
}

// The ops find their data in this state by type. The checks compare pointers, so ops, engine and
// fixture work on the same objects and a change by one is seen by the others.
TEST_F(ScriptEngineTest, OpStateHoldsTheSessionValues) {
    auto engine = make_engine();
    js_runtime::OpState& state = engine->runtime().op_state();
    EXPECT_EQ(state.get<SessionId>().value, 7u);
    EXPECT_EQ(state.get<SharedFunctionTable>(), engine->function_table());
    EXPECT_EQ(state.get<PendingLineOperations>(), pending_);
    EXPECT_EQ(state.get<CurrentLineCell>(), engine->current_line());
    // The state holds the counter weakly and does not keep it alive; `pending_` is held as a
    // shared pointer.
    EXPECT_EQ(state.get<WeakLineCount>().lock(), line_count_);
    EXPECT_TRUE(state.has<ActionSender>());
    EXPECT_TRUE(state.has<jsx_widgets::widget::JsxRoot>());
    EXPECT_FALSE(state.has<tavrin_map::mapper::Mapper>());
    EXPECT_FALSE(engine->get_is_captured());
    // Set through the engine and read back from the state: there is one flag, not two copies.
    engine->set_is_captured(true);
    EXPECT_TRUE(state.get<ops::Capture>().value);
    EXPECT_TRUE(engine->get_is_captured());

    const styled_line::StyledLine line("a line", {});
    engine->set_current_line(line);
    ASSERT_TRUE(engine->current_line()->has_value());
    EXPECT_TRUE((*engine->current_line())->same_line(line));
    engine->set_current_line(std::nullopt);
    EXPECT_FALSE(engine->current_line()->has_value());
}

TEST_F(ScriptEngineTest, WebStorageLivesInTheServerFolder) {
    auto engine = make_engine();
    EXPECT_EQ(eval(*engine, "localStorage.setItem('k', 'v'); localStorage.getItem('k')"), "v");
    EXPECT_TRUE(fs::exists(server_dir() / "localstorage"));
}

TEST_F(ScriptEngineTest, CompiledScriptsGetIdsInOrderAndFailuresUseNone) {
    auto engine = make_engine();
    // An id is the position in the list of scripts. The failing script below takes no position, so
    // the next one gets 2.
    EXPECT_EQ(engine->add_script("1"), 0u);
    EXPECT_EQ(engine->add_script(""), 1u);
    auto failed = engine->add_script("let x = ;");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "Failed to compile script: line 1, column 9: SyntaxError: Unexpected token ';'");
    EXPECT_EQ(engine->add_script("2"), 2u);
    EXPECT_EQ(engine->scripts().size(), 3u);

    // The ids 0 to 2 exist, so 3 is the first unknown one. An unknown id comes back as an error,
    // not as text to show in the session.
    auto missing = run(engine->run_script(3, matches({})), 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Script 3 not found");
    auto no_function = run(engine->call_javascript_function(0, matches({})), 0);
    ASSERT_FALSE(no_function);
    EXPECT_EQ(no_function.error().message(), "Function 0 not found");
}

TEST_F(ScriptEngineTest, ScriptRunsSeeTheMatchesAndAnswerWithCommandsOrEchoes) {
    auto engine = make_engine();
    auto group = *engine->add_script("matches.$1");
    auto number = *engine->add_script("Math.max(1, 2)");
    auto type_error = *engine->add_script("null.foo");
    auto empty = *engine->add_script("");
    auto keys = *engine->add_script("Object.keys(matches).join(',')");

    auto result = run(engine->run_script(group, matches({{"$0", "you see gold"}, {"$1", "gold"}, {"what", "x"}})), 3);
    ASSERT_TRUE(result);
    EXPECT_TRUE(holds<ActionResult::Continue>(*result));
    EXPECT_EQ(sent(), Strings{"gold"});

    // One script ends in the number 2 and the other in undefined. Just a text result becomes a
    // command, so neither sends anything.
    for (auto id : {number, empty}) {
        result = run(engine->run_script(id, matches({})), 0);
        ASSERT_TRUE(result);
        EXPECT_TRUE(holds<ActionResult::Continue>(*result));
    }
    EXPECT_TRUE(sent().empty());

    // An exception is shown and logged under the script's owner.
    result = run(engine->run_script(type_error, matches({}), LineEdits::Refused, "trigger 'tell'"), 0);
    ASSERT_TRUE(result);
    auto* echo = get_if<ActionResult::Echo>(*result);
    ASSERT_NE(echo, nullptr);
    EXPECT_TRUE(echo->text.starts_with("Error in trigger 'tell': TypeError: Cannot read properties of null"))
        << echo->text;
    // The player and the log get the same text, so the two can be matched.
    EXPECT_EQ(log("Error in "), Strings{echo->text});

    // An empty key or value is the empty string; the global stays after the run.
    ASSERT_TRUE(run(engine->run_script(keys, matches({{"$0", ""}, {"", "v"}})), 0));
    EXPECT_EQ(sent(), Strings{"$0,"});
    EXPECT_EQ(eval(*engine, "matches['']"), "v");

    // A script's own setter on the global "matches" that throws is echoed too.
    eval(*engine, "Object.defineProperty(globalThis, 'matches', { set() { throw new Error('no matches'); } })");
    result = run(engine->run_script(number, matches({})), 0);
    // The script just computes a number and cannot throw, so the error must come from the engine
    // setting `matches` before the run. It takes the same path as an exception in the script and
    // gets the default owner name.
    ASSERT_TRUE(result);
    ASSERT_TRUE(holds<ActionResult::Echo>(*result));
    EXPECT_EQ(get_if<ActionResult::Echo>(*result)->text, "Error in a script: Error: no matches");
}

// The timing record of a run names what ran and never the text it ran on: a
// tell or a password may be in it.
TEST_F(ScriptEngineTest, TheTimingRecordNamesTheScriptAndNotItsText) {
    auto engine = make_engine();
    // The script touches the secret group but ends in undefined, so no command is sent.
    auto script = *engine->add_script("matches.$1; undefined");
    ASSERT_TRUE(eval(*engine, "globalThis.f = () => {}; 'ok'") == "ok");
    const MatchList secret = matches({{"$0", "Wizard pages: my bank pin is 4321"}, {"$1", "4321"}});
    struct Case {
        const char* owner;
        bool function;
    };
    const Case cases[] = {{"trigger 'Wizard pages'", false},
                          {"alias 'login'", false},
                          {"hotkey 'F5'", false},
                          {"trigger 'pager'", true},
                          {"a script", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        // Starts empty for each case, so the count of one below covers this run alone.
        tavrin_test::LogCapture capture;
        if (c.function) {
            // The size before the push is the index of the function about to be added.
            auto id = engine->function_table()->size();
            {
                // The function is a local handle of this scope. `persist` must take it over before
                // the block ends, or the table would hold a dead handle.
                js_runtime::Scope scope(engine->runtime());
                auto value = engine->runtime().evaluate("f.js", "globalThis.f");
                engine->function_table()->push_back(engine->runtime().persist(value->As<v8::Function>()));
            }
            ASSERT_TRUE(run(engine->call_javascript_function(id, secret, LineEdits::Refused, c.owner), 0));
        } else {
            ASSERT_TRUE(run(engine->run_script(script, secret, LineEdits::Refused, c.owner), 0));
        }
        auto records = capture.messages(kTarget);
        ASSERT_EQ(records.size(), 1u) << ::testing::PrintToString(records);
        const std::string head = std::string("Script execution of ") + c.owner + " took ";
        EXPECT_TRUE(records[0].starts_with(head)) << records[0];
        EXPECT_TRUE(std::regex_match(records[0].substr(head.size()), std::regex(R"([0-9.]+(s|ms|µs|ns))")))
            << records[0];
        EXPECT_EQ(records[0].find("4321"), std::string::npos);
    }
}

// The current line may be edited by the run of a trigger it fired, and by
// nothing else: not by another run, not without a line, not by what such a
// run leaves behind to be called later.
TEST_F(ScriptEngineTest, OnlyATriggersRunForTheCurrentLineEditsIt) {
    auto engine = make_engine();
    // `later` is assigned before the insert, so it exists even when the insert throws. It is the
    // leftover closure that gets called after the run.
    auto edit = *engine->add_script("globalThis.later = () => line.gag(); line.insert('>', 0)");
    const std::string refused =
        "Error in a script: Error: line.insert() can only be used while a trigger handles a line";
    const styled_line::StyledLine line("a line", {});
    struct Case {
        const char* name;
        bool with_line;
        LineEdits edits;
        bool taken;
    };
    // Both conditions have to hold: the run is allowed to edit and a line is current. Each of the
    // refused cases lacks exactly one of them.
    const Case cases[] = {
        {"a trigger of the current line", true, LineEdits::Taken, true},
        {"another run while a line is current", true, LineEdits::Refused, false},
        {"a trigger's run without a current line", false, LineEdits::Taken, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->set_current_line(c.with_line ? std::optional(line) : std::nullopt);
        auto result = run(engine->run_script(edit, matches({}), c.edits), 0);
        ASSERT_TRUE(result);
        auto* echo = get_if<ActionResult::Echo>(*result);
        EXPECT_EQ(echo ? echo->text : "", c.taken ? "" : refused);
        EXPECT_EQ(pending_->take().size(), c.taken ? 1u : 0u);
        // The line is still set here if the case set it, so the refusal shows that the permission
        // ended with the run and does not last as long as the line.
        EXPECT_EQ(eval(*engine, "try { later(); 'no error' } catch (e) { e.message }"),
                  "line.gag() can only be used while a trigger handles a line");
    }
    {
        js_runtime::Scope scope(engine->runtime());
        engine->function_table()->push_back(
            engine->runtime().persist(engine->runtime().evaluate("f.js", "() => line.gag()")->As<v8::Function>()));
    }
    engine->set_current_line(line);
    ASSERT_TRUE(run(engine->call_javascript_function(0, matches({}), LineEdits::Taken), 0));
    EXPECT_EQ(pending_->take().size(), 1u);
    // The last argument is left out and defaults to refusing edits. The line is unchanged since
    // the call before, so the argument alone makes the difference.
    auto refused_call = run(engine->call_javascript_function(0, matches({})), 0);
    ASSERT_TRUE(refused_call);
    ASSERT_TRUE(holds<ActionResult::Echo>(*refused_call));
    EXPECT_EQ(get_if<ActionResult::Echo>(*refused_call)->text,
              "Error in a script: Error: line.gag() can only be used while a trigger handles a line");
    EXPECT_TRUE(pending_->empty());
}

TEST_F(ScriptEngineTest, FunctionCallsTakeTheMatchesAsTheirArgument) {
    auto engine = make_engine();
    // Leaves a global `matches` behind with "before" in it. The function below reads both its
    // argument and that global, and "got now before" shows that a function call does not replace
    // the global.
    ASSERT_TRUE(run(engine->run_script(*engine->add_script("'seen'"), matches({{"$0", "before"}})), 0));
    sent();
    {
        js_runtime::Scope scope(engine->runtime());
        auto fn =
            engine->runtime().evaluate("f.js", "(m) => m.$0 === undefined ? 1 : 'got ' + m.$0 + ' ' + matches.$0");
        ASSERT_TRUE(fn);
        engine->function_table()->push_back(engine->runtime().persist(fn->As<v8::Function>()));
        auto thrower = engine->runtime().evaluate("g.js", "() => { throw new RangeError('too far'); }");
        engine->function_table()->push_back(engine->runtime().persist(thrower->As<v8::Function>()));
    }
    auto result = run(engine->call_javascript_function(0, matches({{"$0", "now"}})), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(sent(), Strings{"got now before"});
    // Without a "$0" the argument reads undefined and the function returns the number 1, which is
    // not sent as a command.
    result = run(engine->call_javascript_function(0, matches({})), 0);
    ASSERT_TRUE(result);
    EXPECT_TRUE(sent().empty());
    result = run(engine->call_javascript_function(1, matches({})), 0);
    ASSERT_TRUE(result);
    ASSERT_TRUE(holds<ActionResult::Echo>(*result));
    EXPECT_EQ(get_if<ActionResult::Echo>(*result)->text, "Error in a script: RangeError: too far");
}

TEST_F(ScriptEngineTest, AFunctionMayRegisterFunctionsWhileItIsCalled) {
    auto engine = make_engine();
    auto setup = engine->add_script(
        "createTrigger('outer', 'go', () => {\n"
        "  createTrigger('inner', 'x', (m) => 'inner ' + m.$0);\n"
        "  return 'outer';\n"
        "});");
    ASSERT_TRUE(setup) << setup.error().message();
    ASSERT_TRUE(run(engine->run_script(*setup, matches({})), 0));
    ASSERT_EQ(engine->function_table()->size(), 1u);

    // The function table grows from one entry to two while entry 0 is running. The call must not
    // depend on a reference into the table that such growth could invalidate.
    auto outer = run(engine->call_javascript_function(0, matches({})), 0);
    ASSERT_TRUE(outer);
    EXPECT_FALSE(holds<ActionResult::Echo>(*outer)) << get_if<ActionResult::Echo>(*outer)->text;
    ASSERT_EQ(engine->function_table()->size(), 2u);
    ASSERT_TRUE(run(engine->call_javascript_function(1, matches({{"$0", "x"}})), 0));
    // The trigger registrations are in the same queue, and `sent` passes over them.
    EXPECT_EQ(sent(), (Strings{"outer", "inner x"}));
}

TEST_F(ScriptEngineTest, ReturnedCommandsRunThroughTheAliasesOneLevelDeeper) {
    auto engine = make_engine();
    auto id = *engine->add_script("'loop'");
    ASSERT_TRUE(manager_.push_javascript_alias(make_shared_string("loop"), make_shared_string_list({"^loop$"}), id));
    // The run itself is still allowed at the highest depth. Its command "loop" would be handled
    // one level above that and is refused, which is what stops an alias that calls itself.
    auto result = run(engine->run_script(id, matches({})), trigger::kMaxDepth);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), trigger::kDepthLimitMessage);

    // Replacing the receiver destroys the old one, so the sender held by the manager has nobody to
    // deliver to. The command of the next run then fails instead of vanishing.
    actions_.second = action_queue().second;  // the session is gone
    auto closed = run(engine->run_script(*engine->add_script("'look'"), matches({})), 0);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().message(), "Could not send outgoing line to runtime");
}

TEST_F(ScriptEngineTest, TypeScriptDefinitionsAreTranspiledBeforeCompiling) {
    auto engine = make_engine();
    // The annotation must be gone before compiling, while the value of the last expression must
    // survive the transpiling: it is the command "go 2".
    auto id = engine->add_definition_script("const n: number = 2;\n`go ${n}`", models::ScriptLang::TS);
    ASSERT_TRUE(id) << id.error().message();
    ASSERT_TRUE(run(engine->run_script(*id, matches({})), 0));
    EXPECT_EQ(sent(), Strings{"go 2"});

    models::aliases::AliasDefinition alias;
    alias.pattern = "^typed$";
    alias.script = "const word: string = 'north';\nword";
    alias.language = models::ScriptLang::TS;
    // The callback uses plain `add_script`, which does not take a language. The manager therefore
    // has to hand over text that is already JavaScript.
    auto compile = [&](const std::string& text, const std::string& owner) { return engine->add_script(text, owner); };
    ASSERT_TRUE(
        manager_.push_alias_definition(make_shared_string("typed"), alias, compile, trigger::DefinitionSource::File));
    // The alias was compiled last, so its script has the highest id.
    ASSERT_TRUE(run(engine->run_script(engine->scripts().size() - 1, matches({})), 0));
    EXPECT_EQ(sent(), Strings{"north"});
}

TEST_F(ScriptEngineTest, DroppingTheEngineLogsOnce) {
    auto engine = make_engine();
    auto id = *engine->add_script("1");
    (void)id;
    engine.reset();
    // Comparing the whole list also shows that the message is not logged twice.
    EXPECT_EQ(log("Dropping script engine"), Strings{"Dropping script engine"});
}

TEST_F(ScriptEngineTest, TicksStartAtOnceAndALateTickIsNotMadeUp) {
    auto engine = make_engine();
    TickInterval interval = engine->tick_interval();
    EXPECT_EQ(interval.period(), std::chrono::microseconds(100));
    int ticks = 0;
    auto count = [&ticks](const std::error_code&) { ++ticks; };
    interval.async_tick(count);
    // Runs a single handler, so the count goes up by one at most. The first tick is due
    // immediately and does not wait for a period.
    io_->run_one();
    EXPECT_EQ(ticks, 1);

    // Ten periods late: the next tick comes at once, and then one full period
    // after it was taken, not ten more at once.
    auto late = interval.due() + 10 * interval.period();
    // Spins until the clock has passed the tenth missed deadline, so the next tick is certain to
    // be late.
    while (TickInterval::Clock::now() < late) {}
    auto taken = TickInterval::Clock::now();
    interval.async_tick(count);
    // The context stopped when it ran out of work after the first tick. Without a restart
    // `run_one` would return at once without running the handler.
    io_->restart();
    io_->run_one();
    EXPECT_EQ(ticks, 2);
    // With a first deadline at 0 µs the tick is taken at 1000 µs or later, so the next is due at
    // 1100 µs at the earliest. Counting on from the old deadline would give 100 µs and a burst of
    // ticks.
    EXPECT_GE(interval.due(), taken + interval.period());
}

TEST(FormatDuration, UsesTheLargestUnitThatKeepsOneOrMore) {
    using std::chrono::nanoseconds;
    struct Case {
        long long nanos;
        const char* text;
    };
    // The value is exact and not rounded: 1,234,567 ns keeps its six decimals. Zeros at the end
    // are dropped, so 12,500 ns gives 12.5 and 1,000 ns gives a plain 1. Below 1,000 the unit
    // stays ns, zero included.
    for (const Case& c : std::vector<Case>{{0, "0ns"},
                                           {850, "850ns"},
                                           {1'000, "1µs"},
                                           {12'500, "12.5µs"},
                                           {1'234'567, "1.234567ms"},
                                           {2'000'000'000, "2s"},
                                           {1'000'000'001, "1.000000001s"}})
        EXPECT_EQ(format_duration(nanoseconds(c.nanos)), c.text) << c.nanos;
}

}  // namespace
}  // namespace tavrin_core::session::runtime::script_engine
