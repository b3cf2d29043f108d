/*
 * Drives the script editor by feeding messages to its update function and checking the events, the
 * pane, the tree and the files on disk. A typical test writes the three JSON files, opens a window
 * on them and sends messages through settle, which also runs the tasks they produce and handles
 * the messages those give back. A save or delete reaches the files through such a task, so tests
 * about the time in between call update directly and run the task later. The window sits in
 * window_, which open or a direct emplace must fill before send, select or form is used. A file
 * altered after the window has read it counts as an outside change.
 */
#include "ui/src/windows/script_editor_window/script_editor_window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <functional>
#include <thread>

#include "core/src/error.h"
#include "test_support/src/gui_task.h"
#include "ui/tests/script_editor_window/fixture.h"

namespace fs = std::filesystem;
namespace hk = tavrin_ui::helpers::hotkeys;
using namespace tavrin_ui::windows::script_editor_window;
using tavrin_test::read_file;
using Msg = Message;

namespace {

// Handles `msg` and every message its tasks deliver (their work run at once),
// as the runtime would; the events are all they gave, in order.
ScriptEditorWindow::Update settle(ScriptEditorWindow& window, Message msg) {
    // Just the events are filled in here, as each task has been used up by the time this returns.
    // A test that needs the task itself has to call update directly.
    ScriptEditorWindow::Update out;
    std::deque<Message> queue;
    queue.push_back(std::move(msg));
    // First in, first out, so messages are handled in the order the tasks gave them. The loop ends
    // once an update brings no further messages.
    while (!queue.empty()) {
        // The message is moved out before the pop, which destroys the queue's element.
        auto update = window.update(std::move(queue.front()));
        queue.pop_front();
        // An update's own events go in ahead of those its follow-up messages cause. That is why a
        // failed save reads "WritesBegun WriteNotMade WritesDone" in that order.
        std::ranges::move(update.events, std::back_inserter(out.events));
        for (Message& next : tavrin_test::run_task(std::move(update.task))) queue.push_back(std::move(next));
    }
    return out;
}

// Adds a window, and short ways to drive it, to the fixture's files. gtest builds a new fixture
// object for each test, so neither the window nor the temporary home is carried from one test to
// the next.
class ScriptEditor : public ScriptFilesFixture {
protected:
    // Opens the window on these files.
    void open(const std::string& aliases = "{}", const std::string& hotkeys = "{}",
              const std::string& triggers = "{}") {
        // The files have to be in place before the window loads them. Calling open again rewrites
        // all three and replaces the window, which is how the loops over cases start each case
        // afresh.
        write_files(aliases, hotkeys, triggers);
        window_.emplace(opened());
    }

    // A window on the files as they are, once it has handled the messages it sends itself.
    static ScriptEditorWindow opened() {
        // create hands back the window together with the task that reads the files. Until the
        // resulting messages are handled, the window knows none of the definitions.
        auto [window, task] = ScriptEditorWindow::create(tavrin_core::make_shared_string("srv"));
        for (Message& loaded : tavrin_test::run_task(std::move(task))) settle(window, std::move(loaded));
        // The explicit move is needed: a structured binding is not moved from implicitly on
        // return.
        return std::move(window);
    }

    // Needs an open window, since window_ is dereferenced unchecked.
    ScriptEditorWindow::Update send(Message msg) { return settle(*window_, std::move(msg)); }
    // Sends each message and returns the outcome of the last.
    template <class... Ms>
    ScriptEditorWindow::Update send_all(Ms... msgs) {
        // The comma fold runs left to right, and each message is settled before the next is sent.
        // Earlier outcomes are overwritten, so a save whose events matter must be the last
        // argument.
        ScriptEditorWindow::Update last;
        ((last = send(Message{std::move(msgs)})), ...);
        return last;
    }

    // Selects the tree entry at `folder` (a package path) and `name`, as a row press does.
    void select(std::optional<std::string> folder, const std::string& name) {
        // A copy, so that whatever upsert_script_folder does to the map it is given stays out of
        // the window's own tree.
        ScriptMap tree = window_->scripts->scripts;
        // An unset folder means the root. A name missing from the folder makes at() below throw,
        // which fails the test at once.
        ScriptMap* map = upsert_script_folder(tree, folder).value();
        send(Msg{Msg::ScriptSelected{folder, name, map->at(name)}});
    }

    // Throws std::bad_variant_access unless a form is showing, so each use also checks that the
    // form stayed open. The reference points into the window; take it again after a message that
    // may change the pane.
    Pane::Editor& form() { return std::get<Pane::Editor>(window_->pane.value); }
    std::vector<std::string> error_pane() {
        // With another pane showing, a one-entry list is returned, so the comparison fails with a
        // readable difference.
        auto* errors = std::get_if<Pane::Errors>(&window_->pane.value);
        return errors ? *errors->errors : std::vector<std::string>{"(no error pane)"};
    }

