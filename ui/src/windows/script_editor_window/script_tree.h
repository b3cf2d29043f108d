#pragma once
// The automation editor's script tree: every folder open, each folder's entries
// after its own row, indented 20 per level.
//
// The tree can hold tens of thousands of entries, so no widget is made per row.
// The rows are a flat list built once per change of the tree, and only the rows
// on screen are painted, each drawn by one hidden list-item button set up for
// that row, so a row looks exactly like such a button (hover, press, selection).
// Rows behave like buttons too: a press and release on the same row, or Space
// on the focused row, selects it; Tab and the arrows move between rows, the
// page keys scroll. The area is one stop of the focus chain and its rows come
// last in it, where buttons made after the rest of the window would be.

#include <QAbstractScrollArea>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/src/send.h"
#include "ui/src/windows/script_editor_window/script_editor_window.h"

namespace tavrin_ui::windows::script_editor_window {

class TreeRowButton;

// One row as shown. Points into the tree it was built from.
struct TreeRow {
    const std::string* name;
    const Script* script;
    int depth;
};

// The rows of `map` in name order, each folder followed by its entries.
std::vector<TreeRow> flatten_script_tree(const ScriptMap& map);

class ScriptTreeView : public QAbstractScrollArea {
public:
    ScriptTreeView(gui::Send<Message> send, QWidget* parent = nullptr);
    ~ScriptTreeView() override;

    void sync(const ScriptEditorWindow& state);

    const std::vector<TreeRow>& rows() const { return rows_; }
    bool is_selected(const TreeRow& row) const;
    // The row's rectangle in the viewport (it may lie outside it).
    QRect row_rect(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void rebuild_rows();
    // The row under a viewport point, or -1 (padding and the gaps between rows).
    int row_at(QPoint point) const;
    // The first row reaching below viewport height y (the row count when none does).
    int row_at_or_after(int y) const;
    void set_hovered(int row);
    void set_pressed(int row, bool down);
    void set_focused(int row);
    void activate(int row);
    void update_row(int row);
    void update_scroll_range();

    gui::Send<Message> send_;
    TreeRowButton* row_button_;
    TreeRowButton* selected_row_button_;

    // The tree as last synced; the rows point into it, and a row's message copies its script from it.
    ScriptMap tree_;
    std::optional<std::uint64_t> tree_revision_;
    std::optional<ScriptKey> selected_;
    std::vector<TreeRow> rows_;
    // Top of each row in content coordinates, and the content's height after the last.
    std::vector<int> tops_;
    int row_height_ = 0;

    int hovered_ = -1;
    int pressed_ = -1;
    // The pressed row looks down only while the pointer is on it.
    bool pressed_down_ = false;
    int focused_ = -1;
    // Space went down on the focused row; its release selects the row.
    bool space_down_ = false;
};

}  // namespace tavrin_ui::windows::script_editor_window
