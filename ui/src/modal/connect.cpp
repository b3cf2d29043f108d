/*
 * Keeps the state of a dialog for choosing, creating, editing and deleting servers and their
 * profiles. `update` passes each message to a `Handler`, which changes the state and may return a
 * task for the store or an event for the owner. Store work runs through `store_task` and comes
 * back as a result message, so a form or confirmation stays open until its answer arrives and a
 * failure can be shown on it. Profiles are cached per server in `profile_lists`, and
 * `profiles_loading_for` names the server whose load is being awaited. The handlers for selecting,
 * creating and deleting have to keep the selection, the cache and the open form in step.
 */
#include "ui/src/modal/connect.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "core/src/tagged_union.h"
#include "platform/logging/src/logging.h"

namespace tavrin_ui::modal::connect {

namespace {

constexpr const char* kLog = "tavrin_ui::modal::connect";

namespace server_store = tavrin_core::models::server;
namespace profile_store = tavrin_core::models::profile;

// Runs a blocking store operation on the worker pool; a failure becomes its
// outermost message.
template <typename Wrap, typename Operation>
gui::Task<Message> store_task(Operation operation, Wrap wrap) {
    // The operation and the wrapper are moved into the lambda because they run after this function
    // has returned, so neither may refer to the caller's locals or to `State`.
    return gui::Task<Message>::perform([operation = std::move(operation), wrap = std::move(wrap)]() mutable -> Message {
        auto outcome = operation();
        using Value = typename decltype(outcome)::value_type;
        // Only the error's text crosses into the message; handlers see a string and never the
        // store's error type.
        if (!outcome) return wrap(StoreResult<Value>(std::unexpected(outcome.error().message())));
        return wrap(StoreResult<Value>(std::move(*outcome)));
    });
}

// Byte order puts capitals before small letters: "Zeta" sorts before "alpha". Records of equal
// name keep their order.
template <typename Record>
void sort_by_name(std::vector<Record>& records) {
    // std::string compares bytes as unsigned: UTF-8 byte order.
    std::ranges::stable_sort(records, {}, &Record::name);
}

// The pointer leads into the vector, so it is valid only until records are added, removed or
// sorted. Null when no record has the name; the first one wins when several do.
template <typename Record>
Record* find_by_name(std::vector<Record>& records, const std::string& name) {
    auto it = std::ranges::find(records, name, &Record::name);
    return it == records.end() ? nullptr : &*it;
}

void empty_server_form(State& state) {
    state.server_form = ServerConfigFormData{};
}

// The send-on-connect text lives in its own editor, outside `profile_form`, so both have to be
// reset together.
void empty_profile_form(State& state) {
    state.profile_form = ProfileConfigFormData{};
    state.send_on_connect_editor = EditorContent();
}

// No server action: the selected server's details come back.
void close_server_form(State& state) {
    state.server_action.reset();
    empty_server_form(state);
    state.server_error.reset();
}

void close_profile_form(State& state) {
    state.profile_action.reset();
    empty_profile_form(state);
    state.profile_error.reset();
}

// Selects `name` and loads its profiles whatever the cache holds.
gui::Task<Message> select_and_load(State& state, const std::string& name) {
    state.selected_server = name;
    state.profiles_loading_for = name;
    return load_profiles_async(name);
}

// Forgets which load is awaited but does not cancel it: a result that still arrives is cached by
// the `ProfilesLoaded` handler.
void clear_selection(State& state) {
    state.selected_server.reset();
    state.profiles_loading_for.reset();
}

std::string configuration_error(const platform::validation::ValidationErrors& errors) {
    return "Configuration error: " + errors.to_string();
}

// False when no action is set, so callers need no separate check.
template <typename Action>
bool action_is(const std::optional<ServerCrudAction>& action) {
    return action && tavrin_core::holds<Action>(*action);
}

// The update of one message, with the state and the result to fill in.
struct Handler {
    // Made afresh for each message. The handlers take their message by mutable reference, so they
    // may move strings and records out of it.
    State& state;
    Update out;