    // Filling it again destroys the old window along with any unsaved form.
    std::optional<ScriptEditorWindow> window_;
};

// The tests' sign that a save or delete went through: some event says that srv's files changed. An
// event without a server does not count.
bool reports_server(const ScriptEditorWindow::Update& update) {
    return std::ranges::any_of(update.events, [](const Event& event) {
        const auto* changed = std::get_if<Event::FilesChanged>(&event.value);
        return changed && changed->server && *changed->server == "srv";
    });
}

// An update's events, named in order: "WritesBegun FilesChanged WritesDone".
std::string told(const ScriptEditorWindow::Update& update) {
    // Stays empty when the update told nothing, and has a space between names but none at the
    // ends.
    std::string names;
    for (const Event& event : update.events) {
        names += names.empty() ? "" : " ";
        names += std::visit(
            []<class E>(const E&) {
                // The branch is picked at compile time for each event type. Anything but the first
                // three is told as WritesDone, so a new event type needs its own branch here to be
                // told apart.
                if constexpr (std::is_same_v<E, Event::WritesBegun>)
                    return "WritesBegun";
                else if constexpr (std::is_same_v<E, Event::FilesChanged>)
                    return "FilesChanged";
                else if constexpr (std::is_same_v<E, Event::WriteNotMade>)
                    return "WriteNotMade";
                else
                    return "WritesDone";
            },
            event.value);
    }
    return names;
}

}  // namespace

// A file that does not parse keeps neither of the other two out of the tree.
TEST_F(ScriptEditor, OpeningShowsTheTreeAndTheLoadErrors) {
    open(R"({"a": {"pattern": "p", "package": "f"}})", R"({"k": {"key": "Enter"}})", "not json");
    EXPECT_EQ(tree_text(window_->scripts->scripts), "f{a:Alias} k:Hotkey");
    // The text "not json" begins like null and goes wrong at its second character, hence column 2
    // and the last read 'no'.
    EXPECT_EQ(error_pane(), std::vector<std::string>{"Failed to parse triggers.json for server 'srv'\n"
                                                     "parse error at line 1, column 2: syntax error while parsing "
                                                     "value - invalid literal; last read: 'no'"});

    // The default arguments put "{}" over the broken triggers file, so this window has no load
    // error and starts on the welcome pane.
    open(R"({"a": {"pattern": "p"}})");
    EXPECT_TRUE(std::holds_alternative<Pane::Welcome>(window_->pane.value));
}

TEST_F(ScriptEditor, NameRules) {
    // An unset typed means no name message is sent at all; an unset error means the save must go
    // through.
    struct Case {
        std::optional<std::string> typed;
        std::optional<std::string> error;
    };
    // The last entry shows that letters and digits outside ASCII count as alphanumeric.
    const Case cases[] = {
        {std::nullopt, "Name cannot be empty"},
        {"", "Name cannot be empty"},
        {"a_b", "Name can only contain alphanumeric characters"},
        {"a b", "Name can only contain alphanumeric characters"},
        {"a-b", "Name can only contain alphanumeric characters"},
        {"combat", "Name already in use"},    // a folder's name
        {"existing", "Name already in use"},  // a script inside a folder
        {"aside", "Name already in use"},     // a definition the tree could not show
        {"Ωмега٣", std::nullopt},
    };
    for (const Case& c : cases) {
        // The hotkey's package treats the alias "existing" as a folder, so "aside" has no place in
        // the tree, yet its name is still taken. Reopening here also clears away what the previous
        // case saved.
        open(R"({"existing": {"pattern": "p", "package": "combat"}})",
             R"({"aside": {"key": "Enter", "package": "combat/existing"}})");
        // An empty pattern is refused too, so one is set to leave the name as the sole reason for
        // an error.
        send_all(Msg::AddAlias{}, Msg::SetAliasPattern{"p"});
        if (c.typed) send(Msg{Msg::SetScriptName{*c.typed}});
        auto update = send(Msg{Msg::SaveScript{}});
        EXPECT_EQ(form().name_error, c.error) << c.typed.value_or("(none)");
        EXPECT_EQ(reports_server(update), !c.error) << c.typed.value_or("(none)");
        // A save that goes through turns the new form into one editing a stored script; a refused
        // one stays a new form that can be corrected.
        EXPECT_EQ(form().mode, c.error ? EditMode::Create : EditMode::Edit);
    }
    // Reads what the last case left. The name is stored as plain UTF-8, not as escape sequences.
    EXPECT_NE(read_file(file("aliases")).find("Ωмега٣"), std::string::npos);
}

// The name rule applies to a changed name, not to one already stored, so definitions written by
// hand stay editable.
TEST_F(ScriptEditor, ADefinitionKeepsANameTheEditorWouldNotGiveButARenameIsChecked) {
    for (const std::string name : {"my_alias", "a-b", "a b", "a.b"}) {
        // Doubled braces are fmt's escape for single ones: my_alias gives {"my_alias": {"pattern":
        // "p", "script": "old"}}.
        open(fmt::format(R"({{"{}": {{"pattern": "p", "script": "old"}}}})", name));
        select(std::nullopt, name);
        EXPECT_TRUE(reports_server(send_all(Msg::ScriptEditorAction{"new body"}, Msg::SaveScript{}))) << name;
        EXPECT_EQ(form().name_error, std::nullopt) << name;
        // The whole file is compared, so the name must come back unaltered and no extra member may
        // appear.
        EXPECT_EQ(
            read_file(file("aliases")),
            fmt::format("{{\n  \"{}\": {{\n    \"pattern\": \"p\",\n    \"script\": \"new body\"\n  }}\n}}", name))
            << name;

        // A name typed here is held to the rule; typed back, the name is its own again.
        EXPECT_FALSE(reports_server(send_all(Msg::SetScriptName{name + "2"}, Msg::SaveScript{}))) << name;
        // For my_alias the typed name is my_alias2, where the underscore now breaks the rule.
        EXPECT_EQ(form().name_error, "Name can only contain alphanumeric characters") << name;
        EXPECT_TRUE(reports_server(send_all(Msg::SetScriptName{name}, Msg::SaveScript{}))) << name;
        EXPECT_EQ(tree_text(window_->scripts->scripts), name + ":Alias") << name;
    }
}

