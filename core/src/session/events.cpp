/*
 * Builds readable text for session events and creates the channel that carries them. The text is
 * nested: a tagged event prints its session id and hands the event on, which visits its variant
 * and in turn hands buffer updates, hotkeys and line operations to their own printers. The channel
 * is bounded twice, by the number of events and by the buffer updates they carry.
 */
#include "core/src/session/events.h"

#include <fmt/format.h>

#include "core/src/error.h"
#include "core/src/session/channel.h"
#include "core/src/tagged_union.h"
#include "platform/variant/src/overloaded.h"

namespace tavrin_core::session {

namespace {

// Wraps a present text in Some(...), so that an empty text stays distinct from an absent one,
// None.
std::string optional_text(const std::optional<std::string>& text) {
    return text ? "Some(" + debug_quoted(*text) + ")" : std::string("None");
}

std::string debug_hotkey(const models::hotkeys::HotkeyDefinition& d) {
    std::string modifiers;
    for (const auto& m : d.modifiers) modifiers += (modifiers.empty() ? "" : ", ") + debug_quoted(m);
    // fmt reads a doubled brace as one literal brace; the single pairs take the arguments in
    // order.
    return fmt::format(
        "HotkeyDefinition {{ key: {}, modifiers: [{}], script: {}, package: {}, language: {}, enabled: {} }}",
        debug_quoted(d.key), modifiers, optional_text(d.script), optional_text(d.package),
        models::script_lang_name(d.language), d.enabled);
}

}  // namespace

std::string debug_string(const BufferUpdate& update) {
    return std::visit(
        platform::variant::overloaded{
            [](const BufferUpdate::Append& append) { return "Append(" + styled_line::debug_string(append.line) + ")"; },
            [](const BufferUpdate::EnsureNewLine&) { return std::string("EnsureNewLine"); },
            [](const BufferUpdate::ReplaceOpenLine& replace) {
                // A gagged line has no replacement: with 5 bytes shown it prints as
                // ReplaceOpenLine(5, None).
                return fmt::format("ReplaceOpenLine({}, {})", replace.shown_bytes,
                                   replace.line ? styled_line::debug_string(*replace.line) : std::string("None"));
            },
        },
        update.value);
}

std::string debug_string(const SessionEvent& event) {
    // Has one overload for each alternative of `SessionEvent::Value`; std::visit does not compile
    // when an alternative has none, so a new event needs its text here.
    struct Visitor {
        std::string operator()(const SessionEvent::RuntimeReady&) const { return "RuntimeReady(ActionSender)"; }
        std::string operator()(const SessionEvent::Connected&) const { return "Connected"; }
        std::string operator()(const SessionEvent::Disconnected&) const { return "Disconnected"; }
        std::string operator()(const SessionEvent::UpdateBuffer& e) const {
            std::string items;
            // A null list prints like an empty one, as UpdateBuffer([]).
            if (e.updates)
                for (const auto& u : *e.updates) items += (items.empty() ? "" : ", ") + debug_string(u);
            return "UpdateBuffer([" + items + "])";
        }
        std::string operator()(const SessionEvent::ClearHotkeys&) const { return "ClearHotkeys"; }
        std::string operator()(const SessionEvent::RegisterHotkey& e) const {
            return fmt::format("RegisterHotkey(HotkeyId({}), {})", e.id, debug_hotkey(e.definition));
        }
        std::string operator()(const SessionEvent::UnregisterHotkey& e) const {
            return fmt::format("UnregisterHotkey(HotkeyId({}))", e.id);
        }
        std::string operator()(const SessionEvent::PerformLineOperation& e) const {
            return fmt::format("PerformLineOperation {{ line_number: {}, operation: {} }}", e.line_number,
                               runtime::line_operation::debug_string(e.operation));
        }
        std::string operator()(const SessionEvent::SetCurrentLocation& e) const {
            return fmt::format("SetCurrentLocation({}, {})", e.area_id.to_string(),
                               e.room_number ? fmt::format("Some({})", *e.room_number) : std::string("None"));
        }
        std::string operator()(const SessionEvent::ServerEcho& e) const { return fmt::format("ServerEcho({})", e.on); }
    };
    return std::visit(Visitor{}, event.value);
}

std::string debug_string(const TaggedSessionEvent& event) {
    return fmt::format("TaggedSessionEvent {{ session_id: SessionId({}), event: {} }}", event.session_id,
                       debug_string(event.event));
}

std::pair<EventSender, EventReceiver> event_channel() {
    // The weight of an event against the second limit: a batch of three updates weighs 3, an event
    // of another kind 0, so that one counts only towards the number of events.
    auto updates = [](const TaggedSessionEvent& event) -> size_t {
        auto* update = get_if<SessionEvent::UpdateBuffer>(event.event);
        // An UpdateBuffer sent through this channel must carry a list, even an empty one: its size
        // is read here.
        return update ? update->updates->size() : 0;
    };
    return channel::bounded_channel<TaggedSessionEvent>(
        EVENT_CHANNEL_CAPACITY, channel::WeightLimit<TaggedSessionEvent>{EVENT_CHANNEL_UPDATE_CAPACITY, updates});
}

}  // namespace tavrin_core::session
