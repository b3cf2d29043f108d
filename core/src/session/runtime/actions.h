#pragma once
// What a running session is asked to do (`RuntimeAction`), what handling one
// yields (`ActionResult`), and the two unbounded action queues of a session.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/models/aliases.h"
#include "core/src/models/hotkeys.h"
#include "core/src/models/triggers.h"
#include "core/src/session/channel_ends.h"
#include "core/src/session/ids.h"
#include "core/src/session/runtime/line_operation.h"
#include "core/src/session/runtime/trigger/captures.h"
#include "core/src/session/styled_line.h"
#include "core/src/shared_string.h"
#include "core/src/tagged_union.h"
#include "map/src/models/ids.h"
#include "platform/variant/src/boxed.h"

namespace tavrin_core::session::runtime {

using line_operation::LineOperation;
using platform::variant::Boxed;
using styled_line::StyledLine;
using trigger::CaptureFlag;
using trigger::MatchList;

// A server's automation definitions as one batch, each kind in name order.
struct DefinitionBatch {
    template <typename Def>
    using Named = std::vector<std::pair<SharedString, Def>>;
    Named<models::hotkeys::HotkeyDefinition> hotkeys;
    Named<models::triggers::TriggerDefinition> triggers;
    Named<models::aliases::AliasDefinition> aliases;
};

struct RuntimeAction {
    // Connect to a game server; `on_connect` is sent once the connection is up.
    struct Connect {
        SharedString host;
        uint16_t port = 0;
        std::optional<SharedString> on_connect;
    };
    // A line the VT decoder finished with a line feed.
    struct IncomingLine {
        StyledLine line;
    };
    // Text left without a line feed at the end of a read: a piece of a row
    // (a prompt, or a line whose rest is on its way).
    struct PartialLine {
        StyledLine line;
    };
    // The commit of a row decided a line, or a prompt, after its triggers.
    struct CommitLine {
        StyledLine line;
    };
    struct CommitPartialLine {
        StyledLine line;
    };
    // A script's edit of a line already shown, by its number in the pane's buffer.
    struct BufferLineOperation {
        LineOperation operation;
        uint64_t line_number = 0;
    };
    // Text handled as if typed: split into commands, run through the aliases, sent.
    struct Send {
        SharedString text;
        // The profile's text to send on connect (it usually holds a password):
        // its commands are written but never echoed into the output or a log.
        bool secret = false;
    };
    // Text written to the server line by line, without aliases.
    struct SendRaw {
        SharedString text;
    };
    // A command typed into the masked input line while the server echoes (a
    // password at its prompt): written as typed, line by line, without aliases,
    // and never echoed into the output or a log.
    struct SendMasked {
        SharedString text;
    };
    // Sends the command unless a script raised its capture flag.
    struct SendUnlessCaptured {
        CaptureFlag captured;
        SharedString text;
    };
    // One command of a split text; made by the action loop itself, never queued.
    struct ProcessCommand {
        SharedString text;
        // Cut from the text sent on connect: it stays that text's doing even
        // when a reload between its commands makes it wait for the next run.
        bool secret = false;
    };
    struct Echo {
        SharedString text;
        // In the warning colour: the session's own notices (about scripts, files, folders).
        bool warn = false;
    };
    // A trigger's or alias's script. `captured` is the flag of the command an
    // alias matched; a server line's triggers have none, and only their runs
    // may edit the line being processed.
    // `owner` names the trigger or alias ("trigger 'tell'").
    struct RunScript {
        size_t script_id = 0;
        MatchList matches;
        std::optional<CaptureFlag> captured;
        uint32_t depth = 0;
        SharedString owner;
    };
    struct CallJavascriptFunction {
        size_t function_id = 0;
        MatchList matches;
        std::optional<CaptureFlag> captured;
        uint32_t depth = 0;
        SharedString owner;
    };
    // Definitions are boxed: they are large and rare, and every action is as
    // large as the largest kind.
    struct AddHotkey {
        SharedString name;
        Boxed<models::hotkeys::HotkeyDefinition> definition;
    };
    struct AddAlias {
        SharedString name;
        Boxed<models::aliases::AliasDefinition> definition;
        // Read from the server's aliases.json (not made by a script): a failure names the file.
        bool from_file = false;
    };
    struct AddJavascriptFunctionAlias {
        SharedString name;
        SharedStringList patterns;
        size_t function_id = 0;
    };
    struct AddTrigger {
        SharedString name;
        Boxed<models::triggers::TriggerDefinition> definition;
        // Read from the server's triggers.json (not made by a script): a failure names the file.
        bool from_file = false;
    };
    // Every hotkey, then every trigger, then every alias, each handled as its
    // own add; the trigger and alias sets are built once after them. A run of
    // the session holds its commands until its first batch is in place
    // (`command_hold.h`): whoever drives a session sends one after each
    // `RuntimeReady`, empty when there are no definitions.
    struct AddDefinitions {
        std::shared_ptr<const DefinitionBatch> batch;
    };
    // The end of a definitions batch: the commands held until now go next.
    // Made by the session itself, after the batch's adds; never queued.
    struct DefinitionsInPlace {};
    struct AddJavascriptFunctionTrigger {
        SharedString name;
        SharedStringList patterns;
        SharedStringList raw_patterns;
        SharedStringList anti_patterns;
        size_t function_id = 0;
        bool prompt = false;
        bool enabled = true;
    };
    struct SetAliasEnabled {
        SharedString name;
        bool enabled = false;
    };
    struct SetTriggerEnabled {
        SharedString name;
        bool enabled = false;
    };
    struct RunHotkey {
        HotkeyId id;
    };
    // A script's `mapper.setCurrentLocation`: the player's place on the map, for
    // the map editors (through the pane, as `SessionEvent::SetCurrentLocation`).
    struct SetCurrentLocation {
        tavrin_map::models::AreaId area_id;
        std::optional<tavrin_map::models::RoomNumber> room_number;
    };
    // The server echoes what the player types from now on (telnet IAC WILL
    // ECHO, at a password prompt), or no longer does (IAC WONT ECHO).
    struct ServerEcho {
        bool on = false;
    };
    // End of one read from the connection: the lines so far can be shown.
    struct Flush {};
    struct Connected {};
    struct Disconnected {};
    struct Reload {};
    struct Shutdown {};
    struct Noop {};