// Follows one alias through an edit, a refused rename, a rename and a delete, checking the tree
// and the file along the way.
TEST_F(ScriptEditor, SaveAndRenameWriteTheFiles) {
    open(R"({"go": {"pattern": "^go$", "script": "north", "package": "walk"}, "other": {"pattern": "o"}})");
    select("walk", "go");
    // The script body is shown in the window's content, apart from the form that holds the name
    // and pattern.
    EXPECT_EQ(window_->content.text, "north");
    EXPECT_EQ(window_->selected, (ScriptKey{"walk", "go"}));

    // The unchanged name passes; the body comes from the code editor.
    auto saved = send_all(Msg::ScriptEditorAction{"south"}, Msg::SaveScript{});
    EXPECT_TRUE(reports_server(saved));
    EXPECT_NE(read_file(file("aliases")).find("\"south\""), std::string::npos);

    // "other" lies at the root and "go" in walk: a name must be free in the whole tree, not just
    // in its own folder.
    EXPECT_FALSE(reports_server(send_all(Msg::SetScriptName{"other"}, Msg::SaveScript{})));
    EXPECT_EQ(form().name_error, "Name already in use");

    EXPECT_TRUE(reports_server(send_all(Msg::SetScriptName{"walk2"}, Msg::SaveScript{})));
    EXPECT_EQ(tree_text(window_->scripts->scripts), "other:Alias walk{walk2:Alias}");
    std::string aliases = read_file(file("aliases"));
    // A rename replaces the entry; the old name must not stay behind as a second copy.
    EXPECT_EQ(aliases.find("\"go\""), std::string::npos);
    EXPECT_NE(aliases.find("\"walk2\""), std::string::npos);
    // The form now takes walk2 as its stored name, so the save and delete below act on the renamed
    // alias.
    EXPECT_EQ(form().stored_name, "walk2");

    // Saved again from the same form, then deleted.
    EXPECT_TRUE(reports_server(send(Msg{Msg::SaveScript{}})));
    EXPECT_TRUE(reports_server(send(Msg{Msg::DeleteScript{}})));
    EXPECT_TRUE(std::holds_alternative<Pane::Welcome>(window_->pane.value));
    // The emptied folder stays in the window's tree, although no definition in the files names it
    // any longer.
    EXPECT_EQ(tree_text(window_->scripts->scripts), "other:Alias walk{}");
    EXPECT_EQ(read_file(file("aliases")).find("walk2"), std::string::npos);
}

TEST_F(ScriptEditor, RenameAndDeleteTakeOnlyTheEditedScript) {
    // A folder "a" at the root holds a trigger; the alias "a" lies in folder "f".
    open(R"({"a": {"pattern": "p", "package": "f"}})", "{}", R"({"t": {"pattern": "x", "package": "a"}})");
    // At the root "a" is a folder and inside f it is an alias, so the name alone does not say
    // which is meant. The folder path and name together must pick the alias for both the rename
    // and the delete.
    select("f", "a");
    EXPECT_TRUE(reports_server(send_all(Msg::SetScriptName{"b"}, Msg::SaveScript{})));
    EXPECT_EQ(tree_text(window_->scripts->scripts), "a{t:Trigger} f{b:Alias}");
    EXPECT_TRUE(reports_server(send(Msg{Msg::DeleteScript{}})));
    EXPECT_EQ(tree_text(window_->scripts->scripts), "a{t:Trigger} f{}");
    EXPECT_NE(read_file(file("triggers")).find("\"t\""), std::string::npos);
}

TEST_F(ScriptEditor, ErrorTexts) {
    open(R"({"a": {"pattern": "p"}})");
    // Right after opening there is no form, so there is nothing to save.
    send(Msg{Msg::SaveScript{}});
    EXPECT_EQ(error_pane(), std::vector<std::string>{"Save called on invalid pane"});
    // The form of a new trigger has no stored definition that could be deleted.
    send_all(Msg::AddTrigger{}, Msg::DeleteScript{});
    EXPECT_EQ(error_pane(), std::vector<std::string>{"Delete called on invalid pane or new script"});

    fs::path triggers_dir = home_.data_folder() / "srv" / "triggers";
    // Removed once the window has loaded, so it is the write that fails and not the opening.
    fs::remove_all(triggers_dir);
    const std::string missing = "Failed to save triggers: Triggers directory not found for server 'srv': " +
                                tavrin_core::path_quoted(triggers_dir);
    auto failed =
        send_all(Msg::AddTrigger{}, Msg::SetScriptName{"t"}, Msg::SetTriggerPatternAt{0, "x"}, Msg::SaveScript{});
    // WriteNotMade stands where FilesChanged would. WritesBegun and WritesDone frame a failed
    // write as well.
    EXPECT_EQ(told(failed), "WritesBegun WriteNotMade WritesDone");
    // A failed save is told on the form, which stays open with its contents; the failed delete
    // below is told in the error pane instead.
    EXPECT_EQ(form().name_error, "Failed to save: " + missing);
    EXPECT_EQ(form().mode, EditMode::Create);
    EXPECT_EQ(tree_text(window_->scripts->scripts), "a:Alias");  // the tree shows what the files hold

    select(std::nullopt, "a");
    // The script is an alias, yet the missing triggers folder stops the delete, because a write
    // covers all three kinds.
    EXPECT_FALSE(reports_server(send(Msg{Msg::DeleteScript{}})));
    EXPECT_EQ(error_pane(), std::vector<std::string>{"Failed to save after delete: " + missing});
    EXPECT_EQ(tree_text(window_->scripts->scripts), "a:Alias");
}

