/*
 * Answers a Qt view's questions from one shared version of the tree, each index carrying its
 * entry's number instead of a pointer. show() swaps versions under a model reset, or passes a
 * one-entry save to change_to(), which plays it as a row removal followed by a row insertion.
 * Between those two steps hidden_ marks the entry that the new version holds but the view has not
 * been told of; rowCount(), index() and row_of() must all leave it out, or their rows would
 * disagree.
 */
#include "ui/src/windows/script_editor_window/script_tree_model.h"

#include <algorithm>
#include <utility>

namespace tavrin_ui::windows::script_editor_window {

namespace {

// The row of `script` named `name` is the selected one: the same name, and the
// same folder path (a folder row matches a selection without one).
bool row_is_selected(const ScriptKey& selected, const std::string& name, const Script& script) {
    if (selected.name != name) return false;
    if (selected.folder) return !script.is_folder() && script.folder_name() == selected.folder;
    return script.is_folder() || !script.folder_name();
}

}  // namespace

QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool ScriptTreeModel::show(SharedScriptTree tree) {
    if (tree == tree_) return false;
    // Removed numbers belong to the version shown and inserted ones to the new version, so each is
    // looked up in its own. The serial test has to come first: with another starting version the
    // removed numbers could lie outside the shown nodes.
    const std::optional<ScriptTree::Change>& change = tree->change;
    // A save changes one entry, or renames it: its rows are changed as they are.
    // Anything more (folders made, a tree read afresh) is shown anew.
    const bool one_entry =
        change && change->from == tree_->serial && change->removed.size() <= 1 && change->inserted.size() <= 1 &&
        std::none_of(change->removed.begin(), change->removed.end(),
                     [&](int n) { return node(n).script->is_folder(); }) &&
        std::none_of(change->inserted.begin(), change->inserted.end(),
                     [&](int n) { return tree->rows.nodes[static_cast<std::size_t>(n)].script->is_folder(); });
    if (one_entry) {
        change_to(std::move(tree));
        return false;
    }
    beginResetModel();
    tree_ = std::move(tree);
    hidden_ = -1;
    endResetModel();
    return true;
}

void ScriptTreeModel::change_to(SharedScriptTree tree) {
    // Kept until the rows it alone holds are gone.
    const SharedScriptTree before = tree_;
    // Refers into the version itself, which tree_ keeps alive once the pointer is moved below.
    const ScriptTree::Change& change = *tree->change;
    const int inserted = change.inserted.empty() ? -1 : change.inserted.front();
    if (!change.removed.empty()) {
        // Parent and row are taken from the old version, before the swap. Renaming b to d among a,
        // b, c removes row 1, leaves a and c with d hidden, then inserts row 2.
        const int removed = change.removed.front();
        const int parent = node(removed).parent;
        beginRemoveRows(parent < 0 ? QModelIndex() : index_of(parent), row_of(removed), row_of(removed));
        tree_ = std::move(tree);
        hidden_ = inserted;
        endRemoveRows();
    } else {
        // Entries found in both versions have the same rows: only the new one differs.
        tree_ = std::move(tree);
        hidden_ = inserted;
    }
    if (inserted >= 0) {
        const int parent = node(inserted).parent;
        const int row = node(inserted).row;
        beginInsertRows(parent < 0 ? QModelIndex() : index_of(parent), row, row);
        hidden_ = -1;
        endInsertRows();
    }
    // Sent last, when hidden_ is clear and row_of() gives final rows.
    for (int changed : change.changed) Q_EMIT dataChanged(index_of(changed), index_of(changed));
}

// With a, b, c in one folder and b hidden, c is stored at row 2 and reported at row 1; entries of
// other folders are not shifted.
int ScriptTreeModel::row_of(int number) const {
    const Node& entry = node(number);
    if (hidden_ < 0 || number == hidden_) return entry.row;
    const Node& hidden = node(hidden_);
    return hidden.parent == entry.parent && hidden.row < entry.row ? entry.row - 1 : entry.row;
}

QModelIndex ScriptTreeModel::index_of(int number) const {
    return createIndex(row_of(number), 0, static_cast<quintptr>(number));
}

std::vector<int> ScriptTreeModel::rows_named(const ScriptKey& selected) const {
    std::vector<int> named;
    auto add = [&](int number) {
        if (number >= 0 && row_is_selected(selected, *node(number).name, *node(number).script)) named.push_back(number);
    };
    if (selected.folder) {
        // Definitions sit in the folders their path names.
        add(rows().find(selected.folder, selected.name));
        return named;
    }
    const TreeRows& all = rows();
    // A root folder is passed over here because the folder list below finds it too, and it would
    // be added twice.
    if (const int root = all.find_entry(all.roots, selected.name); root >= 0 && !node(root).script->is_folder())
        add(root);
    struct ByName {
        bool operator()(const std::pair<std::string_view, int>& a, std::string_view b) const { return a.first < b; }
        bool operator()(std::string_view a, const std::pair<std::string_view, int>& b) const { return a < b.first; }
    };
    auto [first, last] =
        std::equal_range(all.folders.begin(), all.folders.end(), std::string_view(selected.name), ByName{});
    for (auto it = first; it != last; ++it) add(it->second);
    // The root script went in first whatever its number, so sorting is what makes the result
    // ascend.
    std::sort(named.begin(), named.end());
    return named;
}

QModelIndex ScriptTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0 || row >= rowCount(parent)) return {};
    const int parent_number = parent.isValid() ? number_of(parent) : -1;
    // From the hidden entry's row on, the rows are those of the entries after it.
    int at = row;
    // With b hidden among a, b, c, row 1 maps to the third entry. The step cannot run past the
    // end, since rowCount() has already counted one entry less.
    if (hidden_ >= 0 && node(hidden_).parent == parent_number && at >= node(hidden_).row) ++at;
    return createIndex(row, 0, static_cast<quintptr>(rows().entries_of(parent_number)[static_cast<std::size_t>(at)]));
}

QModelIndex ScriptTreeModel::parent(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    const int parent = node(index).parent;
    return parent < 0 ? QModelIndex() : index_of(parent);
}

int ScriptTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention for tree models, only column 0 has children.
    if (parent.column() > 0) return 0;
    const int parent_number = parent.isValid() ? number_of(parent) : -1;
    const int count = static_cast<int>(rows().entries_of(parent_number).size());
    return hidden_ >= 0 && node(hidden_).parent == parent_number ? count - 1 : count;
}

int ScriptTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

Qt::ItemFlags ScriptTreeModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    if (index.isValid() && !node(index).folder) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QVariant ScriptTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Node& entry = node(index);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return text_of(*entry.name);
        case Qt::AccessibleDescriptionRole: return text_of(entry.script->kind_name());
        default: return {};
    }
}

}  // namespace tavrin_ui::windows::script_editor_window
