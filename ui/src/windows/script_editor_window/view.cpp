#include "ui/src/windows/script_editor_window/view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/src/windows/script_editor_window/editor_pane.h"
#include "ui/src/windows/script_editor_window/style.h"

namespace tavrin_ui::windows::script_editor_window {

namespace {

constexpr char16_t kFolderIcon = 0xF3D3;
constexpr char16_t kAliasIcon = 0xF152;
constexpr char16_t kTriggerIcon = 0xF46F;
constexpr char16_t kHotkeyIcon = 0xF687;

char16_t icon_of(const Script& script) {
    constexpr char16_t icons[] = {kAliasIcon, kHotkeyIcon, kTriggerIcon, kFolderIcon};
    return icons[script.value.index()];
}

QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Whether the row of `script` named `name` is the selected one: the same name,
// and the same folder path (a folder row matches a selection without one).
bool is_selected(const std::optional<ScriptKey>& selected, const std::string& name, const Script& script) {
    if (!selected || selected->name != name) return false;
    if (selected->folder) return !script.is_folder() && script.folder_name() == selected->folder;
    return script.is_folder() || !script.folder_name();
}

QWidget* top_aligned_column(QVBoxLayout*& layout) {
    auto* column = new QWidget;
    layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    return column;
}

}  // namespace

ScriptEditorWindowView::ScriptEditorWindowView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {
    setStyleSheet(editor_stylesheet(theme));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(20);
    row->addWidget(build_left_column());

    pane_stack_ = new QStackedWidget;
    QVBoxLayout* welcome_layout;
    welcome_ = top_aligned_column(welcome_layout);
    welcome_layout->addWidget(new QLabel("Welcome Pane"));
    QVBoxLayout* errors_layout;
    errors_ = top_aligned_column(errors_layout);
    errors_->setObjectName("error_pane");
    editor_ = new EditorPaneView(theme, send_);
    pane_stack_->addWidget(welcome_);
    pane_stack_->addWidget(errors_);
    pane_stack_->addWidget(editor_);
    row->addWidget(pane_stack_, 1);
}

QWidget* ScriptEditorWindowView::build_left_column() {
    auto* left = new QWidget;
    left->setFixedWidth(250);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(10);
    struct Tool {
        char16_t icon;
        const char* tooltip;
        const char* name;
        std::optional<Message> msg;
    };
    const Tool tools[] = {{kFolderIcon, "Create folder", "create_folder", std::nullopt},
                          {kAliasIcon, "Create alias", "create_alias", Message{Message::AddAlias{}}},
                          {kTriggerIcon, "Create trigger", "create_trigger", Message{Message::AddTrigger{}}},
                          {kHotkeyIcon, "Create hotkey", "create_hotkey", Message{Message::AddHotkey{}}}};
    for (const Tool& tool : tools) {
        auto* button = new QPushButton(QString(QChar(tool.icon)));
        button->setObjectName(tool.name);
        button->setFont(icon_font(24));
        button->setToolTip(tool.tooltip);
        button->setProperty(kRoleProperty, kSecondaryRole);
        // Folders come only from the packages of scripts: the button shows, and does nothing.
        button->setEnabled(tool.msg.has_value());
        if (tool.msg) QObject::connect(button, &QPushButton::clicked, this, [this, msg = *tool.msg] { send_(msg); });
        toolbar->addWidget(button);
    }
    toolbar->addStretch(1);
    column->addLayout(toolbar);

    auto* scroll = new QScrollArea;
    scroll->setObjectName("script_tree");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setObjectName("script_tree_rows");
    rows->setStyleSheet("QWidget#script_tree_rows { background: transparent; }");
    tree_rows_ = new QVBoxLayout(rows);
    tree_rows_->setContentsMargins(5, 5, 5, 5);
    tree_rows_->setSpacing(5);
    tree_rows_->setAlignment(Qt::AlignTop);
    scroll->setWidget(rows);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return left;
}

void ScriptEditorWindowView::add_tree_rows(const ScriptMap& map, int depth, const std::optional<ScriptKey>& selected) {
    for (const auto& [name, script] : map) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("row_%1").arg(text_of(name)));
        button->setProperty(kRoleProperty, is_selected(selected, name, script) ? kListItemSelectedRole : kListItemRole);
        auto* content = new QHBoxLayout(button);
        content->setContentsMargins(depth * 20, 0, 0, 0);
        content->setSpacing(8);
        auto* icon = new QLabel(QString(QChar(icon_of(script))));
        icon->setFont(icon_font(16));
        auto* label = new QLabel(text_of(name));
        for (QLabel* part : {icon, label}) {
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
            content->addWidget(part);
        }
        content->addStretch(1);
        button->setMinimumHeight(label->sizeHint().height());
        tree_rows_->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, this,
                         [this, msg = Message{Message::ScriptSelected{script.folder_name(), name, script}}] { send_(msg); });
        if (const auto* folder = std::get_if<Script::Folder>(&script.value)) add_tree_rows(folder->children, depth + 1, selected);
    }
}

void ScriptEditorWindowView::sync_tree(const ScriptEditorWindow& state) {
    if (synced_tree_ == state.scripts && synced_selection_ == state.selected) return;
    synced_tree_ = state.scripts;
    synced_selection_ = state.selected;
    while (QLayoutItem* item = tree_rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    add_tree_rows(state.scripts, 0, state.selected);
}

void ScriptEditorWindowView::sync_errors(const tavrin_core::SharedStringList& errors) {
    if (errors == synced_errors_) return;
    synced_errors_ = errors;
    auto* layout = static_cast<QVBoxLayout*>(errors_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const std::string& error : *errors) {
        auto* text = new QLabel(QString::fromStdString(error));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
    }
}

void ScriptEditorWindowView::sync(const ScriptEditorWindow& state) {
    sync_tree(state);
    std::visit(
        [&]<class P>(const P& pane) {
            if constexpr (std::is_same_v<P, Pane::Welcome>) {
                pane_stack_->setCurrentWidget(welcome_);
            } else if constexpr (std::is_same_v<P, Pane::Errors>) {
                sync_errors(pane.errors);
                pane_stack_->setCurrentWidget(errors_);
            } else {
                editor_->sync(state, pane);
                pane_stack_->setCurrentWidget(editor_);
            }
        },
        state.pane.value);
}

}  // namespace tavrin_ui::windows::script_editor_window