// The three files are saved as a set: if one cannot be written, the others must stay as they were,
// even when the edit was to another kind.
TEST_F(ScriptEditor, AFailedSaveChangesNoFileAndAGoodOneHasTheSessionsReload) {
    // triggers.json is a link into a folder that is not there (a synced folder not mounted).
    const fs::path unmounted = home_.home() / "unmounted" / "triggers.json";
    open(R"({"a": {"pattern": "p"}})", R"({"k": {"key": "Enter"}})");
    // open writes ordinary files, so the link is put in afterwards and a second window opened to
    // read through it. A link with no target counts as an absent file, not as an unreadable one,
    // since the later save is allowed to create it.
    fs::remove(file("triggers"));
    fs::create_symlink(unmounted, file("triggers"));
    window_.emplace(opened());
    const std::string aliases = read_file(file("aliases")), hotkeys = read_file(file("hotkeys"));

    auto failed = send_all(Msg::AddAlias{}, Msg::SetScriptName{"b"}, Msg::SetAliasPattern{"x"}, Msg::SaveScript{});
    EXPECT_FALSE(reports_server(failed));
    EXPECT_EQ(form().name_error,
              "Failed to save: Failed to save triggers: Failed to write triggers.json for server 'srv' at " +
                  tavrin_core::path_plain(file("triggers")) + ": " + tavrin_core::Error::from_errno(ENOENT).message());
    // Only triggers.json is out of reach, but the new alias must not show up in aliases.json on
    // its own.
    EXPECT_EQ(read_file(file("aliases")), aliases);
    EXPECT_EQ(read_file(file("hotkeys")), hotkeys);
    EXPECT_EQ(tree_text(window_->scripts->scripts), "a:Alias k:Hotkey");
    EXPECT_EQ(form().name, "b");  // what was typed stays in the form

    // Once the folder is there, the same form saves, and the server's sessions are to reload.
    fs::create_directories(unmounted.parent_path());
    // Nothing is typed again: the failure left the form able to save as it stands.
    EXPECT_TRUE(reports_server(send(Msg{Msg::SaveScript{}})));
    EXPECT_EQ(tree_text(window_->scripts->scripts), "a:Alias b:Alias k:Hotkey");
    EXPECT_NE(read_file(file("aliases")).find("\"b\""), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(file("triggers")));
    // The write went through the link and created its target, holding an empty object since there
    // are no triggers.
    EXPECT_EQ(read_file(unmounted), "{}");
}

TEST_F(ScriptEditor, ALinkedFileStaysALinkAndItsTargetGetsTheSave) {
    const fs::path synced = home_.home() / "sync" / "aliases.json";
    tavrin_test::write_file(synced, R"({"a": {"pattern": "p"}})");
    // Creates the folders and default files; the alias file is then swapped for a link.
    open();
    fs::remove(file("aliases"));
    // A relative link is resolved from the folder it lies in, so the path is worked out from
    // there.
    fs::create_symlink(fs::relative(synced, file("aliases").parent_path()), file("aliases"));
    window_.emplace(opened());

    select(std::nullopt, "a");
    ASSERT_TRUE(reports_server(send_all(Msg::SetAliasPattern{"linked"}, Msg::SaveScript{})));
    EXPECT_TRUE(fs::is_symlink(file("aliases")));
    EXPECT_NE(read_file(synced).find("\"linked\""), std::string::npos);
    // One entry in each folder means the save left no temporary or backup file, beside the target
    // or beside the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(synced.parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(file("aliases").parent_path()), fs::directory_iterator()), 1);
    // The next save finds the target as it left it.
    EXPECT_TRUE(reports_server(send_all(Msg::SetAliasPattern{"again"}, Msg::SaveScript{})));
    // The window's own save must not be taken for an outside change, or this second one would be
    // refused.
    EXPECT_NE(read_file(synced).find("\"again\""), std::string::npos);
}

TEST_F(ScriptEditor, MembersTheEditorDoesNotKnowSurviveSavesAndRenames) {
    open(R"({"a": {"note": "user note kept?", "pattern": "p"}, "b": {"pattern": "q", "colour": [1, 2]}})");
    // "b" is saved once with a new pattern and once under a new name, so its unknown member
    // "colour" has to survive both steps.
    select(std::nullopt, "b");
    ASSERT_TRUE(reports_server(send_all(Msg::SetAliasPattern{"r"}, Msg::SaveScript{})));
    ASSERT_TRUE(reports_server(send_all(Msg::SetScriptName{"c"}, Msg::SaveScript{})));
    // Members keep their order, and c stands where b stood. The saved entry gains an empty
    // "script" at its end, while "a", which was not edited, gains nothing.
    EXPECT_EQ(read_file(file("aliases")), R"({
  "a": {
    "note": "user note kept?",
    "pattern": "p"
  },
  "c": {
    "pattern": "r",
    "colour": [
      1,
      2
    ],
    "script": ""
  }
})");
}

