#include "ui/src/windows/script_editor_window/script_tree.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "ui/src/windows/script_editor_window/style.h"

namespace tavrin_ui::windows::script_editor_window {

namespace {

constexpr int kPadding = 5;
constexpr int kSpacing = 5;
constexpr int kIndent = 20;
// How far a row reached by the keyboard is kept from the edge, as a scroll area keeps a focused child.
constexpr int kFocusMargin = 50;

char16_t icon_of(const Script& script) {
    constexpr char16_t icons[] = {kAliasIcon, kHotkeyIcon, kTriggerIcon, kFolderIcon};
    return icons[script.value.index()];
}

QString text_of(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The row of `script` named `name` is the selected one: the same name, and the
// same folder path (a folder row matches a selection without one).
bool row_is_selected(const std::optional<ScriptKey>& selected, const std::string& name, const Script& script) {
    if (!selected || selected->name != name) return false;
    if (selected->folder) return !script.is_folder() && script.folder_name() == selected->folder;
    return script.is_folder() || !script.folder_name();
}

void flatten_into(const ScriptMap& map, int depth, std::vector<TreeRow>& rows) {
    for (const auto& [name, script] : map) {
        rows.push_back(TreeRow{&name, &script, depth});
        if (const auto* folder = std::get_if<Script::Folder>(&script.value))
            flatten_into(folder->children, depth + 1, rows);
    }
}

}  // namespace

// A list-item button holding a row's icon and name, never shown: each row on
// screen is this button set up for the row and painted in the row's place.
class TreeRowButton : public QPushButton {
public:
    TreeRowButton(const char* role, QWidget* parent) : QPushButton(parent) {
        setProperty(kRoleProperty, role);
        setFocusPolicy(Qt::NoFocus);
        QSizePolicy policy = sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
        content_ = new QHBoxLayout(this);
        content_->setSpacing(8);
        icon_ = new QLabel;
        icon_->setFont(icon_font(16));
        name_ = new QLabel;
        content_->addWidget(icon_);
        content_->addWidget(name_);
        content_->addStretch(1);
        hide();
    }

    void show_row(const TreeRow& row) {
        icon_->setText(QString(QChar(icon_of(*row.script))));
        name_->setText(text_of(*row.name));
        content_->setContentsMargins(row.depth * kIndent, 0, 0, 0);
        setMinimumHeight(name_->sizeHint().height());
    }

    // The height a column of such buttons gives this one.
    int row_height() { return QWidgetItem(this).sizeHint().height(); }

    void paint_at(QPainter& painter, const QRect& rect, bool hovered, bool down) {
        hovered_ = hovered;
        setDown(down);
        resize(rect.size());
        content_->setGeometry(QRect(QPoint(0, 0), rect.size()));
        // render() places the row in the window's coordinates, not the painted widget's.
        const QPoint origin = static_cast<QWidget*>(painter.device())->mapTo(window(), QPoint(0, 0));
        render(&painter, rect.topLeft() + origin, QRegion(), QWidget::DrawChildren);
    }

