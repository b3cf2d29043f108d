#include "ui/src/windows/script_editor_window/script_tree.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <algorithm>
#include <cctype>

#include "ui/src/windows/script_editor_window/style.h"

namespace tavrin_ui::windows::script_editor_window {

namespace {

// The rows' column: padding around it, a gap between rows (kept above each row), an indent per level.
constexpr int kPadding = 5;
constexpr int kSpacing = 5;
constexpr int kIndent = 20;
// Between a row's icon and its name.
constexpr int kIconGap = 8;

char16_t icon_of(const Script& script) {
    constexpr char16_t icons[] = {kAliasIcon, kHotkeyIcon, kTriggerIcon, kFolderIcon};
    return icons[script.value.index()];
}

QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The row of `script` named `name` is the selected one: the same name, and the
// same folder path (a folder row matches a selection without one).
bool row_is_selected(const ScriptKey& selected, const std::string& name, const Script& script) {
    if (selected.name != name) return false;
    if (selected.folder) return !script.is_folder() && script.folder_name() == selected.folder;
    return script.is_folder() || !script.folder_name();
}

// The size a label gives its plain text.
QSize text_size(const QFont& font, const QString& text) {
    return QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text).size();
}

// A list-item button that is never shown: it carries the role the stylesheet
// styles, so that the style draws a row as it would draw such a button.
class RowLook : public QPushButton {
public:
    RowLook(const char* role, QWidget* parent) : QPushButton(parent) {
        setProperty(kRoleProperty, role);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    QStyleOptionButton option(const QRect& rect, bool hovered, bool down, bool focused) const {
        ensurePolished();
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = rect;
        option.state.setFlag(QStyle::State_HasFocus, focused);
        option.state.setFlag(QStyle::State_MouseOver, hovered);
        option.state.setFlag(QStyle::State_Sunken, down);
        option.state.setFlag(QStyle::State_Raised, !down);
        return option;
    }
};

}  // namespace

// ---- model

bool ScriptTreeModel::show(SharedScriptTree tree) {
    if (tree == tree_) return false;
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
    const ScriptTree::Change& change = *tree->change;
    const int inserted = change.inserted.empty() ? -1 : change.inserted.front();
    if (!change.removed.empty()) {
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
    for (int changed : change.changed) Q_EMIT dataChanged(index_of(changed), index_of(changed));
}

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
    if (const int root = all.find_entry(all.roots, selected.name); root >= 0 && !node(root).script->is_folder())
        add(root);
    struct ByName {
        bool operator()(const std::pair<std::string_view, int>& a, std::string_view b) const { return a.first < b; }
        bool operator()(std::string_view a, const std::pair<std::string_view, int>& b) const { return a < b.first; }
    };
    auto [first, last] =
        std::equal_range(all.folders.begin(), all.folders.end(), std::string_view(selected.name), ByName{});
    for (auto it = first; it != last; ++it) add(it->second);
    std::sort(named.begin(), named.end());
    return named;
}

QModelIndex ScriptTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0 || row >= rowCount(parent)) return {};
    const int parent_number = parent.isValid() ? number_of(parent) : -1;
    // From the hidden entry's row on, the rows are those of the entries after it.
    int at = row;
    if (hidden_ >= 0 && node(hidden_).parent == parent_number && at >= node(hidden_).row) ++at;
    return createIndex(row, 0, static_cast<quintptr>(rows().entries_of(parent_number)[static_cast<std::size_t>(at)]));
}

QModelIndex ScriptTreeModel::parent(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    const int parent = node(index).parent;
    return parent < 0 ? QModelIndex() : index_of(parent);
}

