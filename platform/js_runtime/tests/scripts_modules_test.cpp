// Classic scripts, compiled scripts, function calls and ES modules with the
// TypeScript/JSX transpiler.

#include <gtest/gtest.h>

#include "platform/js_runtime/src/transpiler.h"
#include "platform/js_runtime/src/url.h"
#include "platform/js_runtime/tests/runtime_fixture.h"
#include "test_support/src/temp_home.h"

using namespace js_runtime;
using js_runtime_test::eval;
using js_runtime_test::make_runtime;

namespace {

// Each test builds a runtime, hands it source text and checks the value or the error that comes
// back. Classic code gives its result directly. A module takes two steps: load_main_module
// resolves and transpiles the whole import graph and gives an id, and evaluation then runs it, so
// syntax and import errors show in the first step and thrown ones in the second. Module code
// leaves its results in globals, which eval reads afterwards. The JSX tests also need
// react_options, whose op records the created elements in the runtime's op state.
TEST(Scripts, CompletionValuesExceptionsAndCompileErrors) {
    auto rt = make_runtime();
    ASSERT_TRUE(rt);
    EXPECT_EQ(eval(*rt, "var x = 20; x + 22"), "42");

    auto failed = rt->execute_script("boom.js", "function f() { throw new TypeError('boom'); }\nf();");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "TypeError: boom");
    // The text stops before the column, so the check holds the function, file and line but not
    // V8's choice of column.
    EXPECT_NE(failed.error().stack().find("at f (boom.js:1:"), std::string::npos) << failed.error().stack();

    // Without a name the message still has a position, with "undefined" in place of the file.
    auto bad = rt->compile_script("x = ;");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "undefined:1 SyntaxError: Unexpected token ';'");
    auto named = rt->compile_script("\n)", "named.js");
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().message(), "named.js:2 SyntaxError: Unexpected token ')'");
    // The last entry of the chain is the bare exception; the file and line are added only in front
    // of it.
    EXPECT_EQ(named.error().chain().back(), "SyntaxError: Unexpected token ')'");
    EXPECT_EQ(named.error().location(), (Location{"named.js", 2, 1}));

    // A compiled script runs in the main context, as often as asked.
    auto counter = rt->compile_script("globalThis.n = (globalThis.n || 0) + 1; 'run ' + n");
    ASSERT_TRUE(counter);
    // run_script returns a local handle, which needs an open scope for as long as it is read. The
    // first run sets n to 1 and the second finds it there, hence "run 2".
    Scope scope(*rt);
    ASSERT_TRUE(rt->run_script(*counter));
    auto second = rt->run_script(*counter);
    ASSERT_TRUE(second);
    EXPECT_EQ(to_string(scope.isolate(), scope.context(), *second), "run 2");
}

