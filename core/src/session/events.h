#pragma once
// What a session reports to its pane, and the bounded channel that carries it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/models/hotkeys.h"
#include "core/src/session/channel_ends.h"
#include "core/src/session/ids.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/session/runtime/line_operation.h"
#include "core/src/session/styled_line.h"
#include "core/src/tagged_union.h"
#include "map/src/models/ids.h"

namespace tavrin_core::session {

using runtime::line_operation::LineOperation;
using styled_line::StyledLine;

// One entry of a batch of output for a pane's terminal buffer.
struct BufferUpdate {
    // Add the line's text: joined onto the last line while it is open, else a new line.
    struct Append {
        StyledLine line;
    };
    // The last line is complete; the next Append starts a new line.
    struct EnsureNewLine {};
    // A server line shown open (a prompt) has ended: the last `shown_bytes` of the
    // open line, its text shown so far, give way to the whole line as its triggers
    // left it, or to nothing when they gagged it. An open line left with no text
    // goes, and its number with it. Without an open line, `line` is added as by
    // Append.
    struct ReplaceOpenLine {
        size_t shown_bytes = 0;
        std::optional<StyledLine> line;
    };

    using Value = std::variant<Append, EnsureNewLine, ReplaceOpenLine>;
    Value value;

    TAVRIN_TAGGED_UNION(BufferUpdate)
};

using BufferUpdates = std::shared_ptr<const std::vector<BufferUpdate>>;

struct SessionEvent {
    // The session entered its action loop; commands go through this sender.
    struct RuntimeReady {
        runtime::ActionSender sender;
    };
    struct Connected {};
    struct Disconnected {};
    // Output for the pane's terminal buffer, applied in list order.
    struct UpdateBuffer {
        BufferUpdates updates;
    };
    struct ClearHotkeys {};
    struct RegisterHotkey {
        HotkeyId id;
        models::hotkeys::HotkeyDefinition definition;
    };
    struct UnregisterHotkey {
        HotkeyId id;
    };
    // A script's edit of a line already shown.
    struct PerformLineOperation {
        uint64_t line_number = 0;
        LineOperation operation;
    };
    struct SetCurrentLocation {
        tavrin_map::models::AreaId area_id;
        std::optional<tavrin_map::models::RoomNumber> room_number;
    };
    // The server echoes what the player types (a password prompt), or no longer
    // does (also when the connection ends): while it does, the pane masks its
    // input line and keeps nothing typed there.
    struct ServerEcho {
        bool on = false;
    };

    using Value = std::variant<RuntimeReady, Connected, Disconnected, UpdateBuffer, ClearHotkeys, RegisterHotkey,
                               UnregisterHotkey, PerformLineOperation, SetCurrentLocation, ServerEcho>;
    Value value;

    TAVRIN_TAGGED_UNION(SessionEvent)
};

struct TaggedSessionEvent {
    SessionId session_id;
    SessionEvent event;
};

// Debug forms showing the variant and field names, e.g.
// `TaggedSessionEvent { session_id: SessionId(3), event: Connected }`.
std::string debug_string(const BufferUpdate& update);
std::string debug_string(const SessionEvent& event);
std::string debug_string(const TaggedSessionEvent& event);

// Room for this many undelivered events, and for events carrying this many
// buffer updates in all (a line is one or two); a sender then waits. A pane
// that does not take its events holds its session, and so its connection's
// reading, to that much.
inline constexpr size_t EVENT_CHANNEL_CAPACITY = 1024;
inline constexpr size_t EVENT_CHANNEL_UPDATE_CAPACITY = 65536;

using EventSender = channel::BoundedSender<TaggedSessionEvent>;
using EventReceiver = channel::BoundedReceiver<TaggedSessionEvent>;

// A new event channel; the sending end is complete only where `channel.h` is included.
std::pair<EventSender, EventReceiver> event_channel();

}  // namespace tavrin_core::session
