// The session API in a whole session: a module's triggers and aliases edit,
// gag and send; scripts reach their own and another session; buffer edits
// reach the pane.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/src/session.h"
#include "core/src/session/runtime.h"
#include "core/tests/session/test_pane.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"

namespace fs = std::filesystem;
using namespace tavrin_test;
using tavrin_core::session::runtime::join_runtime_threads;

namespace {

// SetUp installs this module for every test here, so it runs beside the modules some tests add. A
// new pattern must not match the lines or commands those tests use. The raw string passes
// backslashes and $1 to the script unchanged.
const char* const kModule = R"ts(
createTrigger("hp", /^HP: (\d+)/, (m: Record<string, string>) => {
  line.highlight(m.$1, { fg: "red" });
});
createTrigger("spam", "^spam$", () => line.gag());
createTrigger("bytes", "bytes$", () => {
  // Offsets inside a character and past the end are taken in.
  line.replaceAt("[", 1, 1);
  line.highlightAt(5, 9999, { fg: { r: 1, g: 2, b: 3 } });
});
let marked = 0;
createTrigger("mark", "^mark me$", () => {
  marked = line.number;
});
createAlias("paint", "^paint$", () => buffer.highlightAt(marked, 0, 4, { fg: "green" }));
createAlias("k", /^k (\w+)$/, "kill $1");
createAlias("look", "^look$", () => {
  capture(false);
  echo("looking");
});
createAlias("hello", "^hello$", () => currentSession.echo(`hello from ${currentSession}`));
createAlias("tell", /^tell (\d+) (.*)$/, (m: Record<string, string>) => new Session(Number(m.$1)).send(m.$2));
createAlias("who", "^who$", () => echo(sessions.map((s) => s.id).sort().join(",") + " " + currentSession.character.subtext));
createAlias("rl", "^rl$", () => currentSession.reload());
createAlias("facts", "^facts$", () => {
  currentSession.echo(42);
  echo(JSON.stringify([new Session(2).character, new Session(7).character]));
});
)ts";

class SessionApiSessionTest : public ::testing::Test {
protected:
    // The profile needs its server to exist, and the server entry takes the port the test server
    // listens on, so the session connects to this test. The module is written before a test opens
    // its pane, because a session loads its modules as it starts.
    void SetUp() override {
        ASSERT_TRUE(models::server::create_server("realm", {"127.0.0.1", server.port()}));
        ASSERT_TRUE(models::profile::create_profile("realm", "hero", {"The Hero", ""}));
        write_file(home.data_folder() / "realm" / "modules" / "t.ts", kModule);
    }

