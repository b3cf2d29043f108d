/*
 * Feeds lines, prompts and commands to a trigger Manager and compares the actions it queues,
 * written as text in queue order. The fixture owns the queue and a manager that sends into it. Its
 * helpers register triggers and aliases, or process one text and then empty the queue, so a check
 * sees only the actions of its own step. Failures come back as results, and tests that expect one
 * call the manager directly, because the helpers demand success. Separate cases cover filling
 * captures into text and cutting it into commands.
 */
#include "core/src/session/channel.h"
#include "core/src/session/runtime/trigger/manager.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/src/session/runtime/trigger/expansion.h"
#include "core/src/tagged_union.h"

namespace tavrin_core::session::runtime::trigger {
namespace {

using styled_line::StyledLine;
using Strings = std::vector<std::string>;

// Built without style runs. With no second argument the line has no raw text, which leaves the raw
// patterns nothing to match.
StyledLine line(std::string_view text, std::optional<std::string_view> raw = std::nullopt) {
    return StyledLine(text, {}, raw);
}

SharedStringList list(Strings items) {
    return make_shared_string_list(std::move(items));
}

// Keeps the order of the list and puts a space before each pair, so the result can be added
// straight after the depth, and an empty list adds nothing.
std::string describe_matches(const MatchList& matches) {
    std::string out;
    for (const auto& [key, value] : *matches) out += fmt::format(" {}={}", key, value);
    return out;
}

// One queued action as text; capture flags are read when described.
std::string describe(const RuntimeAction& action) {
    // The command the player typed is queued even when an alias uses it up, behind the alias's own
    // actions. Its flag, read here once processing is over, marks it: "go" with an alias to
    // "north" gives "send north" and then "send go (captured)".
    if (auto* a = get_if<RuntimeAction::SendUnlessCaptured>(action))
        return fmt::format("send {}{}", *a->text, a->captured->load() ? " (captured)" : "");
    if (auto* a = get_if<RuntimeAction::SendRaw>(action)) return fmt::format("raw {}", *a->text);
    // The word "flag" tells that the action carries a capture flag, not that the flag is set. No
    // script runs in these tests, so the command behind a script alias is described as not
    // captured.
    if (auto* a = get_if<RuntimeAction::RunScript>(action))
        return fmt::format("script {} depth {}{}{}", a->script_id, a->depth, a->captured ? " flag" : "",
                           describe_matches(a->matches));
    if (auto* a = get_if<RuntimeAction::CallJavascriptFunction>(action))
        return fmt::format("function {} depth {}{}{}", a->function_id, a->depth, a->captured ? " flag" : "",
                           describe_matches(a->matches));
    if (auto* a = get_if<RuntimeAction::Echo>(action)) return fmt::format("echo {}", *a->text);
    // An action of another kind still takes a place in the list, so an unexpected one fails the
    // comparison instead of vanishing.
    return "other";
}

class TriggerManagerTest : public ::testing::Test {
protected:
    TriggerManagerTest() : queue_(action_queue()), manager_(queue_.first) {}

    void trigger(const std::string& name, Strings patterns, ScriptAction action, bool prompt = false, Strings raw = {},
                 Strings anti = {}) {
        auto r = manager_.push_trigger(make_shared_string(name), list(std::move(patterns)), list(std::move(raw)),
                                       list(std::move(anti)), std::move(action), prompt, true);
        // A failed ASSERT leaves only this helper; the calling test runs on without the trigger.
        ASSERT_TRUE(r.has_value()) << r.error().message();
    }
    void alias(const std::string& name, Strings patterns, const std::string& text) {
        auto r =
            manager_.push_simple_alias(make_shared_string(name), list(std::move(patterns)), make_shared_string(text));
        ASSERT_TRUE(r.has_value()) << r.error().message();
    }

