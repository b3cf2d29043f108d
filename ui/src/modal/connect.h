#pragma once
// The connect dialog's state and update: the game servers of the data folder and
// the character profiles of the selected server, the forms that create and edit
// them, the delete confirmations, and the pick of a profile to connect with.
//
// Owned by the main window's modal host and touched on the UI thread only. The
// dialog never touches a file: every store operation is a task on the worker pool
// whose outcome comes back as a message (in the order the tasks finish; the state
// accepts any order). Errors become the texts `server_error` and `profile_error`,
// warnings go to the log under "tavrin_ui::modal::connect".

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/tagged_union.h"
#include "platform/gui/src/task.h"

namespace tavrin_ui::modal::connect {

using tavrin_core::models::profile::Profile;
using tavrin_core::models::profile::ProfileConfig;
using tavrin_core::models::server::Server;
using tavrin_core::models::server::ServerConfig;

// A store outcome as the dialog sees it: the value, or the failure's outermost message.
template <typename T>
using StoreResult = std::expected<T, std::string>;

// Texts replaced as a whole (a form emptied or filled from a record) get a new
// revision: every new form value or editor content takes one; the user's own edits
// keep it. A view overwrites its inputs only when the revision moved on, so it
// never undoes typing the update has not seen yet.
using Revision = std::uint64_t;
Revision next_revision();

// What one side of the dialog is doing (servers and profiles share the type).
struct ServerCrudAction {
    struct Create {
        bool operator==(const Create&) const = default;
    };
    struct Edit {
        std::string name;
        bool operator==(const Edit&) const = default;
    };
    struct ConfirmDelete {
        std::string name;
        bool operator==(const ConfirmDelete&) const = default;
    };

    using Value = std::variant<Create, Edit, ConfirmDelete>;
    Value value;

    TAVRIN_TAGGED_UNION(ServerCrudAction)
    bool operator==(const ServerCrudAction&) const = default;
};

struct ServerConfigFormData {
    std::string name;
    std::string host;
    std::string port;  // text until the form is submitted
    Revision revision = next_revision();
};

struct ProfileConfigFormData {
    std::string name;
    std::string caption;
    Revision revision = next_revision();
};

// The multi-line editor of the text to send on connect. The editor widget keeps
// its own cursor and selection; an edit arrives as the editor's text after it.
class EditorContent {
public:
    // An empty content.
    EditorContent() = default;
    static EditorContent with_text(std::string text);

    struct Edit {
        std::string text;  // the editor's whole text after the user's edit
    };
    void perform(Edit edit) { text_ = std::move(edit.text); }

    const std::string& text() const { return text_; }
    Revision revision() const { return revision_; }

private:
    std::string text_;
    Revision revision_ = next_revision();
};

enum class ServerFormField { Name, Host, Port };
enum class ProfileFormField { Name, Caption };

struct State {
    std::optional<ServerCrudAction> server_action;
    std::optional<ServerCrudAction> profile_action;
    std::vector<Server> servers;
    ServerConfigFormData server_form;
    ProfileConfigFormData profile_form;
    EditorContent send_on_connect_editor;
    std::optional<std::string> selected_server;
    std::optional<std::string> profiles_loading_for;
    std::optional<std::string> server_error;
    std::optional<std::string> profile_error;
    std::map<std::string, std::vector<Profile>> profile_lists;
    bool servers_loading = true;
};

struct Message {
    struct ServersLoaded {
        StoreResult<std::vector<Server>> result;
    };
    struct ProfilesLoaded {
        std::string server;
        StoreResult<std::vector<Profile>> result;
    };
    struct SelectServer {
        std::string name;
    };
    struct CloseRequested {};
    struct ConnectProfile {
        std::string server;
        std::string profile;
    };
    struct RequestCreateServer {};
    struct RequestEditServer {
        std::string name;
    };
    struct RequestConfirmDeleteServer {
        std::string name;
    };
    struct ConfirmDeleteServer {
        std::string name;
    };
    struct UpdateServerFormField {
        ServerFormField field;
        std::string text;
    };
    struct SubmitServerForm {};
    struct CancelServerForm {};
    struct ServerCreated {
        StoreResult<Server> result;
    };
    struct ServerUpdated {
        StoreResult<Server> result;
    };
    struct ServerDeleted {
        StoreResult<std::string> result;
    };
    struct RequestCreateProfile {};
    struct RequestEditProfile {
        std::string name;
    };
    struct RequestConfirmDeleteProfile {
        std::string name;
    };
    struct ConfirmDeleteProfile {
        std::string name;
    };
    struct UpdateProfileFormField {
        ProfileFormField field;
        std::string text;
    };
    struct UpdateProfileFormSendOnConnect {
        EditorContent::Edit action;
    };
    struct SubmitProfileForm {};
    struct CancelProfileForm {};
    struct ProfileCreated {
        StoreResult<Profile> result;
    };
    struct ProfileUpdated {
        StoreResult<Profile> result;
    };
    struct ProfileDeleted {
        StoreResult<std::pair<std::string, std::string>> result;  // (server, profile)
    };

    using Value = std::variant<ServersLoaded, ProfilesLoaded, SelectServer, CloseRequested, ConnectProfile,
                               RequestCreateServer, RequestEditServer, RequestConfirmDeleteServer, ConfirmDeleteServer,
                               UpdateServerFormField, SubmitServerForm, CancelServerForm, ServerCreated, ServerUpdated,
                               ServerDeleted, RequestCreateProfile, RequestEditProfile, RequestConfirmDeleteProfile,
                               ConfirmDeleteProfile, UpdateProfileFormField, UpdateProfileFormSendOnConnect,
                               SubmitProfileForm, CancelProfileForm, ProfileCreated, ProfileUpdated, ProfileDeleted>;
    Value value;

    TAVRIN_TAGGED_UNION(Message)
};

// What the dialog asks of its host.
struct Event {
    struct Connect {
        std::string server;
        std::string profile;
    };
    struct CloseModalRequested {};

    using Value = std::variant<Connect, CloseModalRequested>;
    Value value;

    TAVRIN_TAGGED_UNION(Event)
};

struct Update {
    gui::Task<Message> task;
    std::optional<Event> event;  // only ConnectProfile and CloseRequested give one
};

// Handles one message. Never fails and never blocks.
Update update(State& state, Message msg);

// The store tasks: each runs one store operation on the worker pool.
gui::Task<Message> load_servers_async();
gui::Task<Message> load_profiles_async(std::string server);
gui::Task<Message> create_server_async(std::string name, ServerConfig config);
gui::Task<Message> update_server_async(std::string name, ServerConfig config);
gui::Task<Message> delete_server_async(std::string name);
gui::Task<Message> create_profile_async(std::string server, std::string profile, ProfileConfig config);
gui::Task<Message> update_profile_async(std::string server, std::string profile, ProfileConfig config);
gui::Task<Message> delete_profile_async(std::string server, std::string profile);

// A port text as the server form reads it: blanks around it trimmed, an optional
// "+", then decimal digits up to 65535 ("0" reads as 0 and fails the check later).
std::optional<std::uint16_t> parse_port(std::string_view text);

// The text with Unicode white space removed from both ends.
std::string trim_white_space(std::string_view text);

}  // namespace tavrin_ui::modal::connect
