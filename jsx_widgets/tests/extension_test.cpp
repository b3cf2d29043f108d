// The widget ops and the widget API module in a real runtime with the extension
// registered, as a session's script engine registers it.
#include "jsx_widgets/src/extension.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/js_runtime/src/url.h"
#include "platform/js_runtime/tests/runtime_fixture.h"
#include "test_support/src/temp_home.h"

namespace jsx_widgets::extension {
namespace {

using namespace widget;

// A runtime with the widget extension over a root that the test can also read directly, so script
// calls can be compared with the C++ state they leave.
struct Fixture {
    // Declared before the runtime, so it is ready when the constructor passes it to extension()
    // and is destroyed after the runtime.
    JsxRoot root;
    std::unique_ptr<js_runtime::Runtime> runtime;

    Fixture() {
        js_runtime::RuntimeOptions options;
        // load_module names its main module with this scheme.
        options.module_schemes.push_back("tavrin");
        options.extensions.push_back(extension(root));
        runtime = js_runtime_test::make_runtime(std::move(options));
    }

    // The completion value as text, or "throws: " and the exception's text.
    std::string eval(const std::string& code) { return js_runtime_test::eval(*runtime, code); }

    // Loads a user module the way the session loads the modules folder.
    std::string load_module(const tavrin_test::TempHome& home, const std::string& file, const std::string& source) {
        auto path = home.home() / "modules" / file;
        tavrin_test::write_file(path, source);
        // The main module is a single import of the file's URL, so the user's source is loaded as
        // a dependency. Load and evaluation failures both come back as their message, and an empty
        // string means success.
        auto id =
            runtime->load_main_module("tavrin://modules", "import '" + *js_runtime::url::from_file_path(path) + "';");
        if (!id) return id.error().message();
        auto done = runtime->evaluate_module_to_completion(*id);
        return done ? "" : done.error().message();
    }

