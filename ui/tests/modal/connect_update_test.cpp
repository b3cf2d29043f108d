/*
 * Drives the connect dialog by passing messages to update() and checking the changed State, the
 * returned task and the event for the owner. A request message opens an action with its form, a
 * submit or confirm returns a task for the store, and the task's result message then closes the
 * form or shows an error. Most tests do not run the task: they ask has_work whether there is one
 * and send the result message by hand. The ConnectStoreTasks test runs the tasks on a temporary
 * data folder and feeds their messages back.
 */
#include "ui/src/modal/connect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/src/tagged_union.h"
#include "test_support/src/gui_task.h"
#include "test_support/src/log_capture.h"
#include "test_support/src/temp_home.h"

namespace {

using namespace tavrin_ui::modal::connect;
using tavrin_core::get_if;
using tavrin_core::holds;
using tavrin_test::run_task;

// The log target under which the dialog's own lines are looked up in a LogCapture.
constexpr const char* kTarget = "tavrin_ui::modal::connect";

// The defaults form a valid config, so a test names just the parts it is about. The path stays
// empty because these servers are not read from disk.
Server server(std::string name, std::string host = "localhost", std::uint16_t port = 4000) {
    return Server{.name = std::move(name), .path = {}, .config = {.host = std::move(host), .port = port}};
}

Profile profile(std::string name, std::string caption = "", std::string send = "") {
    return Profile{.name = std::move(name),
                   .path = {},
                   .config = {.caption = std::move(caption), .send_on_connect = std::move(send)}};
}

// Keeps the list's order, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> server_names(const State& state) {
    std::vector<std::string> names;
    for (const auto& s : state.servers) names.push_back(s.name);
    return names;
}

std::vector<std::string> profile_names(const State& state, const std::string& server) {
    std::vector<std::string> names;
    // at() throws when the server has no cached list, so a list that was not loaded fails the test
    // instead of passing for an empty one.
    for (const auto& p : state.profile_lists.at(server)) names.push_back(p.name);
    return names;
}

// Whether the task runs store work (not run here: these tests touch no files).
bool has_work(const gui::Task<Message>& task) {
    // One store action is enough; a task may hold other kinds of action beside it.
    for (const auto& action : task.actions())
        if (std::holds_alternative<gui::task_action::Work<Message>>(action)) return true;
    return false;
}

// A dialog with servers loaded from a list and that list's first server selected.
State loaded(std::vector<Server> servers) {
    State state;
    // The returned task, which would load the first server's profiles, is dropped. For a list that
    // is not empty, profiles_loading_for therefore stays set to the first server until the test
    // sends ProfilesLoaded.
    update(state, Message::ServersLoaded{std::move(servers)});
    return state;
}

TEST(ConnectUpdate, ServerListIsKeptInStoreOrderSelectsTheFirstAndEmptiesTheCache) {
    State state;
    // Leftovers from earlier use: a cached list, an open action and a typed name. Loading the
    // servers has to clear all three.
    state.profile_lists["old"] = {profile("x")};
    state.server_action = ServerCrudAction::Create{};
    state.server_form.name = "typed";
    // Given out of order on purpose: a loaded list is shown as the store returned it, so zeta
    // stays ahead of Alpha and becomes the selection.
    auto out = update(state, Message::ServersLoaded{std::vector{server("zeta"), server("Alpha")}});
    EXPECT_TRUE(has_work(out.task));
    EXPECT_FALSE(out.event);
    EXPECT_FALSE(state.servers_loading);
    EXPECT_EQ(server_names(state), (std::vector<std::string>{"zeta", "Alpha"}));
    EXPECT_EQ(state.selected_server, "zeta");
    EXPECT_EQ(state.profiles_loading_for, "zeta");
    EXPECT_TRUE(state.profile_lists.empty());
    EXPECT_FALSE(state.server_action);
    EXPECT_EQ(state.server_form.name, "");

    // With no server to select there is nothing to load, so the loading marker must stay empty
    // too.
    State empty = loaded({});
    EXPECT_FALSE(empty.selected_server);
    EXPECT_FALSE(empty.profiles_loading_for);

    tavrin_test::LogCapture log;
    State failed;
    // A failed load starts no further work. It still ends the loading state, so the dialog does
    // not wait forever, and the same text is both shown and logged.
    auto none = update(failed, Message::ServersLoaded{std::unexpected(std::string("boom"))});
    EXPECT_TRUE(none.task.is_none());
    EXPECT_FALSE(failed.servers_loading);
    EXPECT_EQ(failed.server_error, "Error loading servers: boom");
    EXPECT_EQ(log.messages(kTarget), (std::vector<std::string>{"Error loading servers: boom"}));
}

