/*
 * Routes key presses to registered actions before QLineEdit can treat them as typing. event()
 * turns the Qt event into a KeyPress and asks intercept(), which tries the hotkey table and then
 * the widget's own bindings and hands back a callable. A key press runs that callable, while a
 * shortcut override only accepts the event. An empty callable means the event goes on to
 * QLineEdit.
 */
#include "ui/src/widgets/hotkey_matching_input.h"

#include <QKeyEvent>

#include <algorithm>

namespace tavrin_ui::widgets::hotkey_matching_input {

namespace {

using helpers::hotkeys::MaybePhysicalKey;
using helpers::hotkeys::Modifiers;

// Entries under one key are tried in order and the first with an equal modifier set wins;
// Ctrl+Shift held does not match an entry for Ctrl alone.
std::optional<HotkeyId> find_in(const HotkeyLookup& table, const MaybePhysicalKey& key, const Modifiers& held) {
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    for (const auto& [modifiers, id] : it->second)
        if (modifiers == held) return id;
    return std::nullopt;
}

}  // namespace

std::optional<HotkeyId> match_hotkey(const HotkeyLookup& table, const KeyPress& press) {
    if (table.empty()) return std::nullopt;
    if (auto id = find_in(table, MaybePhysicalKey::Key{press.logical}, press.modifiers)) return id;
    return find_in(table, MaybePhysicalKey::Physical{press.physical}, press.modifiers);
}

HotkeyMatchingInput::HotkeyMatchingInput(QWidget* parent) : QLineEdit(parent) {}

HotkeyMatchingInput& HotkeyMatchingInput::on_key_pressed(LogicalKey key, std::function<void()> publish) {
    // Replacing in place keeps one entry per key, so intercept() can stop at the first match.
    auto it = std::find_if(bindings_.begin(), bindings_.end(), [&](const auto& b) { return b.first == key; });
    if (it != bindings_.end())
        it->second = std::move(publish);
    else
        bindings_.emplace_back(std::move(key), std::move(publish));
    return *this;
}

HotkeyMatchingInput& HotkeyMatchingInput::on_hotkey(std::function<void(HotkeyId)> publish) {
    on_hotkey_ = std::move(publish);
    return *this;
}

std::function<void()> HotkeyMatchingInput::intercept(const KeyPress& press) const {
    if (table_) {
        if (auto id = match_hotkey(*table_, press)) {
            // `on_hotkey_` is tested when the callable runs, so a matching press is consumed even
            // with no handler set.
            return [this, id = *id] {
                if (on_hotkey_) on_hotkey_(id);
            };
        }
    }
    if (!press.modifiers.empty()) return {};
    auto it = std::find_if(bindings_.begin(), bindings_.end(), [&](const auto& b) { return b.first == press.logical; });
    if (it == bindings_.end()) return {};
    // Returns a copy, so a callback that rebinds its own key does not destroy the function being
    // run. A binding stored with an empty function counts as no binding.
    return it->second;
}

bool HotkeyMatchingInput::event(QEvent* event) {
    bool key_press = event->type() == QEvent::KeyPress;
    // A shortcut override claims the press from application shortcuts; the
    // press itself follows and is the one that publishes.
    if ((key_press || event->type() == QEvent::ShortcutOverride) && hasFocus()) {
        if (auto publish = intercept(helpers::key_press::read_key_press(*static_cast<QKeyEvent*>(event)))) {
            if (key_press) publish();
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

}  // namespace tavrin_ui::widgets::hotkey_matching_input