int ScriptTreeModel::rowCount(const QModelIndex& parent) const {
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

// ---- selection

// The view's selection, changed only by sync(); what the view or an assistive
// tool selects becomes a request to the window instead.
class ScriptTreeView::Selection : public QItemSelectionModel {
public:
    Selection(QAbstractItemModel* model, ScriptTreeView* view) : QItemSelectionModel(model, view), view_(view) {}

    void select(const QModelIndex& index, SelectionFlags command) override {
        select(QItemSelection(index, index), command);
    }
    void select(const QItemSelection& selection, SelectionFlags command) override {
        if (showing_) return QItemSelectionModel::select(selection, command);
        if (!command.testFlag(Select) || selection.isEmpty() || !selection.front().isValid()) return;
        view_->request(selection.front().topLeft());
    }

    // Runs `f` with what the view selects meanwhile shown, never requested.
    template <class F>
    void quietly(F f) {
        showing_ = true;
        f();
        showing_ = false;
    }

    void show(const QItemSelection& rows) {
        showing_ = true;
        QItemSelectionModel::select(rows, ClearAndSelect | Rows);
        showing_ = false;
    }

private:
    ScriptTreeView* view_;
    bool showing_ = false;
};

// ---- delegate

// Draws a row as a list-item button holding the kind's icon and the name, the
// name indented by the row's depth; the focused row with the focus mark.
class ScriptTreeView::Delegate : public QAbstractItemDelegate {
public:
    explicit Delegate(ScriptTreeView* view)
        : QAbstractItemDelegate(view),
          view_(view),
          look_(new RowLook(kListItemRole, view)),
          selected_look_(new RowLook(kListItemSelectedRole, view)),
          icon_font_(icon_font(16)) {}

    // The height of a one-line row's button: as a button's own height, or its name's when that is taller.
    int line_height() const {
        if (line_height_ == 0)
            line_height_ = std::max(look_->sizeHint().height(), text_size(look_->font(), QStringLiteral("x")).height());
        return line_height_;
    }
    // The height of a row's button.
    int button_height(const ScriptTreeModel::Node& node) const {
        if (!name_spans_lines(*node.name)) return line_height();
        return std::max(look_->sizeHint().height(), text_size(look_->font(), text_of(*node.name)).height());
    }

    int icon_width(const ScriptTreeModel::Node& node) const {
        return text_size(icon_font_, QString(QChar(icon_of(*node.script)))).width();
    }
    // The width a row takes in the column: its button's padding, indent, icon and name.
    int row_width(const ScriptTreeModel::Node& node) const {
        return 2 * kPadding + node.depth * kIndent + icon_width(node) + kIconGap +
               text_size(look_->font(), text_of(*node.name)).width();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(0, button_height(view_->model_->node(index)) + kSpacing);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& item, const QModelIndex& index) const override {
        const ScriptTreeModel::Node& node = view_->model_->node(index);
        const RowLook* look = item.state.testFlag(QStyle::State_Selected) ? selected_look_ : look_;
        const QRect button = item.rect.adjusted(kPadding, kSpacing, -kPadding, 0);
        // While a press lasts, the pressed row is the one under the pointer, as a pressed button is.
        const bool pressed = view_->pressed_ == index;
        const bool hovered = view_->pressed_.isValid() ? pressed : item.state.testFlag(QStyle::State_MouseOver);
        const QStyleOptionButton option =
            look->option(button, hovered, pressed && view_->pressed_down_, item.state.testFlag(QStyle::State_HasFocus));
        look->style()->drawControl(QStyle::CE_PushButton, &option, painter, look);

        // The icon and the name each at the width its text takes, vertically centred.
        const QString icon(QChar(icon_of(*node.script)));
        const QString name = text_of(*node.name);
        QRect icon_rect(button.left() + node.depth * kIndent, button.top(), icon_width(node), button.height());
        QRect name_rect(icon_rect.right() + 1 + kIconGap, button.top(), text_size(look->font(), name).width(),
                        button.height());
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight;
        painter->save();
        for (const auto& [rect, font, text] :
             {std::tuple{icon_rect, icon_font_, icon}, std::tuple{name_rect, look->font(), name}}) {
            painter->setClipRect(rect & button);
            painter->setFont(font);
            look->style()->drawItemText(painter, rect, flags, option.palette, true, text, QPalette::WindowText);
        }
        painter->restore();
        // Drawing must not change the layout: a wider column waits for the next turn of the event loop.
        if (view_->widen_to(name_rect.right() + 1 - item.rect.left() + kPadding))
            QMetaObject::invokeMethod(
                view_, [view = view_] { view->updateGeometries(); }, Qt::QueuedConnection);
    }

private:
    ScriptTreeView* view_;
    RowLook* look_;
    RowLook* selected_look_;
    QFont icon_font_;
    // The height of a one-line row, measured once the style applies.
    mutable int line_height_ = 0;
};

// ---- view

ScriptTreeView::ScriptTreeView(gui::Send<Message> send, QWidget* parent)
    : QTreeView(parent), send_(std::move(send)), model_(new ScriptTreeModel(this)), delegate_(new Delegate(this)) {
    setObjectName("script_tree");
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // Every folder stays open.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    // With one column an item is its row; selecting by rows would have an assistive tool's
    // toggle pick a row by its place in its folder, counted from the top of the tree.
    setSelectionBehavior(SelectItems);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    // The one column is as wide as the view, or as the widest row (updateGeometries).
    header()->setStretchLastSection(false);
    setAccessibleName("Scripts");
    setItemDelegate(delegate_);
    setModel(model_);
    QItemSelectionModel* made = selectionModel();
    selection_ = new Selection(model_, this);
    setSelectionModel(selection_);
    delete made;
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    verticalScrollBar()->setSingleStep(20);
}

ScriptTreeView::~ScriptTreeView() = default;

void ScriptTreeView::sync(const ScriptEditorWindow& state) {
    // The rows come after every other widget of the window, as buttons made after them would.
    if (QWidget* last = window()->previousInFocusChain(); last != this) QWidget::setTabOrder(last, this);
    const bool changed = &model_->shown() != state.scripts.get();
    if (changed) {
        const int scrolled = verticalScrollBar()->value();
        bool reset = false;
        // Rows taken out move the view's current row, which must not select it.
        selection_->quietly([&] { reset = model_->show(state.scripts); });
        // Every row is one line high but those listed: the height costs what they do.
        const TreeRows& rows = model_->rows();
        content_height_ = 2 * kPadding + rows.shown * (delegate_->line_height() + kSpacing);
        for (int number : rows.multi_line)
            content_height_ += delegate_->button_height(model_->node(number)) - delegate_->line_height();
        if (rows.shown > 0) content_height_ -= kSpacing;
        setUniformRowHeights(rows.multi_line.empty());
        if (reset) {
            pressed_ = QPersistentModelIndex();
            // Every folder open; the rows are laid out once, when next painted.
            for (const auto& [name, folder] : rows.folders) expand(model_->index_of(folder));
            verticalScrollBar()->setValue(scrolled);
        } else {
            updateGeometries();
        }
    }
    if (changed || selected_ != state.selected) {
        selected_ = state.selected;
        show_selection();
    }
}

void ScriptTreeView::show_selection() {
    QItemSelection rows;
    if (selected_)
        for (int number : model_->rows_named(*selected_))
            rows.select(model_->index_of(number), model_->index_of(number));
    selection_->show(rows);
}

void ScriptTreeView::request(const QModelIndex& index) {
    const ScriptTreeModel::Node& node = model_->node(index);
    send_(Message{Message::ScriptSelected{node.script->folder_name(), *node.name, *node.script}});
}

QRect ScriptTreeView::row_rect(int row) const {
    return visualRect(model_->index_of(row)).adjusted(kPadding, kSpacing, -kPadding, 0);
}

QModelIndex ScriptTreeView::indexAt(const QPoint& point) const {
    const QModelIndex index = QTreeView::indexAt(point);
    if (!index.isValid()) return index;
    return visualRect(index).adjusted(kPadding, kSpacing, -kPadding, 0).contains(point) ? index : QModelIndex();
}

void ScriptTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QScrollBar* sideways = horizontalScrollBar();
    const int was = sideways->value();
    QTreeView::scrollTo(index, hint);
    // Qt's view leaves the last pixel of a row scrolled to from above out of view.
    const QRect rect = visualRect(index);
    if (rect.isValid() && rect.bottom() >= viewport()->height() && rect.height() < viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.bottom() + 1 - viewport()->height());
    if (!index.isValid()) return;
    // Sideways the view stays where it was while the row's icon is in view (Qt's view would
    // go back to the column's start); else the row's indent is scrolled off.
    const ScriptTreeModel::Node& node = model_->node(index);
    if (widen_to(delegate_->row_width(node))) updateGeometries();
    const int indent = node.depth * kIndent;
    const int icon_end = kPadding + indent + delegate_->icon_width(node);
    sideways->setValue(was <= indent && icon_end <= was + viewport()->width() ? was : indent);
}

