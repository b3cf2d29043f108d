#pragma once
// What the toolbar at the top of a main window sends. The toolbar holds no state:
// the main window keeps the expanded flag and handles every message; its widget
// is in toolbar/view.h.

namespace tavrin_ui::toolbar {

enum class Message { ConnectPressed, AutomationsPressed, MapEditorPressed, ToggleExpand };

const char* to_string(Message message);

}  // namespace tavrin_ui::toolbar