    // A failure keeps the servers and the selection as they were. A success drops every cached
    // profile list, as the lists belong to the old set of servers, then selects the first server
    // or nothing.
    void operator()(Message::ServersLoaded& msg) {
        state.servers_loading = false;
        if (!msg.result) {
            state.server_error = "Error loading servers: " + msg.result.error();
            TLOG_WARN(kLog, "{}", *state.server_error);
            return;
        }
        state.servers = std::move(*msg.result);
        state.profile_lists.clear();
        close_server_form(state);
        if (state.servers.empty())
            clear_selection(state);
        else
            out.task = select_and_load(state, state.servers.front().name);
    }

    void operator()(Message::ProfilesLoaded& msg) {
        // Cleared only when the answer is for the awaited server. If A is selected and then B
        // before A's answer is in, A's list is cached while `profiles_loading_for` stays at B
        // until B's own answer.
        if (state.profiles_loading_for == msg.server) state.profiles_loading_for.reset();
        // A failed load leaves no new cache entry, so selecting an uncached server again later
        // starts another load.
        if (!msg.result) {
            state.profile_error = "Error loading profiles for '" + msg.server + "': " + msg.result.error();
            TLOG_WARN(kLog, "{}", *state.profile_error);
            return;
        }
        sort_by_name(*msg.result);
        state.profile_lists[msg.server] = std::move(*msg.result);
    }

    void operator()(Message::SelectServer& msg) {
        if (state.selected_server == msg.name) return;
        state.selected_server = msg.name;
        // An entry in the cache counts as loaded even when its list is empty, so a server without
        // profiles is not loaded again on each selection.
        if (state.profile_lists.contains(msg.name)) return;
        state.profiles_loading_for = msg.name;
        out.task = load_profiles_async(msg.name);
    }

    void operator()(Message::CloseRequested&) { out.event = Event::CloseModalRequested{}; }

    // Any open server form is discarded; the names are moved into the event for the owner to act
    // on.
    void operator()(Message::ConnectProfile& msg) {
        close_server_form(state);
        out.event = Event::Connect{std::move(msg.server), std::move(msg.profile)};
    }

    void operator()(Message::RequestCreateServer&) {
        state.server_action = ServerCrudAction::Create{};
        empty_server_form(state);
        clear_selection(state);
    }

    void operator()(Message::RequestEditServer& msg) {
        // Points into `state.servers`, which must stay unchanged until the form has been filled
        // from it.
        const Server* server = find_by_name(state.servers, msg.name);
        if (!server) {
            TLOG_WARN(kLog, "Error: Requested to edit non-existent server '{}'", msg.name);
            return;
        }
        state.server_action = ServerCrudAction::Edit{msg.name};
        state.server_form = ServerConfigFormData{
            .name = server->name, .host = server->config.host, .port = std::to_string(server->config.port)};
        state.selected_server = msg.name;
        // The dialog no longer waits for a load, though a result already on its way is still
        // cached.
        state.profiles_loading_for.reset();
    }

    // Only opens the question; the store is not touched until `ConfirmDeleteServer`. An open
    // profile form is closed by dropping its action.
    void operator()(Message::RequestConfirmDeleteServer& msg) {
        state.server_action = ServerCrudAction::ConfirmDelete{msg.name};
        state.profile_action.reset();
    }

    // The server stays in the list and the question stays open until `ServerDeleted` reports the
    // outcome.
    void operator()(Message::ConfirmDeleteServer& msg) { out.task = delete_server_async(msg.name); }

    // Text is kept just as typed; trimming and checks wait for the submit, so a half-typed value
    // is no error.
    void operator()(Message::UpdateServerFormField& msg) {
        switch (msg.field) {
            case ServerFormField::Name: state.server_form.name = std::move(msg.text); break;
            case ServerFormField::Host: state.server_form.host = std::move(msg.text); break;
            case ServerFormField::Port: state.server_form.port = std::move(msg.text); break;
        }
    }