TEST(Scripts, FunctionsAreCalledWithAnUndefinedReceiver) {
    auto rt = make_runtime();
    ASSERT_TRUE(rt);
    Scope scope(*rt);
    // Strict mode matters: a sloppy function would get the global object in place of an undefined
    // receiver, and the test could not tell the two apart.
    auto fn = rt->evaluate("f.js", "(function (m) { 'use strict'; return String(this) + ':' + m.$0; })");
    ASSERT_TRUE(fn);
    // A local handle ends with its scope; the persistent one is what an embedder can keep, and
    // get() makes a local from it again for the call.
    Persistent<v8::Function> stored = rt->persist(fn->As<v8::Function>());
    v8::Local<v8::Object> matches = v8::Object::New(scope.isolate());
    std::ignore =
        matches->Set(scope.context(), make_string(scope.isolate(), "$0"), make_string(scope.isolate(), "hit"));
    v8::Local<v8::Value> args[] = {matches};
    auto result = rt->call(stored.get(scope.isolate()), args);
    ASSERT_TRUE(result);
    EXPECT_EQ(to_string(scope.isolate(), scope.context(), *result), "undefined:hit");

    auto thrower = rt->evaluate("g.js", "(function () { throw new Error('inside'); })");
    ASSERT_TRUE(thrower);
    // The JavaScript exception comes back as a failed result, not as a C++ exception.
    auto failed = rt->call(thrower->As<v8::Function>(), {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Error: inside");
}

// The embedder's React: createElement records each element it is asked for.
struct Elements {
    // In the order of the createElement calls. Arguments are evaluated before a call, so children
    // stand before their parent.
    std::vector<std::string> made;
};

// Options with a small React as an extension. JSX compiles to React.createElement calls, which
// reach op_create_element and end up in Elements.
RuntimeOptions react_options() {
    Extension react{.name = "react"};
    // The op fetches Elements from the state without creating it, so it has to be put there before
    // the first element is made.
    react.init = [](OpState& state) { state.put(Elements{}); };
    react.ops.push_back(OpDecl::sync_op("op_create_element", [](OpCall& call) {
        // react.ts passes null for its Fragment symbol, and whatever is not a string is recorded
        // as "Fragment".
        std::string type = call.arg(0)->IsString() ? call.text(0) : "Fragment";
        call.state().get<Elements>().made.push_back(type);
        // The type string itself serves as the element, which lets b.tsx compare its result with
        // 'Fragment'.
        call.set_return(std::string_view(type));
    }));
    // The './fragment.ts' import in react.ts resolves against ext:react/react.ts, so this name
    // must share its "ext:react/" prefix.
    react.modules.push_back({"ext:react/fragment.ts", "export const Fragment: symbol = Symbol('Fragment');\n"});
    react.modules.push_back({"ext:react/react.ts",
                             "import { Fragment } from './fragment.ts';\n"
                             "globalThis.React = { createElement: (type: unknown) =>\n"
                             "  core.ops.op_create_element(type === Fragment ? null : type), Fragment };\n"});
    react.entry_module = "ext:react/react.ts";
    RuntimeOptions options;
    options.extensions.push_back(std::move(react));
    options.module_schemes.push_back("app");
    return options;
}

// The path must be absolute: from_file_path gives nothing for a relative one, and the result is
// dereferenced unchecked.
std::string file_url(const std::filesystem::path& path) {
    return *url::from_file_path(path);
}

TEST(Modules, LoadsATypeScriptAndJsxGraphFromFiles) {
    tavrin_test::TempHome home;
    auto dir = home.home() / "mods";
    // The graph is a.ts, b.tsx, lib/c.js: types, then types with JSX, then plain JavaScript. The
    // answer is 42 only if the outermost element came back as the fragment.
    tavrin_test::write_file(dir / "a.ts",
                            "import { view } from './b.tsx';\n"
                            "const answer: number = view();\n"
                            "globalThis.result = `${answer}`;\n");
    tavrin_test::write_file(dir / "b.tsx",
                            "import { label } from './lib/c.js';\n"
                            "export function view(): number {\n"
                            "  const el = <><div>{label}</div><span /></>;\n"
                            "  return el === 'Fragment' ? 42 : 0;\n"
                            "}\n");
    tavrin_test::write_file(dir / "lib" / "c.js", "export const label = import.meta.url;\n");

    auto rt = make_runtime(react_options());
    ASSERT_TRUE(rt);
    auto id = rt->load_main_module("app://main", "import '" + file_url(dir / "a.ts") + "';");
    ASSERT_TRUE(id) << id.error().detailed();
    ASSERT_TRUE(rt->evaluate_module_to_completion(*id));
    EXPECT_EQ(eval(*rt, "result"), "42");
    // The div and the span are arguments of the fragment's call, so they are made first.
    EXPECT_EQ(rt->op_state().get<Elements>().made, (std::vector<std::string>{"div", "span", "Fragment"}));
}

TEST(Modules, LoadErrorsNameTheMissingFileAndBadImports) {
    tavrin_test::TempHome home;
    auto dir = home.home() / "mods";
    tavrin_test::write_file(dir / "a.js", "import './missing.js';\n");
    tavrin_test::write_file(dir / "bare.js", "import 'left-pad';\n");
    tavrin_test::write_file(dir / "broken.ts", "export const x: number = ;\n");
    auto rt = make_runtime(react_options());
    ASSERT_TRUE(rt);

    auto missing = rt->load_main_module("app://one", "import '" + file_url(dir / "a.js") + "';");
    ASSERT_FALSE(missing);
    std::string detailed = missing.error().detailed();
    EXPECT_NE(detailed.find((dir / "missing.js").string()), std::string::npos) << detailed;
    EXPECT_NE(detailed.find("imported from \"" + file_url(dir / "a.js") + "\""), std::string::npos) << detailed;

    // A bare name has neither a scheme nor a leading "./" or "/", so there is nothing to resolve
    // it against.
    auto bare = rt->load_main_module("app://two", "import '" + file_url(dir / "bare.js") + "';");
    ASSERT_FALSE(bare);
    EXPECT_NE(bare.error().detailed().find("Cannot resolve \"left-pad\""), std::string::npos);

    auto remote = rt->load_main_module("app://three", "import 'https://example.com/x.js';");
    ASSERT_FALSE(remote);
    EXPECT_NE(remote.error().detailed().find("the scheme \"https:\" is not supported"), std::string::npos);

    auto broken = rt->load_main_module("app://four", "import '" + file_url(dir / "broken.ts") + "';");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().detailed().find("Failed to transpile"), std::string::npos) << broken.error().detailed();

    // A module that throws fails its evaluation, not its load.
    auto throws = rt->load_main_module("app://five", "throw new Error('top level');");
    ASSERT_TRUE(throws);
    auto evaluated = rt->evaluate_module_to_completion(*throws);
    ASSERT_FALSE(evaluated);
    EXPECT_EQ(evaluated.error().message(), "Error: top level");
}

TEST(Modules, TopLevelAwaitOnATimerCompletesThroughPolls) {
    auto rt = make_runtime();
    ASSERT_TRUE(rt);
    auto id = rt->load_main_module("file:///virtual/main.js",
                                   "await new Promise((resolve) => setTimeout(resolve, 20));\n"
                                   "globalThis.done = 'after timer';\n");
    ASSERT_TRUE(id);
    ModuleEvaluation evaluation = rt->evaluate_module(*id);
    // Evaluation has begun but waits on the 20 ms timer; an empty optional means still pending.
    EXPECT_FALSE(evaluation.poll(*rt).has_value());
    int polls = 0;
    std::optional<Result<void>> outcome;
    // evaluation.poll only reports the state. The timer fires in poll_event_loop, so without that
    // call the loop would not end.
    while (!(outcome = evaluation.poll(*rt))) {
        ASSERT_TRUE(rt->poll_event_loop());
        ++polls;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The optional is known to be set here; this checks the result inside it, whether the module
    // succeeded.
    EXPECT_TRUE(*outcome);
    EXPECT_GT(polls, 0);
    EXPECT_EQ(eval(*rt, "done"), "after timer");
}

TEST(Modules, DynamicImportResolvesAgainstTheImporter) {
    tavrin_test::TempHome home;
    tavrin_test::write_file(home.home() / "m" / "dep.jsx", "export default () => 'dynamic';\n");
    auto rt = make_runtime();
    ASSERT_TRUE(rt);
    // main.js is not written to disk. Its source is passed in, and its URL serves as the base that
    // turns './dep.jsx' into the file beside it.
    std::string main_url = file_url(home.home() / "m" / "main.js");
    auto id = rt->load_main_module(main_url, "const m = await import('./dep.jsx'); globalThis.got = m.default();");
    ASSERT_TRUE(id);
    auto done = rt->evaluate_module_to_completion(*id);
    ASSERT_TRUE(done) << done.error().detailed();
    EXPECT_EQ(eval(*rt, "got"), "dynamic");
}

TEST(Transpiler, TenRuntimesShareOneTranspiler) {
    for (int i = 0; i < 10; ++i) {
        auto rt = make_runtime(react_options());
        ASSERT_TRUE(rt);
        // The type annotation and the JSX both need the transpiler, and loading alone runs it, so
        // nothing is evaluated.
        auto id = rt->load_main_module("app://test/view.tsx", "const n: number = 1; export default <b>{n}</b>;");
        ASSERT_TRUE(id) << id.error().detailed();
    }
    // The count is for the process, not for a runtime, so it stays at 1 even when earlier tests
    // have transpiled too.
    EXPECT_EQ(transpiler_load_count(), 1u);
}

}  // namespace