    using Value =
        std::variant<Connect, IncomingLine, PartialLine, CommitLine, CommitPartialLine, BufferLineOperation, Send,
                     SendRaw, SendMasked, SendUnlessCaptured, ProcessCommand, Echo, RunScript, CallJavascriptFunction,
                     AddHotkey, AddAlias, AddJavascriptFunctionAlias, AddTrigger, AddDefinitions, DefinitionsInPlace,
                     AddJavascriptFunctionTrigger, SetAliasEnabled, SetTriggerEnabled, RunHotkey, SetCurrentLocation,
                     ServerEcho, Flush, Connected, Disconnected, Reload, Shutdown, Noop>;
    Value value;

    TAVRIN_TAGGED_UNION(RuntimeAction)
};

// What the action loop does after one handled action.
struct ActionResult {
    struct Continue {};
    // Echo the text in the Echo colour, after everything the action caused
    // (queued behind it as a `RuntimeAction::Echo`).
    struct Echo {
        std::string text;
    };
    // Discard the action stack; the session rebuilds its script side and runs again.
    struct Reload {};
    // Discard the action stack; the session ends.
    struct Close {};
    // Handle these next, in list order.
    struct Actions {
        std::vector<RuntimeAction> actions;
    };

    using Value = std::variant<Continue, Echo, Reload, Close, Actions>;
    Value value;

    TAVRIN_TAGGED_UNION(ActionResult)
};

// Shutdown overtakes everything queued before it: closing a pane never waits
// behind server text or script work.
inline bool is_urgent(const RuntimeAction& action) {
    return std::holds_alternative<RuntimeAction::Shutdown>(action.value);
}

// A session's action queues: unbounded, sent to from any thread without waiting,
// received by the session's action loop on its io_context.
using ActionSender = channel::UnboundedSender<RuntimeAction>;
using ActionReceiver = channel::UnboundedReceiver<RuntimeAction>;

// A new queue; the receiving end is complete only where `channel.h` is included.
std::pair<ActionSender, ActionReceiver> action_queue();

}  // namespace tavrin_core::session::runtime
