#pragma once
// How the automation editor's tree draws a row: as a list-item button holding
// the kind's icon and the name, the name indented by the row's depth, the
// focused row with the focus mark; and the geometry of the rows' column. UI
// thread only.

#include <QAbstractItemDelegate>
#include <QFont>
#include <QPersistentModelIndex>
#include <functional>

#include "ui/src/windows/script_editor_window/script_tree_model.h"

namespace tavrin_ui::windows::script_editor_window {

// The rows' column: padding around it, a gap between rows (kept above each row), an indent per level.
inline constexpr int kRowPadding = 5;
inline constexpr int kRowSpacing = 5;
inline constexpr int kRowIndent = 20;

// A left press on a row, as the view follows it: the row it went down on
// (invalid when none), and whether the pointer is on that row still.
struct RowPress {
    QPersistentModelIndex row;
    bool down = false;
};

class ScriptTreeDelegate : public QAbstractItemDelegate {
public:
    // Draws `model`'s rows for `view`, the rows under `press` as a pressed button
    // looks; `drawn` is told the width each row took, from the column's start.
    ScriptTreeDelegate(QWidget* view, const ScriptTreeModel& model, const RowPress& press,
                       std::function<void(int width)> drawn);

    // The height of a one-line row's button: as a button's own height, or its name's when that is taller.
    int line_height() const;
    // The height of a row's button.
    int button_height(const ScriptTreeModel::Node& node) const;
    int icon_width(const ScriptTreeModel::Node& node) const;
    // The width a row takes in the column: its button's padding, indent, icon and name.
    int row_width(const ScriptTreeModel::Node& node) const;

    QSize sizeHint(const QStyleOptionViewItem& item, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& item, const QModelIndex& index) const override;

private:
    class RowLook;

    const ScriptTreeModel& model_;
    const RowPress& press_;
    std::function<void(int)> drawn_;
    RowLook* look_;
    RowLook* selected_look_;
    QFont icon_font_;
    // The height of a one-line row, measured once the style applies.
    mutable int line_height_ = 0;
};

}  // namespace tavrin_ui::windows::script_editor_window