    // Waits for both ends of the connection before a test writes to it. An ASSERT that fails here
    // leaves just this helper; the calling test goes on.
    static void connect(TestPane& pane, TestServer& server) {
        ASSERT_TRUE(pane.wait_until([&] { return pane.connected_unlocked(); }));
        ASSERT_TRUE(server.wait_for_client());
    }
    // Compares whole lines, so a line with an extra prefix or suffix does not count.
    static bool has_line(const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    // The line with this text among those the pane was sent.
    static std::optional<styled_line::StyledLine> shown_line(TestPane& pane, const std::string& text) {
        // Looks through appended lines alone and returns a copy of the first match. The text must
        // be the line as shown, after its edits: a search for the text the server sent misses a
        // line that a trigger changed.
        for (const auto& batch : pane.raw_batches())
            for (const auto& update : *batch)
                if (auto* append = get_if<BufferUpdate::Append>(update); append && append->line.text() == text)
                    return append->line;
        return std::nullopt;
    }
    // The order of the files in the folder is not fixed, so search the result for text within one
    // line and not for an order across files.
    std::string session_log() {
        std::string all;
        for (const auto& entry : fs::directory_iterator(home.data_folder() / "realm" / "logs"))
            all += read_file(entry.path());
        return all;
    }

    // Declared before the server, so it is built first and removed last. The panes are locals of
    // the tests and are gone before both.
    TempHome home;
    TestServer server;
};

// Follows one session from received lines through typed commands to a reload. The steps build on
// each other: the exact comparison of what the server received relies on nothing having been sent
// earlier.
TEST_F(SessionApiSessionTest, ModuleTriggersEditAndGagLinesAndAliasesSend) {
    {
        TestPane pane(1, "realm", "hero");
        connect(pane, server);

        // Each é takes two bytes, so offset 1 falls inside the first one. The empty range moves to
        // the start of that character, and the bracket lands in front of the line.
        server.write("HP: 42\r\nspam\r\n\xC3\xA9t\xC3\xA9 bytes\r\n");
        // This is the last of the three lines, so the two before it have been handled by now and
        // the absence of the gagged one means something.
        ASSERT_TRUE(pane.wait_for_line("bytes"));
        // The gagged line is never shown; the others carry their edits.
        for (const auto& line : pane.lines()) EXPECT_EQ(line.find("spam"), std::string::npos) << line;
        auto hp = shown_line(pane, "HP: 42");
        ASSERT_TRUE(hp);
        // A colour named by a plain text is the bold variant, hence the true.
        auto red = std::ranges::find_if(hp->spans(), [](const styled_line::VtSpan& span) {
            return span.style.fg == styled_line::Color{styled_line::Color::Ansi{styled_line::AnsiColor::Red, true}};
        });
        ASSERT_NE(red, hp->spans().end());
        // Span positions are byte offsets into the line's text, which lets them go straight into
        // substr. The highlight covers the number and not the "HP: " before it.
        EXPECT_EQ(hp->text().substr(red->begin_pos, red->end_pos - red->begin_pos), "42");
        auto bytes = shown_line(pane, "[\xC3\xA9t\xC3\xA9 bytes");
        ASSERT_TRUE(bytes);
        ASSERT_FALSE(bytes->spans().empty());
        EXPECT_EQ(bytes->spans().back().style.fg, (styled_line::Color{styled_line::Color::Rgb{1, 2, 3}}));
        // The end offset 9999 is brought back to the length of the line.
        EXPECT_EQ(bytes->spans().back().end_pos, bytes->text().size());

        // An alias replaces what was typed, so "k orc" itself never reaches the server. The "look"
        // alias calls capture(false), which lets the typed command through besides running the
        // script. The exact comparison below would show any extra line.
        pane.submit("k orc");
        ASSERT_TRUE(server.wait_received("kill orc\r\n"));
        pane.submit("look");
        ASSERT_TRUE(server.wait_received("look\r\n"));
        EXPECT_EQ(server.received(), "kill orc\r\nlook\r\n");
        ASSERT_TRUE(pane.wait_for_line("looking"));

        // The session's id is the pane's first argument, and the text form of a session shows it.
        pane.submit("hello");
        ASSERT_TRUE(pane.wait_for_line("hello from Session(1)"));
        pane.submit("who");
        // The subtext of a character is the caption of its profile, set in SetUp.
        ASSERT_TRUE(pane.wait_for_line("1 The Hero"));

        // The line's number, taken while it is processed, addresses it in the pane later.
        server.write("mark me\r\n");
        // By now the trigger has stored the line's number in the module's variable, which the
        // paint alias reads in a later run.
        ASSERT_TRUE(pane.wait_for_line("mark me"));
        pane.submit("paint");
        ASSERT_TRUE(pane.wait_until([&] {
            return std::any_of(pane.events_unlocked().begin(), pane.events_unlocked().end(),
                               [](const std::string& e) { return e.starts_with("PerformLineOperation"); });
        }));
        // The position of the line among the pane's lines gives the expected number.
        auto lines = pane.lines();
        auto mark = std::find(lines.begin(), lines.end(), "mark me");
        ASSERT_NE(mark, lines.end());
        auto events = pane.events();
        auto op = std::find_if(events.begin(), events.end(),
                               [](const std::string& e) { return e.starts_with("PerformLineOperation"); });
        // Line numbers count from 1, so a line at index 4 has number 5.
        EXPECT_EQ(*op, "PerformLineOperation { line_number: " + std::to_string(mark - lines.begin() + 1) +
                           ", operation: Highlight { begin: 0, end: 4, style: Style { fg: Ansi { color: Green, bold: "
                           "true }, bg: DefaultBackground } } }");

        // A script reloads its own session: the modules load again.
        pane.submit("rl");
        // The first ready came from the start and the second comes from the reload. Waiting for it
        // makes sure the next command meets the newly loaded alias.
        ASSERT_TRUE(pane.wait_until([&] { return pane.ready_count_unlocked() == 2; }));
        pane.submit("k troll");
        ASSERT_TRUE(server.wait_received("kill troll\r\n"));
    }
    // The log is read after the pane is gone and the runtime threads are joined, so the session is
    // no longer writing to it.
    join_runtime_threads();
    std::string log = session_log();
    EXPECT_NE(log.find("HP: 42\n"), std::string::npos) << log;
    // A gagged line is kept out of the log as well as out of the pane.
    EXPECT_EQ(log.find("spam"), std::string::npos) << log;
}

// Edits of the current line made anywhere but in a trigger's run for that
// line throw, and leave every line as the server sent it.
TEST_F(SessionApiSessionTest, LineEditsOutsideATriggersRunThrowAndChangeNoLine) {
    // The attempt helper turns each try into an echoed line with its own label, so the test can
    // tell which place was refused and with what message. The trigger's own replace is made during
    // its run and has to succeed, while the timer and promise callbacks it sets up run when that
    // run is over.
    write_file(home.data_folder() / "realm" / "modules" / "edits.js", R"js(
const attempt = (where, edit) => {
  try {
    edit();
    echo(where + ": edited");
  } catch (e) {
    echo(where + ": " + e.message);
  }
};
attempt("top level", () => line.gag());
createTrigger("go", "^GO$", () => {
  line.replace("GO", "GONE");
  setTimeout(() => attempt("timer", () => line.gag()), 0);
  Promise.resolve().then(() => attempt("promise", () => line.highlight("GO", { fg: "red" })));
});
createAlias("later", "^later$", () => {
  attempt("alias", () => line.remove("x"));
  setTimeout(() => {
    attempt("late gag", () => line.gag());
    attempt("late insert", () => line.insert("ZZZ", 0, 0));
  }, 0);
});
)js");
    TestPane pane(25, "realm", "hero");
    connect(pane, server);
    server.write("GO\r\n");
    // The two callbacks are waited for separately, so the test does not depend on which comes
    // first.
    ASSERT_TRUE(pane.wait_for_line("timer: "));
    ASSERT_TRUE(pane.wait_for_line("promise: "));
    // Armed while no line is being processed: before, its edits waited for the next line.
    pane.submit("later");
    // This is the second echo of the late callback, so both late edits have been tried before the
    // server sends more lines. An edit that stayed queued would then show on "after one".
    ASSERT_TRUE(pane.wait_for_line("late insert: "));
    server.write("after one\r\nafter two\r\n");
    ASSERT_TRUE(pane.wait_for_line("after two"));

    auto shown = pane.shown_lines();
    const std::pair<const char*, const char*> refusals[] = {
        {"top level", "gag"}, {"timer", "gag"},    {"promise", "highlight"},
        {"alias", "remove"},  {"late gag", "gag"}, {"late insert", "insert"},
    };
    for (auto [where, method] : refusals) {
        // The module's echo joins the open "Loading session..." line.
        std::string refusal =
            std::string(where) + ": line." + method + "() can only be used while a trigger handles a line";
        EXPECT_TRUE(std::ranges::any_of(shown, [&](const std::string& l) { return l.ends_with(refusal); }))
            << refusal << ::testing::PrintToString(shown);
    }
    EXPECT_TRUE(has_line(shown, "GONE")) << ::testing::PrintToString(shown);
    ASSERT_GE(shown.size(), 2u);
    // A leftover gag would remove one of these lines, and a leftover insert would put "ZZZ" in
    // front.
    EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()),
              (std::vector<std::string>{"after one", "after two"}));
}

