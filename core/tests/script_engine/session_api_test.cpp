// The session API script: its globals, the alias and trigger helpers with their
// checks, and the edits of the current line by text.

#include <gtest/gtest.h>

#include "core/tests/script_engine/describe.h"
#include "core/tests/script_engine/ops_fixture.h"

namespace {

using namespace script_engine_test;

// Returns the error text when `code` throws, and otherwise the described actions. The value of a
// successful evaluation is dropped, so a test that wants it calls `f.eval` directly.
std::string run(OpsFixture& f, const std::string& code) {
    std::string result = f.eval(code);
    // The actions are taken out of the fixture even when the code threw. A throw therefore hides
    // what was queued before it, and nothing is left over for a later call.
    std::string actions = describe(f.actions());
    return result.starts_with("throws: ") ? result : actions;
}

TEST(SessionApi, CreateAliasChecksTheNameWithItsUsageMessage) {
    // The lines after the first keep a twelve-space indent, the blank ones included, so the
    // comparison is exact down to trailing spaces.
    const std::string indent(12, ' ');
    auto message = [&](const std::string& provided) {
        return "throws: TypeError: Name must be a non-empty string using only alphanumeric characters and "
               "underscores.\n" +
               indent + "\n" + indent + "Usage: createAlias(\"myAlias\", /^my pattern$/, \"my script\")\n" + indent +
               "\n" + indent + "You provided: \"" + provided + "\"";
    };
    OpsFixture f;
    EXPECT_EQ(run(f, "createAlias('my alias', 'x', 'y')"), message("my alias"));
    // The number 42 is refused for its type, although its text has nothing but digits. The message
    // still shows it as text, and the empty name shows as an empty pair of quotes.
    EXPECT_EQ(run(f, "createAlias(42, 'x', 'y')"), message("42"));
    EXPECT_EQ(run(f, "createAlias('', 'x', 'y')"), message(""));
}

TEST(SessionApi, CreateAliasPassesPatternSourcesToTheOps) {
    struct Case {
        const char* code;
        const char* actions;
    };
    // A RegExp passes on its source and loses its flags, so the `i` of the first case is gone. An
    // empty list becomes an empty pattern, and a script that is neither text nor function (5)
    // becomes an empty script. A function takes the FnAlias form, where #0 stands in place of the
    // script text. Assigning `enabled` on the returned object queues a second action after
    // AddAlias.
    const Case cases[] = {
        {"createAlias('a', /^K (\\w+)$/i, 'kill $1')",
         "AddAlias a pattern=^K (\\w+)$ script=kill $1 enabled=true lang=0"},
        {"createAlias('a', [], 'x')", "AddAlias a pattern= script=x enabled=true lang=0"},
        {"createAlias('a', [/a/, 'b'], () => 1)", "FnAlias a [a,b] #0"},
        {"createAlias('a', 'x', 5)", "AddAlias a pattern=x script= enabled=true lang=0"},
        {"const a = createAlias('a_1', 'x', 'y'); a.enabled = false; [a.name, a.enabled, a instanceof Alias].join()",
         "AddAlias a_1 pattern=x script=y enabled=true lang=0 | AliasEnabled a_1 false"},
    };
    for (const auto& c : cases) {
        OpsFixture f;
        EXPECT_EQ(run(f, c.code), c.actions) << c.code;
    }
    // Before any assignment `enabled` reads as undefined, which `join` turns into nothing: hence
    // the two commas in "h,,true".
    OpsFixture f;
    EXPECT_EQ(f.eval("const h = createAlias('h', 'x', 'y'); [h.name, h.enabled, h instanceof Alias].join()"),
              "h,,true");
}

TEST(SessionApi, CreateTriggerChecksInOrder) {
    // Unlike the createAlias message, this one ends without a usage text or the refused value.
    const std::string bad_name =
        "throws: TypeError: Name must be a non-empty string using only alphanumeric characters and underscores";
    struct Case {
        const char* code;
        std::string result;
    };
    // Several cases are wrong in more than one argument, and the error that surfaces fixes the
    // order: name, options object, option types, unknown options, patterns, script. Options given
    // as undefined count as absent, but a `prompt` key holding undefined is refused. An array is
    // an object without pattern properties, so ['x', 'y'] fails for having no pattern. Null gets
    // past the object check and fails where its `patterns` is read. Anti-patterns alone do not
    // make a trigger.
    const Case cases[] = {
        {"createTrigger('a b', 5, 5, null)", bad_name},
        {"createTrigger(null, 'x', 's')", bad_name},
        {"createTrigger('t', 5, 5, null)", "throws: TypeError: Options must be an object"},
        {"createTrigger('t', 'x', 's', 'opts')", "throws: TypeError: Options must be an object"},
        {"createTrigger('t', 5, 5, {prompt: 'yes'})", "throws: TypeError: Option \"prompt\" must be a boolean"},
        {"createTrigger('t', 'x', 's', {prompt: undefined})", "throws: TypeError: Option \"prompt\" must be a boolean"},
        {"createTrigger('t', 'x', 's', {enabled: 1})", "throws: TypeError: Option \"enabled\" must be a boolean"},
        {"createTrigger('t', 5, 5, {foo: 1, prompt: true, bar: 2})",
         "throws: TypeError: Unexpected option(s): foo, bar"},
        {"createTrigger('t', 5, 5)",
         "throws: TypeError: Patterns must be a string, RegExp, or an object with pattern properties"},
        {"createTrigger('t', 'x', 5)", "throws: TypeError: Script must be a string or function"},
        {"createTrigger('t', ['x', 'y'], 's')",
         "throws: TypeError: At least one pattern or raw pattern must be provided"},
        {"createTrigger('t', {antiPatterns: ['x']}, 's')",
         "throws: TypeError: At least one pattern or raw pattern must be provided"},
        {"createTrigger('t', null, 's')", "throws: TypeError: Cannot read properties of null (reading 'patterns')"},
        // Accepted forms.
        {"createTrigger('t', /^HP: (\\d+)/g, 'hp $1')",
         "AddTrigger t [^HP: (\\d+)] - - script=hp $1 enabled=true prompt=false lang=0"},
        {"createTrigger('t', {rawPatterns: [/\\x1b/]}, () => 1)",
         "FnTrigger t [] [\\x1b] [] #0 prompt=false enabled=true"},
        {"createTrigger('t', {patterns: ['a'], antiPatterns: [/b/]}, 's', {prompt: true, enabled: false})",
         "AddTrigger t [a] - [b] script=s enabled=false prompt=true lang=0"},
        {"createTrigger('t', 'x', 's', undefined) instanceof Trigger ? 1 : 0",
         "AddTrigger t [x] - - script=s enabled=true prompt=false lang=0"},
    };
    for (const auto& c : cases) {
        // A new fixture per case starts the function numbers at #0 again and leaves no globals
        // from the case before.
        OpsFixture f;
        EXPECT_EQ(run(f, c.code), c.result) << c.code;
    }
}

TEST(SessionApi, CreateTriggersMakesOneTriggerPerKey) {
    OpsFixture f;
    // The key becomes the trigger's name, and the result has the same keys in the same order. The
    // evaluation runs first and its actions are read afterwards, since `eval` gives back the value
    // and not the actions.
    EXPECT_EQ(f.eval(R"(
        const made = createTriggers({
          hp: { patterns: ['HP'], script: 'x', enabled: false },
          raw: { rawPatterns: ['r'], antiPatterns: [], script: () => 1, prompt: true },
        });
        Object.keys(made).join() + ' ' + made.hp.name + ' ' + (made.raw instanceof Trigger))"),
              "hp,raw hp true");
    // A text script shows a list that was not given as "-", while a function script shows it as an
    // empty list.
    EXPECT_EQ(describe(f.actions()),
              "AddTrigger hp [HP] - - script=x enabled=false prompt=false lang=0 | "
              "FnTrigger raw [] [r] [] #0 prompt=true enabled=true");

    // The first failure stops the loop; the triggers made before it stay made.
    EXPECT_EQ(f.eval("createTriggers({ a: { patterns: ['x'], script: 's' }, b: { patterns: 'y', script: 's' } })"),
              "throws: TypeError: (patterns.patterns || []).map is not a function");
    // Reading the actions above emptied the queue, so `a` is the one made by this call. The
    // failing `b` queued nothing.
    EXPECT_EQ(describe(f.actions()), "AddTrigger a [x] - - script=s enabled=true prompt=false lang=0");
}

TEST(SessionApi, GlobalsHaveTheirAttributes) {
    OpsFixture f;
    // Puts a property descriptor into one line. A data property has no getter and gives
    // "undefined,false,false,false" when locked; an accessor has no `writable`, which joins as an
    // empty field: "function,,false,false".
    auto attributes = [&](const char* name) {
        return f.eval(std::string("(d => [typeof d.get, d.writable, d.enumerable, d.configurable].join())("
                                  "Object.getOwnPropertyDescriptor(globalThis, '") +
                      name + "'))");
    };
    for (const char* name : {"send", "sendRaw", "echo", "line", "buffer", "capture"})
        EXPECT_EQ(attributes(name), "undefined,false,false,false") << name;
    for (const char* name : {"currentSession", "sessions"})
        EXPECT_EQ(attributes(name), "function,,false,false") << name;
    // These are the attributes of a function declared at the top level of a classic script: a user
    // script may replace it but cannot delete it.
    for (const char* name : {"createAlias", "createTrigger", "createTriggers"})
        EXPECT_EQ(attributes(name), "undefined,true,true,false") << name;

    // The getter builds a new object on each read, so two reads are not identical although both
    // carry id 3. Scripts have to compare ids, not objects.
    EXPECT_EQ(f.eval("String(currentSession) + ' ' + currentSession.id + ' ' + (currentSession === currentSession)"),
              "Session(3) 3 false");
    // `id` is an ordinary writable property, and the text form reads it at the time of the call.
    EXPECT_EQ(f.eval("const s = new Session(9); s.id = 4; `${s}`"), "Session(4)");
    EXPECT_EQ(f.eval("typeof normalizePatterns + typeof validateCreateTriggerParams"), "functionfunction");
    // A lone RegExp is spread into the full shape with three lists. The flag `g` is lost, and the
    // lists without patterns are empty rather than missing.
    EXPECT_EQ(f.eval("JSON.stringify(normalizePatterns(/a/g))"),
              R"({"patterns":["a"],"rawPatterns":[],"antiPatterns":[]})");
}

TEST(SessionApi, CaptureTakesOnlyTheBooleanTrue) {
    OpsFixture f;
    struct Case {
        const char* code;
        bool captured;
    };
    for (auto [code, captured] : {Case{"capture(true)", true}, Case{"capture()", false},
                                  Case{"capture(true); capture(1)", false}, Case{"capture('true')", false}}) {
        // This evaluation ends with capture(true), so the flag is set when `code` runs again
        // below. A case expecting false thus proves that the call clears the flag, not just that
        // it leaves it alone. It also shows that `capture` returns null.
        EXPECT_EQ(f.eval(std::string(code) + "; String(capture(true) === null)"), "true");
        f.eval(code);
        EXPECT_EQ(f.captured(), captured) << code;
    }
}

// The letter é takes bytes 0 to 2, "foo" 2 to 5, the emoji 6 to 10 and "bar" 11 to 14. Counted in
// JavaScript string units "bar" would begin at 8, so the offsets must be converted before they are
// queued.
TEST(SessionApi, LineEditsByTextUseUtf8ByteOffsets) {
    OpsFixture f;
    *f.current = styled_line::StyledLine(
        "\xC3\xA9"
        "foo \xF0\x9F\x98\x80 bar foo",
        {});
    *f.counter = 41;
    // Without this the edits below would be refused with an error, as in the next test.
    f.open_line_edits();

    struct Case {
        const char* code;
        const char* pending;
    };
    // A search takes the first occurrence: "foo" is found at 2, not at 15. Text that is not found
    // queues nothing and raises no error, while empty text matches at 0. An insert without an end
    // uses its begin for both. The destructured `remove` shows that the methods do not depend on
    // being called on `line`.
    const Case cases[] = {
        {"line.replace('foo', 'X')", "Replace { str: \"X\", begin: 2, end: 5 }"},
        {"line.remove('bar')", "Remove { begin: 11, end: 14 }"},
        {"(({ remove }) => remove('bar'))(line)", "Remove { begin: 11, end: 14 }"},
        {"line.remove('\\u{1F600}')", "Remove { begin: 6, end: 10 }"},
        {"line.highlight('bar', {fg: 'red', bg: ''})",
         "Highlight { begin: 11, end: 14, style: Style { fg: Ansi { color: Red, bold: true }, bg: DefaultBackground } "
         "}"},
        {"line.replace('zzz', 'X'), line.highlight('zzz')", ""},
        {"line.remove('')", "Remove { begin: 0, end: 0 }"},
        {"line.insert('>', 3)",
         "Insert { str: \">\", begin: 3, end: 3, style: Style { fg: Ansi { color: White, bold: false }, bg: "
         "DefaultBackground } }"},
        {"line.insert('>', 3, 4, {fg: 0, bg: {r: 1, g: 2, b: 3}})",
         "Insert { str: \">\", begin: 3, end: 4, style: Style { fg: Ansi { color: White, bold: false }, bg: Rgb { r: "
         "1, g: 2, b: 3 } } }"},
        {"line.gag(), line.replaceAt('a', 1, 2)", "Gag | Replace { str: \"a\", begin: 1, end: 2 }"},
    };
    for (const auto& c : cases) {
        // A case with a comma becomes two arguments of `String`. Both are evaluated, but the
        // result checked is that of the first one.
        EXPECT_EQ(f.eval(std::string("String(") + c.code + ")"), "undefined") << c.code;
        std::vector<std::string> texts;
        // Taking the operations empties the queue, so each case sees its own edits, in the order
        // they were made.
        for (const auto& op : f.take_pending()) texts.push_back(line_operation::debug_string(op));
        EXPECT_EQ(fmt::format("{}", fmt::join(texts, " | ")), c.pending) << c.code;
    }
    // The edits were queued and not applied, so the text reads as before. The number is one more
    // than the counter: 41 gives 42.
    EXPECT_EQ(f.eval("line.text + '|' + line.number"),
              "\xC3\xA9"
              "foo \xF0\x9F\x98\x80 bar foo|42");

    // Outside a line's processing: the empty text; without the counter: 0.
    *f.current = {};
    // The pointer itself is dropped, which is not the same as a counter at zero.
    f.counter.reset();
    EXPECT_EQ(f.eval("JSON.stringify([line.text, line.number])"), "[\"\",0]");
}

TEST(SessionApi, LineEditsOutsideATriggersRunThrowAndQueueNothing) {
    struct Case {
        const char* code;
        const char* method;
    };
    // The searching ones refuse before they search: found or not, with a line or without.
    const Case cases[] = {
        {"line.insert('>', 0)", "insert"},
        {"line.replaceAt('x', 0, 1)", "replaceAt"},
        {"line.highlightAt(0, 1, {fg: 'red'})", "highlightAt"},
        {"line.removeAt(0, 1)", "removeAt"},
        {"line.gag()", "gag"},
        {"line.replace('foo', 'X')", "replace"},
        {"line.replace('zzz', 'X')", "replace"},
        {"line.highlight('foo')", "highlight"},
        {"line.remove('zzz')", "remove"},
    };
    // The fixture holds a line or not, but edits are not opened in either round. Having a current
    // line is therefore not enough to edit it.
    for (bool with_line : {true, false}) {
        OpsFixture f;
        if (with_line) *f.current = styled_line::StyledLine("foo bar", {});
        for (const auto& c : cases) {
            // The script catches the error itself, so both its class and its message can be
            // compared. The message names the method the script called.
            EXPECT_EQ(f.eval(std::string("try { ") + c.code +
                             "; 'no error' } catch (e) { `${e.constructor.name}: ${e.message}` }"),
                      std::string("Error: line.") + c.method + "() can only be used while a trigger handles a line")
                << c.code << (with_line ? " with a line" : " without a line");
            EXPECT_TRUE(f.take_pending().empty()) << c.code;
        }
        // Reading the line is not an edit.
        EXPECT_EQ(f.eval("line.text"), with_line ? "foo bar" : "");
    }
}

}  // namespace
