/*
 * Derives a caption from the window's state and the atlas as a plain value that compares by
 * content, then shows it over the map. Whether there is a caption at all decides which of two
 * stacked pages is current, the notice or the map. The labels are refilled when the value differs
 * from the one kept from the sync before. New text and a new widget size both end in
 * fit_caption(), which settles the description's width before the caption box takes its size.
 * Messages from the canvas are wrapped in this window's own message type on their way out.
 */
#include "ui/src/windows/map_editor_window/view.h"

#include <QGridLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "theme/src/builtins/colors.h"
#include "theme/src/qt.h"

namespace tavrin_ui::windows::map_editor_window {

namespace {

namespace colors = tavrin_theme::builtins::colors;

constexpr int kCaptionTextPixels = 16;

QFont caption_font(bool mono) {
    QFont font = mono ? QFont(QStringLiteral("Geist Mono")) : QFont();
    // The hint lets Qt fall back to another fixed-pitch font where the named family is not
    // installed.
    if (mono) font.setStyleHint(QFont::Monospace);
    font.setPixelSize(kCaptionTextPixels);
    return font;
}

// Room texts come from the game: never read as markup.
QLabel* caption_line(QWidget* parent, bool mono, std::optional<tavrin_theme::Color> colour) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(caption_font(mono));
    if (colour) label->setStyleSheet(QStringLiteral("color: %1;").arg(tavrin_theme::qt::css(*colour)));
    return label;
}

// Undoes the hide() that show_caption() starts with. An empty text still counts as a shown line.
void set_line(QLabel* label, const std::string& text) {
    label->setText(QString::fromStdString(text));
    label->show();
}

}  // namespace

std::optional<Caption> caption_of(const MapEditorWindow& window, const tavrin_map::models::AtlasCache& atlas) {
    // A missing area ends the search before the hovered room is looked at, and the nullopt
    // switches the page to the notice. A missing room gives Empty instead, which keeps the map
    // page and hides just the caption box.
    auto area = atlas.areas.find(window.area_id);
    if (area == atlas.areas.end()) return std::nullopt;
    if (!window.hovered_room) return Caption{Caption::AreaName{area->second->name}};
    auto room = atlas.rooms_by_key.find(*window.hovered_room);
    if (!room) return Caption{Caption::Empty{}};
    return Caption{Caption::Room{fmt::format("{} - Room #{}", area->second->name, room->room_number), room->title,
                                 room->description}};
}

MapEditorWindowView::MapEditorWindowView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent)
    : QWidget(parent) {
    pages_ = new QStackedLayout(this);

    no_area_ = new QLabel(QStringLiteral("No area selected"), this);
    no_area_->setAlignment(Qt::AlignCenter);
    // The first widget added becomes the current page, so the notice shows until the first sync().
    pages_->addWidget(no_area_);

    map_page_ = new QWidget(this);
    auto* stack = new QGridLayout(map_page_);
    stack->setContentsMargins(0, 0, 0, 0);
    canvas_ = new components::map_view::Canvas(gui::map_send<components::map_view::Message, Message>(
        std::move(send), [](auto m) { return Message{Message::MapViewMessage{std::move(m)}}; }));
    stack->addWidget(canvas_, 0, 0);
    // Both widgets share one grid cell. The caption is made after the canvas has joined map_page_,
    // so it is stacked above it, and the alignment keeps it from stretching over the whole map.
    stack->addWidget(make_caption(theme), 0, 0, Qt::AlignLeft | Qt::AlignTop);
    pages_->addWidget(map_page_);
}

QWidget* MapEditorWindowView::make_caption(const tavrin_theme::Theme& theme) {
    caption_ = new QWidget(map_page_);
    caption_->setObjectName(QStringLiteral("map_caption"));
    caption_->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps this background off the labels inside the box.
    caption_->setStyleSheet(
        QStringLiteral("#map_caption { background: %1; }").arg(tavrin_theme::qt::css(colors::kMapCaptionBackground)));
    // The map under the caption still gets the pointer.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lines = new QVBoxLayout(caption_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    area_name_ = caption_line(caption_, false, std::nullopt);
    room_heading_ = caption_line(caption_, true, colors::kMapCaptionRoomHeading);
    room_title_ = caption_line(caption_, false, colors::kMapCaptionRoomTitle);
    room_description_ = caption_line(caption_, true, theme.text);
    room_description_->setWordWrap(true);
    for (QLabel* line : {area_name_, room_heading_, room_title_, room_description_}) lines->addWidget(line);
    return caption_;
}

void MapEditorWindowView::sync(const MapEditorWindow& window) {
    auto caption = caption_of(window, *window.mapper.atlas());
    pages_->setCurrentWidget(caption ? map_page_ : no_area_);
    canvas_->sync(window.map_view);
    // Without a caption the labels keep their old texts, but shown_caption_ is reset below, so
    // coming back to the same area fills them again.
    if (caption && caption != shown_caption_) show_caption(*caption);
    shown_caption_ = caption;
}

void MapEditorWindowView::show_caption(const Caption& caption) {
    // Lines of the previous caption must not linger. Empty matches neither branch below, so all
    // four stay hidden.
    for (QLabel* line : {area_name_, room_heading_, room_title_, room_description_}) line->hide();
    std::visit(
        [&]<class C>(const C& c) {
            if constexpr (std::is_same_v<C, Caption::AreaName>) {
                set_line(area_name_, c.name);
            } else if constexpr (std::is_same_v<C, Caption::Room>) {
                set_line(room_heading_, c.heading);
                set_line(room_title_, c.title);
                set_line(room_description_, c.description);
            }
        },
        caption.value);
    caption_->setVisible(!std::holds_alternative<Caption::Empty>(caption.value));
    fit_caption();
}

void MapEditorWindowView::fit_caption() {
    // A long description wraps at the window's width, a short one keeps its own.
    if (!room_description_->isHidden()) {
        // A text measuring 299 asks for 300: it gets 300 in a window 800 wide, and wraps at 200 in
        // one 200 wide. The lower bound of 1 covers a window without width.
        int natural = room_description_->fontMetrics().horizontalAdvance(room_description_->text()) + 1;
        room_description_->setFixedWidth(std::max(1, std::min(natural, width())));
    }
    caption_->adjustSize();
}

void MapEditorWindowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_caption();
}

bool MapEditorWindowView::shows_map() const {
    return pages_->currentWidget() == map_page_;
}

std::vector<std::string> MapEditorWindowView::caption_lines() const {
    std::vector<std::string> shown;
    // The labels keep their last texts while the notice is up, so the page is checked as well.
    if (!shows_map() || caption_->isHidden()) return shown;
    for (QLabel* line : {area_name_, room_heading_, room_title_, room_description_})
        if (!line->isHidden()) shown.push_back(line->text().toStdString());
    return shown;
}

}  // namespace tavrin_ui::windows::map_editor_window