    // Checks run in order and stop at the first failure: the action, then the port, then the whole
    // config, and last the name, which matters only for a new server. The form stays open while
    // the store works, and a success message closes it.
    void operator()(Message::SubmitServerForm&) {
        state.server_error.reset();
        if (!state.server_action) {
            TLOG_WARN(kLog, "Error: SubmitServerForm called without a ServerCrudAction set.");
            state.server_error = "Unexpected error: No action in progress.";
            return;
        }
        if (action_is<ServerCrudAction::ConfirmDelete>(state.server_action)) {
            TLOG_WARN(kLog, "Error: SubmitServerForm called during ConfirmDelete state.");
            state.server_error = "Unexpected error: Cannot submit while confirming delete.";
            return;
        }
        auto port = parse_port(state.server_form.port);
        if (!port) {
            state.server_error = "Invalid port number. Must be between 1 and 65535.";
            return;
        }
        // Trimmed before validation, so what is checked is exactly what is sent to the store.
        ServerConfig config{.host = trim_white_space(state.server_form.host), .port = *port};
        if (auto valid = server_store::validate(config); !valid) {
            state.server_error = configuration_error(valid.error());
            return;
        }
        if (auto* edit = tavrin_core::get_if<ServerCrudAction::Edit>(*state.server_action)) {
            // A server keeps its name: the form's name text is not used.
            out.task = update_server_async(edit->name, std::move(config));
            return;
        }
        // "  Main " becomes "Main", and a name of spaces alone becomes empty and is refused.
        std::string name = trim_white_space(state.server_form.name);
        if (name.empty()) {
            state.server_error = "Server name cannot be empty.";
            return;
        }
        out.task = create_server_async(std::move(name), std::move(config));
    }

    void operator()(Message::CancelServerForm&) { close_server_form(state); }

    void operator()(Message::ServerCreated& msg) {
        if (!msg.result) {
            state.server_error = "Failed to create server: " + msg.result.error();
            return;
        }
        close_server_form(state);
        // Copied first, because the record is moved into the list on the next line and the name is
        // still needed to select it.
        std::string name = msg.result->name;
        // Appended and then sorted, so the list stays in name order. Sorting moves records about,
        // which is why the selection is kept by name and not by position.
        state.servers.push_back(std::move(*msg.result));
        sort_by_name(state.servers);
        out.task = select_and_load(state, name);
    }

    void operator()(Message::ServerUpdated& msg) {
        if (!msg.result) {
            state.server_error = "Failed to update server: " + msg.result.error();
            return;
        }
        // Closing the form drops the `Edit` action; everything needed from here on comes from the
        // result.
        close_server_form(state);
        std::string name = msg.result->name;
        // Replaced in place with no new sort: the name it is found by is also the sort key, so its
        // position stays right.
        if (Server* existing = find_by_name(state.servers, name))
            *existing = std::move(*msg.result);
        else
            TLOG_WARN(kLog, "Error: Updated server '{}' not found in list after update.", name);
        state.selected_server = name;
    }

    void operator()(Message::ServerDeleted& msg) {
        if (!msg.result) {
            // The confirmation stays open and shows the error under its question.
            state.server_error = "Failed to delete server: " + msg.result.error();
            TLOG_WARN(kLog, "{}", *state.server_error);
            return;
        }
        const std::string& name = *msg.result;
        state.server_error.reset();
        state.server_action.reset();
        std::erase_if(state.servers, [&](const Server& s) { return s.name == name; });
        state.profile_lists.erase(name);
        // Deleting a server that is not selected leaves the selection alone. Otherwise the first
        // remaining server is selected and its profiles are loaded again, cached or not.
        if (state.selected_server != name) return;
        if (state.servers.empty())
            clear_selection(state);
        else
            out.task = select_and_load(state, state.servers.front().name);
    }

    // A profile belongs to the selected server, so nothing opens without one. Dropping the server
    // action makes the profile form take the place of a server form.
    void operator()(Message::RequestCreateProfile&) {
        if (!state.selected_server) {
            TLOG_WARN(kLog, "Error: Cannot create profile, no server selected.");
            return;
        }
        state.profile_action = ServerCrudAction::Create{};
        empty_profile_form(state);
        state.profile_error.reset();
        state.server_action.reset();
    }