    // A name that may take more than one line (a line break, rich text) sets its own height.
    static bool may_differ_in_height(const std::string& name) {
        return name.find('\n') != std::string::npos || Qt::mightBeRichText(text_of(name));
    }

protected:
    // A button's own painting, hovered as the row is (this button never is).
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        if (hovered_) option.state |= QStyle::State_MouseOver;
        painter.drawControl(QStyle::CE_PushButton, option);
    }

private:
    bool hovered_ = false;
    QHBoxLayout* content_;
    QLabel* icon_;
    QLabel* name_;
};

std::vector<TreeRow> flatten_script_tree(const ScriptMap& map) {
    std::vector<TreeRow> rows;
    flatten_into(map, 0, rows);
    return rows;
}

ScriptTreeView::ScriptTreeView(gui::Send<Message> send, QWidget* parent)
    : QAbstractScrollArea(parent),
      send_(std::move(send)),
      row_button_(new TreeRowButton(kListItemRole, this)),
      selected_row_button_(new TreeRowButton(kListItemSelectedRole, this)) {
    setObjectName("script_tree");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area itself is one stop of the focus chain, as a scroll area is; the
    // viewport stands for the rows, which follow the rest of the window.
    viewport()->setFocusProxy(nullptr);
    viewport()->setFocusPolicy(Qt::TabFocus);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(20);
    tops_ = {kPadding};
}

ScriptTreeView::~ScriptTreeView() = default;

bool ScriptTreeView::is_selected(const TreeRow& row) const {
    return row_is_selected(selected_, *row.name, *row.script);
}

void ScriptTreeView::sync(const ScriptEditorWindow& state) {
    // Rows are focused after every other widget of the window, as buttons made after them would be.
    if (QWidget* last = window()->previousInFocusChain(); last != viewport()) QWidget::setTabOrder(last, viewport());
    if (tree_revision_ != state.scripts_revision || selected_ != state.selected) {
        // Changed rows are not under the pointer until it moves, as rows rebuilt under a resting pointer are not.
        set_hovered(-1);
    }
    if (tree_revision_ != state.scripts_revision) {
        tree_revision_ = state.scripts_revision;
        tree_ = state.scripts;
        selected_ = state.selected;
        rebuild_rows();
        return;
    }
    if (selected_ == state.selected) return;
    // Only rows on screen can need a repaint: those whose highlight changes.
    const std::optional<ScriptKey> before = std::exchange(selected_, state.selected);
    const int height = viewport()->height();
    for (int row = row_at_or_after(0); row >= 0 && row < static_cast<int>(rows_.size()); ++row) {
        const QRect rect = row_rect(row);
        if (rect.top() >= height) break;
        if (row_is_selected(before, *rows_[row].name, *rows_[row].script) != is_selected(rows_[row])) update_row(row);
    }
}

void ScriptTreeView::rebuild_rows() {
    rows_ = flatten_script_tree(tree_);
    const int count = static_cast<int>(rows_.size());
    if (row_height_ == 0) {
        const std::string sample = "x";
        const Script leaf{Script::Alias{}};
        row_button_->show_row(TreeRow{&sample, &leaf, 0});
        row_height_ = row_button_->row_height();
    }
    tops_.assign(1, kPadding);
    tops_.reserve(rows_.size() + 1);
    for (const TreeRow& row : rows_) {
        int height = row_height_;
        if (TreeRowButton::may_differ_in_height(*row.name)) {
            row_button_->show_row(row);
            height = row_button_->row_height();
        }
        tops_.push_back(tops_.back() + height + kSpacing);
    }
    hovered_ = pressed_ = -1;
    pressed_down_ = space_down_ = false;
    if (focused_ >= count) focused_ = count - 1;
    update_scroll_range();
    viewport()->update();
}

void ScriptTreeView::update_scroll_range() {
    // Padding on both ends, a gap between rows: the last row's gap stands in for the bottom padding.
    const int content = rows_.empty() ? 2 * kPadding : tops_.back();
    const int page = viewport()->height();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, std::max(0, content - page));
}

QRect ScriptTreeView::row_rect(int row) const {
    const int top = tops_[row] - verticalScrollBar()->value();
    return QRect(kPadding, top, viewport()->width() - 2 * kPadding, tops_[row + 1] - tops_[row] - kSpacing);
}

int ScriptTreeView::row_at_or_after(int y) const {
    // The first row whose bottom lies below y.
    const int content_y = y + verticalScrollBar()->value();
    auto next = std::upper_bound(tops_.begin() + 1, tops_.end(), content_y + kSpacing);
    return static_cast<int>(next - tops_.begin()) - 1;
}

int ScriptTreeView::row_at(QPoint point) const {
    const int row = row_at_or_after(point.y());
    if (row < 0 || row >= static_cast<int>(rows_.size())) return -1;
    return row_rect(row).contains(point) ? row : -1;
}

void ScriptTreeView::update_row(int row) {
    if (row >= 0 && row < static_cast<int>(rows_.size())) viewport()->update(row_rect(row));
}

void ScriptTreeView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    for (int row = row_at_or_after(area.top()); row < static_cast<int>(rows_.size()); ++row) {
        const QRect rect = row_rect(row);
        if (rect.top() > area.bottom()) break;
        if (!rect.intersects(area)) continue;
        TreeRowButton* button = is_selected(rows_[row]) ? selected_row_button_ : row_button_;
        button->show_row(rows_[row]);
        const bool down = (row == pressed_ && pressed_down_) || (row == focused_ && space_down_);
        button->paint_at(painter, rect, row == hovered_, down);
    }
}

void ScriptTreeView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_range();
}

void ScriptTreeView::scrollContentsBy(int, int) {
    // The hovered row stays hovered until the pointer moves, as a scrolled button does.
    viewport()->update();
}