TEST(ConnectUpdate, SortingIsByUtf8BytesOnCreateAndOnEveryProfileList) {
    State state = loaded({server("beta"), server("alpha")});
    state.server_action = ServerCrudAction::Create{};
    // Creating a server sorts the whole list, including the loaded part that was left as it came:
    // beta, alpha plus Bob becomes Bob, alpha, beta. Upper case comes first because B is byte 0x42
    // and a is 0x61.
    auto out = update(state, Message::ServerCreated{server("Bob")});
    EXPECT_EQ(server_names(state), (std::vector<std::string>{"Bob", "alpha", "beta"}));
    EXPECT_EQ(state.selected_server, "Bob");
    EXPECT_EQ(state.profiles_loading_for, "Bob");
    EXPECT_TRUE(has_work(out.task));
    EXPECT_FALSE(state.server_action);

    // The expected order follows the bytes: Zed starts with an upper-case letter, hero is a prefix
    // of hero2 and so comes before it, and é starts with byte 0xC3, after all of ASCII.
    update(state, Message::ProfilesLoaded{
                      "Bob", std::vector{profile("hero2"), profile("hero"), profile("Zed"), profile("éclair")}});
    EXPECT_FALSE(state.profiles_loading_for);
    EXPECT_EQ(profile_names(state, "Bob"), (std::vector<std::string>{"Zed", "hero", "hero2", "éclair"}));

    state.profile_action = ServerCrudAction::Create{};
    // The message names no server; the profile goes into the list of the selected one, Bob, at its
    // sorted place.
    update(state, Message::ProfileCreated{profile("Anna")});
    EXPECT_EQ(profile_names(state, "Bob"), (std::vector<std::string>{"Anna", "Zed", "hero", "hero2", "éclair"}));
    EXPECT_FALSE(state.profile_action);

    state.profile_action = ServerCrudAction::Edit{"hero"};
    update(state, Message::ProfileUpdated{profile("hero", "new caption")});
    // The update replaces the entry of the same name. After Anna and Zed, hero is at index 2.
    EXPECT_EQ(state.profile_lists.at("Bob").at(2).config.caption, "new caption");
}

