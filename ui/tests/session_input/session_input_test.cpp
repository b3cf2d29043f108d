/*
 * Drives SessionInput directly, with no widget or event loop, by passing messages to update and
 * checking what comes back. describe flattens the returned task and event into short strings, and
 * run_steps compares those and the line's text after every step of a table. Completion words come
 * from a terminal buffer filled by buffer_with, and history is built up through submit. State
 * carries over from one step to the next, so the order within a table is part of the test. The
 * last tests check that the two hotkey tables, by id and by key, stay in agreement.
 */
#include "ui/src/components/session_input.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace tavrin_ui::components::session_input {
namespace {

using helpers::hotkeys::Modifiers;
using tavrin_core::session::styled_line::StyledLine;

// What an update does, as short texts: its task's "select all" or "select 5..6",
// then its event's "send 'look'", "send masked 'pw'" or "hotkey 3".
std::vector<std::string> describe(Update update) {
    std::vector<std::string> out;
    for (auto& action : update.task.actions()) {
        if (std::holds_alternative<gui::task_action::SelectAll>(action)) {
            out.push_back("select all");
        } else if (auto* range = std::get_if<gui::task_action::SelectRange>(&action)) {
            out.push_back(fmt::format("select {}..{}", range->start, range->end));
        } else {
            // An unexpected action still leaves an entry, so it fails the comparison instead of
            // passing unnoticed.
            out.push_back("other");
        }
    }
    // The event comes after the task's actions, so expected lists put "select all" before "send
    // ...". An event that is neither kind makes std::get throw, which fails the test.
    if (update.event) {
        if (auto* send = std::get_if<Event::Send>(&update.event->value))
            out.push_back(fmt::format("send{} '{}'", send->masked ? " masked" : "", send->text));
        else
            out.push_back(fmt::format("hotkey {}", std::get<Event::HotkeyTriggered>(update.event->value).id));
    }
    return out;
}

// Closes each text with ensure_new_line so that the next one starts a line of its own. An empty
// list gives an empty buffer, which is not the same case as the null buffer tested further down.
std::shared_ptr<TerminalBuffer> buffer_with(const std::vector<std::string>& lines) {
    auto buffer = std::make_shared<TerminalBuffer>(TerminalBuffer::kPaneMaxLines);
    for (const auto& text : lines) {
        buffer->append(StyledLine::from_echo_str(text));
        buffer->ensure_new_line();
    }
    return buffer;
}

// The message carries the whole line as it stands after the edit, not the key that was pressed.
Message typed(std::string text) {
    return Message::InputChanged{std::move(text)};
}
const Message kUp = Message::NavigateHistoryUp{};
const Message kDown = Message::NavigateHistoryDown{};
const Message kTab = Message::HandleTabCompletion{};
const Message kSubmit = Message::Submit{};

// Drops both results, so it serves to prepare history. When not masked, the text remains in the
// line afterwards, and callers that need an empty line follow up with typed("").
void submit(SessionInput& input, const std::string& text) {
    input.update(typed(text));
    input.update(kSubmit);
}

struct Step {
    Message msg;
    std::string text;                    // the line after the step
    // Left out, it means the step must produce neither an action nor an event.
    std::vector<std::string> task = {};  // what the step's task does
};

// Runs the steps on `input`, checking the line and the task after each.
void run_steps(SessionInput& input, const std::vector<Step>& steps, const std::string& name) {
    for (size_t i = 0; i < steps.size(); ++i) {
        // The update has to run before text() is read, since the expected text is the one after
        // the step.
        auto task = describe(input.update(steps[i].msg));
        EXPECT_EQ(input.text(), steps[i].text) << name << ", step " << i;
        EXPECT_EQ(task, steps[i].task) << name << ", step " << i;
    }
}

TEST(SessionInputHistory, SubmitSendsAsTypedAndKeepsDistinctNonBlankEntriesNewestFirst) {
    // history lists the expected entries newest first, the reverse of the order in submitted.
    struct Case {
        std::string name;
        std::vector<std::string> submitted;
        std::vector<std::string> history;
    };
    // Blank input is sent but not stored, and U+3000 counts as blank. In the third case the second
    // "look" takes the older one's place at the front, leaving "look", "north". Entries are
    // compared untrimmed, so " look" and "look" are both kept.
    const std::vector<Case> cases = {
        {"empty line", {""}, {}},
        {"blank lines, ideographic space too", {"  ", "\t", "\u3000"}, {}},
        {"a repeat moves to the front", {"look", "north", "look"}, {"look", "north"}},
        {"leading space makes another entry", {"look", " look"}, {" look", "look"}},
    };
    for (const auto& c : cases) {
        SessionInput input(buffer_with({}));
        for (const auto& text : c.submitted) {
            input.update(typed(text));
            auto task = describe(input.update(kSubmit));
            EXPECT_EQ(task, (std::vector<std::string>{"select all", fmt::format("send '{}'", text)})) << c.name;
            EXPECT_EQ(input.text(), text) << c.name;
        }
        EXPECT_EQ(std::vector<std::string>(input.history().begin(), input.history().end()), c.history) << c.name;
    }
}

// While the server echoes (a password prompt) what is typed is sent as masked,
// leaves the line at once, is kept in no history, and never shows in clear.
TEST(SessionInputHistory, AMaskedLineKeepsNothingTyped) {
    // The buffer holds a word starting with "pw", so that Tab has something to complete while the
    // line is masked.
    SessionInput input(buffer_with({"pwned by a dragon"}));
    submit(input, "bob");
    input.set_masked(true);
    // The masked submit expects no "select all", because the line is emptied. Tab turns "pw" into
    // "pwned" and selects 2..5, and Down brings "pw" back. The final "p" leaves text in the line
    // for the unmasking below to remove.
    run_steps(input,
              {{typed("pw;x"), "pw;x"},
               {kSubmit, "", {"send masked 'pw;x'"}},
               // A completed word goes to no history on Down either.
               {typed("pw"), "pw"},
               {kTab, "pwned", {"select 2..5"}},
               {kDown, "pw"},
               {typed("p"), "p"}},
              "masked");
    // Only "bob", submitted before masking, is stored: neither the sent "pw;x" nor the completed
    // "pwned" was added.
    EXPECT_EQ(std::vector<std::string>(input.history().begin(), input.history().end()),
              std::vector<std::string>{"bob"});
    // Unmasked, what was typed under the mask is gone from the line.
    input.set_masked(false);
    EXPECT_EQ(input.text(), "");
    // History works as usual again once the mask is off, and the earlier entry is still there.
    submit(input, "look");
    EXPECT_EQ(std::vector<std::string>(input.history().begin(), input.history().end()),
              (std::vector<std::string>{"look", "bob"}));
}

TEST(SessionInputHistory, KeepsTheNewestHundred) {
    SessionInput input(buffer_with({}));
    // The loop runs 101 times, from "cmd 0" to "cmd 100", one more than history holds, so "cmd 0"
    // is the entry that drops out.
    for (int i = 0; i <= 100; ++i) submit(input, fmt::format("cmd {}", i));
    // An assertion rather than an expectation, because front() and back() below need a history
    // that is not empty.
    ASSERT_EQ(input.history().size(), 100u);
    EXPECT_EQ(input.history().front(), "cmd 100");
    EXPECT_EQ(input.history().back(), "cmd 1");
}

TEST(SessionInputHistory, CursorWalk) {
    struct Case {
        std::string name;
        std::vector<std::string> submitted;
        std::vector<Step> steps;
    };
    // Up at the oldest entry changes nothing and returns no task. Down past the newest empties the
    // line and does not bring back the typed "dra". Submitting the recalled "two" reorders history
    // to two, three, one and restarts browsing, so the next Ups give "two" and then "three". An
    // edit restarts it as well: after "one!" Up begins at the newest entry again.
    const std::vector<Case> cases = {
        {"up on an empty history", {}, {{kUp, ""}, {kDown, ""}}},
        {"up to the oldest and back down past the newest",
         {"one", "two", "three"},
         {{typed("dra"), "dra"},
          {kUp, "three", {"select all"}},
          {kUp, "two", {"select all"}},
          {kUp, "one", {"select all"}},
          {kUp, "one"},
          {kDown, "two", {"select all"}},
          {kDown, "three", {"select all"}},
          {kDown, ""},
          {kDown, ""}}},
        {"a recalled entry submitted moves to the front",
         {"one", "two", "three"},
         {{kUp, "three", {"select all"}},
          {kUp, "two", {"select all"}},
          {kSubmit, "two", {"select all", "send 'two'"}},
          {kUp, "two", {"select all"}},
          {kUp, "three", {"select all"}}}},
        {"an edit ends browsing",
         {"one", "two"},
         {{kUp, "two", {"select all"}},
          {kUp, "one", {"select all"}},
          {typed("one!"), "one!"},
          {kUp, "two", {"select all"}}}},
        {"a blank submit leaves the cursor",
         {"one", "two"},
         {{kUp, "two", {"select all"}},
          {typed(" "), " "},
          {kSubmit, " ", {"select all", "send ' '"}},
          {kUp, "two", {"select all"}}}},
    };
    for (const auto& c : cases) {
        SessionInput input(buffer_with({}));
        for (const auto& text : c.submitted) submit(input, text);
        // The last submitted command is still in the line, and the tables expect to start from an
        // empty one.
        input.update(typed(""));
        run_steps(input, c.steps, c.name);
    }
}

// Tab replaces the word at the end of the line with a matching output word and selects what goes
// beyond the typed length. "say hel" is 7 units long, so "say help" selects 7..8 and the next
// match, "say Hello", selects 7..9. When no older match is left, a further Tab keeps the text and
// returns no task.
TEST(SessionInputCompletion, CyclesThroughOutputWordsNewestFirst) {
    struct Case {
        std::string name;
        std::vector<std::string> output;  // oldest first
        // A step that expects text but no task covers both a Tab that finds nothing more and a
        // match no longer than what was typed, as with "orc" and "Orc".
        std::vector<Step> steps;
    };
    // The whole last word is tried first: "Bob=tic" finds "Bob=tickles". "Al=tic" finds nothing,
    // so only "tic" after the "=" is completed, giving "Al=Ticket". Matching compares lower-cased
    // text, so the Kelvin sign U+212A followed by "e" finds "kelp". Ranges count UTF-16 units from
    // the start of the line: the emoji takes two, so the line ending in "caf" is 6 units long and
    // "cafés" selects 6..8.
    const std::vector<Case> cases = {
        {"newest first, tail selected, no wrap",
         {"Hello, world", "help me"},
         {{typed("say hel"), "say hel"},
          {kTab, "say help", {"select 7..8"}},
          {kTab, "say Hello", {"select 7..9"}},
          {kTab, "say Hello"},
          {kTab, "say Hello"}}},
        {"punctuation stripped, punctuation-only tokens never offered",
         {"You see a (sword), here.", "--- ... !!"},
         {{typed("get sw"), "get sw"}, {kTab, "get sword", {"select 6..9"}}, {kTab, "get sword"}}},
        {"punctuation before the word stays as typed",
         {"Ticket office", "tickle"},
         {{typed("say \"tic"), "say \"tic"},
          {kTab, "say \"tickle", {"select 8..11"}},
          {kTab, "say \"Ticket", {"select 8..11"}},
          {typed("(tic"), "(tic"},
          {kTab, "(tickle", {"select 4..7"}},
          {typed(":Tic"), ":Tic"},
          {kTab, ":tickle", {"select 4..7"}},
          {typed("say \""), "say \""},
          {kTab, "say \""}}},
        {"a word that finds nothing whole is completed after its last punctuation mark",
         {"Ticket office", "Bob=tickles you"},
         {{typed("page Bob=tic"), "page Bob=tic"},
          {kTab, "page Bob=tickles", {"select 12..16"}},
          {kTab, "page Bob=tickles"},
          {typed("page Al=tic"), "page Al=tic"},
          {kTab, "page Al=Ticket", {"select 11..14"}},
          {kTab, "page Al=Ticket"},
          {typed("page \"Al=x.tic"), "page \"Al=x.tic"},
          {kTab, "page \"Al=x.Ticket", {"select 14..17"}},
          {typed("page Al="), "page Al="},
          {kTab, "page Al="}}},
        {"case-insensitive, same length selects nothing",
         {"An Orc is here"},
         {{typed("kill orc"), "kill orc"}, {kTab, "kill Orc"}}},
        {"trailing space and empty line do nothing",
         {"something"},
         {{typed("say "), "say "}, {kTab, "say "}, {typed(""), ""}, {kTab, ""}}},
        {"an edit ends the cycle and the new word is the prefix",
         {"north", "needle nothing"},
         {{typed("n"), "n"},
          {kTab, "needle", {"select 1..6"}},
          {typed("no"), "no"},
          {kTab, "nothing", {"select 2..7"}},
          {kTab, "north", {"select 2..5"}}}},
        {"ideographic space separates words",
         {"\u3000\u5200\u5263\u3000\u5200"},
         {{typed("x\u3000\u5200"), "x\u3000\u5200"},
          {kTab, "x\u3000\u5200\u5263", {"select 3..4"}},
          {kTab, "x\u3000\u5200"}}},
        {"prefix is lower-cased too and repeats are offered once",
         {"ZEBRA zebra Zebra"},
         {{typed("ZE"), "ZE"},
          {kTab, "ZEBRA", {"select 2..5"}},
          {kTab, "zebra", {"select 2..5"}},
          {kTab, "Zebra", {"select 2..5"}},
          {kTab, "Zebra"}}},
        {"a prefix that lower-cases to ASCII matches ASCII words; a word lower-cases as a whole",
         {"King \u0130stanbul", "kelp"},
         {{typed("\u212Ae"), "\u212Ae"},
          {kTab, "kelp", {"select 2..4"}},
          {kTab, "kelp"},
          {typed("i\u0307s"), "i\u0307s"},
          {kTab, "\u0130stanbul", {"select 3..8"}}}},
        {"selection counts UTF-16 units",
         {"\U0001F600smile caf\u00e9s"},
         {{typed("\U0001F600 caf"), "\U0001F600 caf"}, {kTab, "\U0001F600 caf\u00e9s", {"select 6..8"}}}},
        {"down after a completion keeps the completed line in history and restores the line",
         {"fireball"},
         {{typed("cast fi"), "cast fi"},
          {kTab, "cast fireball", {"select 7..13"}},
          {kDown, "cast fi"},
          {kUp, "cast fireball", {"select all"}}}},
        {"a history move ends the cycle",
         {"apple apricot"},
         {{typed("a"), "a"},
          {kTab, "apple", {"select 1..5"}},
          {kUp, "prior", {"select all"}},
          {typed("a"), "a"},
          {kTab, "apple", {"select 1..5"}}}},
        {"submit does not end the cycle",
         {"apple apricot"},
         {{typed("a"), "a"},
          {kTab, "apple", {"select 1..5"}},
          {kSubmit, "apple", {"select all", "send 'apple'"}},
          {kTab, "apricot", {"select 1..7"}}}},
    };
    for (const auto& c : cases) {
        SessionInput input(buffer_with(c.output));
        // Gives every case one history entry, so that Up has "prior" to recall. In the Down case
        // the completed "cast fireball" is stored ahead of it, and the next Up finds that first.
        submit(input, "prior");
        input.update(typed(""));
        run_steps(input, c.steps, c.name);
    }
}

TEST(SessionInputCompletion, LooksAtTheNewestThousandLinesOnly) {
    // One old word followed by 1000 filler lines makes it the 1001st line from the end, just out
    // of reach.
    std::vector<std::string> output = {"oldword"};
    for (int i = 0; i < 1000; ++i) output.push_back("filler");
    SessionInput input(buffer_with(output));
    input.update(typed("old"));
    EXPECT_TRUE(describe(input.update(kTab)).empty());
    EXPECT_EQ(input.text(), "old");

    // With one filler line fewer, the word is the 1000th line from the end and is found, which
    // pins the limit from both sides.
    output.pop_back();
    SessionInput within(buffer_with(output));
    within.update(typed("old"));
    within.update(kTab);
    EXPECT_EQ(within.text(), "oldword");
}

TEST(SessionInputCompletion, NothingWithoutABuffer) {
    // A null buffer is accepted: Tab returns no task or event, and no completion cycle is begun.
    SessionInput input(nullptr);
    input.update(typed("hel"));
    EXPECT_TRUE(describe(input.update(kTab)).empty());
    EXPECT_FALSE(input.completion().has_value());
}

TEST(SessionInput, HotkeyTriggeredGoesToThePane) {
    SessionInput input(buffer_with({}));
    // The single string also shows that no task comes with the event, since describe would list
    // its actions first.
    EXPECT_EQ(describe(input.update(Message::HotkeyTriggered{HotkeyId{42}})), std::vector<std::string>{"hotkey 42"});
}

// The lookup holds each id exactly under the key recorded for it, and no empty list.
void expect_tables_agree(const SessionInput& input) {
    // Counts entries across all keys. The loop checks only what is listed, so an id missing from
    // the lookup shows up as a total below hotkeys().size().
    size_t listed = 0;
    for (const auto& [key, entries] : input.hotkey_lookup()) {
        EXPECT_FALSE(entries.empty());
        for (const auto& [modifiers, id] : entries) {
            ++listed;
            // at() throws for an unknown id, so the check stops this function before the lines
            // below can.
            ASSERT_TRUE(input.hotkeys().contains(id));
            EXPECT_EQ(input.hotkeys().at(id).key, key);
            EXPECT_EQ(input.hotkeys().at(id).modifiers, modifiers);
        }
    }
    EXPECT_EQ(listed, input.hotkeys().size());
}

TEST(SessionInputHotkeys, TablesStayConsistentUnderRegisterReRegisterUnregisterAndClear) {
    using helpers::hotkeys::hotkey_to_maybe_physical_key;
    // The script is the same everywhere because these checks look only at keys, modifiers and ids.
    auto def = [](std::string key, std::vector<std::string> modifiers) {
        return HotkeyDefinition{.key = std::move(key), .modifiers = std::move(modifiers), .script = "x"};
    };
    SessionInput input(buffer_with({}));
    // Ids 1 and 2 share the same chord on purpose: the second registration is added to the list
    // and does not replace the first.
    input.register_hotkey(HotkeyId{1}, def("Character(k)", {"CTRL"}));
    input.register_hotkey(HotkeyId{2}, def("Character(k)", {"CTRL"}));
    input.register_hotkey(HotkeyId{3}, def("F1", {"ctrl", "SHIFT"}));
    expect_tables_agree(input);
    // A reference into the lookup itself. It is read only before the next registration, which may
    // change or drop the list.
    const auto& k_list = input.hotkey_lookup().at(hotkey_to_maybe_physical_key("Character(k)"));
    ASSERT_EQ(k_list.size(), 2u);
    EXPECT_EQ(k_list[0].second, HotkeyId{1});  // registration order
    // Registered with "ctrl" and "SHIFT", yet only shift is set: the lower-case spelling does not
    // count as the control modifier.
    EXPECT_EQ(input.hotkeys().at(HotkeyId{3}).modifiers, (Modifiers{.shift = true}));

    // Re-registering moves the id to its new key and empties nothing it leaves behind.
    input.register_hotkey(HotkeyId{3}, def("Code(KeyA)", {}));
    // Id 3 was the only one on F1, so the key itself must go and not stay behind with an empty
    // list.
    EXPECT_FALSE(input.hotkey_lookup().contains(hotkey_to_maybe_physical_key("F1")));
    // Re-registering on the same key puts the id last.
    input.register_hotkey(HotkeyId{1}, def("Character(k)", {"ALT"}));
    // Id 1 leaves its old Ctrl entry and is added again with Alt, so the list runs 2, 1 and back()
    // is id 1.
    EXPECT_EQ(input.hotkey_lookup().at(hotkey_to_maybe_physical_key("Character(k)")).back(),
              (std::pair{Modifiers{.alt = true}, HotkeyId{1}}));
    expect_tables_agree(input);

    // Id 99 was never registered, and removing it must leave both tables as they were.
    input.unregister_hotkey(HotkeyId{99});
    input.unregister_hotkey(HotkeyId{3});
    EXPECT_FALSE(input.hotkey_lookup().contains(hotkey_to_maybe_physical_key("Code(KeyA)")));
    expect_tables_agree(input);
    // Ids 1 and 2 remain, both on Character(k).
    EXPECT_EQ(input.hotkeys().size(), 2u);

    // Both tables have to be emptied together, as an id left in the lookup would point to no
    // definition.
    input.clear_hotkeys();
    EXPECT_TRUE(input.hotkeys().empty());
    EXPECT_TRUE(input.hotkey_lookup().empty());
}

}  // namespace
}  // namespace tavrin_ui::components::session_input