TEST_F(ScriptEditor, AFileChangedOnDiskIsNeverOverwritten) {
    open(R"({"a": {"pattern": "p"}})");
    const std::string by_hand = R"({"a": {"pattern": "p"}, "added": {"pattern": "by hand"}})";
    // Written behind the open window, which still holds the earlier contents.
    tavrin_test::write_file(file("aliases"), by_hand);
    select(std::nullopt, "a");
    EXPECT_FALSE(reports_server(send_all(Msg::SetAliasPattern{"mine"}, Msg::SaveScript{})));
    // Kept in a variable because the second window's refusal below must read the same.
    const std::string changed =
        "Failed to save: aliases.json for server 'srv' was changed outside this editor window after "
        "it was read, so nothing was saved; reopen the editor to pick up the change";
    EXPECT_EQ(form().name_error, changed);
    EXPECT_EQ(read_file(file("aliases")), by_hand);
    EXPECT_EQ(read_file(file("hotkeys")), "{}");

    // Reopened, the editor has the change, and a save keeps it.
    window_.emplace(opened());
    EXPECT_EQ(tree_text(window_->scripts->scripts), "a:Alias added:Alias");
    select(std::nullopt, "a");
    ASSERT_TRUE(reports_server(send_all(Msg::SetAliasPattern{"mine"}, Msg::SaveScript{})));
    EXPECT_NE(read_file(file("aliases")).find("by hand"), std::string::npos);

    // Two windows on one server: a save from one is a change on disk for the other.
    ScriptEditorWindow other = opened();
    // The other window was opened before this save, so what it read is now out of date.
    ASSERT_TRUE(reports_server(send_all(Msg::SetAliasPattern{"first"}, Msg::SaveScript{})));
    const std::string saved_by_first = read_file(file("aliases"));
    // select and send act on window_, so the other window gets its messages directly. Only the
    // save goes through settle, as its task has to run for the outcome to come back.
    other.update(Msg{Msg::ScriptSelected{std::nullopt, "added", other.scripts->scripts.at("added")}});
    other.update(Msg{Msg::SetAliasPattern{"second"}});
    EXPECT_FALSE(reports_server(settle(other, Msg{Msg::SaveScript{}})));
    EXPECT_EQ(std::get<Pane::Editor>(other.pane.value).name_error, changed);
    EXPECT_EQ(read_file(file("aliases")), saved_by_first);

    // A window whose files have not arrived yet (they are read on a worker)
    // knows none of them: its save is refused, not an empty set written.
    auto [early, reading] = ScriptEditorWindow::create(tavrin_core::make_shared_string("srv"));
    // The task in "reading" is not run, which holds the window in the state before its files
    // arrive.
    early.update(Msg{Msg::AddAlias{}});
    early.update(Msg{Msg::SetScriptName{"early"}});
    early.update(Msg{Msg::SetAliasPattern{"e"}});
    EXPECT_FALSE(reports_server(settle(early, Msg{Msg::SaveScript{}})));
    EXPECT_EQ(read_file(file("aliases")), saved_by_first);
}

TEST_F(ScriptEditor, SavesAreWrittenByAWorkerAndOneAskedForMeanwhileWaits) {
    open(R"({"a": {"pattern": "p"}})");
    const std::string before = read_file(file("aliases"));
    select(std::nullopt, "a");
    send(Msg{Msg::SetAliasPattern{"q"}});

    // The update writes nothing: its one task is work for a worker.
    auto update = window_->update(Msg{Msg::SaveScript{}});
    // Only the beginning is told here; FilesChanged has to wait for the worker's message.
    EXPECT_EQ(told(update), "WritesBegun");
    ASSERT_EQ(update.task.actions().size(), 1u);
    ASSERT_TRUE(std::holds_alternative<gui::task_action::Work<Msg>>(update.task.actions()[0]));
    EXPECT_EQ(read_file(file("aliases")), before);
    // A second save waits for the first, rather than write over it.
    send(Msg{Msg::SetAliasPattern{"r"}});
    // The press is kept by the window, which hands out no second task while the first write is
    // under way.
    EXPECT_TRUE(window_->update(Msg{Msg::SaveScript{}}).task.is_none());

    std::vector<Msg> done;
    // A real thread plays the worker. It is joined before "done" is read, so the two threads do
    // not touch it at the same time.
    std::thread([&] { done = tavrin_test::run_task(std::move(update.task)); }).join();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NE(read_file(file("aliases")).find("\"q\""), std::string::npos);
    auto taken = window_->update(std::move(done[0]));
    EXPECT_TRUE(reports_server(taken));
    // WritesDone is held back because another save is waiting; it comes after that one's
    // FilesChanged.
    EXPECT_EQ(told(taken), "FilesChanged");      // the writes go on
    ASSERT_EQ(taken.task.actions().size(), 1u);  // the waiting save, on its worker
    // Still "q": handling the message only hands out the second write, and the file changes when
    // that task runs.
    EXPECT_NE(read_file(file("aliases")).find("\"q\""), std::string::npos);
    for (Msg& next : tavrin_test::run_task(std::move(taken.task)))
        EXPECT_EQ(told(window_->update(std::move(next))), "FilesChanged WritesDone");
    EXPECT_NE(read_file(file("aliases")).find("\"r\""), std::string::npos);
    EXPECT_EQ(form().stored_name, "a");
    EXPECT_FALSE(form().name_error);
}