TEST(ConnectUpdate, SelectionLoadsOnlyUncachedListsAndLoadsMayFinishInAnyOrder) {
    State state = loaded({server("A"), server("B"), server("C")});
    // Puts A's list in the cache, so that selecting A later needs no load.
    update(state, Message::ProfilesLoaded{"A", std::vector{profile("a1")}});

    // Two quick selections: B's load is still running when C is selected.
    EXPECT_TRUE(has_work(update(state, Message::SelectServer{"B"}).task));
    // The marker holds one name, the latest load, although B's load has not finished yet.
    EXPECT_TRUE(has_work(update(state, Message::SelectServer{"C"}).task));
    EXPECT_EQ(state.profiles_loading_for, "C");
    update(state, Message::ProfilesLoaded{"B", std::vector{profile("b1")}});
    EXPECT_EQ(state.profiles_loading_for, "C") << "only C's own result clears the marker";
    EXPECT_EQ(profile_names(state, "B"), (std::vector<std::string>{"b1"}));

    // A's list is cached, so the selection changes without a task. Selecting the server that is
    // already selected starts none either.
    auto cached = update(state, Message::SelectServer{"A"});
    EXPECT_TRUE(cached.task.is_none());
    EXPECT_EQ(state.selected_server, "A");
    EXPECT_TRUE(update(state, Message::SelectServer{"A"}).task.is_none());

    // A server form stays open while the list selects.
    state.server_action = ServerCrudAction::Edit{"A"};
    update(state, Message::SelectServer{"B"});
    EXPECT_EQ(state.server_action, ServerCrudAction(ServerCrudAction::Edit{"A"}));

    tavrin_test::LogCapture log;
    // The failure arrives while B is selected, so its text has to name the server it belongs to.
    update(state, Message::ProfilesLoaded{"C", std::unexpected(std::string("denied"))});
    EXPECT_FALSE(state.profiles_loading_for);
    // A failed load must not leave an empty list behind, since a cached list would keep a later
    // selection from trying again.
    EXPECT_FALSE(state.profile_lists.contains("C"));
    EXPECT_EQ(state.profile_error, "Error loading profiles for 'C': denied");
    EXPECT_EQ(log.messages(kTarget), (std::vector<std::string>{"Error loading profiles for 'C': denied"}));
}

struct SubmitCase {
    const char* what;
    std::optional<ServerCrudAction> action;
    const char* name;
    const char* host;
    const char* port;
    std::optional<std::string> error;  // none: a store task is started
};

TEST(ConnectUpdate, ServerFormSubmissionReadsThePortFirstThenChecksTheConfigThenTheName) {
    // Port 0 and port 65536 fail at different steps. 0 can be read as a number and is refused by
    // the config check, while 65536 already fails when the port is read. The row with a blank host
    // and a bad port shows the order: the port's error is the one reported. The name counts for
    // Create but not for Edit.
    const SubmitCase cases[] = {
        {"port with blanks", ServerCrudAction::Create{}, "mud", "host", " 4000 ", std::nullopt},
        {"port with plus", ServerCrudAction::Create{}, "mud", "host", "+4000", std::nullopt},
        {"zero", ServerCrudAction::Create{}, "mud", "host", "0",
         "Configuration error: port: Port must be between 1 and 65535"},
        {"empty port", ServerCrudAction::Create{}, "mud", "host", "",
         "Invalid port number. Must be between 1 and 65535."},
        {"lone plus", ServerCrudAction::Create{}, "mud", "host", "+",
         "Invalid port number. Must be between 1 and 65535."},
        {"negative", ServerCrudAction::Create{}, "mud", "host", "-1",
         "Invalid port number. Must be between 1 and 65535."},
        {"letter", ServerCrudAction::Create{}, "mud", "host", "abc",
         "Invalid port number. Must be between 1 and 65535."},
        {"too big", ServerCrudAction::Create{}, "mud", "host", "65536",
         "Invalid port number. Must be between 1 and 65535."},
        {"two plus", ServerCrudAction::Create{}, "mud", "host", "++1",
         "Invalid port number. Must be between 1 and 65535."},
        {"blank host", ServerCrudAction::Create{}, "mud", " \t", "23",
         "Configuration error: host: Host cannot be empty"},
        {"blank host and bad port", ServerCrudAction::Create{}, "mud", " ", "x",
         "Invalid port number. Must be between 1 and 65535."},
        {"blank name", ServerCrudAction::Create{}, "  ", "host", "23", "Server name cannot be empty."},
        {"edit ignores the name", ServerCrudAction::Edit{"mud"}, "", "host", "23", std::nullopt},
        {"no action", std::nullopt, "mud", "host", "23", "Unexpected error: No action in progress."},
        {"confirming", ServerCrudAction::ConfirmDelete{"mud"}, "mud", "host", "23",
         "Unexpected error: Cannot submit while confirming delete."},
    };
    for (const auto& c : cases) {
        State state = loaded({server("mud")});
        state.server_action = c.action;
        state.server_form = {.name = c.name, .host = c.host, .port = c.port};
        // An old error that must be gone in either outcome: replaced by the new one, or cleared
        // when the task starts.
        state.server_error = "stale";
        auto out = update(state, Message::SubmitServerForm{});
        EXPECT_EQ(state.server_error, c.error) << c.what;
        // Work is started exactly when no error is expected, so a refused form does not reach the
        // store.
        EXPECT_EQ(has_work(out.task), !c.error) << c.what;
        EXPECT_EQ(state.server_action, c.action) << c.what << ": the form stays until the result";
    }
}

