#pragma once
// The pane's command line as the pane needs it until the full session input
// (history, completion, hotkey matching) takes its place: the typed text, the
// text field's widget id and the session's registered hotkeys. Everything the
// pane asks of its input goes through this one class.

#include <map>
#include <string>
#include <variant>

#include "core/src/models/hotkeys.h"
#include "core/src/session/ids.h"
#include "platform/gui/src/ids.h"

namespace tavrin_ui::components::session_pane::input_line {

using tavrin_core::models::hotkeys::HotkeyDefinition;
using tavrin_core::session::HotkeyId;

struct Message {
    // The field's text changed.
    struct InputChanged {
        std::string text;
    };
    // Enter was pressed.
    struct Submit {};

    using Value = std::variant<InputChanged, Submit>;
    Value value;

    template <typename V>
        requires std::is_constructible_v<Value, V&&>
    Message(V&& v) : value(std::forward<V>(v)) {}
};

class InputLine {
public:
    InputLine() : input_id_(gui::WidgetId::unique()) {}

    const std::string& text() const { return text_; }
    void set_text(std::string text) { text_ = std::move(text); }
    const gui::WidgetId& input_id() const { return input_id_; }

    void register_hotkey(HotkeyId id, HotkeyDefinition definition) { hotkeys_.insert_or_assign(id, std::move(definition)); }
    void unregister_hotkey(HotkeyId id) { hotkeys_.erase(id); }
    void clear_hotkeys() { hotkeys_.clear(); }
    const std::map<HotkeyId, HotkeyDefinition>& hotkeys() const { return hotkeys_; }

private:
    std::string text_;
    gui::WidgetId input_id_;
    std::map<HotkeyId, HotkeyDefinition> hotkeys_;
};

}  // namespace tavrin_ui::components::session_pane::input_line