    void operator()(Message::RequestEditProfile& msg) {
        if (!state.selected_server) {
            TLOG_WARN(kLog, "Error: Cannot edit profile, no server selected.");
            return;
        }
        const std::string& server = *state.selected_server;
        // The form is filled from the cached list and not from the store, so editing works only
        // once that server's profiles have been loaded.
        auto list = state.profile_lists.find(server);
        if (list == state.profile_lists.end()) {
            TLOG_WARN(kLog, "Error: Profile list not available for server '{}' when trying to edit profile '{}'",
                      server, msg.name);
            return;
        }
        const Profile* profile = find_by_name(list->second, msg.name);
        if (!profile) {
            TLOG_WARN(kLog, "Error: Requested to edit non-existent profile '{}' in server '{}'", msg.name, server);
            return;
        }
        state.profile_action = ServerCrudAction::Edit{msg.name};
        // A fresh revision each time the form is filled: opening the same profile twice gives
        // equal texts but different revisions.
        state.profile_form = ProfileConfigFormData{
            .name = profile->name, .caption = profile->config.caption, .revision = next_revision()};
        state.send_on_connect_editor = EditorContent::with_text(profile->config.send_on_connect);
        state.profile_error.reset();
        state.server_action.reset();
    }

    // Replaces the `Edit` action but leaves the form's fields and editor as they are, so a failed
    // deletion can bring the edit form back with its contents.
    void operator()(Message::RequestConfirmDeleteProfile& msg) {
        state.profile_action = ServerCrudAction::ConfirmDelete{msg.name};
        state.profile_error.reset();
    }

    void operator()(Message::ConfirmDeleteProfile& msg) {
        state.profile_error.reset();
        if (!state.selected_server) {
            TLOG_WARN(kLog, "Error: Cannot delete profile, no server selected during confirmation.");
            state.profile_error = "Error: No server selected for deletion confirmation.";
            state.profile_action.reset();
            return;
        }
        // The question stays open until `ProfileDeleted` arrives. Both names are copied into the
        // task, so a later change of selection does not redirect the deletion.
        out.task = delete_profile_async(*state.selected_server, msg.name);
    }

    void operator()(Message::UpdateProfileFormField& msg) {
        switch (msg.field) {
            case ProfileFormField::Name: state.profile_form.name = std::move(msg.text); break;
            case ProfileFormField::Caption: state.profile_form.caption = std::move(msg.text); break;
        }
        // The error came from an earlier attempt; it goes as soon as a field is changed.
        state.profile_error.reset();
    }

    void operator()(Message::UpdateProfileFormSendOnConnect& msg) {
        state.send_on_connect_editor.perform(std::move(msg.action));
    }

    // Needs a selected server and a create or edit action, in that order, before the form is read
    // at all. As with servers, the form closes only when the store reports success.
    void operator()(Message::SubmitProfileForm&) {
        state.profile_error.reset();
        if (!state.selected_server) {
            TLOG_WARN(kLog, "Error: SubmitProfileForm called without a server selected.");
            state.profile_error = "Error: No server selected.";
            return;
        }
        if (!state.profile_action) {
            TLOG_WARN(kLog, "Error: SubmitProfileForm called without a profile action set.");
            state.profile_error = "Unexpected error: No action in progress.";
            return;
        }
        if (action_is<ServerCrudAction::ConfirmDelete>(state.profile_action)) {
            TLOG_WARN(kLog, "Error: SubmitProfileForm called during ConfirmDelete state.");
            state.profile_error = "Unexpected error: Cannot submit while confirming delete.";
            return;
        }
        // The caption is trimmed, but the send-on-connect text is taken exactly as it stands in
        // the editor, line breaks and outer spaces included.
        ProfileConfig config{.caption = trim_white_space(state.profile_form.caption),
                             .send_on_connect = state.send_on_connect_editor.text()};
        if (auto valid = profile_store::validate(config); !valid) {
            state.profile_error = configuration_error(valid.error());
            return;
        }
        const std::string& server = *state.selected_server;
        // An edit takes the profile's name from the action, not from the form, so a changed name
        // field does not rename the profile. The name check below is for new profiles only.
        if (auto* edit = tavrin_core::get_if<ServerCrudAction::Edit>(*state.profile_action)) {
            out.task = update_profile_async(server, edit->name, std::move(config));
            return;
        }
        std::string name = trim_white_space(state.profile_form.name);
        if (name.empty()) {
            state.profile_error = "Profile name cannot be empty.";
            return;
        }
        out.task = create_profile_async(server, std::move(name), std::move(config));
    }

    void operator()(Message::CancelProfileForm&) { close_profile_form(state); }

