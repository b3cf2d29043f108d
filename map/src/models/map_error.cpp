/*
 * Renders a map error as text, either as a sentence for display or as a debug form that shows the
 * error's kind and contents. Both start from the variant `kind_`: a visitor picks the handler for
 * the active alternative, and one generic handler serves the kinds that carry just a `text`. Two
 * tables indexed by the variant's position supply names and prefixes, so the tables and the
 * variant must change together.
 */
#include "map/src/models/map_error.h"
#include "platform/text/src/text.h"
#include "platform/variant/src/overloaded.h"

#include <fmt/format.h>

namespace tavrin_map::models {

using debug_fmt::DebugNode;

namespace {

// Indexed by kind_.index(), so the entries must stand in the order of the variant's alternatives.
// A kind inserted in the middle needs its name at the same place, or the later kinds would show
// the wrong one.
constexpr const char* kNames[] = {"AreaNotFound",  "RoomNotFound",       "ExitNotFound",        "LabelNotFound",
                                  "ShapeNotFound", "PropertyNotFound",   "InvalidInput",        "DatabaseError",
                                  "NetworkError",  "SerializationError", "AuthenticationError", "PermissionDenied",
                                  "InternalError", "PendingOperations"};

// Follows the same order as kNames. The empty entries belong to the six kinds with their own
// handler in to_string(); they are not read but keep the later ones in place, such as "Invalid
// input: " at index 6.
constexpr const char* kPrefixes[] = {"",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "Invalid input: ",
                                     "Database error: ",
                                     "Network error: ",
                                     "Serialization error: ",
                                     "Authentication error: ",
                                     "Permission denied: ",
                                     "Internal error: ",
                                     "Pending operations: "};

}  // namespace

// An exact overload wins over the generic one wherever it stands in the list. A new kind without a
// `text` member needs its own overload here and in debug_node(), or the code does not compile.
std::string MapError::to_string() const {
    return std::visit(
        platform::variant::overloaded{
            [](const AreaNotFound& e) { return "Area not found: " + e.area_id.to_string(); },
            [](const RoomNotFound& e) {
                return fmt::format("Room {} not found in area {}", e.key.room_number, e.key.area_id.to_string());
            },
            [](const ExitNotFound& e) { return "Exit not found: " + e.exit_id.to_string(); },
            [](const LabelNotFound& e) { return "Label not found: " + e.label_id.to_string(); },
            [](const ShapeNotFound& e) { return "Shape not found: " + e.shape_id.to_string(); },
            [](const PropertyNotFound& e) {
                return fmt::format("Property '{}' not found on {} {}", e.property_name, e.entity_type, e.entity_id);
            },
            [this](const auto& e) { return kPrefixes[kind_.index()] + e.text; },
        },
        kind_);
}

// Kinds that hold an id or a text become a tuple around one value, such as
// AreaNotFound(AreaId(..)). PropertyNotFound has three values and becomes a record with named
// fields. Texts go through debug_quoted, while ids bring their own nodes.
DebugNode MapError::debug_node() const {
    std::string name = kNames[kind_.index()];
    auto wrap = [&](DebugNode inner) { return DebugNode::tuple(name, {std::move(inner)}); };
    return std::visit(platform::variant::overloaded{
                          [&](const AreaNotFound& e) { return wrap(e.area_id.debug_node()); },
                          [&](const RoomNotFound& e) { return wrap(e.key.debug_node()); },
                          [&](const ExitNotFound& e) { return wrap(e.exit_id.debug_node()); },
                          [&](const LabelNotFound& e) { return wrap(e.label_id.debug_node()); },
                          [&](const ShapeNotFound& e) { return wrap(e.shape_id.debug_node()); },
                          [&](const PropertyNotFound& e) {
                              return DebugNode::record(
                                  name,
                                  {{"entity_type", DebugNode::plain(platform::text::debug_quoted(e.entity_type))},
                                   {"entity_id", DebugNode::plain(platform::text::debug_quoted(e.entity_id))},
                                   {"property_name", DebugNode::plain(platform::text::debug_quoted(e.property_name))}});
                          },
                          [&](const auto& e) { return wrap(DebugNode::plain(platform::text::debug_quoted(e.text))); },
                      },
                      kind_);
}

// Both debug texts are rendered from the same node, so a change to debug_node() reaches the two of
// them.
std::string MapError::debug() const {
    return debug_node().render();
}
std::string MapError::debug_alternate() const {
    return debug_node().render_alternate();
}

}  // namespace tavrin_map::models
