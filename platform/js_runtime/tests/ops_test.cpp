// Ops called from scripts: the op table, argument converters, the op state and
// native objects.

#include <gtest/gtest.h>

#include "platform/js_runtime/tests/runtime_fixture.h"

using namespace js_runtime;
using js_runtime_test::eval;
using js_runtime_test::make_runtime;

namespace {

// Checks the boundary between scripts and native ops by registering small extensions, calling
// their ops from evaluated script and comparing the outcome as text. The first test covers
// argument conversion, with `Widget` and `Gadget` as two native types to tell apart. The others
// cover lifetime and sharing: state that the ops and the embedder both use, native objects owned
// by script wrappers, and handles that remain after their runtime is gone. Objects watched through
// references or weak pointers are declared before the runtime, so that they outlive it.
struct Widget {
    int value;
};
// A second native type, so that `op_widget` can be given a real native object of the wrong kind
// and not just a plain script object.
struct Gadget {};

// Each op converts its first argument one way and returns what it got as text.
Extension converter_extension() {
    Extension ext{.name = "converters"};
    // Builds an op around a converter, which is copied into the op because `echo` returns before
    // the op is called. The temporary string from `convert` lives until `set_return` is done, so
    // viewing it there is valid.
    auto echo = [](std::string name, auto convert) {
        return OpDecl::sync_op(std::move(name),
                               [convert](OpCall& call) { call.set_return(std::string_view(convert(call))); });
    };
    ext.ops.push_back(echo("op_u32", [](OpCall& c) { return std::to_string(c.u32(0)); }));
    ext.ops.push_back(echo("op_i32", [](OpCall& c) {
        // The `opt_` converters give no value for undefined or null, but still throw for a wrong
        // type such as the string '5'.
        auto v = c.opt_i32(0);
        return v ? std::to_string(*v) : std::string("none");
    }));
    ext.ops.push_back(echo("op_f32", [](OpCall& c) {
        auto v = c.opt_f32(0);
        return v ? std::to_string(*v) : std::string("none");
    }));
    ext.ops.push_back(echo("op_text", [](OpCall& c) { return c.text(0); }));
    ext.ops.push_back(echo("op_string", [](OpCall& c) { return c.string(0); }));
    ext.ops.push_back(echo("op_bool", [](OpCall& c) { return std::string(c.boolean(0) ? "true" : "false"); }));
    ext.ops.push_back(echo("op_array", [](OpCall& c) { return std::to_string(c.array(0)->Length()); }));
    ext.ops.push_back(
        echo("op_function", [](OpCall& c) { return std::string(c.function(0)->IsFunction() ? "fn" : "?"); }));
    ext.ops.push_back(echo("op_object", [](OpCall& c) { return std::string(c.object(0)->IsObject() ? "obj" : "?"); }));
    ext.ops.push_back(
        echo("op_widget", [](OpCall& c) { return std::to_string(c.native<Widget>(0, "expected Widget")->value); }));
    ext.ops.push_back(OpDecl::sync_op("op_make_widget", [](OpCall& c) {
        c.set_return(c.wrap("Widget", std::make_shared<Widget>(Widget{static_cast<int>(c.u32(0))})));
    }));
    ext.ops.push_back(OpDecl::sync_op("op_make_gadget",
                                      [](OpCall& c) { c.set_return(c.wrap("Gadget", std::make_shared<Gadget>())); }));
    // Shows both result forms: 2**53 - 1, the largest integer a script number holds without
    // ambiguity, stays a number, while 2**53 comes back as a bigint.
    ext.ops.push_back(OpDecl::sync_op("op_u64_out", [](OpCall& c) { c.set_return(make_u64(c.isolate(), c.u64(0))); }));
    ext.ops.push_back(
        OpDecl::sync_op("op_null_proto", [](OpCall& c) { c.set_return(make_null_proto_object(c.isolate())); }));
    // Sets no result, to pin down that the script then sees null and not undefined.
    ext.ops.push_back(OpDecl::sync_op("op_nothing", [](OpCall&) {}));
    return ext;
}

TEST(Ops, ConvertersAcceptAndRefuseWithTheirTexts) {
    RuntimeOptions options;
    options.extensions.push_back(converter_extension());
    auto rt = make_runtime(std::move(options));
    ASSERT_TRUE(rt);
    // `var` at the top level creates globals, which the separately evaluated cases below rely on.
    eval(*rt, "var ops = core.ops; var w = ops.op_make_widget(7); var g = ops.op_make_gadget();");

    struct Case {
        const char* code;
        const char* expected;
    };
    // Whole numbers wrap modulo 2**32: -1 gives 4294967295, and 4294967301 - 4294967296 gives 5.
    // Fractions are cut off, and a negative one gives 0 for u32 without wrapping. 2**70 gives the
    // largest u32. Strings are never read as numbers. `op_text` gives an empty string for 42,
    // where `op_string` converts it.
    const Case cases[] = {
        {"ops.op_u32(7)", "7"},
        {"ops.op_u32(-1)", "4294967295"},
        {"ops.op_u32(-2147483648)", "2147483648"},
        {"ops.op_u32(2**32 + 5)", "5"},
        {"ops.op_u32(3.7)", "3"},
        {"ops.op_u32(-1.5)", "0"},
        {"ops.op_u32(NaN)", "0"},
        {"ops.op_u32(2**70)", "4294967295"},
        {"ops.op_u32(5n)", "5"},
        {"ops.op_u32(-1n)", "4294967295"},
        {"ops.op_u32('5')", "throws: TypeError: expected u32"},
        {"ops.op_u32()", "throws: TypeError: expected u32"},
        {"ops.op_i32(4294967295)", "-1"},
        {"ops.op_i32(3.7)", "3"},
        {"ops.op_i32(4294967301)", "5"},
        {"ops.op_i32(undefined)", "none"},
        {"ops.op_i32(-5n)", "-5"},
        {"ops.op_i32('5')", "throws: TypeError: expected i32"},
        {"ops.op_f32(1.5)", "1.500000"},
        {"ops.op_f32(null)", "none"},
        {"ops.op_f32(2n)", "2.000000"},
        {"ops.op_f32('100')", "throws: TypeError: expected f32"},
        {"ops.op_text('a\\uD800b') === 'a\\uFFFDb'", "true"},
        {"ops.op_text(42)", ""},
        {"ops.op_string(42)", "42"},
        {"ops.op_string({ toString() { throw new RangeError('nope'); } })", "throws: RangeError: nope"},
        {"ops.op_bool(true)", "true"},
        {"ops.op_bool(1)", "false"},
        {"ops.op_array([1, 2])", "2"},
        {"ops.op_array({length: 2})", "throws: TypeError: expected Array"},
        {"ops.op_function(() => 1)", "fn"},
        {"ops.op_function({})", "throws: TypeError: expected Function"},
        {"ops.op_object([])", "obj"},
        {"ops.op_object(1)", "throws: TypeError: expected Object"},
        {"ops.op_widget(w)", "7"},
        {"ops.op_widget(g)", "throws: TypeError: expected Widget"},
        {"ops.op_widget({})", "throws: TypeError: expected Widget"},
        {"ops.op_u64_out(2**53 - 1)", "9007199254740991"},
        {"typeof ops.op_u64_out(2n**53n)", "bigint"},
        {"Object.getPrototypeOf(ops.op_null_proto())", "null"},
        {"ops.op_nothing()", "null"},
        {"typeof ops.op_missing", "undefined"},
        {"w.constructor.name", "Widget"},
    };
    // The script text is added to the failure message, since all cases share this one line.
    for (const Case& c : cases) EXPECT_EQ(eval(*rt, c.code), c.expected) << c.code;
}

// The op state is looked up by type, so this struct is itself the key under which the entries are
// found.
struct Journal {
    std::vector<std::string> entries;
};

TEST(Ops, OpStateIsSharedWithTheEmbedderAndSurvivesReentry) {
    Extension ext{.name = "journal"};
    // Runs while the runtime is being set up, so "init" comes before anything the embedder or a
    // script adds.
    ext.init = [](OpState& state) { state.put(Journal{{"init"}}); };
    // Converts its argument (which may run script code calling this op again)
    // before it touches the state.
    ext.ops.push_back(OpDecl::sync_op("op_note", [](OpCall& call) {
        std::string text = call.string(0);
        call.state().get<Journal>().entries.push_back(text);
    }));
    RuntimeOptions options;
    options.extensions.push_back(std::move(ext));
    auto rt = make_runtime(std::move(options));
    ASSERT_TRUE(rt);

    rt->op_state().get<Journal>().entries.push_back("embedder");
    // Converting the outer argument calls `toString`, which runs a complete inner call first. That
    // is why "inner" is recorded before "outer".
    eval(*rt, "core.ops.op_note({ toString() { core.ops.op_note('inner'); return 'outer'; } })");
    EXPECT_EQ(rt->op_state().get<Journal>().entries, (std::vector<std::string>{"init", "embedder", "inner", "outer"}));

    // A replaced value stays alive for whoever shares it.
    std::shared_ptr<Journal> held = rt->op_state().share<Journal>();
    // `put` installs a new object and does not overwrite the old one: `held` keeps its four
    // entries while the state now has an empty journal.
    rt->op_state().put(Journal{});
    EXPECT_EQ(held->entries.size(), 4u);
    EXPECT_TRUE(rt->op_state().get<Journal>().entries.empty());
    // `take` removes the value as well as returning it, so the lookup that follows finds nothing
    // and gives null.
    EXPECT_TRUE(rt->op_state().take<Journal>().has_value());
    EXPECT_EQ(rt->op_state().try_get<Journal>(), nullptr);
}

struct Probe {
    int id;
};

TEST(Ops, NativeObjectsAreFreedByTheCollectorAndWithTheRuntime) {
    // Weak pointers observe the probes without keeping them alive, so expiry shows that the
    // wrapper's share was the last one.
    std::weak_ptr<Probe> collected, kept;
    Extension ext{.name = "probes"};
    ext.ops.push_back(OpDecl::sync_op("op_probe", [&](OpCall& call) {
        auto probe = std::make_shared<Probe>(Probe{static_cast<int>(call.u32(0))});
        (probe->id == 1 ? collected : kept) = probe;
        // The local share ends when the op returns, which leaves the script object as the probe's
        // owner.
        call.set_return(call.wrap("Probe", probe));
    }));
    RuntimeOptions options;
    options.extensions.push_back(std::move(ext));
    auto rt = make_runtime(std::move(options));
    ASSERT_TRUE(rt);

    // The function returns nothing, so neither a global nor the script's result holds probe 1.
    // Probe 2 stays reachable through `keep`.
    eval(*rt, "(function () { core.ops.op_probe(1); })(); globalThis.keep = core.ops.op_probe(2);");
    ASSERT_FALSE(collected.expired());
    EXPECT_EQ(rt->native_object_count(), 2u);
    // Asks V8 for a full collection. Up to three rounds are allowed, because a single one need not
    // release the native object.
    for (int i = 0; i < 3 && !collected.expired(); ++i) rt->isolate()->LowMemoryNotification();
    EXPECT_TRUE(collected.expired());
    EXPECT_FALSE(kept.expired());
    EXPECT_EQ(rt->native_object_count(), 1u);

    // Probe 2 is still reachable from script here, so its release has to come from tearing down
    // the runtime and not from a collection.
    rt.reset();
    EXPECT_TRUE(kept.expired());
}

TEST(Ops, PersistentHandlesMayOutliveTheRuntime) {
    auto rt = make_runtime();
    ASSERT_TRUE(rt);
    auto script = rt->compile_script("1 + 1");
    ASSERT_TRUE(script);
    // Declared outside the inner block so that it is still there after the reset, while the scope
    // and the local handle used to fill it are already gone.
    Persistent<v8::Function> function;
    {
        Scope scope(*rt);
        auto value = rt->evaluate("f.js", "(function () { return 1; })");
        ASSERT_TRUE(value);
        function = rt->persist(value->As<v8::Function>());
    }
    rt.reset();
    // The reset itself empties the handles that are still held, which leaves their later
    // destructors with nothing to release.
    EXPECT_TRUE(script->empty());
    EXPECT_TRUE(function.empty());
    // Destroying both now must not touch the disposed isolate (checked under ASan).
}

}  // namespace
