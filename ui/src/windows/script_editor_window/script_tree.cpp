#include "ui/src/windows/script_editor_window/script_tree.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cctype>
#include <utility>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tavrin_ui::windows::script_editor_window {

namespace {

// Letters as type-to-find compares them, the typed ones and a name's alike: case
// folded in full (ß as ss) and composed. A dot above an i or j is the dot the letter
// already has: dropped, so the capital İ (folded to i and a dot) is found by an i.
icu::UnicodeString folded_for_search(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return icu::UnicodeString(text).foldCase();
    icu::UnicodeString decomposed = nfd->normalize(text, status);
    decomposed.foldCase();
    // Folding can give letters that decompose further.
    decomposed = nfd->normalize(decomposed, status);
    icu::UnicodeString kept;
    UChar32 previous = -1;
    for (int32_t at = 0; at < decomposed.length(); at = decomposed.moveIndex32(at, 1)) {
        const UChar32 c = decomposed.char32At(at);
        if (c == 0x0307 && previous >= 0 && u_hasBinaryProperty(previous, UCHAR_SOFT_DOTTED)) continue;
        kept.append(c);
        previous = c;
    }
    icu::UnicodeString composed = nfc->normalize(kept, status);
    return U_SUCCESS(status) ? composed : kept;
}

bool is_ascii(char c) {
    return (static_cast<unsigned char>(c) & 0x80) == 0;
}

}  // namespace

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

ScriptTreeView::ScriptTreeView(gui::Send<Message> send, QWidget* parent)
    : QTreeView(parent),
      send_(std::move(send)),
      model_(new ScriptTreeModel(this)),
      delegate_(new ScriptTreeDelegate(this, *model_, press_, [this](int width) {
          // Drawing must not change the layout: a wider column waits for the next turn of the event loop.
          if (widen_to(width))
              QMetaObject::invokeMethod(
                  this, [this] { updateGeometries(); }, Qt::QueuedConnection);
      })) {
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
        content_height_ = 2 * kRowPadding + rows.shown * (delegate_->line_height() + kRowSpacing);
        for (int number : rows.multi_line)
            content_height_ += delegate_->button_height(model_->node(number)) - delegate_->line_height();
        if (rows.shown > 0) content_height_ -= kRowSpacing;
        setUniformRowHeights(rows.multi_line.empty());
        if (reset) {
            press_.row = QPersistentModelIndex();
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
    return visualRect(model_->index_of(row)).adjusted(kRowPadding, kRowSpacing, -kRowPadding, 0);
}

QModelIndex ScriptTreeView::indexAt(const QPoint& point) const {
    const QModelIndex index = QTreeView::indexAt(point);
    if (!index.isValid()) return index;
    return visualRect(index).adjusted(kRowPadding, kRowSpacing, -kRowPadding, 0).contains(point) ? index
                                                                                                 : QModelIndex();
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
    const int indent = node.depth * kRowIndent;
    const int icon_end = kRowPadding + indent + delegate_->icon_width(node);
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
    const icu::UnicodeString wanted =
        folded_for_search(icu::UnicodeString(reinterpret_cast<const char16_t*>(prefix.utf16()), prefix.size()));
    std::string ascii;
    wanted.toUTF8String(ascii);
    const bool ascii_wanted = std::all_of(ascii.begin(), ascii.end(), is_ascii);
    // A folded unit comes from at most 4 bytes of a name, and dropped marks are few.
    const std::size_t window = 4 * static_cast<std::size_t>(wanted.length()) + 16;
    auto begins_with_prefix = [&](std::string_view name) {
        // The common case without folding every name on the way: ASCII letters fold to
        // themselves in lower case, when no other letter follows that could join them.
        if (ascii_wanted) {
            const std::size_t looked = std::min(name.size(), ascii.size() + 1);
            if (std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(looked), is_ascii))
                return name.size() >= ascii.size() &&
                       std::equal(ascii.begin(), ascii.end(), name.begin(),
                                  [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
        }
        std::size_t end = std::min(name.size(), window);
        // Cut before a character, not inside one.
        while (end < name.size() && end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        const std::string_view head = name.substr(0, end);
        const icu::UnicodeString folded = folded_for_search(
            icu::UnicodeString::fromUTF8(icu::StringPiece(head.data(), static_cast<int32_t>(head.size()))));
        return folded.startsWith(wanted) != 0;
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
        return index.isValid() && index == press_.row ? choose : QItemSelectionModel::NoUpdate;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return key == Qt::Key_Space || key == Qt::Key_Select ? choose : QItemSelectionModel::NoUpdate;
    }
    return QItemSelectionModel::NoUpdate;
}

void ScriptTreeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        update(press_.row);
        press_.row = indexAt(event->position().toPoint());
        press_.down = press_.row.isValid();
        update(press_.row);
    }
    QTreeView::mousePressEvent(event);
}

void ScriptTreeView::mouseMoveEvent(QMouseEvent* event) {
    if (press_.row.isValid() && (indexAt(event->position().toPoint()) == press_.row) != press_.down) {
        press_.down = !press_.down;
        update(press_.row);
    }
    QTreeView::mouseMoveEvent(event);
}

void ScriptTreeView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !press_.row.isValid()) return;
    const QModelIndex released = std::exchange(press_.row, QPersistentModelIndex());
    press_.down = false;
    update(released);
}

void ScriptTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second press, as on a button.
    mousePressEvent(event);
}

}  // namespace tavrin_ui::windows::script_editor_window