// A save or delete pressed during a write belongs to the definition and form contents of that
// moment, even if another row is selected before it is carried out.
TEST_F(ScriptEditor, APressDuringAWriteActsOnItsOwnDefinitionAsItsFormStood) {
    using Steps = std::function<void()>;
    struct Case {
        const char* what;
        // After a0's save is pressed and while it is written.
        Steps meanwhile;
        // Each alias's pattern in the file at the end.
        std::string files;
        // The message shown at the end: the form's name error or the error pane's text.
        std::optional<std::string> told;
    };
    // Leaves the form unsaved; a case that wants it written sends SaveScript itself.
    auto typed = [this](const std::string& name, const std::string& pattern) {
        select(std::nullopt, name);
        send(Msg{Msg::SetAliasPattern{pattern}});
    };
    // In the second case a0's write is held while a1 is saved as B and a2 is merely typed into.
    // The file must end with a0:A and a1:B, but a2:p2, as a2's text was not saved. Discarding
    // likewise drops the form but not the save already pressed, so a0:A is still written.
    const Case cases[] = {
        {"save, then delete on another row",
         [&] {
             select(std::nullopt, "a1");
             send(Msg{Msg::DeleteScript{}});
             select(std::nullopt, "a2");
         },
         "a0:A a2:p2 a3:p3", std::nullopt},
        {"save, then save on another row",
         [&] {
             typed("a1", "B");
             send(Msg{Msg::SaveScript{}});
             typed("a2", "typed");
         },
         "a0:A a1:B a2:p2 a3:p3", std::nullopt},
        {"save, then discard", [&] { send(Msg{Msg::DiscardScriptChanges{}}); }, "a0:A a1:p1 a2:p2 a3:p3", std::nullopt},
        {"typing without saving",
         [&] {
             select(std::nullopt, "a1");
             send_all(Msg::SetScriptName{"renamed"}, Msg::SetAliasPattern{"typed"});
         },
         "a0:A a1:p1 a2:p2 a3:p3", std::nullopt},
        {"a rename, then a save and a delete on the same form",
         [&] { send_all(Msg::SetAliasPattern{"C"}, Msg::SaveScript{}, Msg::DeleteScript{}); }, "a1:p1 a2:p2 a3:p3",
         std::nullopt},
        {"a new alias under the name the write takes is refused on its form",
         [&] { send_all(Msg::AddAlias{}, Msg::SetScriptName{"n"}, Msg::SetAliasPattern{"N"}, Msg::SaveScript{}); },
         "a1:p1 a2:p2 a3:p3 n:A", "Name already in use"},
        {"a delete of a definition the write renamed is refused, naming it",
         [&] {
             select(std::nullopt, "a0");
             send(Msg{Msg::DeleteScript{}});
             typed("a3", "typed");
         },
         "a1:p1 a2:p2 a3:p3 n:A", "Delete of 'a0' was not written: it is no longer in the tree"},
    };
    for (const Case& c : cases) {
        open(R"({"a0": {"pattern": "p0"}, "a1": {"pattern": "p1"}, "a2": {"pattern": "p2"},
                 "a3": {"pattern": "p3"}})");
        select(std::nullopt, "a0");
        send(Msg{Msg::SetAliasPattern{"A"}});
        // The last two cases rename a0 to n in the write held.
        if (c.told) send(Msg{Msg::SetScriptName{"n"}});
        // Called directly so that the task stays in hand: a0's save has been pressed but not yet
        // written.
        auto held = window_->update(Msg{Msg::SaveScript{}});
        c.meanwhile();
        // Runs the held write; settle then also carries out the presses that waited for it, one
        // after another.
        for (Msg& done : tavrin_test::run_task(std::move(held.task))) settle(*window_, std::move(done));

        std::string files;
        // Reads the files anew rather than trust the window's tree. std::get requires each entry
        // to be an alias at the root, which holds for these cases.
        for (const auto& [name, script] : load_script_tree("srv").scripts)
            files += (files.empty() ? "" : " ") + name + ":" + std::get<Script::Alias>(script.value).definition.pattern;
        EXPECT_EQ(files, c.files) << c.what;
        std::optional<std::string> told;
        // The pane holds one alternative at a time, so at most one of these two lines sets the
        // message. A form without an error leaves it unset.
        if (auto* errors = std::get_if<Pane::Errors>(&window_->pane.value)) told = errors->errors->front();
        if (auto* shown = std::get_if<Pane::Editor>(&window_->pane.value)) told = shown->name_error;
        EXPECT_EQ(told, c.told) << c.what;
    }
}