TEST(ConnectUpdate, ProfileFormSubmissionErrors) {
    struct Case {
        const char* what;
        bool selected;
        std::optional<ServerCrudAction> action;
        const char* name;
        std::optional<std::string> error;
        // The line expected in the log, or null when nothing may be logged. A blank name is an
        // ordinary user mistake and is shown without a warning; the other errors come from states
        // in which the form should not have been submitted.
        const char* warning;
    };
    // The blank name holds a no-break space, so trimming must know Unicode white space and not
    // just ASCII blanks.
    const Case cases[] = {
        {"create", true, ServerCrudAction::Create{}, " hero ", std::nullopt, nullptr},
        {"edit ignores the name", true, ServerCrudAction::Edit{"hero"}, "", std::nullopt, nullptr},
        {"blank name", true, ServerCrudAction::Create{}, "\u00A0 ", "Profile name cannot be empty.", nullptr},
        {"no server", false, ServerCrudAction::Create{}, "hero", "Error: No server selected.",
         "Error: SubmitProfileForm called without a server selected."},
        {"no action", true, std::nullopt, "hero", "Unexpected error: No action in progress.",
         "Error: SubmitProfileForm called without a profile action set."},
        {"confirming", true, ServerCrudAction::ConfirmDelete{"hero"}, "hero",
         "Unexpected error: Cannot submit while confirming delete.",
         "Error: SubmitProfileForm called during ConfirmDelete state."},
    };
    for (const auto& c : cases) {
        tavrin_test::LogCapture log;
        State state = loaded({server("mud")});
        // loaded() selects the first server, so the case without a selection has to undo that.
        if (!c.selected) state.selected_server.reset();
        state.profile_action = c.action;
        state.profile_form.name = c.name;
        auto out = update(state, Message::SubmitProfileForm{});
        EXPECT_EQ(state.profile_error, c.error) << c.what;
        EXPECT_EQ(has_work(out.task), !c.error) << c.what;
        // Stays empty when the case has no warning, so the comparison also proves that nothing was
        // logged.
        std::vector<std::string> warnings;
        if (c.warning) warnings.push_back(c.warning);
        EXPECT_EQ(log.messages(kTarget), warnings) << c.what;
    }
}

TEST(ConnectUpdate, StoreFailuresKeepTheFormAndShowTheirText) {
    struct Case {
        Message msg;
        // Picks which action and which error the result concerns: the server's or the profile's.
        bool server_side;
        const char* error;
    };
    const Case cases[] = {
        {Message::ServerCreated{std::unexpected(std::string("e1"))}, true, "Failed to create server: e1"},
        {Message::ServerUpdated{std::unexpected(std::string("e2"))}, true, "Failed to update server: e2"},
        {Message::ProfileCreated{std::unexpected(std::string("e3"))}, false, "Failed to create profile: e3"},
        {Message::ProfileUpdated{std::unexpected(std::string("e4"))}, false, "Failed to update profile: e4"},
    };
    for (const auto& c : cases) {
        State state = loaded({server("mud")});
        // A reference into state, so the check after update() sees the action as the message left
        // it.
        auto& action = c.server_side ? state.server_action : state.profile_action;
        action = ServerCrudAction::Create{};
        // Both forms are filled in every case, because a failure on one side must not wipe what
        // was typed on the other.
        state.server_form.host = "typed host";
        state.profile_form.caption = "typed caption";
        update(state, c.msg);
        EXPECT_EQ(c.server_side ? state.server_error : state.profile_error, c.error);
        EXPECT_EQ(action, ServerCrudAction(ServerCrudAction::Create{})) << c.error;
        EXPECT_EQ(state.server_form.host, "typed host");
        EXPECT_EQ(state.profile_form.caption, "typed caption");
    }
}

