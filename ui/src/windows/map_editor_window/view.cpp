#include "ui/src/windows/map_editor_window/view.h"

namespace tavrin_ui::windows::map_editor_window {

MapEditorWindowView::MapEditorWindowView(const tavrin_theme::Theme&, gui::Send<Message> send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {}

void MapEditorWindowView::sync(const MapEditorWindow&) {}

}  // namespace tavrin_ui::windows::map_editor_window
