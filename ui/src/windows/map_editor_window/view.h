#pragma once
// The map editor window's widgets: the map view's canvas filling the window
// with the caption over its top-left corner, or "No area selected" when the
// snapshot does not hold the window's area. Built once; sync() reads the
// current snapshot and changes only what differs from the last sync.

#include <QWidget>

#include <optional>
#include <string>
#include <variant>

#include "platform/gui/src/send.h"
#include "theme/src/theme.h"
#include "ui/src/components/map_view/canvas.h"
#include "ui/src/windows/map_editor_window/map_editor_window.h"

class QLabel;
class QStackedLayout;

namespace tavrin_ui::windows::map_editor_window {

// What the caption says.
struct Caption {
    // Nothing hovered: the area's name.
    struct AreaName {
        std::string name;
        bool operator==(const AreaName&) const = default;
    };
    // The hovered room: "Keep - Room #7", its title and its description.
    struct Room {
        std::string heading;
        std::string title;
        std::string description;
        bool operator==(const Room&) const = default;
    };
    // A hovered room the snapshot no longer holds.
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    std::variant<AreaName, Room, Empty> value;
    bool operator==(const Caption&) const = default;
};

// The caption for the window's area and hovered room; none when the snapshot
// does not hold the area.
std::optional<Caption> caption_of(const MapEditorWindow& window, const tavrin_map::models::AtlasCache& atlas);

class MapEditorWindowView : public QWidget {
public:
    MapEditorWindowView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent = nullptr);

    void sync(const MapEditorWindow& window);

    // For tests.
    bool shows_map() const;
    QLabel* no_area_label() const { return no_area_; }
    components::map_view::Canvas* canvas() const { return canvas_; }
    QWidget* caption() const { return caption_; }
    // The texts of the caption lines shown, top to bottom.
    std::vector<std::string> caption_lines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* make_caption(const tavrin_theme::Theme& theme);
    void fit_caption();
    void show_caption(const Caption& caption);

    QStackedLayout* pages_ = nullptr;
    QLabel* no_area_ = nullptr;
    QWidget* map_page_ = nullptr;
    components::map_view::Canvas* canvas_ = nullptr;
    QWidget* caption_ = nullptr;
    QLabel* area_name_ = nullptr;
    QLabel* room_heading_ = nullptr;
    QLabel* room_title_ = nullptr;
    QLabel* room_description_ = nullptr;

    // What the last sync showed.
    std::optional<Caption> shown_caption_;
};

}  // namespace tavrin_ui::windows::map_editor_window