// A line with more triggers than the session runs in a row lets the next line
// of the same read in before its commit: each line's triggers still edit, and
// see, their own line.
TEST_F(SessionApiSessionTest, TriggersEditTheirOwnLineWhenLinesComeInABurst) {
    // Each of the twelve triggers adds one plus sign, so the shown line tells how many of them
    // edited it. The "late" trigger searches its line for the text it captured from it; were the
    // current line another one, that text would not be found there.
    write_file(home.data_folder() / "realm" / "modules" / "burst.js", R"js(
for (let i = 0; i < 12; ++i) createTrigger("busy" + i, "^busy", () => line.insert("+", 0, 0));
createTrigger("late", "^late (.*)$", (m) => {
  try {
    line.replace(m.$1, "edited " + m.$1);
  } catch (e) {
    echo("refused: " + e.message);
  }
});
)js");
    TestPane pane(26, "realm", "hero");
    connect(pane, server);
    // The lines go out in a single write so that they can arrive in one read.
    server.write("busy\r\nlate one\r\nlate two\r\nend\r\n");
    ASSERT_TRUE(pane.wait_for_line("end"));
    const auto shown = pane.shown_lines();
    // Twelve plus signs, one for each trigger, and each late line changed by its own capture.
    for (const char* expected : {"++++++++++++busy", "late edited one", "late edited two"})
        EXPECT_TRUE(has_line(shown, expected)) << expected << ::testing::PrintToString(shown);
}

