#pragma once
// The application's messages: each window's messages tagged with its id, the
// registering of opened windows, and the requests that open windows or broadcast.

#include <optional>
#include <variant>

#include "core/src/shared_string.h"
#include "core/src/tagged_union.h"
#include "map/src/mapper/reader.h"
#include "platform/gui/src/ids.h"
#include "ui/src/windows/map_editor_window/map_editor_window.h"
#include "ui/src/windows/script_editor_window/script_editor_window.h"
#include "ui/src/windows/tavrin_window/tavrin_window.h"

namespace tavrin_ui {

using gui::WindowId;

struct Message {
    // The user closed the window; the toolkit has already closed it.
    struct CloseWindow {
        WindowId id;
    };
    struct TavrinWindowMessage {
        WindowId id;
        windows::tavrin_window::Message msg;
    };
    struct NewTavrinWindow {
        WindowId id;
    };
    struct CreateTavrinWindow {};
    struct ScriptEditorWindowMessage {
        WindowId id;
        windows::script_editor_window::Message msg;
    };
    struct NewScriptEditorWindow {
        WindowId id;
        tavrin_core::SharedString server_name;
    };
    struct CreateScriptEditorWindow {
        tavrin_core::SharedString server_name;
    };
    struct MapEditorWindowMessage {
        WindowId id;
        windows::map_editor_window::Message msg;
    };
    struct NewMapEditorWindow {
        WindowId id;
        tavrin_map::mapper::MapReader mapper;
    };
    struct CreateMapEditorWindow {
        tavrin_map::mapper::MapReader mapper;
    };
    using Value = std::variant<CloseWindow, TavrinWindowMessage, NewTavrinWindow, CreateTavrinWindow,
                               ScriptEditorWindowMessage, NewScriptEditorWindow, CreateScriptEditorWindow,
                               MapEditorWindowMessage, NewMapEditorWindow, CreateMapEditorWindow>;
    Value value;

    TAVRIN_TAGGED_UNION(Message)
};

}  // namespace tavrin_ui
