/*
 * Builds the window's widgets in the constructor and afterwards brings them in line with the state
 * on each sync(). The create buttons change nothing here themselves but report through send_.
 * sync() updates the tree, then picks the page of pane_stack_ from the alternative held in
 * state.pane. The edit form is the one page that may not exist yet, so it has to be made before
 * that choice is carried out.
 */
#include "ui/src/windows/script_editor_window/view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/src/windows/script_editor_window/editor_pane.h"
#include "ui/src/windows/script_editor_window/script_tree.h"
#include "ui/src/windows/script_editor_window/style.h"

namespace tavrin_ui::windows::script_editor_window {

namespace {

// Gives back the widget as the result and its layout through the reference. The widget has no
// parent yet, so the caller must add it to one that will own it. Top alignment keeps a few labels
// together at the top instead of spreading them over the height.
QWidget* top_aligned_column(QVBoxLayout*& layout) {
    auto* column = new QWidget;
    layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    return column;
}

}  // namespace

ScriptEditorWindowView::ScriptEditorWindowView(const tavrin_theme::Theme& theme, gui::Send<Message> send,
                                               QWidget* parent)
    : QWidget(parent), send_(std::move(send)), theme_(theme) {
    // A stylesheet also applies to descendants, so the edit form added later is covered without a
    // call of its own.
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
    // The first page added becomes the current one, so the welcome text shows until a sync() picks
    // another.
    pane_stack_->addWidget(welcome_);
    pane_stack_->addWidget(errors_);
    // The stretch of 1 gives this side all the width left over by the fixed 250 pixels of the left
    // column.
    row->addWidget(pane_stack_, 1);
}

// Also sets tree_, which sync() uses unchecked, so this has to run in the constructor. The
// returned widget gets its parent when the caller adds it to the row.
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
        // Said by what it does, not by its icon's glyph.
        button->setAccessibleName(tool.tooltip);
        button->setProperty(kRoleProperty, kSecondaryRole);
        // Folders come only from the packages of scripts: the button shows, and does nothing.
        button->setEnabled(tool.msg.has_value());
        // The message is copied into the lambda because the tools array is gone when this function
        // returns. Passing this as the context ends the connection with the view.
        if (tool.msg) QObject::connect(button, &QPushButton::clicked, this, [this, msg = *tool.msg] { send_(msg); });
        toolbar->addWidget(button);
    }
    toolbar->addStretch(1);
    column->addLayout(toolbar);

    tree_ = new ScriptTreeView(send_);
    column->addWidget(tree_, 1);
    return left;
}

// An unchanged list keeps its labels, so a sync() for some other reason does not drop text the
// user has selected in them.
void ScriptEditorWindowView::sync_errors(const tavrin_core::SharedStringList& errors) {
    if (errors == synced_errors_) return;
    synced_errors_ = errors;
    auto* layout = static_cast<QVBoxLayout*>(errors_->layout());
    // takeAt(0) moves the remaining items up and leaves the item to the caller. Deleting the item
    // does not delete its label, which would stay behind as a child of errors_, so both are
    // deleted.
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

// The first call creates the form and gives it to the stack, which owns it from then on. Later
// calls return the same form, so its widgets last across changes of page.
EditorPaneView* ScriptEditorWindowView::editor_pane() {
    if (!editor_) {
        editor_ = new EditorPaneView(theme_, send_);
        pane_stack_->addWidget(editor_);
    }
    return editor_;
}

void ScriptEditorWindowView::sync(const ScriptEditorWindow& state) {
    // Before the tree's sync, which keeps the tree last in the focus chain.
    if (std::holds_alternative<Pane::Editor>(state.pane.value)) editor_pane();
    tree_->sync(state);
    std::visit(
        [&]<class P>(const P& pane) {
            // Each page is filled before it is made current, so it does not come up with the
            // content of an earlier state.
            if constexpr (std::is_same_v<P, Pane::Welcome>) {
                pane_stack_->setCurrentWidget(welcome_);
            } else if constexpr (std::is_same_v<P, Pane::Errors>) {
                sync_errors(pane.errors);
                pane_stack_->setCurrentWidget(errors_);
            } else {
                // editor_ is not null here: the check at the top of sync() has just created it for
                // this same alternative.
                editor_->sync(state, pane);
                pane_stack_->setCurrentWidget(editor_);
            }
        },
        state.pane.value);
}

}  // namespace tavrin_ui::windows::script_editor_window