TEST(ConnectUpdate, DeletingAServerMovesTheSelectionOnlyWhenItWasSelected) {
    State state = loaded({server("a"), server("b"), server("c")});
    // Caches b's list, so that its deletion below has an entry to remove.
    update(state, Message::ProfilesLoaded{"b", std::vector{profile("p")}});
    update(state, Message::SelectServer{"b"});

    state.server_action = ServerCrudAction::ConfirmDelete{"a"};
    // The selected server is b, so removing a leaves the selection alone and needs no load. The
    // confirmation closes all the same.
    EXPECT_TRUE(update(state, Message::ServerDeleted{std::string("a")}).task.is_none());
    EXPECT_EQ(server_names(state), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(state.selected_server, "b");
    EXPECT_FALSE(state.server_action);

    // Now the selected server goes. Its cached list is dropped with it, c takes over the
    // selection, and since c's profiles were not loaded yet, a load starts.
    auto out = update(state, Message::ServerDeleted{std::string("b")});
    EXPECT_TRUE(has_work(out.task));
    EXPECT_FALSE(state.profile_lists.contains("b"));
    EXPECT_EQ(state.selected_server, "c");
    EXPECT_EQ(state.profiles_loading_for, "c");

    // Nothing is left to select. The load for c was still marked as running, and that marker has
    // to go as well.
    update(state, Message::ServerDeleted{std::string("c")});
    EXPECT_TRUE(state.servers.empty());
    EXPECT_FALSE(state.selected_server);
    EXPECT_FALSE(state.profiles_loading_for);
}

TEST(ConnectUpdate, AFailedServerDeleteKeepsTheConfirmationWithItsError) {
    tavrin_test::LogCapture log;
    State state = loaded({server("a")});
    update(state, Message::RequestEditServer{"a"});
    update(state, Message::RequestConfirmDeleteServer{"a"});
    // Confirming just starts the work; the server leaves the list when the store reports success.
    EXPECT_TRUE(has_work(update(state, Message::ConfirmDeleteServer{"a"}).task));
    update(state, Message::ServerDeleted{std::unexpected(std::string("busy"))});
    // The dialog stays on the confirmation and does not return to the edit form it was opened
    // from. A failed profile delete behaves differently and goes back to Edit.
    EXPECT_EQ(state.server_action, ServerCrudAction(ServerCrudAction::ConfirmDelete{"a"}));
    EXPECT_EQ(state.server_error, "Failed to delete server: busy");
    EXPECT_EQ(server_names(state), (std::vector<std::string>{"a"}));
    EXPECT_EQ(log.messages(kTarget), (std::vector<std::string>{"Failed to delete server: busy"}));
    // Cancel closes it and clears the error.
    update(state, Message::CancelServerForm{});
    EXPECT_FALSE(state.server_action);
    EXPECT_FALSE(state.server_error);
}

TEST(ConnectUpdate, ProfileDeletionResults) {
    State state = loaded({server("a"), server("b")});
    update(state, Message::ProfilesLoaded{"a", std::vector{profile("p", "cap", "hi"), profile("q")}});
    // Opening the edit form copies the caption into profile_form and the send text into the
    // separate editor.
    update(state, Message::RequestEditProfile{"p"});
    EXPECT_EQ(state.send_on_connect_editor.text(), "hi");
    update(state, Message::RequestConfirmDeleteProfile{"p"});

    tavrin_test::LogCapture log;
    update(state, Message::ProfileDeleted{std::unexpected(std::string("locked"))});
    // The confirmation turns back into Edit for the same profile, and the form still has its
    // contents because asking for confirmation did not clear them.
    EXPECT_EQ(state.profile_action, ServerCrudAction(ServerCrudAction::Edit{"p"}));
    EXPECT_EQ(state.profile_error, "Failed to delete profile: locked");
    EXPECT_EQ(state.profile_form.caption, "cap") << "the edit form comes back as it was";

    // A result names its own server, whatever is selected now.
    update(state, Message::RequestConfirmDeleteProfile{"p"});
    update(state, Message::SelectServer{"b"});
    // The pair is server, then profile. The profile is removed from a's list although b is
    // selected by now.
    update(state, Message::ProfileDeleted{std::pair<std::string, std::string>("a", "p")});
    EXPECT_FALSE(state.profile_action);
    EXPECT_FALSE(state.profile_error);
    EXPECT_EQ(profile_names(state, "a"), (std::vector<std::string>{"q"}));

    update(state, Message::ProfileDeleted{std::pair<std::string, std::string>("gone", "p")});
    // Looks at the last line alone, because this capture has been open since before the failed
    // delete above.
    EXPECT_EQ(log.messages(kTarget).back(),
              "Warning: Server 'gone' not found in profile map when handling deletion of profile 'p'");

    // Without a selection the dialog cannot tell whose profile is meant, so it closes the
    // confirmation and shows an error instead of starting work.
    state.selected_server.reset();
    state.profile_action = ServerCrudAction::ConfirmDelete{"q"};
    EXPECT_TRUE(update(state, Message::ConfirmDeleteProfile{"q"}).task.is_none());
    EXPECT_FALSE(state.profile_action);
    EXPECT_EQ(state.profile_error, "Error: No server selected for deletion confirmation.");
}

TEST(ConnectUpdate, RequestsForMissingThingsOnlyWarn) {
    struct Case {
        std::optional<std::string> selected;
        // False leaves the selected server without a cached list, which is a different warning
        // from a list that lacks the profile.
        bool list_loaded;
        Message msg;
        const char* warning;
    };
    const Case cases[] = {
        {"a", true, Message::RequestEditServer{"nope"}, "Error: Requested to edit non-existent server 'nope'"},
        {std::nullopt, true, Message::RequestCreateProfile{}, "Error: Cannot create profile, no server selected."},
        {std::nullopt, true, Message::RequestEditProfile{"p"}, "Error: Cannot edit profile, no server selected."},
        {"a", false, Message::RequestEditProfile{"p"},
         "Error: Profile list not available for server 'a' when trying to edit profile 'p'"},
        {"a", true, Message::RequestEditProfile{"x"},
         "Error: Requested to edit non-existent profile 'x' in server 'a'"},
    };
    for (const auto& c : cases) {
        State state = loaded({server("a")});
        if (c.list_loaded) update(state, Message::ProfilesLoaded{"a", std::vector{profile("p")}});
        // Set after the list has arrived, so a case can have a cached list and still no selection.
        state.selected_server = c.selected;
        // Opened after the setup, so the exact comparison below covers the one request under test.
        tavrin_test::LogCapture log;
        auto out = update(state, c.msg);
        EXPECT_TRUE(out.task.is_none());
        EXPECT_FALSE(state.server_action);
        EXPECT_FALSE(state.profile_action);
        EXPECT_EQ(log.messages(kTarget), (std::vector<std::string>{c.warning}));
    }
}

TEST(ConnectUpdate, FormsOpenEmptyOrFilledAndTheActionsExcludeEachOther) {
    State state = loaded({server("a", "mud.example", 4000)});
    update(state, Message::ProfilesLoaded{"a", std::vector{profile("p", "The Hero", "connect p secret")}});

    update(state, Message::RequestEditServer{"a"});
    EXPECT_EQ(state.server_form.host, "mud.example");
    // The form holds the port as text, because the user may type something that is not a number.
    EXPECT_EQ(state.server_form.port, "4000");
    EXPECT_FALSE(state.profiles_loading_for);

    // Opening a profile form closes the server form.
    update(state, Message::RequestEditProfile{"p"});
    EXPECT_FALSE(state.server_action);
    EXPECT_EQ(state.profile_form.caption, "The Hero");
    EXPECT_EQ(state.send_on_connect_editor.text(), "connect p secret");
    // The revision tells text set by the dialog from text typed by the user: filling or emptying
    // the editor changes it, an edit does not.
    Revision filled = state.send_on_connect_editor.revision();
    update(state, Message::UpdateProfileFormSendOnConnect{EditorContent::Edit{"connect p other"}});
    EXPECT_EQ(state.send_on_connect_editor.revision(), filled) << "an edit keeps the content's revision";

    // The create form after an edit starts with three empty fields.
    update(state, Message::RequestCreateProfile{});
    // The name, caption and send text of the profile edited before must not leak into a new one.
    EXPECT_EQ(state.profile_form.name, "");
    EXPECT_EQ(state.profile_form.caption, "");
    EXPECT_EQ(state.send_on_connect_editor.text(), "");
    EXPECT_NE(state.send_on_connect_editor.revision(), filled);

    // Asking to delete a server closes the profile form.
    update(state, Message::RequestConfirmDeleteServer{"a"});
    // At most one of the two actions is open, so a server confirmation ends the profile form just
    // as a profile form ended the server form above.
    EXPECT_FALSE(state.profile_action);

    // New Server forgets the selection.
    update(state, Message::RequestCreateServer{});
    EXPECT_EQ(state.server_action, ServerCrudAction(ServerCrudAction::Create{}));
    EXPECT_FALSE(state.selected_server);
}

TEST(ConnectUpdate, ConnectAndCloseRaiseEventsWithoutTasks) {
    State state = loaded({server("a")});
    // Both actions are set by hand, a combination the request messages avoid, to show which of
    // them connecting clears.
    state.server_action = ServerCrudAction::Edit{"a"};
    state.profile_action = ServerCrudAction::Create{};
    state.server_error = "x";
    auto connect = update(state, Message::ConnectProfile{"a", "hero"});
    // The event is dereferenced next, so the test must stop here if there is none. The pointer
    // from get_if points into connect, which has to stay alive while it is used.
    ASSERT_TRUE(connect.event);
    auto* request = get_if<Event::Connect>(*connect.event);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->server, "a");
    EXPECT_EQ(request->profile, "hero");
    EXPECT_TRUE(connect.task.is_none());
    EXPECT_FALSE(state.server_action);
    EXPECT_FALSE(state.server_error);
    EXPECT_EQ(state.profile_action, ServerCrudAction(ServerCrudAction::Create{})) << "a profile form stays";

    auto close = update(state, Message::CloseRequested{});
    ASSERT_TRUE(close.event);
    EXPECT_TRUE(holds<Event::CloseModalRequested>(*close.event));
}