    void operator()(Message::ProfileCreated& msg) {
        if (!msg.result) {
            state.profile_error = "Failed to create profile: " + msg.result.error();
            return;
        }
        close_profile_form(state);
        if (!state.selected_server) {
            TLOG_WARN(kLog, "Error: No server selected after profile creation finished.");
            return;
        }
        auto list = state.profile_lists.find(*state.selected_server);
        // No list is started from this one profile: `SelectServer` takes any entry as fully loaded
        // and would then not fetch the others.
        if (list == state.profile_lists.end()) {
            TLOG_WARN(kLog, "Error: Server '{}' not found in profile map after creating profile '{}'",
                      *state.selected_server, msg.result->name);
            return;
        }
        list->second.push_back(std::move(*msg.result));
        sort_by_name(list->second);
    }

    void operator()(Message::ProfileUpdated& msg) {
        if (!msg.result) {
            state.profile_error = "Failed to update profile: " + msg.result.error();
            return;
        }
        close_profile_form(state);
        if (!state.selected_server) {
            TLOG_WARN(kLog, "Error: No server selected after profile update finished.");
            return;
        }
        const std::string& server = *state.selected_server;
        auto list = state.profile_lists.find(server);
        if (list == state.profile_lists.end()) {
            TLOG_WARN(kLog, "Error: Server '{}' not found in profile map after updating profile '{}'", server,
                      msg.result->name);
            return;
        }
        // The result's name is read for the lookup before the record is moved over the old one;
        // the warning below may still read it because no move happened on that path.
        if (Profile* existing = find_by_name(list->second, msg.result->name)) {
            *existing = std::move(*msg.result);
            sort_by_name(list->second);
        } else {
            TLOG_WARN(kLog, "Error: Updated profile '{}' not found in list for server '{}'", msg.result->name, server);
        }
    }

