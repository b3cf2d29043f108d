#pragma once
// A single-line text input that sees key presses before the line edit does: a
// press that matches a registered hotkey (exact modifier set; the logical key
// first, then the physical key) runs the hotkey instead of typing, and wins
// over Enter, Tab, the arrows and every other key the line edit would handle.
// Without modifiers, the input's own key bindings come next; everything else
// is the line edit's. Only while the input has keyboard focus.
//
// UI thread only. The hotkey table is a shared snapshot that the owner replaces
// when it changes, so the widget never points into state that may move.

#include <QLineEdit>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/src/helpers/hotkeys.h"
#include "ui/src/helpers/key_press.h"

namespace tavrin_ui::widgets::hotkey_matching_input {

using helpers::hotkeys::HotkeyLookup;
using helpers::hotkeys::LogicalKey;
using helpers::key_press::KeyPress;
using tavrin_core::session::HotkeyId;

// The first hotkey registered for the press's logical key, then for its
// physical key, whose modifier set is exactly the one held.
std::optional<HotkeyId> match_hotkey(const HotkeyLookup& table, const KeyPress& press);

class HotkeyMatchingInput : public QLineEdit {
    Q_OBJECT

public:
    explicit HotkeyMatchingInput(QWidget* parent = nullptr);

    void set_hotkeys(std::shared_ptr<const HotkeyLookup> table) { table_ = std::move(table); }
    // An own binding of a key pressed without modifiers; a later binding of the
    // same key replaces the earlier one.
    HotkeyMatchingInput& on_key_pressed(LogicalKey key, std::function<void()> publish);
    HotkeyMatchingInput& on_hotkey(std::function<void(HotkeyId)> publish);

protected:
    bool event(QEvent* event) override;

private:
    // What a key press does here instead of reaching the line edit; empty when
    // it is the line edit's.
    std::function<void()> intercept(const KeyPress& press) const;

    std::shared_ptr<const HotkeyLookup> table_;
    std::vector<std::pair<LogicalKey, std::function<void()>>> bindings_;
    std::function<void(HotkeyId)> on_hotkey_;
};

}  // namespace tavrin_ui::widgets::hotkey_matching_input