bool ScriptTreeView::widen_to(int width) {
    if (width <= widest_row_) return false;
    widest_row_ = width;
    return true;
}

void ScriptTreeView::updateGeometries() {
    if (header()->count() > 0) {
        const int width = std::max(viewport()->width(), widest_row_);
        if (header()->sectionSize(0) != width) header()->resizeSection(0, width);
    }
    QTreeView::updateGeometries();
    // The view counts the rows and their gaps; the padding below the last row is added here.
    verticalScrollBar()->setRange(0, std::max(0, content_height_ - viewport()->height()));
}

QModelIndex ScriptTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Left and right step to the previous and the next row, as between buttons; folders never close.
    if (action == MoveLeft) action = MoveUp;
    if (action == MoveRight) action = MoveDown;
    return QTreeView::moveCursor(action, modifiers);
}

void ScriptTreeView::keyPressEvent(QKeyEvent* event) {
    // Enter picks the focused row, as Space does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentIndex().isValid()) {
        request(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ScriptTreeView::keyboardSearch(const QString& search) {
    // Space picks the focused row (Qt's view passes it on here too): it ends a search.
    if (search.isEmpty() || search == QStringLiteral(" ")) {
        typed_.clear();
        return;
    }
    const bool continued =
        !typed_.isEmpty() && typed_at_.isValid() && !typed_at_.hasExpired(QApplication::keyboardInputInterval());
    typed_at_.start();
    typed_ = continued ? typed_ + search : search;
    const int count = model_->node_count();
    if (count == 0) return;
    // One letter, however often typed, steps on to the next name it begins; more letters
    // look from the focused row on, which may already begin with them.
    const bool one_letter = std::all_of(typed_.begin(), typed_.end(), [&](QChar c) { return c == typed_.front(); });
    const QString prefix = one_letter ? typed_.left(1) : typed_;
    const int focused = currentIndex().isValid() ? model_->number_of(currentIndex()) : -1;
    const int first = one_letter || focused < 0 ? focused + 1 : focused;
    const std::string ascii = prefix.toStdString();
    const bool is_ascii = std::all_of(ascii.begin(), ascii.end(), [](char c) { return (c & 0x80) == 0; });
    // A UTF-16 unit of the prefix comes from at most 3 bytes of a name.
    const std::size_t bytes = 3 * static_cast<std::size_t>(prefix.size());
    auto begins_with_prefix = [&](std::string_view name) {
        // The common case without converting every name on the way.
        if (is_ascii)
            return name.size() >= ascii.size() &&
                   std::equal(ascii.begin(), ascii.end(), name.begin(), [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   });
        return text_of(name.substr(0, bytes)).startsWith(prefix, Qt::CaseInsensitive);
    };
    for (int step = 0; step < count; ++step) {
        const int number = (first + step) % count;
        // A number a save took out has no name and no row.
        const std::string* name = model_->node(number).name;
        if (name && begins_with_prefix(*name)) {
            selectionModel()->setCurrentIndex(model_->index_of(number), QItemSelectionModel::NoUpdate);
            return;
        }
    }
}

QItemSelectionModel::SelectionFlags ScriptTreeView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    // A row is chosen by a release on the row it was pressed on, or by Space (Enter: keyPressEvent);
    // moving only moves the focus.
    const auto choose = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    if (!event) return QTreeView::selectionCommand(index, event);
    if (event->type() == QEvent::MouseButtonRelease)
        return index.isValid() && index == pressed_ ? choose : QItemSelectionModel::NoUpdate;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return key == Qt::Key_Space || key == Qt::Key_Select ? choose : QItemSelectionModel::NoUpdate;
    }
    return QItemSelectionModel::NoUpdate;
}

void ScriptTreeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        update(pressed_);
        pressed_ = indexAt(event->position().toPoint());
        pressed_down_ = pressed_.isValid();
        update(pressed_);
    }
    QTreeView::mousePressEvent(event);
}

void ScriptTreeView::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_.isValid() && (indexAt(event->position().toPoint()) == pressed_) != pressed_down_) {
        pressed_down_ = !pressed_down_;
        update(pressed_);
    }
    QTreeView::mouseMoveEvent(event);
}

void ScriptTreeView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !pressed_.isValid()) return;
    const QModelIndex released = std::exchange(pressed_, QPersistentModelIndex());
    pressed_down_ = false;
    update(released);
}

void ScriptTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second press, as on a button.
    mousePressEvent(event);
}

}  // namespace tavrin_ui::windows::script_editor_window
