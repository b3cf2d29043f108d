/*
 * Gives each toolbar message its name as text.
 */
#include "ui/src/toolbar/toolbar.h"

namespace tavrin_ui::toolbar {

const char* to_string(Message message) {
    switch (message) {
        case Message::ConnectPressed: return "ConnectPressed";
        case Message::AutomationsPressed: return "AutomationsPressed";
        case Message::MapEditorPressed: return "MapEditorPressed";
        case Message::ToggleExpand: return "ToggleExpand";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

}  // namespace tavrin_ui::toolbar
