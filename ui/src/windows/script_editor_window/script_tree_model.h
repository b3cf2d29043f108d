#pragma once
// The automation editor's tree as a Qt item model: every entry of the version
// shown, by its number (see TreeRows). It shares the window state's version of
// the tree, numbered on the tree thread, and follows each new version: the rows
// a save changed, or all of them on a new load. UI thread only.

#include <QAbstractItemModel>
#include <QString>
#include <string_view>
#include <vector>

#include "ui/src/windows/script_editor_window/script_editor_window.h"

namespace tavrin_ui::windows::script_editor_window {

// A name or a word of the tree as Qt shows it.
QString text_of(std::string_view text);

class ScriptTreeModel : public QAbstractItemModel {
public:
    // One entry of the tree, by its number (see TreeRows).
    using Node = TreeRows::Node;

    using QAbstractItemModel::QAbstractItemModel;

    // Shows this version of the tree. One made by a save from the version shown
    // changes the rows it changed; any other replaces them all (a model reset),
    // which is what it returns.
    bool show(SharedScriptTree tree);
    const ScriptTree& shown() const { return *tree_; }

    const TreeRows& rows() const { return tree_->rows; }
    // Numbers run up to node_count(); a number no longer in use has no name.
    int node_count() const { return static_cast<int>(rows().nodes.size()); }
    const Node& node(int number) const { return rows().nodes[static_cast<std::size_t>(number)]; }
    const Node& node(const QModelIndex& index) const { return node(static_cast<int>(index.internalId())); }
    int number_of(const QModelIndex& index) const { return static_cast<int>(index.internalId()); }
    QModelIndex index_of(int number) const;
    // The nodes that show `selected` as theirs: the entry named so in the folder
    // path it names, or without a folder path the root entry of that name and
    // every folder of that name.
    std::vector<int> rows_named(const ScriptKey& selected) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // The name (display and accessible text) and the kind (accessible description).
    QVariant data(const QModelIndex& index, int role) const override;
    // A script's row never has rows below it, so the view keeps no state for it.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Moves from the version shown to one made from it, row by row.
    void change_to(SharedScriptTree tree);
    // The entry's row among its parent's, with the entry being inserted left out.
    int row_of(int number) const;

    SharedScriptTree tree_ = empty_tree();
    // While a save's rows go in: the new entry, not shown yet.
    int hidden_ = -1;
};

}  // namespace tavrin_ui::windows::script_editor_window
