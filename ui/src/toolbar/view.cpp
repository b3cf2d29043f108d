/*
 * Puts a collapsed and an expanded row into one layout and shows one of them at a time. Each
 * button is made by the same helper, which ties its click to one message. A click does not switch
 * the rows itself: the owner handles the message and calls sync with the new flags.
 */
#include "ui/src/toolbar/view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "theme/src/builtins/colors.h"
#include "theme/src/qt.h"
#include "ui/src/assets/hero_icons.h"

namespace tavrin_ui::toolbar {

namespace {
using tavrin_theme::builtins::button::Status;
using tavrin_theme::builtins::colors::kToolbarMenu;

// The menu button's fixed size follows from these three: 16 + 2 * 10 = 36 wide and 16 + 2 * 5 = 26
// high.
constexpr int kMenuIcon = 16;
constexpr int kMenuPadX = 10;
constexpr int kMenuPadY = 5;
const QString kMapNeedsApiKey = QStringLiteral(
    "No map: it needs the cloud map service and an api_key in ~/Documents/tavrin/settings.json, "
    "read when a session opens.");
}  // namespace

ToolbarView::ToolbarView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    collapsed_ = new QWidget(this);
    auto* collapsed_row = new QHBoxLayout(collapsed_);
    collapsed_row->setContentsMargins(5, 5, 5, 5);
    collapsed_row->setSpacing(0);
    menu_ = button(QString(), Message::ToggleExpand, collapsed_);
    menu_->setObjectName("toolbar_menu");
    menu_->setIcon(assets::hero_icons::BARS_3(tavrin_theme::qt::color(kToolbarMenu)));
    menu_->setIconSize(QSize(kMenuIcon, kMenuIcon));
    // The padding rule comes after the theme's rules because, of two equal selectors, the later
    // one wins. Its first value is the vertical padding, so it reads 5px 10px.
    menu_->setStyleSheet(
        tavrin_theme::qt::button_rules(
            "QPushButton#toolbar_menu",
            [&](Status s) { return tavrin_theme::builtins::button::toolbar_menu(theme, s); }) +
        QStringLiteral("QPushButton#toolbar_menu { padding: %1px %2px; }").arg(kMenuPadY).arg(kMenuPadX));
    // Qt sizes an icon button as if a label followed the icon; this one is the icon and its padding.
    menu_->setFixedSize(kMenuIcon + 2 * kMenuPadX, kMenuIcon + 2 * kMenuPadY);
    name_ = new QLabel("tavrin", collapsed_);
    name_->setStyleSheet("color: " + tavrin_theme::qt::css(kToolbarMenu) + ";");
    collapsed_row->addWidget(menu_, 0, Qt::AlignVCenter);
    collapsed_row->addWidget(name_, 0, Qt::AlignVCenter);
    collapsed_row->addStretch(1);

    expanded_ = new QWidget(this);
    auto* expanded_row = new QHBoxLayout(expanded_);
    expanded_row->setContentsMargins(5, 5, 5, 5);
    expanded_row->setSpacing(10);
    collapse_ = button("<", Message::ToggleExpand, expanded_);
    connect_ = button("Connect", Message::ConnectPressed, expanded_);
    automations_ = button("Automations", Message::AutomationsPressed, expanded_);
    map_editor_ = button("Map Editor", Message::MapEditorPressed, expanded_);
    // Aligned to the top, the buttons stay in place when the notice wraps and makes the row
    // higher.
    for (auto* b : {collapse_, connect_, automations_, map_editor_}) expanded_row->addWidget(b, 0, Qt::AlignTop);
    map_notice_ = new QLabel(kMapNeedsApiKey, expanded_);
    map_notice_->setObjectName("toolbar_map_notice");
    // In a narrow window it wraps instead of running past the edge.
    map_notice_->setWordWrap(true);
    // With the row's only stretch factor above 0, the notice gets the spare width while it shows.
    expanded_row->addWidget(map_notice_, 1, Qt::AlignVCenter);
    // Takes up the spare width while the notice is hidden, so the buttons stay together on the
    // left.
    expanded_row->addStretch(0);

    stack->addWidget(collapsed_);
    stack->addWidget(expanded_);
    // synced_ is still empty, so this call is not skipped. It leaves the expanded row showing,
    // without the editor buttons, until the owner syncs.
    sync(true, false, false);
}

QPushButton* ToolbarView::button(const QString& text, Message message, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, [this, message] { send_(message); });
    return b;
}

void ToolbarView::sync(bool expanded, bool session_active, bool map_needs_api_key) {
    const std::tuple<bool, bool, bool> wanted{expanded, session_active, map_needs_api_key};
    // Compares all three flags at once; a change in one sets every visibility again, which does
    // nothing to the widgets already right.
    if (synced_ == wanted) return;
    synced_ = wanted;
    collapsed_->setVisible(!expanded);
    expanded_->setVisible(expanded);
    automations_->setVisible(session_active);
    map_editor_->setVisible(session_active);
    // The flag alone shows nothing without an active session. A child's visibility is kept while
    // its row is collapsed and takes effect when the row expands.
    map_notice_->setVisible(session_active && map_needs_api_key);
}

}  // namespace tavrin_ui::toolbar