TEST_F(ScriptEditor, AReadOnlyFileIsNeverReplaced) {
    open(R"({"a": {"pattern": "p"}})", R"({"k": {"key": "Enter"}})", R"({"t": {"pattern": "x"}})");
    ::chmod(file("triggers").c_str(), 0444);
    const std::string aliases = read_file(file("aliases")), hotkeys = read_file(file("hotkeys"));

    select(std::nullopt, "a");
    // The edit is to an alias, but the read-only triggers file refuses the whole set.
    EXPECT_FALSE(reports_server(send_all(Msg::SetAliasPattern{"q"}, Msg::SaveScript{})));
    EXPECT_EQ(form().name_error,
              "Failed to save: Failed to save triggers: Failed to write triggers.json for server 'srv' at " +
                  tavrin_core::path_plain(file("triggers")) + ": the file is read-only");
    EXPECT_EQ(read_file(file("aliases")), aliases);
    EXPECT_EQ(read_file(file("hotkeys")), hotkeys);
    EXPECT_EQ(read_file(file("triggers")), R"({"t": {"pattern": "x"}})");
    // The refusal must not loosen the file's mode either.
    EXPECT_EQ(fs::status(file("triggers")).permissions() & fs::perms::all, fs::perms(0444));
    // No temporary file may be left behind, including in the folders of the two files that could
    // have been written.
    for (const char* kind : {"aliases", "hotkeys", "triggers"})
        EXPECT_EQ(std::distance(fs::directory_iterator(file(kind).parent_path()), fs::directory_iterator()), 1) << kind;

    // Writable again, the same form saves.
    ::chmod(file("triggers").c_str(), 0644);
    EXPECT_TRUE(reports_server(send(Msg{Msg::SaveScript{}})));
    EXPECT_NE(read_file(file("aliases")).find("\"q\""), std::string::npos);
}

// Unlike a file that cannot be written, one that could not be parsed does not block saves of the
// other kinds. It is left alone, so its text is still there to be repaired by hand.
TEST_F(ScriptEditor, SavingWithAnUnreadableFileRefusesOnlyThatKind) {
    open(R"({"a": {"pattern": "p"}})", "{}", "not json");
    select(std::nullopt, "a");
    EXPECT_TRUE(reports_server(send_all(Msg::SetAliasPattern{"q"}, Msg::SaveScript{})));
    EXPECT_NE(read_file(file("aliases")).find("\"q\""), std::string::npos);

    EXPECT_FALSE(reports_server(
        send_all(Msg::AddTrigger{}, Msg::SetScriptName{"t"}, Msg::SetTriggerPatternAt{0, "x"}, Msg::SaveScript{})));
    EXPECT_EQ(form().name_error,
              "Failed to save: Failed to save triggers: triggers.json could not be read when the "
              "editor opened, so it is left as it is");
    // An edit of this kind would have had to replace text the editor could not read.
    EXPECT_EQ(read_file(file("triggers")), "not json");
}

TEST_F(ScriptEditor, TriggerPatternLists) {
    using Lists = std::array<std::optional<std::vector<std::string>>, 3>;
    // In the order patterns, anti-patterns, raw patterns, as in the expected values below.
    auto lists = [&] {
        const auto& t = std::get<Script::Trigger>(form().script.value).definition;
        return Lists{t.patterns, t.anti_patterns, t.raw_patterns};
    };
    using V = std::vector<std::string>;
    struct Case {
        std::vector<Message> messages;
        Lists expected;
    };
    // A new trigger has one empty pattern row and the other two lists unset. In the third case two
    // anti-pattern rows are added, the second set to "b" and the first removed, leaving {"b"}.
    // Removing the sole pattern leaves an empty list, not an unset one. Setting or removing a row
    // that does not exist changes nothing.
    const Case cases[] = {
        {{}, {V{""}, std::nullopt, std::nullopt}},
        {{Msg{Msg::AddTriggerRawPattern{}}, Msg{Msg::SetTriggerRawPatternAt{0, "r"}}}, {V{""}, std::nullopt, V{"r"}}},
        {{Msg{Msg::AddTriggerAntiPattern{}}, Msg{Msg::AddTriggerAntiPattern{}},
          Msg{Msg::SetTriggerAntiPatternAt{1, "b"}}, Msg{Msg::RemoveTriggerAntiPattern{0}}},
         {V{""}, V{"b"}, std::nullopt}},
        {{Msg{Msg::RemoveTriggerPattern{0}}}, {V{}, std::nullopt, std::nullopt}},
        {{Msg{Msg::SetTriggerPatternAt{1, "x"}}, Msg{Msg::RemoveTriggerPattern{1}},
          Msg{Msg::SetTriggerRawPatternAt{0, "x"}}, Msg{Msg::RemoveTriggerAntiPattern{0}}},
         {V{""}, std::nullopt, std::nullopt}},
        {{Msg{Msg::AddTriggerPattern{}}, Msg{Msg::SetTriggerPatternAt{1, "two"}}},
         {V{"", "two"}, std::nullopt, std::nullopt}},
    };
    open();
    for (const Case& c : cases) {
        // Starts a new form, so rows from the previous case do not carry over.
        send(Msg{Msg::AddTrigger{}});
        for (const Message& m : c.messages) send(m);
        EXPECT_EQ(lists(), c.expected);
    }
    // Empty rows are not saved; a definition left with nothing to match is refused.
    send_all(Msg::AddTrigger{}, Msg::SetScriptName{"t"}, Msg::AddTriggerPattern{}, Msg::SetTriggerPatternAt{1, "x"},
             Msg::AddTriggerRawPattern{}, Msg::AddTriggerAntiPattern{}, Msg::SaveScript{});
    // Of the rows "" and "x" just "x" is left, written as a single "pattern" and not as a list.
    // The empty raw and anti-pattern rows leave no member at all.
    const std::string saved = "{\n  \"t\": {\n    \"pattern\": \"x\",\n    \"script\": \"\"\n  }\n}";
    EXPECT_EQ(read_file(file("triggers")), saved);
    struct Refused {
        std::vector<Message> form;
        std::string error;
    };
    // An anti-pattern alone gives a trigger nothing to match, so it does not count towards the
    // rule.
    const Refused refused[] = {
        {{Msg{Msg::AddTrigger{}}, Msg{Msg::AddTriggerAntiPattern{}}, Msg{Msg::SetTriggerAntiPatternAt{0, "a"}}},
         "A trigger needs at least one pattern or raw pattern"},
        {{Msg{Msg::AddTrigger{}}, Msg{Msg::RemoveTriggerPattern{0}}},
         "A trigger needs at least one pattern or raw pattern"},
        {{Msg{Msg::AddAlias{}}}, "Pattern cannot be empty"},
    };
    for (const Refused& c : refused) {
        for (const Message& m : c.form) send(m);
        // A valid, free name is set last, so the missing pattern is what gets refused.
        EXPECT_FALSE(reports_server(send_all(Msg::SetScriptName{"u"}, Msg::SaveScript{})));
        EXPECT_EQ(form().name_error, c.error);
    }
    EXPECT_EQ(read_file(file("triggers")), saved);
    EXPECT_EQ(read_file(file("aliases")), "{}");
}

