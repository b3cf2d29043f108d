// The alias and trigger ops: the definitions they send, their argument rules
// and the function table.

#include <gtest/gtest.h>

#include "core/tests/script_engine/describe.h"
#include "core/tests/script_engine/ops_fixture.h"

namespace {

using script_engine_test::describe;
using script_engine_test::OpsFixture;

TEST(DefinitionOps, SendTheDefinitionsTheirArgumentsMake) {
    struct Case {
        const char* code;
        const char* actions;
    };
    const Case cases[] = {
        // An alias has one pattern: the first of the list, or the empty text.
        {"o.op_tavrin_create_simple_alias('a', ['x', 'y'], 'go $1')",
         "AddAlias a pattern=x script=go $1 enabled=true lang=0"},
        {"o.op_tavrin_create_simple_alias('a', [], 5)", "AddAlias a pattern= script= enabled=true lang=0"},
        {"o.op_tavrin_create_simple_alias(7, ['x'], 'go')", "AddAlias  pattern=x script=go enabled=true lang=0"},
        {"o.op_tavrin_create_javascript_function_alias('a', ['x', 'y'], () => 1)", "FnAlias a [x,y] #0"},
        // Empty pattern lists are absent from a trigger definition.
        {"o.op_tavrin_create_simple_trigger('t', [], [], [], 's', true, true)",
         "AddTrigger t - - - script=s enabled=true prompt=true lang=0"},
        {"o.op_tavrin_create_simple_trigger('t', ['a'], ['b'], ['c'], 's', false)",
         "AddTrigger t [a] [b] [c] script=s enabled=false prompt=false lang=0"},
        {"o.op_tavrin_create_javascript_function_trigger('t', [], ['r'], [], () => 1, 1, true)",
         "FnTrigger t [] [r] [] #0 prompt=false enabled=true"},
        // Only the boolean true counts as true.
        {"o.op_tavrin_set_trigger_enabled('t', 1); o.op_tavrin_set_alias_enabled('a', true)",
         "TriggerEnabled t false | AliasEnabled a true"},
        // Elements go through ToString; a hole reads as undefined; a throwing
        // toString gives the empty text.
        {"o.op_tavrin_create_javascript_function_alias('a', [5, , null, {toString() { return 'obj'; }}, "
         "{toString() { throw 1; }}], () => 1)",
         "FnAlias a [5,undefined,null,obj,] #0"},
        // An element that cannot be read: nothing is sent, nothing is thrown.
        {"o.op_tavrin_create_simple_alias('a', Object.defineProperty([1, 2], 1, {get() { throw new Error('no'); }}), "
         "'go')",
         ""},
        {"o.op_tavrin_create_simple_alias('a', 'x', 'go')", "throws: TypeError: expected Array"},
        {"o.op_tavrin_create_simple_trigger('t', [], 'x', [], 's')", "throws: TypeError: expected Array"},
        {"o.op_tavrin_create_javascript_function_trigger('t', [], [], [], 'fn')",
         "throws: TypeError: expected Function"},
    };
    for (const auto& c : cases) {
        OpsFixture f;
        f.eval("var o = core.ops;");
        std::string result = f.eval(c.code);
        std::string got = result.starts_with("throws: ") ? result : describe(f.actions());
        EXPECT_EQ(got, c.actions) << c.code;
    }
}

TEST(DefinitionOps, FunctionIdsCountEveryStoredFunction) {
    OpsFixture f;
    f.eval(R"(
        var o = core.ops;
        var seen = [];
        for (let i = 0; i < 3; i++) o.op_tavrin_create_javascript_function_alias('same', ['x'], (m) => seen.push(i));
        const unreadable = Object.defineProperty([], 0, { get() { throw new Error('no'); } });
        o.op_tavrin_create_javascript_function_alias('bad', unreadable, () => 0);
        try { o.op_tavrin_create_javascript_function_alias('bad', ['x'], 'not a function'); } catch (e) {}
        o.op_tavrin_create_javascript_function_trigger('t', ['x'], [], [], () => 0, false, true);
    )");
    EXPECT_EQ(describe(f.actions()),
              "FnAlias same [x] #0 | FnAlias same [x] #1 | FnAlias same [x] #2 | "
              "FnTrigger t [x] [] [] #4 prompt=false enabled=true");
    ASSERT_EQ(f.functions->size(), 5u);

    // The table holds the functions themselves.
    js_runtime::Scope scope(*f.rt);
    auto result = f.rt->call((*f.functions)[1].get(scope.isolate()), {});
    ASSERT_TRUE(result);
    EXPECT_EQ(f.eval("seen.join()"), "1");
}

}  // namespace