    // The element of the named top-level widget, built on another thread.
    std::optional<Element> built(const std::string& name) {
        // Stays empty when the name is not in the snapshot, so a missing widget compares unequal
        // to any expected element.
        std::optional<Element> element;
        std::thread ui([&] {
            // The local shared_ptr keeps this map alive while the iterator is used, even if the
            // root publishes another one meanwhile.
            auto snapshot = root.snapshot();
            if (auto it = snapshot->widgets.find(name); it != snapshot->widgets.end()) element = it->second();
        });
        // The join must come before the return: the thread writes to the local element by
        // reference.
        ui.join();
        return element;
    }
};

TEST(JsxWidgets, ATsxModuleBuildsAWidgetTreeThatAnotherThreadReads) {
    tavrin_test::TempHome home;
    Fixture f;
    ASSERT_TRUE(f.runtime);
    // Started before the module runs, so that the stream sees the change made by setWidget.
    auto stream = f.root.subscription(1).start();
    ASSERT_EQ(f.load_module(home, "status.tsx",
                            "const { Column, Label, ProgressBar } = Jsx;\n"
                            "const hp: number = 42;\n"
                            "Jsx.setWidget('status',\n"
                            "  <Column width={200} spacing={4}>\n"
                            "    <Label color=\"#ff000080\">HP: {hp}</Label>\n"
                            "    <ProgressBar min={10} max={5} value={7} />\n"
                            "  </Column>);\n"),
              "");
    // An assertion rather than an expectation, because next() waits when no change is pending and
    // would hang the test.
    ASSERT_TRUE(stream.ready());
    EXPECT_EQ(stream.next(), std::optional<SessionId>(1));

    ProgressBar bar;
    // The script gives min 10, max 5, value 7: the maximum is raised to 10, and the value is then
    // limited to 10..10.
    bar.min = 10, bar.max = 10, bar.value = 10;
    // The label's text and the number 42 arrive as separate children and are joined into one
    // string.
    Element expected{Container{Direction::Column,
                               Sizing{200, std::nullopt, 4, std::nullopt},
                               {Element{Label{"HP: 42", Rgba{1, 0, 0, 0.5f}}}, Element{bar}}}};
    EXPECT_EQ(f.built("status"), expected);

    // Holding the old snapshot keeps its address in use, so the pointer comparison below proves
    // that a new one was published.
    auto before = f.root.snapshot();
    EXPECT_EQ(f.eval("Jsx.removeWidget('status')"), "undefined");
    EXPECT_NE(f.root.snapshot(), before);
    EXPECT_TRUE(f.root.snapshot()->widgets.empty());
    // The item from setWidget was already taken above, so this readiness comes from the removal.
    EXPECT_TRUE(stream.ready());
}

TEST(JsxWidgets, ScriptErrorsReachTheScriptAndChangeNothing) {
    tavrin_test::TempHome home;
    Fixture f;
    ASSERT_TRUE(f.runtime);
    // React.Fragment is undefined here, as a case below checks, so a fragment fails with the same
    // error as createElement(undefined, null).
    EXPECT_EQ(f.load_module(home, "frag.tsx", "Jsx.setWidget('x', <><Jsx.Label>a</Jsx.Label></>);\n"),
              "Error: Invalid type");
    // Declared with var so that the later evals can use them. kind() turns an exception into its
    // class name and message, which lets one returned string check both.
    f.eval(
        "var ops = core.ops; var w = Jsx.Label({}, ['w']); var list = ops.op_jsx_create_view_fn_vec();"
        "function kind(f) { try { f(); return 'ok'; } catch (e) { return e.constructor.name + ': ' + e.message; } }");
    struct Case {
        const char* code;
        const char* expected;
    };
    // Exceptions thrown by script code, such as a name's toString or a property getter, must come
    // through unchanged, while wrong argument types become TypeErrors naming the expected type. In
    // the descriptor case the array given to JSON.stringify both leaves out the value and fixes
    // the order of the keys.
    const Case cases[] = {
        {"kind(() => React.createElement('div', null))", "Error: Invalid type"},
        {"kind(() => React.createElement(undefined, null))", "Error: Invalid type"},
        {"kind(() => React.createElement(Jsx.Column, null))", "TypeError: expected ViewFn"},
        {"kind(() => React.createElement(Jsx.Column, null, 'text'))", "TypeError: expected ViewFn"},
        {"kind(() => React.createElement(Jsx.Column, { width: '100' }, w))", "TypeError: expected f32"},
        {"kind(() => Jsx.setWidget('x', {}))", "TypeError: expected ViewFn"},
        {"kind(() => Jsx.setWidget({ toString() { throw new RangeError('no name'); } }, w))", "RangeError: no name"},
        {"kind(() => ops.op_jsx_push_to_view_fn_vec(list, {}))", "TypeError: expected ViewFn"},
        {"kind(() => ops.op_jsx_push_to_view_fn_vec(w, {}))", "TypeError: expected ViewFnVec"},
        {"kind(() => ops.op_jsx_create_column({}, 1))", "TypeError: expected ViewFnVec"},
        {"kind(() => ops.op_jsx_create_row(list, 1, 2, 3, {}))", "TypeError: expected f32"},
        {"kind(() => ops.op_jsx_create_progress_bar(5))", "TypeError: expected Object"},
        {"kind(() => ops.op_jsx_create_progress_bar({ get max() { throw new Error('getter'); } }))", "Error: getter"},
        {"kind(() => Jsx.Column({}))", "TypeError: Cannot read properties of undefined (reading 'length')"},
        {"w.constructor.name + ' ' + list.constructor.name", "JsxComponent JsxComponentList"},
        {"React.createElement === Jsx.createElement && React.Fragment === undefined", "true"},
        {"JSON.stringify(Object.getOwnPropertyDescriptor(globalThis, 'Jsx'), ['writable', 'enumerable', "
         "'configurable'])",
         "{\"writable\":false,\"enumerable\":false,\"configurable\":false}"},
        {"Object.keys(globalThis).includes('React')", "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(f.eval(c.code), c.expected) << c.code;
    // The root must still be empty after all the failed calls, including those to setWidget
    // itself.
    EXPECT_TRUE(f.root.snapshot()->widgets.empty());
}

// Stores the numbers as given, without progress_range, so the expected bars do not depend on the
// limiting under test.
ProgressBar progress(float min, float max, float value) {
    ProgressBar bar;
    bar.min = min, bar.max = max, bar.value = value;
    return bar;
}

Element label(std::string text, std::optional<Rgba> color = std::nullopt) {
    return Element{Label{std::move(text), color}};
}

// Sets one widget per case from script and compares the element built from it with a hand-made
// one.
TEST(JsxWidgets, ComponentsBuildTheElementsTheyDescribe) {
    Fixture f;
    ASSERT_TRUE(f.runtime);
    f.eval("var { Column, Row, Label, ProgressBar } = Jsx; var h = React.createElement;");

    // A Symbol as min or color is ignored and leaves the default, and vertical: 1 counts as true.
    ProgressBar sized = progress(0, 100, 0);
    sized.width = 200, sized.height = 10, sized.vertical = true;
    // The color whose toString throws is dropped instead of failing the call, so only the
    // background is set.
    ProgressBar colored = progress(0, 100, 30);
    colored.background = Rgba{0, 0, 1, 1};
    // A numeric string and a BigInt are both accepted as numbers, and the value 99 is limited to
    // the maximum of 20. The bar's child has no effect.
    ProgressBar numeric_text = progress(10, 20, 20);

    struct Case {
        const char* widget;
        Element expected;
    };
    // Falsy label children add no text, so a lone 0 gives an empty label although 42 is written
    // out. Nested arrays of children are flattened in order: 'a', ['b'] and then 'c' become three
    // direct children of the row.
    const Case cases[] = {
        {"h(Label, null, 'HP: ', 42)", label("HP: 42")},
        {"h(Label, { color: 'red' }, 'x')", label("x", Rgba{1, 0, 0, 1})},
        {"h(Label, { color: 'not a colour' }, 'x')", label("x", Rgba{0, 0, 0, 1})},
        {"h(Label, null, 0)", label("")},
        {"h(Label, null, false, null, 'a', undefined, '', NaN, 'b')", label("ab")},
        {"h(ProgressBar, { value: 50 })", Element{progress(0, 100, 50)}},
        {"h(ProgressBar, { value: 150 })", Element{progress(0, 100, 100)}},
        {"h(ProgressBar, { min: 'abc', value: -1 })", Element{progress(0, 100, 0)}},
        {"h(ProgressBar, { min: '10', max: 20n, value: 99 }, h(Label, null, 'ignored'))", Element{numeric_text}},
        {"h(ProgressBar, { width: 200, height: 10, vertical: 1, min: Symbol(), color: Symbol() })", Element{sized}},
        {"h(ProgressBar, { value: 30, background: 'blue', color: { toString() { throw 1; } } })", Element{colored}},
        {"h(Row, { padding: 5 }, [h(Label, null, 'a'), [h(Label, null, 'b')]], h(Label, null, 'c'))",
         Element{Container{Direction::Row,
                           Sizing{std::nullopt, std::nullopt, std::nullopt, 5},
                           {label("a"), label("b"), label("c")}}}},
        {"Column({}, Label({}, ['only']))", Element{Container{Direction::Column, Sizing{}, {label("only")}}}},
    };
    for (const Case& c : cases) {
        // Stops at the first failure, since built("w") would otherwise read the widget left by the
        // preceding case.
        ASSERT_EQ(f.eval(std::string("Jsx.setWidget('w', ") + c.widget + ")"), "undefined") << c.widget;
        EXPECT_EQ(f.built("w"), c.expected) << c.widget;
    }
    // All cases used the name 'w', so each one replaced the widget before it.
    EXPECT_EQ(f.root.snapshot()->widgets.size(), 1u);
}

// Uses the ops directly, because the list object is reused here across several containers.
TEST(JsxWidgets, AListIsEmptiedByTheColumnThatTakesIt) {
    Fixture f;
    ASSERT_TRUE(f.runtime);
    // After the list come width, height, spacing and padding. Both null and undefined leave a size
    // unset, and the BigInt 1n is read as a width of 1.
    EXPECT_EQ(f.eval("var ops = core.ops; var list = ops.op_jsx_create_view_fn_vec();"
                     "ops.op_jsx_push_to_view_fn_vec(list, Jsx.Label({}, ['a']));"
                     "Jsx.setWidget('first', ops.op_jsx_create_column(list, 200, null, undefined, 5));"
                     "Jsx.setWidget('second', ops.op_jsx_create_column(list));"
                     "ops.op_jsx_push_to_view_fn_vec(list, Jsx.Label({}, ['b']));"
                     "Jsx.setWidget('third', ops.op_jsx_create_row(list, 1n))"),
              "undefined");
    EXPECT_EQ(f.built("first"),
              (Element{Container{Direction::Column, Sizing{200, std::nullopt, std::nullopt, 5}, {label("a")}}}));
    // The first column took the list's only child, so the second one is built from an empty list.
    EXPECT_EQ(f.built("second"), (Element{Container{Direction::Column, Sizing{}, {}}}));
    // The emptied list can be filled again: it now holds 'b' alone, without the earlier 'a'.
    EXPECT_EQ(f.built("third"), (Element{Container{Direction::Row, Sizing{.width = 1}, {label("b")}}}));
}

TEST(JsxWidgets, TheOpStateRootIsTheOneGivenAndViewsOutliveTheRuntime) {
    Fixture f;
    ASSERT_TRUE(f.runtime);
    EXPECT_EQ(f.eval("Jsx.setWidget('kept', Jsx.Label({}, ['still here']))"), "undefined");
    // Copies of a root share one notifier, so equal notifiers show that the op state holds this
    // root and not a separate one.
    EXPECT_EQ(f.runtime->op_state().get<JsxRoot>().notifier(), f.root.notifier());
    // The view made by the script must stay usable after the engine is gone, since its description
    // holds plain C++ data only.
    f.runtime.reset();
    EXPECT_EQ(f.built("kept"), label("still here"));
}

}  // namespace
}  // namespace jsx_widgets::extension
