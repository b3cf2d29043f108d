#pragma once
// The map editor window's widgets.

#include <QWidget>

#include "platform/gui/src/send.h"
#include "theme/src/theme.h"
#include "ui/src/windows/map_editor_window/map_editor_window.h"

namespace tavrin_ui::windows::map_editor_window {

class MapEditorWindowView : public QWidget {
    Q_OBJECT

public:
    MapEditorWindowView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent = nullptr);
    void sync(const MapEditorWindow& state);

private:
    gui::Send<Message> send_;
};

}  // namespace tavrin_ui::windows::map_editor_window
