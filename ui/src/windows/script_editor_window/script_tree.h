#pragma once
// The automation editor's script tree: every folder open, each folder's entries
// after its own row, indented 20 per level.
//
// Qt's model/view: ScriptTreeView shows ScriptTreeModel (script_tree_model.h)
// with ScriptTreeDelegate (script_tree_delegate.h), which draws each row as a
// list-item button (hover, press, and the selected style), names as plain text.
// Only the rows on screen are painted; rows share one height unless a name spans
// lines.
//
// The view's selection mirrors the state's `selected` (every row the selection
// names, see ScriptTreeModel::rows_named). A selection asked for by a click (press
// and release on one row), by Space or Enter on the focused row or by an assistive
// tool is not applied here: it is sent as `ScriptSelected` and comes back through
// sync(). The arrows, Home, End, the page keys and typing a name's first letters
// move the focused row without selecting; it shows the theme's focus mark while
// the view has the focus. Tab and Shift+Tab leave the view, which is the last stop
// of the window's focus chain. A row wider than the view (deep, or a long name)
// widens the column once it is drawn, so it can be scrolled to sideways. Each row
// is accessible with its name (and its kind as description), the selected rows
// reported as selected, folders as expanded. UI thread only.

#include <QElapsedTimer>
#include <QTreeView>
#include <optional>

#include "platform/gui/src/send.h"
#include "ui/src/windows/script_editor_window/script_editor_window.h"
#include "ui/src/windows/script_editor_window/script_tree_delegate.h"
#include "ui/src/windows/script_editor_window/script_tree_model.h"

namespace tavrin_ui::windows::script_editor_window {

class ScriptTreeView : public QTreeView {
public:
    ScriptTreeView(gui::Send<Message> send, QWidget* parent = nullptr);
    ~ScriptTreeView() override;

    void sync(const ScriptEditorWindow& state);

    const ScriptTreeModel& tree_model() const { return *model_; }
    // The button area of the row of node number `row` (numbered in display order when loaded), in the viewport.
    QRect row_rect(int row) const;

    // Only a row's button area is the row: the padding and the gaps between rows are no row.
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Moves the focused row to the next name that begins with the letters typed so far.
    void keyboardSearch(const QString& search) override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Selection;

    void request(const QModelIndex& index);
    void show_selection();
    // Whether a row `width` wide is wider than any before; the column takes that
    // width at the next updateGeometries().
    bool widen_to(int width);

    gui::Send<Message> send_;
    ScriptTreeModel* model_;
    ScriptTreeDelegate* delegate_;
    Selection* selection_;
    std::optional<ScriptKey> selected_;
    // Height of the content: the rows with their gaps and the padding at both ends.
    int content_height_ = 0;
    // The row a left press went down on; it looks down while the pointer stays on it.
    RowPress press_;
    // The widest row drawn or scrolled to so far.
    int widest_row_ = 0;
    // The letters typed so far, and since when.
    QString typed_;
    QElapsedTimer typed_at_;
};

}  // namespace tavrin_ui::windows::script_editor_window
