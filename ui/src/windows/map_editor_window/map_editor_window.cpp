#include "ui/src/windows/map_editor_window/map_editor_window.h"

namespace tavrin_ui::windows::map_editor_window {

void MapEditorWindow::update(Message message) {
    if (auto* location = std::get_if<Message::SetCurrentLocation>(&message.value)) current_location = *location;
}

}  // namespace tavrin_ui::windows::map_editor_window