    Strings incoming(std::string text, std::optional<std::string> raw = std::nullopt) {
        auto r = manager_.process_incoming_line(line(std::move(text), std::move(raw)));
        // EXPECT, because ASSERT returns without a value and does not compile in a function that
        // returns Strings.
        EXPECT_TRUE(r.has_value()) << r.error().message();
        return drain();
    }
    // A row the server's silence decided a prompt.
    Strings prompt(std::string text) {
        auto r = manager_.process_partial_line(line(std::move(text)));
        EXPECT_TRUE(r.has_value()) << r.error().message();
        return drain();
    }
    Strings command(const std::string& text) {
        auto r = manager_.process_outgoing_line(make_shared_string(text));
        EXPECT_TRUE(r.has_value()) << r.error().message();
        return drain();
    }
    // Takes what is queued without waiting for more and leaves the queue empty, so nothing carries
    // over into the next step.
    Strings drain() {
        Strings out;
        while (auto action = queue_.second.try_recv()) out.push_back(describe(*action));
        return out;
    }

    static ScriptAction simple(const std::string& text) { return ScriptAction::Simple{make_shared_string(text)}; }
    static ScriptAction script(std::size_t id) { return ScriptAction::Javascript{id}; }
    // Queues a Raw action, not a script. The number is its text, so "raw 5" tells which trigger
    // fired.
    static ScriptAction raw_script(int n) { return ScriptAction::Raw{make_shared_string(std::to_string(n))}; }