TEST(ConnectUpdate, ServerErrorIsClearedFirstBySidePathsOnly) {
    State state = loaded({server("a")});
    state.server_error = "shown";
    // A keystroke in the profile form has nothing to do with servers, yet it clears the server
    // error.
    update(state, Message::UpdateProfileFormField{ProfileFormField::Caption, "c"});
    EXPECT_FALSE(state.server_error);

    state.server_error = "shown";
    state.profile_error = "profile";
    // Selecting a server clears the server error in the same way but leaves the profile error
    // standing.
    update(state, Message::SelectServer{"a"});
    EXPECT_FALSE(state.server_error);
    EXPECT_EQ(state.profile_error, "profile") << "only the profile messages that say so clear it";
}

// The store tasks against a real data folder.
TEST(ConnectStoreTasks, RunTheStoreOnTheirOwnAndReportItsOutermostMessage) {
    // Has to exist before the first task runs, so that the store works in the temporary folder.
    tavrin_test::TempHome home;
    State state;
    // run_task returns the messages the task produced. An empty server list starts no load, so
    // there are none.
    auto servers = run_task(update(state, Message::ServersLoaded{std::vector<Server>{}}).task);
    EXPECT_TRUE(servers.empty());

    state.server_action = ServerCrudAction::Create{};
    // The blanks around name and host are removed on submit: the folder is called alpha and the
    // file holds the bare address.
    state.server_form = {.name = " alpha ", .host = " 127.0.0.1 ", .port = "4000"};
    auto created = run_task(update(state, Message::SubmitServerForm{}).task);
    ASSERT_EQ(created.size(), 1u);
    // Feeding the result back selects alpha and returns the task that loads its profiles. That
    // task is run at once, and its message is applied further down.
    auto load = run_task(update(state, std::move(created[0])).task);
    EXPECT_EQ(state.selected_server, "alpha");
    // Compared as exact text, which fixes the key order, the indentation and the missing newline
    // at the end.
    EXPECT_EQ(tavrin_test::read_file(home.data_folder() / "alpha" / "server.json"),
              "{\n  \"host\": \"127.0.0.1\",\n  \"port\": 4000\n}");
    ASSERT_EQ(load.size(), 1u);
    update(state, std::move(load[0]));
    EXPECT_TRUE(state.profile_lists.at("alpha").empty());

    // Has to come before the form is filled, because it empties the fields.
    update(state, Message::RequestCreateProfile{});
    state.profile_form = {.name = "hero", .caption = " The Hero "};
    // The send text goes through the editor's message and not through profile_form, where the name
    // and caption are set.
    update(state, Message::UpdateProfileFormSendOnConnect{EditorContent::Edit{"connect hero\nsecret \n"}});
    for (auto& msg : run_task(update(state, Message::SubmitProfileForm{}).task)) update(state, std::move(msg));
    EXPECT_EQ(profile_names(state, "alpha"), (std::vector<std::string>{"hero"}));
    // Read back from disk, so this checks what was stored and not what the dialog remembers. The
    // caption was trimmed on the way.
    auto stored = tavrin_core::models::profile::load_profile("alpha", "hero");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->config.caption, "The Hero");
    EXPECT_EQ(stored->config.send_on_connect, "connect hero\nsecret \n") << "sent as typed, not trimmed";

    state.server_action = ServerCrudAction::Create{};
    // The name is not blank, so the dialog accepts it and starts a task. The store is what refuses
    // the space, and its text appears after the dialog's own prefix.
    state.server_form = {.name = "bad name", .host = "h", .port = "1"};
    auto failed = run_task(update(state, Message::SubmitServerForm{}).task);
    ASSERT_EQ(failed.size(), 1u);
    update(state, std::move(failed[0]));
    EXPECT_EQ(
        state.server_error,
        "Failed to create server: Invalid server name: 'bad name'. Use only alphanumeric, underscore, or hyphen.");

    update(state, Message::RequestConfirmDeleteServer{"alpha"});
    for (auto& msg : run_task(update(state, Message::ConfirmDeleteServer{"alpha"}).task)) update(state, std::move(msg));
    // The folder goes together with the hero profile saved for that server.
    EXPECT_FALSE(std::filesystem::exists(home.data_folder() / "alpha"));
    EXPECT_TRUE(state.servers.empty());
    EXPECT_FALSE(state.selected_server);
}

TEST(ConnectTrim, UnicodeWhiteSpaceAtBothEnds) {
    // Covers an ideographic space, a tab, a no-break space and a newline at the ends, while the
    // blank between a and b stays.
    EXPECT_EQ(trim_white_space("\u3000\t a b \u00A0\n"), "a b");
    // The letter takes two bytes in UTF-8, so trimming must work on whole characters and not cut
    // into it.
    EXPECT_EQ(trim_white_space("é"), "é");
    // A line separator counts as white space, and text made of nothing else trims to an empty
    // string.
    EXPECT_EQ(trim_white_space(" \u2028 "), "");
}

}  // namespace