    // The result carries the server's name as well as the profile's, so the right list is found
    // even if another server was selected in the meantime.
    void operator()(Message::ProfileDeleted& msg) {
        if (!msg.result) {
            state.profile_error = "Failed to delete profile: " + msg.result.error();
            TLOG_WARN(kLog, "{}", *state.profile_error);
            // The edit form the deletion was asked from comes back, with the error under it.
            if (auto* confirm = state.profile_action
                                    ? tavrin_core::get_if<ServerCrudAction::ConfirmDelete>(*state.profile_action)
                                    : nullptr)
                state.profile_action = ServerCrudAction::Edit{confirm->name};
            return;
        }
        // These names refer into the message, which outlives this handler, so clearing
        // `profile_action` below does not disturb them.
        const auto& [server, profile] = *msg.result;
        state.profile_error.reset();
        state.profile_action.reset();
        auto list = state.profile_lists.find(server);
        if (list == state.profile_lists.end()) {
            TLOG_WARN(kLog, "Warning: Server '{}' not found in profile map when handling deletion of profile '{}'",
                      server, profile);
            return;
        }
        std::erase_if(list->second, [&](const Profile& p) { return p.name == profile; });
    }
};

// The four exceptions deal with the error themselves: they set a new one on failure and clear it
// on success or on starting. For the rest, `ConfirmDeleteServer` for example, an old error
// disappears as soon as the player does something else.
bool clears_server_error_first(const Message& msg) {
    return !(tavrin_core::holds<Message::SubmitServerForm>(msg) || tavrin_core::holds<Message::ServerCreated>(msg) ||
             tavrin_core::holds<Message::ServerUpdated>(msg) || tavrin_core::holds<Message::ServerDeleted>(msg));
}

// Unicode White_Space at the start of `text`: its length in bytes, or 0.
std::size_t white_space_prefix(std::string_view text) {
    static constexpr std::string_view kMultiByte[] = {
        "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    if (text.empty()) return 0;
    // The white space that takes one byte; the table covers the characters that take two or three
    // in UTF-8.
    if (std::string_view(" \t\n\v\f\r").find(text.front()) != std::string_view::npos) return 1;
    for (auto space : kMultiByte)
        if (text.starts_with(space)) return space.size();
    return 0;
}

// Tries the last one, two and three bytes, three being the longest entry. The match must fill the
// whole tail: for "a" followed by U+00A0 the last byte alone matches nothing and the last two do,
// giving 2. For " x" the two-byte tail starts with a space of length 1, not 2, so the result is 0.
std::size_t white_space_suffix(std::string_view text) {
    for (std::size_t len = 1; len <= 3 && len <= text.size(); ++len)
        if (white_space_prefix(text.substr(text.size() - len)) == len) return len;
    return 0;
}

}  // namespace

// Starts at 1 and counts up for the whole program; the atomic increment keeps values distinct even
// when several threads ask.
Revision next_revision() {
    static std::atomic<Revision> counter{0};
    return ++counter;
}

EditorContent EditorContent::with_text(std::string text) {
    EditorContent content;
    content.text_ = std::move(text);
    return content;
}

// Removes one character at a time from each end until none is white space, so " a b " becomes "a
// b". Text of white space alone ends up empty, where both helpers return 0 and the loops stop.
std::string trim_white_space(std::string_view text) {
    while (std::size_t n = white_space_prefix(text)) text.remove_prefix(n);
    while (std::size_t n = white_space_suffix(text)) text.remove_suffix(n);
    return std::string(text);
}

// Accepts digits with an optional single plus sign and outer white space: " +4000 " gives 4000 and
// "0080" gives 80, while "-5", "++5" and "80a" give nothing.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    std::string trimmed = trim_white_space(text);
    std::string_view digits = trimmed;
    // `std::from_chars` does not accept a leading plus, so it is taken off here.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint16_t port = 0;
    // Parsing straight into 16 bits makes the range check: "70000" exceeds 65535 and comes back as
    // an error.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return port;
}

Update update(State& state, Message msg) {
    // Must run before the handler, or it would wipe out an error the handler has just set.
    if (clears_server_error_first(msg)) state.server_error.reset();
    Handler handler{state, {}};
    // The handler is passed as an lvalue, so `out` is filled on this very object; being a member,
    // it needs the explicit move on return.
    std::visit(handler, msg.value);
    return std::move(handler.out);
}

// Changes no state itself; the answer takes effect when `ServersLoaded` is passed to `update`.
gui::Task<Message> load_servers_async() {
    return store_task([] { return server_store::load_servers(); },
                      [](auto result) { return Message::ServersLoaded{std::move(result)}; });
}

// The name is captured twice, for the store call and for the message. `ProfilesLoaded` needs it on
// failure too, when the result holds only an error text.
gui::Task<Message> load_profiles_async(std::string server) {
    return store_task([server] { return profile_store::load_profiles(server); },
                      [server](auto result) {
                          return Message::ProfilesLoaded{server, std::move(result)};
                      });
}

gui::Task<Message> create_server_async(std::string name, ServerConfig config) {
    return store_task(
        [name = std::move(name), config = std::move(config)] { return server_store::create_server(name, config); },
        [](auto result) { return Message::ServerCreated{std::move(result)}; });
}

// The name picks the server to update and the config replaces its settings; there is no parameter
// for a new name.
gui::Task<Message> update_server_async(std::string name, ServerConfig config) {
    return store_task(
        [name = std::move(name), config = std::move(config)] { return server_store::update_server(name, config); },
        [](auto result) { return Message::ServerUpdated{std::move(result)}; });
}

// On success the result is the deleted server's name, which the `ServerDeleted` handler uses to
// drop the record and its cached profiles.
gui::Task<Message> delete_server_async(std::string name) {
    return store_task([name = std::move(name)] { return server_store::delete_server(name); },
                      [](auto result) { return Message::ServerDeleted{std::move(result)}; });
}

gui::Task<Message> create_profile_async(std::string server, std::string profile, ProfileConfig config) {
    return store_task([server = std::move(server), profile = std::move(profile),
                       config = std::move(config)] { return profile_store::create_profile(server, profile, config); },
                      [](auto result) { return Message::ProfileCreated{std::move(result)}; });
}

gui::Task<Message> update_profile_async(std::string server, std::string profile, ProfileConfig config) {
    return store_task([server = std::move(server), profile = std::move(profile),
                       config = std::move(config)] { return profile_store::update_profile(server, profile, config); },
                      [](auto result) { return Message::ProfileUpdated{std::move(result)}; });
}

// On success the result is a pair of server and profile names, so the handler does not depend on
// the current selection.
gui::Task<Message> delete_profile_async(std::string server, std::string profile) {
    return store_task([server = std::move(server),
                       profile = std::move(profile)] { return profile_store::delete_profile(server, profile); },
                      [](auto result) { return Message::ProfileDeleted{std::move(result)}; });
}

}  // namespace tavrin_ui::modal::connect