    // Must stay declared before manager_: members are built in the order of declaration, and the
    // manager is given the sending end of this pair.
    std::pair<ActionSender, ActionReceiver> queue_;
    Manager manager_;
};

TEST_F(TriggerManagerTest, TriggersFireInDefinitionOrderOnceEachWithTheirFirstMatchingPattern) {
    trigger("a", {"orc"}, script(1));
    // Both patterns match "orc hits you", yet the trigger fires once and the first pattern decides
    // the captures: $1 is "orc", where the second would have made it "hits".
    trigger("b", {"(\\w+) hits", "orc (hits)"}, simple("say $1"));
    trigger("c", {"never"}, simple("nope"));
    EXPECT_EQ(incoming("orc hits you"), (Strings{"script 1 depth 1 $0=orc", "send say orc"}));

    // Replacing "a" keeps its place before "b".
    trigger("a", {"hits (you)"}, simple("first $1"));
    EXPECT_EQ(incoming("orc hits you"), (Strings{"send first you", "send say orc"}));
    // The second "a" replaced the first instead of joining it, so three names still mean three
    // triggers.
    EXPECT_EQ(manager_.triggers().size(), 3u);
    EXPECT_EQ(incoming("nothing here"), (Strings{}));
}

TEST_F(TriggerManagerTest, RawPassComesBeforeTextPassAndAntiPatternsSeeOnlyTheirOwnText) {
    trigger("red", {}, script(1), false, {"\x1b\\[31m(\\w+)"});
    // Having the word in both lists makes it fire twice on a line with raw text, once in each
    // pass.
    trigger("both", {"danger"}, script(2), false, {"danger"});
    // The anti pattern is tried on the text of the current pass. The raw text holds the escape
    // character, so the raw match is refused; the plain text has none, so the text match fires.
    trigger("anti", {"danger"}, script(3), false, {"danger"}, {"\x1b"});
    trigger("quiet", {"danger"}, script(4), false, {}, {"quietly"});

    EXPECT_EQ(incoming("danger here", "\x1b[31mdanger\x1b[0m here"),
              (Strings{"script 1 depth 1 $0=\x1b[31mdanger $1=danger", "script 2 depth 1 $0=danger",
                       "script 2 depth 1 $0=danger", "script 3 depth 1 $0=danger", "script 4 depth 1 $0=danger"}));
    // A local line has no raw text: text patterns only.
    EXPECT_EQ(incoming("danger, quietly"), (Strings{"script 2 depth 1 $0=danger", "script 3 depth 1 $0=danger"}));
}

// A prompt row goes to the prompt triggers only; a line to every trigger,
// each once.
TEST_F(TriggerManagerTest, PromptsFireOnlyPromptTriggers) {
    trigger("first", {"^Pass"}, raw_script(5), true);
    trigger("plain", {"^Password: "}, raw_script(6));
    // Anchored at both ends, this matches only if the row arrives with its trailing space
    // untouched.
    trigger("whole", {"^Password: $"}, raw_script(7), true);
    trigger("second", {"word"}, raw_script(8), true);
    EXPECT_EQ(prompt("Password: "), (Strings{"raw 5", "raw 7", "raw 8"}));
    EXPECT_EQ(incoming("Password: "), (Strings{"raw 5", "raw 6", "raw 7", "raw 8"}));
}

TEST_F(TriggerManagerTest, DisabledTriggersKeepTheirPlaceAndFireAgainWhenEnabled) {
    trigger("t", {"x"}, script(1));
    manager_.enable_trigger("t", false);
    // A name that was not added is ignored and must not disturb the triggers that exist.
    manager_.enable_trigger("missing", true);
    EXPECT_EQ(incoming("x"), (Strings{}));
    manager_.enable_trigger("t", true);
    EXPECT_EQ(incoming("x"), (Strings{"script 1 depth 1 $0=x"}));

    alias("a", {"^go$"}, "north");
    manager_.enable_alias("a", false);
    // With its only alias disabled, the command is sent as typed and is not marked as captured.
    EXPECT_EQ(command("go"), (Strings{"send go"}));
}

TEST_F(TriggerManagerTest, AnAliasAddedOrReplacedBetweenCommandsMatchesTheNextOne) {
    alias("a", {"^go$"}, "north");
    // Matching once before the change matters: anything the manager has prepared for matching by
    // now must not be used again after the next two calls.
    EXPECT_EQ(command("go"), (Strings{"send north", "send go (captured)"}));
    alias("a", {"^run$"}, "south");  // replaced in place: "go" no longer matches
    alias("b", {"^go$"}, "east");
    EXPECT_EQ(command("run"), (Strings{"send south", "send run (captured)"}));
    EXPECT_EQ(command("go"), (Strings{"send east", "send go (captured)"}));
}

TEST_F(TriggerManagerTest, UnicodeWordClassesMatchOutsideAscii) {
    // The word class has to accept Greek and Cyrillic letters, and the capture must hold them
    // complete. A dash is no word character, so the last line fires nothing.
    trigger("arrive", {"^(\\w+) arrives\\.$"}, simple("greet $1"));
    EXPECT_EQ(incoming("Ωmega arrives."), (Strings{"send greet Ωmega"}));
    EXPECT_EQ(incoming("жук arrives."), (Strings{"send greet жук"}));
    EXPECT_EQ(incoming("— arrives."), (Strings{}));
}

TEST(TriggerExpansion, CaptureKeysAreReplacedInOnePassLongestKeyFirst) {
    auto matches = [](std::vector<std::pair<std::string, std::string>> pairs) {
        return MatchList(std::make_shared<const std::vector<std::pair<std::string, std::string>>>(std::move(pairs)));
    };
    std::vector<std::pair<std::string, std::string>> eleven;
    // Twelve keys, $0 to $11, so that $1 is also the beginning of $10 and $11.
    for (int k = 0; k <= 11; ++k) eleven.emplace_back(fmt::format("${}", k), fmt::format("g{}", k));
    struct Case {
        std::string text;
        MatchList matches;
        std::string expected;
    };
    // The longest key that exists wins: with keys up to $2, "$10" is $1 followed by a plain 0 and
    // gives "a0", but with eleven groups it gives "g10". A named group is replaced under its bare
    // name, so "say who" becomes "say orc". Inserted text is not looked at again: a $1 holding
    // "$2" stays "$2", although $2 has a value.
    const std::vector<Case> cases = {
        {"kill $1", matches({{"$0", "orc hits you"}, {"$1", "orc"}}), "kill orc"},
        {"[$1][$2]", matches({{"$0", "b"}, {"$1", ""}, {"$2", "b"}}), "[][b]"},
        {"$10", matches({{"$0", "ab"}, {"$1", "a"}, {"$2", "b"}}), "a0"},
        {"$10 $1 $11", matches(eleven), "g10 g1 g11"},
        {"say who", matches({{"$0", "orc"}, {"who", "orc"}}), "say orc"},
        {"a $1 $2", matches({{"$0", "x"}, {"$1", "$2"}, {"$2", "two"}}), "a $2 two"},
        {"$$1$", matches({{"$0", "x"}, {"$1", "$1"}}), "$$1$"},
        {"no keys", matches({{"$0", "x"}}), "no keys"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand_captures(c.text, c.matches), c.expected) << c.text;

    using Pieces = std::vector<std::string_view>;
    // A semicolon and a line feed both cut, and empty pieces are kept, so the number of pieces is
    // one more than the number of separators, even for empty text.
    EXPECT_EQ(split_commands("n;;s"), (Pieces{"n", "", "s"}));
    EXPECT_EQ(split_commands(""), (Pieces{""}));
    EXPECT_EQ(split_commands("a\nb;"), (Pieces{"a", "b", ""}));
}

TEST_F(TriggerManagerTest, ServerTextNeverBecomesExtraCommands) {
    // For triggers the text is cut first and filled afterwards. "say $2" is already a command of
    // its own when $2 becomes "hi;quit", so the server's semicolon stays plain text.
    trigger("say", {"(\\w+) says: (.*)"}, simple("say $2;grin at $1"));
    EXPECT_EQ(incoming("Bob says: hi;quit"), (Strings{"send say hi;quit", "send grin at Bob"}));
    // A captured "$2" is not expanded a second time either.
    EXPECT_EQ(incoming("Bob says: $1"), (Strings{"send say $1", "send grin at Bob"}));

    // The player's own aliases expand first and then cut.
    alias("q", {"^q (.*)$"}, "say $1");
    // Here $1 is "a;b", so filling gives "say a;b", and the cut after it makes "say a" and "b".
    EXPECT_EQ(command("q a;b"), (Strings{"send say a", "send b", "send q a;b (captured)"}));
}

TEST_F(TriggerManagerTest, AliasActionsAndTheCommandTheyConsume) {
    alias("walk", {"^x$"}, "n;;s");
    // The empty piece between the two semicolons is a command too and is sent as an empty one.
    EXPECT_EQ(command("x"), (Strings{"send n", "send ", "send s", "send x (captured)"}));
    alias("empty", {"^e$"}, "");
    // An alias with empty text still consumes the command and sends one empty command in its
    // place.
    EXPECT_EQ(command("e"), (Strings{"send ", "send e (captured)"}));

    // A named group is listed under its name and not also as $1.
    ASSERT_TRUE(manager_.push_javascript_alias(make_shared_string("js"), list({"^k (?P<who>\\w+)$"}), 7));
    EXPECT_EQ(command("k orc"), (Strings{"script 7 depth 1 flag $0=k orc who=orc", "send k orc"}));
    ASSERT_TRUE(manager_.push_javascript_function_alias(make_shared_string("fn"), list({"^f$"}), 2));
    EXPECT_EQ(command("f"), (Strings{"function 2 depth 1 flag $0=f", "send f"}));
    // An action of None queues nothing and does not consume the command, so "z" goes out as if no
    // alias had matched.
    auto none = Trigger::create("none", {"^z$"}, ScriptAction::None{});
    ASSERT_TRUE(none.has_value());
    manager_.add_or_update_alias(std::move(*none));
    EXPECT_EQ(command("z"), (Strings{"send z"}));
    // Raw text goes out exactly as written: it is not cut at the semicolon, and $0 is not filled
    // in. The command counts as consumed all the same.
    auto raw = Trigger::create("raw", {"^r$"}, ScriptAction::Raw{make_shared_string("x;$0")});
    ASSERT_TRUE(raw.has_value());
    manager_.add_or_update_alias(std::move(*raw));
    EXPECT_EQ(command("r"), (Strings{"raw x;$0", "send r (captured)"}));
    EXPECT_EQ(command("other"), (Strings{"send other"}));
}

TEST_F(TriggerManagerTest, SelfTriggeringAliasStopsAtTheDepthLimitAndSendsNothing) {
    alias("loop", {"^x$"}, "x");
    auto r = manager_.process_outgoing_line(make_shared_string("x"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), kDepthLimitMessage);
    // A command is queued only after the commands of its alias, so a failure at the deepest level
    // returns before any level above has queued its own "x".
    EXPECT_EQ(drain(), Strings{});

    // Fired by a server line: the failure is shown, the other command and the
    // line itself go on.
    trigger("go", {"^go$"}, simple("x;look"));
    // The helper demands success, so the failure of "x" has to arrive as an echo in the queue and
    // not as an error from the call.
    EXPECT_EQ(incoming("go"),
              (Strings{"echo Error processing command " + std::string(kDepthLimitMessage), "send look"}));
}

TEST_F(TriggerManagerTest, DepthCountsOneLevelPerExpansion) {
    alias("a", {"^a(\\d+)$"}, "b$1");
    ASSERT_TRUE(manager_.push_javascript_alias(make_shared_string("b"), list({"^b"}), 3));
    // The typed command counts as depth 0 and its expansion "b1" as depth 1, so the script fired
    // by "b1" carries depth 2. The innermost actions are queued first.
    EXPECT_EQ(command("a1"), (Strings{"script 3 depth 2 flag $0=b", "send b1", "send a1 (captured)"}));
    // The argument is the depth already reached, and the script carries one more. With 100 the
    // alias still runs, at 101; with 101 the call is refused.
    ASSERT_TRUE(manager_.process_nested_outgoing_line(make_shared_string("b"), 100));
    EXPECT_EQ(drain(), (Strings{"script 3 depth 101 flag $0=b", "send b"}));
    EXPECT_EQ(manager_.process_nested_outgoing_line(make_shared_string("b"), 101).error().message(),
              kDepthLimitMessage);
}

TEST_F(TriggerManagerTest, ACompileErrorLeavesNothingAdded) {
    // Has the same name as the failing triggers below, so it also shows that a failed replacement
    // leaves the old trigger working.
    trigger("t", {"^hit$"}, simple("old"));
    struct Case {
        Strings patterns, raw, anti;
        std::string message;
    };
    // Patterns in all three lists are compiled before anything is stored. When two lists hold
    // errors, the ordinary patterns are reported first, as the case with "(first" and "(second"
    // shows.
    const std::vector<Case> cases = {
        {{"ok", "(bad"}, {}, {}, "missing ): (bad"},
        {{"ok"}, {"[bad"}, {}, "missing ]: [bad"},
        {{"(first"}, {}, {"(second"}, "missing ): (first"},
        {{"ok"}, {}, {"*"}, "no argument for repetition operator: *"},
    };
    for (const auto& c : cases) {
        auto r = manager_.push_trigger(make_shared_string("t"), list(c.patterns), list(c.raw), list(c.anti),
                                       simple("new"), false, true);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.message);
    }
    EXPECT_EQ(incoming("hit"), (Strings{"send old"}));

    // The pattern syntax has no lookbehind, so this is refused as an error, and no alias is left
    // behind.
    auto bad_alias = manager_.push_simple_alias(make_shared_string("a"), list({"(?<=x)"}), make_shared_string("y"));
    ASSERT_FALSE(bad_alias.has_value());
    EXPECT_EQ(bad_alias.error().message(), "invalid perl operator: (?<");
    EXPECT_TRUE(manager_.aliases().empty());
}

TEST_F(TriggerManagerTest, PromptsSeeAReplacedTriggerAtOnce) {
    trigger("p", {"^a", "^b"}, simple("old $0"), true);
    EXPECT_EQ(incoming("a"), (Strings{"send old a"}));
    trigger("p", {"^c"}, simple("new $0"), true);
    // "b" matched the second pattern of the old trigger. If anything of the old pattern list were
    // still in use, it would fire here.
    EXPECT_EQ(prompt("b"), (Strings{}));
    EXPECT_EQ(prompt("c"), (Strings{"send new c"}));
}

TEST_F(TriggerManagerTest, DefinitionsKeepTheirEnabledFlag) {
    // Fails whenever a definition asks for a script. The alias below is added in spite of that,
    // which shows that plain command text does not need one.
    auto no_scripts = [](const std::string&, const std::string&) -> Result<std::size_t> {
        return make_error("no scripts");
    };
    models::aliases::AliasDefinition off;
    off.pattern = "^go$";
    off.script = "north";
    off.enabled = false;
    ASSERT_TRUE(manager_.push_alias_definition(make_shared_string("go"), off, no_scripts, DefinitionSource::File));
    EXPECT_EQ(command("go"), (Strings{"send go"}));
    manager_.enable_alias("go", true);
    EXPECT_EQ(command("go"), (Strings{"send north", "send go (captured)"}));

    std::size_t next_id = 4;
    // Hands out ids from 4 upwards, so "script 4" in the queue proves that the id returned here
    // became the trigger's action.
    auto scripts = [&](const std::string& text, const std::string&) -> Result<std::size_t> {
        EXPECT_EQ(text, "send('x')");
        return next_id++;
    };
    models::triggers::TriggerDefinition js;
    js.patterns = Strings{"^hp (\\d+)"};
    js.script = "send('x')";
    js.language = models::ScriptLang::JS;
    js.prompt = true;
    ASSERT_TRUE(manager_.push_trigger_definition(make_shared_string("hp"), js, scripts, DefinitionSource::File));
    EXPECT_EQ(prompt("hp 42"), (Strings{"script 4 depth 1 $0=hp 42 $1=42"}));

    // A failure names the definition and where it was made, over the cause.
    auto failed = manager_.push_trigger_definition(make_shared_string("bad"), js, no_scripts, DefinitionSource::File);
    ASSERT_FALSE(failed.has_value());
    // The chain runs from the outermost message to the cause. The source passed in chooses the
    // wording, "from triggers.json" here and "from a script" further down.
    EXPECT_EQ(failed.error().chain(), Strings({"Trigger 'bad' from triggers.json was not added", "no scripts"}));
    off.pattern = "(";
    failed = manager_.push_alias_definition(make_shared_string("go"), off, no_scripts, DefinitionSource::Script);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().chain(), Strings({"Alias 'go' from a script was not added", "missing ): ("}));
    // Only "hp" is held: the failed "bad" left no entry.
    EXPECT_EQ(manager_.triggers().size(), 1u);
    models::triggers::TriggerDefinition off_trigger;
    off_trigger.patterns = Strings{"x"};
    // The flag must count at the moment of adding, without a later call to enable_trigger.
    off_trigger.enabled = false;
    ASSERT_TRUE(
        manager_.push_trigger_definition(make_shared_string("off"), off_trigger, no_scripts, DefinitionSource::File));
    EXPECT_EQ(incoming("x"), (Strings{}));
}

TEST_F(TriggerManagerTest, AClosedQueueEndsProcessing) {
    trigger("t", {"x"}, simple("y"));
    { auto gone = std::move(queue_.second); }
    // The receiver has by now been moved into a local and destroyed at the end of that block,
    // which closes the queue.
    auto r = manager_.process_incoming_line(line("x"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Could not send outgoing line to runtime");
    // A line that matches no trigger puts nothing on the queue, so the closed queue goes unnoticed
    // and the call succeeds.
    EXPECT_TRUE(manager_.process_incoming_line(line("none")).has_value());  // nothing to send
}

}  // namespace
}  // namespace tavrin_core::session::runtime::trigger