TEST_F(ScriptEditor, HotkeyChords) {
    // The raw string needs the j delimiter because the text itself contains a parenthesis followed
    // by a quote, which would end a plain one.
    open("{}", R"j({"k": {"key": "PhysicalUnidentified(MacOS(10))", "modifiers": ["CTRL", "Meta", "SHIFT"]}})j");
    select(std::nullopt, "k");
    // The modifiers come first and the key last. "Meta" is not among the keys shown, though it
    // must survive in the file.
    const std::vector<MaybePhysicalKey> shown = {hk::hotkey_to_maybe_physical_key("Control"),
                                                 hk::hotkey_to_maybe_physical_key("Shift"),
                                                 hk::hotkey_to_maybe_physical_key("UNIDENTIFIED")};
    EXPECT_EQ(window_->recorded_keys, shown);

    // Saved without a new recording: the stored texts stay as they were.
    ASSERT_TRUE(reports_server(send(Msg{Msg::SaveScript{}})));
    EXPECT_NE(read_file(file("hotkeys")).find(R"j("PhysicalUnidentified(MacOS(10))")j"), std::string::npos);
    EXPECT_NE(read_file(file("hotkeys")).find(R"("Meta")"), std::string::npos);

    // A recording replaces them, and keeps being used by later saves of the form.
    send(Msg{
        Msg::MarkHotkeyState{{hk::hotkey_to_maybe_physical_key("Control"), hk::hotkey_to_maybe_physical_key("Shift"),
                              hk::hotkey_to_maybe_physical_key("Code(KeyK)")}}});
    // Saved twice, since a recording used up by the first save would let the second bring the old
    // texts back.
    ASSERT_TRUE(reports_server(send_all(Msg::SaveScript{}, Msg::SaveScript{})));
    // The recorded Control and Shift are stored as CTRL and SHIFT, and the old "Meta" is gone.
    EXPECT_EQ(std::get<Script::Hotkey>(load_script_tree("srv").scripts.at("k").value).definition,
              (HotkeyDefinition{.key = "Code(KeyK)", .modifiers = {"CTRL", "SHIFT"}, .script = ""}));

    // A new hotkey starts with no chord; saved unrecorded it has an empty key.
    send_all(Msg::AddHotkey{}, Msg::SetScriptName{"n"}, Msg::SaveScript{});
    // The chord recorded for k must not leak into the new hotkey's form.
    EXPECT_TRUE(window_->recorded_keys.empty());
    EXPECT_EQ(std::get<Script::Hotkey>(load_script_tree("srv").scripts.at("n").value).definition,
              (HotkeyDefinition{.key = "", .script = ""}));
}

TEST_F(ScriptEditor, FormsFoldersAndContent) {
    open(R"({"a": {"pattern": "p", "script": "body", "package": "f", "language": "TS"}})");
    select("f", "a");
    send_all(Msg::SetScriptLanguage{ScriptLang::JS}, Msg::ScriptEditorAction{"edited"});

    // A folder row changes the selection only.
    select(std::nullopt, "f");
    // The selection and the form part ways here: the folder is selected while the form still holds
    // "a" with its unsaved edits.
    EXPECT_EQ(window_->selected, (ScriptKey{std::nullopt, "f"}));
    EXPECT_EQ(form().stored_name, "a");
    EXPECT_EQ(window_->content.text, "edited");
    EXPECT_EQ(std::get<Script::Alias>(form().script.value).definition.language, ScriptLang::JS);

    // Discarding keeps the files and the content, and leaves no row selected; a new alias empties the editor.
    select("f", "a");
    send_all(Msg::ScriptEditorAction{"edited"}, Msg::DiscardScriptChanges{});
    EXPECT_TRUE(std::holds_alternative<Pane::Welcome>(window_->pane.value));
    EXPECT_EQ(window_->selected, std::nullopt);
    // The text is left in place although the form is closed; it is the next new script that clears
    // it.
    EXPECT_EQ(window_->content.text, "edited");
    // Taken before AddAlias, to show that emptying the text also moves the revision on.
    auto revision = window_->content.revision;
    send(Msg{Msg::AddAlias{}});
    EXPECT_EQ(window_->content.text, "");
    EXPECT_GT(window_->content.revision, revision);
}