// Several edits of one line, by one trigger or by several: each edit is made
// on the line as the edits before it left it, which is what line.text and the
// searching edits read.
TEST_F(SessionApiSessionTest, EditsOfOneLineApplyInTurnEachToTheLineTheOthersLeft) {
    // Each handler first changes the length of the line and then searches it or reads its text, so
    // an offset taken from the line as it was received would hit the wrong place.
    write_file(home.data_folder() / "realm" / "modules" / "stack.js", R"js(
createTrigger("twoA", "^TWO ", () => line.insert("[X]", 0));
createTrigger("twoB", "^TWO ", () => line.replace("bar", "BAR"));
createTrigger("one", "^ONE ", () => {
  line.insert("[X]", 0);
  line.replace("bar", "BAR");
  echo("read: " + line.text);
  line.insert("!", line.text.length);
});
createTrigger("grow", "^a b zz c$", () => {
  line.replace("a", "AAAAAAAA");
  line.remove("zz");
});
createTrigger("hl", "^HL ", () => {
  line.insert("\u00e9<", 0);
  line.highlight("red", { fg: "red" });
});
)js");
    struct Case {
        const char* sent;
        const char* shown;
        const char* red = nullptr;  // the text drawn in red, if any
    };
    // In "TWO foo bar baz" the word bar starts at 8, but after the insert of "[X]" it starts at
    // 11, where the second trigger has to find it. In the "a b zz c" case the replacement moves zz
    // from 4 to 11, and its removal leaves two spaces. In the HL case red starts at index 5 for
    // the script but at byte 6, since é is one unit in a script's string and two bytes in the
    // line.
    const Case cases[] = {
        {"TWO foo bar baz", "[X]TWO foo BAR baz"},
        {"ONE foo bar", "[X]ONE foo BAR!"},
        {"a b zz c", "AAAAAAAA b  c"},
        {"HL red here", "\xC3\xA9<HL red here", "red"},
    };
    {
        TestPane pane(27, "realm", "hero");
        connect(pane, server);
        for (const auto& c : cases) server.write(std::string(c.sent) + "\r\n");
        server.write("end\r\n");
        // Waiting for a line no trigger here changes tells that the lines before it are done.
        ASSERT_TRUE(pane.wait_for_line("end"));
        const auto shown = pane.shown_lines();
        for (const auto& c : cases) {
            EXPECT_TRUE(has_line(shown, c.shown)) << c.shown << ::testing::PrintToString(shown);
            if (!c.red) continue;
            auto line = shown_line(pane, c.shown);
            ASSERT_TRUE(line) << c.shown;
            auto red = std::ranges::find_if(line->spans(), [](const styled_line::VtSpan& span) {
                return span.style.fg == styled_line::Color{styled_line::Color::Ansi{styled_line::AnsiColor::Red, true}};
            });
            ASSERT_NE(red, line->spans().end()) << c.shown;
            // Shows that the span covers the searched word alone, in byte offsets of the edited
            // line.
            EXPECT_EQ(line->text().substr(red->begin_pos, red->end_pos - red->begin_pos), c.red);
        }
        // What the script read back after its first two edits.
        EXPECT_TRUE(has_line(shown, "read: [X]ONE foo BAR")) << ::testing::PrintToString(shown);
    }
    join_runtime_threads();
    const std::string log = session_log();
    // The log keeps each line as it was shown, with its edits, not as the server sent it.
    for (const auto& c : cases) EXPECT_NE(log.find(std::string(c.shown) + "\n"), std::string::npos) << c.shown << log;
}

// Runs two sessions against two servers, so text that goes to the wrong session shows up in the
// other server's input.
TEST_F(SessionApiSessionTest, ScriptsReachAnotherSessionById) {
    // Declared outside the block with the panes, so it outlives both sessions and is still there
    // when the runtime threads are joined.
    TestServer other_server;
    ASSERT_TRUE(models::server::create_server("other", {"127.0.0.1", other_server.port()}));
    ASSERT_TRUE(models::profile::create_profile("other", "alt", {"", ""}));
    {
        TestPane pane(1, "realm", "hero");
        // The id 2 is what the script passes to new Session to reach this pane's session.
        TestPane other(2, "other", "alt");
        connect(pane, server);
        connect(other, other_server);

        // The leading "=" keeps the first session from splitting the input at the semicolon. The
        // alias captures "say hi;wave" whole, and the second session splits it into two commands.
        pane.submit("=tell 2 say hi;wave");
        ASSERT_TRUE(other_server.wait_received("say hi\r\nwave\r\n"));
        // No session has the id 7: the text goes nowhere, and the first session carries on with
        // the next command.
        pane.submit("tell 7 nobody");
        pane.submit("who");
        ASSERT_TRUE(pane.wait_for_line("1,2 The Hero"));
        pane.submit("facts");
        // The second session's empty caption gives an empty subtext, while an id without a session
        // gives an object with no fields.
        ASSERT_TRUE(pane.wait_for_line(R"([{"name":"alt","subtext":""},{}])"));
        // A number given to echo is shown as its text.
        EXPECT_TRUE(has_line(pane.lines(), "42"));
        // Nothing typed in the first pane may reach its own server: the aliases handled all of it,
        // and the text of "tell" went to the other session.
        EXPECT_EQ(server.received(), "");
        EXPECT_EQ(other_server.received(), "say hi\r\nwave\r\n");
    }
    // Joined while the other server and the temporary home still exist, since both go away when
    // the test ends.
    join_runtime_threads();
}

}  // namespace
