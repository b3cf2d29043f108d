// The line ops and the colour reader.

#include <gtest/gtest.h>

#include "core/src/session/runtime/script_engine/ops/color.h"
#include "core/tests/script_engine/describe.h"
#include "core/tests/script_engine/ops_fixture.h"

namespace {

using namespace script_engine_test;
using tavrin_core::session::styled_line::debug_string;

// Reading takes the edits out of the fixture, so a second call shows just those queued since the
// first. The empty text means that nothing was queued.
std::string pending_text(OpsFixture& f) {
    std::vector<std::string> texts;
    for (const auto& op : f.take_pending()) texts.push_back(line_operation::debug_string(op));
    return fmt::format("{}", fmt::join(texts, " | "));
}

TEST(ScriptColors, ParseNamesRolesRgbAndAnsiObjects) {
    struct Case {
        const char* value;
        const char* color;
    };
    // A colour given as a bare name is bold, while an object is bold only if its bold property
    // says so. Channels are cut to whole numbers from 0 to 255: 300 gives 255, -5 gives 0, 12.9
    // gives 12 and NaN gives 0. Unless r, g and b are all numbers, the color property decides.
    // Role names such as 'echo' work as a bare text but not inside an object.
    const Case cases[] = {
        {"'red'", "Ansi { color: Red, bold: true }"},
        {"'black'", "Ansi { color: Black, bold: true }"},
        {"'echo'", "Echo"},
        {"'output'", "Output"},
        {"'warn'", "Warn"},
        {"'Red'", "error: Unknown color: Red"},
        {"''", "error: Unknown color: "},
        {"({r: 300, g: -5, b: 12.9})", "Rgb { r: 255, g: 0, b: 12 }"},
        {"({r: NaN, g: Infinity, b: 1})", "Rgb { r: 0, g: 255, b: 1 }"},
        {"({color: 'red', bold: false})", "Ansi { color: Red, bold: false }"},
        {"({r: 1, g: 2, color: 'blue'})", "Ansi { color: Blue, bold: false }"},
        {"({r: '1', g: 2, b: 3, color: 'cyan', bold: 1})", "Ansi { color: Cyan, bold: true }"},
        {"({color: {toString() { return 'green'; }}})", "Ansi { color: Green, bold: false }"},
        {"({color: 'green', get bold() { throw 1; }})", "Ansi { color: Green, bold: false }"},
        {"({color: 'echo'})", "error: Unknown ANSI color: echo"},
        {"({})", "error: Unknown ANSI color: undefined"},
        {"({color: {toString() { throw 1; }}})", "error: Unknown ANSI color: "},
        {"({get color() { throw 1; }})", "error: Invalid color object"},
        {"Object.assign(['x'], {color: 'white'})", "Ansi { color: White, bold: false }"},
        {"5", "error: Color must be a string or object"},
        {"true", "error: Color must be a string or object"},
        {"5n", "error: Color must be a string or object"},
    };
    OpsFixture f;
    for (const auto& c : cases) {
        js_runtime::Scope scope(*f.rt);
        // The object cases are wrapped in parentheses because a leading brace would start a block
        // instead of an object.
        auto value = f.rt->evaluate("color.js", c.value);
        ASSERT_TRUE(value) << c.value;
        // Placed after the evaluation, so it sees just what the colour reader does. A getter that
        // throws has to end as a default or an error text, not as an exception left pending.
        v8::TryCatch try_catch(scope.isolate());
        auto color = color::parse_color_from_js(scope.isolate(), scope.context(), *value);
        EXPECT_FALSE(try_catch.HasCaught()) << c.value;
        EXPECT_EQ(color ? debug_string(*color) : "error: " + color.error(), c.color) << c.value;
    }
}

TEST(LineOps, QueueEditsOfTheCurrentLine) {
    // The style of inserted text when both colours are null: plain white on the default
    // background.
    const std::string white_default = "Style { fg: Ansi { color: White, bold: false }, bg: DefaultBackground }";
    struct Case {
        const char* code;
        std::string pending;
    };
    // A text argument that is not a string is inserted as the empty text, as the 5 in the third
    // case shows. Offsets are stricter: numbers and bigints pass, with 2.9 cut to 2, but the
    // string '1' throws.
    const Case cases[] = {
        {"o.op_tavrin_highlight(0, 5, 'red')",
         "Highlight { begin: 0, end: 5, style: Style { fg: Ansi { color: Red, bold: true }, bg: DefaultBackground } }"},
        {"o.op_tavrin_insert('x', 1, 1, null, null)",
         "Insert { str: \"x\", begin: 1, end: 1, style: " + white_default + " }"},
        {"o.op_tavrin_insert(5, 2, 3, undefined, {r: 1, g: 2, b: 3})",
         "Insert { str: \"\", begin: 2, end: 3, style: Style { fg: Ansi { color: White, bold: false }, bg: Rgb { r: 1, "
         "g: 2, b: 3 } } }"},
        // Offsets are passed on as given: -1 is 4294967295, a reversed range stays.
        {"o.op_tavrin_replace('new', -1, 2.9)", "Replace { str: \"new\", begin: 4294967295, end: 2 }"},
        {"o.op_tavrin_remove(7n, 3)", "Remove { begin: 7, end: 3 }"},
        {"o.op_tavrin_gag(); o.op_tavrin_remove(0, 1)", "Gag | Remove { begin: 0, end: 1 }"},
        // A colour that does not parse: nothing queued, nothing thrown.
        {"o.op_tavrin_highlight(0, 5, 'Red')", ""},
        {"o.op_tavrin_highlight(0, 5, 'red', 5)", ""},
        {"o.op_tavrin_insert('x', 0, 0, {color: 'echo'})", ""},
        {"o.op_tavrin_remove('1', 2)", "throws: TypeError: expected u32"},
        {"o.op_tavrin_highlight(0, undefined, 'red')", "throws: TypeError: expected u32"},
    };
    // Each case gets its own runtime, so no edit or script variable carries over to the next.
    for (const auto& c : cases) {
        OpsFixture f;
        // Without this the ops would refuse before they looked at their arguments.
        f.open_line_edits();
        f.eval("var o = core.ops;");
        std::string result = f.eval(c.code);
        // An expected exception is compared as text; otherwise the queue is compared, and there an
        // empty text stands for a call that neither threw nor queued anything.
        EXPECT_EQ(result.starts_with("throws: ") ? result : pending_text(f), c.pending) << c.code;
        // Edits of the current line go to the pending list, never to the queue of actions.
        EXPECT_EQ(describe(f.actions()), "") << c.code;
    }
}

// Converting a colour may run script code that calls the ops again: the op
// state stays sound and both edits are queued.
TEST(LineOps, ReentrantCallsWhileReadingAColour) {
    // The colour is read before the highlight is queued, so the gag made inside the getter comes
    // first.
    OpsFixture f;
    f.open_line_edits();
    f.eval(R"(
        var o = core.ops;
        o.op_tavrin_highlight(0, 1, { get color() { o.op_tavrin_gag(); o.op_tavrin_capture(true); return 'blue'; } });
    )");
    EXPECT_EQ(pending_text(f),
              "Gag | Highlight { begin: 0, end: 1, style: Style { fg: Ansi { color: Blue, bold: false }, bg: "
              "DefaultBackground } }");
    // The capture call made inside the getter has to reach the op state too.
    EXPECT_TRUE(f.captured());
}

// Outside a trigger's run for the current line, an edit would land on whatever
// line comes next: each op refuses, before it reads its arguments.
TEST(LineOps, EditsOfTheCurrentLineAreRefusedWhileNotOpen) {
    // The fixture starts with line edits closed; the block at the end opens them.
    OpsFixture f;
    *f.current = styled_line::StyledLine("a line", {});
    // The counter goes up whenever arg is turned into text, so it has to be 0 after all the
    // refused calls.
    f.eval("var o = core.ops; var read = 0; var arg = { toString() { read++; return 'x'; } };");
    // The message names the method a script calls, not the op: op_tavrin_replace reports
    // replaceAt. op_tavrin_check_line_edit reports the name it is given, as its case with
    // 'replace' shows.
    const std::string refused = "throws: Error: line.%s() can only be used while a trigger handles a line";
    struct Case {
        const char* code;
        const char* method;
    };
    const Case cases[] = {
        {"o.op_tavrin_insert(arg, 0, 0, null, null)", "insert"},
        {"o.op_tavrin_replace(arg, 0, 1)", "replaceAt"},
        {"o.op_tavrin_highlight(0, 1, 'red')", "highlightAt"},
        {"o.op_tavrin_remove(0, 1)", "removeAt"},
        {"o.op_tavrin_gag()", "gag"},
        {"o.op_tavrin_check_line_edit('replace')", "replace"},
    };
    for (const auto& c : cases) {
        std::string expected = refused;
        expected.replace(expected.find("%s"), 2, c.method);
        EXPECT_EQ(f.eval(c.code), expected) << c.code;
        // Also empties the list, so one fixture can serve all the cases.
        EXPECT_EQ(pending_text(f), "") << c.code;
    }
    EXPECT_EQ(f.eval("read"), "0");

    // The same calls pass once edits are open. A throw would make the result start with "throws: "
    // instead of being "0", and the check op itself queues nothing, so the gag stands alone.
    f.open_line_edits();
    EXPECT_EQ(f.eval("o.op_tavrin_check_line_edit('replace'); o.op_tavrin_gag(); read"), "0");
    EXPECT_EQ(pending_text(f), "Gag");
}

}  // namespace