bool ScriptTreeView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Reached along the focus chain: the first row, or the last one going back.
        const bool back = static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason;
        if (focused_ < 0 && !rows_.empty()) set_focused(back ? static_cast<int>(rows_.size()) - 1 : 0);
    } else if (event->type() == QEvent::FocusOut) {
        if (space_down_) update_row(focused_);
        space_down_ = false;
        focused_ = -1;
    } else if (event->type() == QEvent::Leave) {
        if (pressed_ < 0) set_hovered(-1);
    } else if (event->type() == QEvent::Enter) {
        if (pressed_ < 0) set_hovered(row_at(static_cast<QEnterEvent*>(event)->position().toPoint()));
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ScriptTreeView::set_hovered(int row) {
    if (row == hovered_) return;
    update_row(std::exchange(hovered_, row));
    update_row(row);
}

void ScriptTreeView::set_focused(int row) {
    focused_ = row;
    if (row < 0) return;
    // Kept in view with a margin, as a scroll area does for a child that takes focus.
    const int value = verticalScrollBar()->value();
    QRect rect = row_rect(row).translated(0, value);
    const QRect visible(0, value, viewport()->width(), viewport()->height());
    if (visible.contains(rect)) return;
    rect.adjust(0, -kFocusMargin, 0, kFocusMargin);
    if (rect.height() > visible.height())
        verticalScrollBar()->setValue(rect.center().y() - viewport()->height() / 2);
    else if (rect.bottom() > visible.bottom())
        verticalScrollBar()->setValue(rect.bottom() - viewport()->height());
    else if (rect.top() < visible.top())
        verticalScrollBar()->setValue(rect.top());
}

void ScriptTreeView::activate(int row) {
    const TreeRow& tree_row = rows_[row];
    send_(Message{Message::ScriptSelected{tree_row.script->folder_name(), *tree_row.name, *tree_row.script}});
}

void ScriptTreeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const int row = row_at(event->position().toPoint());
    if (row < 0) return QAbstractScrollArea::mousePressEvent(event);
    focused_ = row;
    viewport()->setFocus(Qt::MouseFocusReason);
    pressed_ = row;
    pressed_down_ = true;
    update_row(row);
}

void ScriptTreeView::mouseMoveEvent(QMouseEvent* event) {
    const int row = row_at(event->position().toPoint());
    if (pressed_ < 0) return set_hovered(row);
    if ((row == pressed_) != pressed_down_) {
        pressed_down_ = row == pressed_;
        update_row(pressed_);
    }
}

void ScriptTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressed_ < 0) return QAbstractScrollArea::mouseReleaseEvent(event);
    const int row = std::exchange(pressed_, -1);
    pressed_down_ = false;
    update_row(row);
    const int under = row_at(event->position().toPoint());
    set_hovered(under);
    if (under == row) activate(row);
}

void ScriptTreeView::keyPressEvent(QKeyEvent* event) {
    if (focused_ < 0) return QAbstractScrollArea::keyPressEvent(event);
    switch (event->key()) {
        case Qt::Key_Space:
            if (!event->isAutoRepeat()) {
                space_down_ = true;
                update_row(focused_);
            }
            return;
        case Qt::Key_Up:
        case Qt::Key_Left:
        case Qt::Key_Down:
        case Qt::Key_Right: {
            // As between buttons: the next or the previous row, and past the last or the first one the next widget.
            const bool next = event->key() == Qt::Key_Down || event->key() == Qt::Key_Right;
            const int target = focused_ + (next ? 1 : -1);
            if (target < 0 || target >= static_cast<int>(rows_.size())) {
                focused_ = -1;
                QAbstractScrollArea::focusNextPrevChild(next);
            } else {
                set_focused(target);
            }
            return;
        }
        default:
            // Page keys scroll the area, as they did for a focused row button inside it.
            QAbstractScrollArea::keyPressEvent(event);
    }
}

void ScriptTreeView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->isAutoRepeat() || !space_down_)
        return QAbstractScrollArea::keyReleaseEvent(event);
    space_down_ = false;
    update_row(focused_);
    if (focused_ >= 0) activate(focused_);
}

bool ScriptTreeView::focusNextPrevChild(bool next) {
    // Each row is one stop; past the last or the first row focus goes on along the chain.
    const int target = focused_ + (next ? 1 : -1);
    if (focused_ >= 0 && target >= 0 && target < static_cast<int>(rows_.size())) {
        set_focused(target);
        return true;
    }
    focused_ = -1;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

}  // namespace tavrin_ui::windows::script_editor_window
