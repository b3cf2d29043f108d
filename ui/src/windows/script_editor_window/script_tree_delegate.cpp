/*
 * Measures and paints the rows of the script tree, borrowing the style of two hidden buttons, one
 * for plain rows and one for selected ones. The view takes row heights from here twice, through
 * `sizeHint` and in its own sum of the content height, so the two must agree. Painting looks up
 * the index's node, draws the button, then the icon and name over it, and last reports the width
 * the row needs, from which the view widens its column.
 */
#include "ui/src/windows/script_editor_window/script_tree_delegate.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <algorithm>
#include <tuple>
#include <utility>

#include "ui/src/windows/script_editor_window/style.h"

namespace tavrin_ui::windows::script_editor_window {

namespace {

// Between a row's icon and its name.
constexpr int kIconGap = 8;

char16_t icon_of(const Script& script) {
    // In the order of the alternatives of `Script::value`, whose index picks the icon: a change
    // there must be made here too.
    constexpr char16_t icons[] = {kAliasIcon, kHotkeyIcon, kTriggerIcon, kFolderIcon};
    return icons[script.value.index()];
}

// The size a label gives its plain text.
QSize text_size(const QFont& font, const QString& text) {
    // Without a word-wrap flag only line breaks in the text start a new line, so a long name is
    // measured at its full width.
    return QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text).size();
}

}  // namespace

// A list-item button that is never shown: it carries the role the stylesheet
// styles, so that the style draws a row as it would draw such a button.
class ScriptTreeDelegate::RowLook : public QPushButton {
public:
    RowLook(const char* role, QWidget* parent) : QPushButton(parent) {
        setProperty(kRoleProperty, role);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    QStyleOptionButton option(const QRect& rect, bool hovered, bool down, bool focused) const {
        // A widget never shown gets no polish by itself; without this the option could miss the
        // stylesheet's font and palette.
        ensurePolished();
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = rect;
        // Set after `initStyleOption`, which fills in the state of the hidden button itself.
        option.state.setFlag(QStyle::State_HasFocus, focused);
        option.state.setFlag(QStyle::State_MouseOver, hovered);
        option.state.setFlag(QStyle::State_Sunken, down);
        option.state.setFlag(QStyle::State_Raised, !down);
        return option;
    }
};

// The view passes its `press_` before that member is constructed, so it may be bound here but not
// read.
ScriptTreeDelegate::ScriptTreeDelegate(QWidget* view, const ScriptTreeModel& model, const RowPress& press,
                                       std::function<void(int width)> drawn)
    : QAbstractItemDelegate(view),
      model_(model),
      press_(press),
      drawn_(std::move(drawn)),
      look_(new RowLook(kListItemRole, view)),
      selected_look_(new RowLook(kListItemSelectedRole, view)),
      icon_font_(icon_font(16)) {}

int ScriptTreeDelegate::line_height() const {
    // Zero means not measured yet; the first call measures and later ones reuse the result.
    if (line_height_ == 0)
        line_height_ = std::max(look_->sizeHint().height(), text_size(look_->font(), QStringLiteral("x")).height());
    return line_height_;
}

int ScriptTreeDelegate::button_height(const ScriptTreeModel::Node& node) const {
    if (!name_spans_lines(*node.name)) return line_height();
    return std::max(look_->sizeHint().height(), text_size(look_->font(), text_of(*node.name)).height());
}

int ScriptTreeDelegate::icon_width(const ScriptTreeModel::Node& node) const {
    return text_size(icon_font_, QString(QChar(icon_of(*node.script)))).width();
}

int ScriptTreeDelegate::row_width(const ScriptTreeModel::Node& node) const {
    return 2 * kRowPadding + node.depth * kRowIndent + icon_width(node) + kIconGap +
           text_size(look_->font(), text_of(*node.name)).width();
}

QSize ScriptTreeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The width is left at 0 because the view sizes its column from the row widths reported to it.
    return QSize(0, button_height(model_.node(index)) + kRowSpacing);
}

void ScriptTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& item, const QModelIndex& index) const {
    const ScriptTreeModel::Node& node = model_.node(index);
    const RowLook* look = item.state.testFlag(QStyle::State_Selected) ? selected_look_ : look_;
    // The gap lies above the button; the view's `indexAt` trims a row by the same amounts, so
    // clicks land on what is drawn.
    const QRect button = item.rect.adjusted(kRowPadding, kRowSpacing, -kRowPadding, 0);
    // While a press lasts, the pressed row is the one under the pointer, as a pressed button is.
    const bool pressed = press_.row == index;
    const bool hovered = press_.row.isValid() ? pressed : item.state.testFlag(QStyle::State_MouseOver);
    const QStyleOptionButton option =
        look->option(button, hovered, pressed && press_.down, item.state.testFlag(QStyle::State_HasFocus));
    look->style()->drawControl(QStyle::CE_PushButton, &option, painter, look);

    // The icon and the name each at the width its text takes, vertically centred.
    const QString icon(QChar(icon_of(*node.script)));
    const QString name = text_of(*node.name);
    QRect icon_rect(button.left() + node.depth * kRowIndent, button.top(), icon_width(node), button.height());
    // `right()` is the last pixel inside: an icon at 40 that is 16 wide ends at 55, and the name
    // starts at 55 + 1 + 8 = 64.
    QRect name_rect(icon_rect.right() + 1 + kIconGap, button.top(), text_size(look->font(), name).width(),
                    button.height());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight;
    painter->save();
    for (const auto& [rect, font, text] :
         {std::tuple{icon_rect, icon_font_, icon}, std::tuple{name_rect, look->font(), name}}) {
        // Keeps a long name inside the button until the column has widened.
        painter->setClipRect(rect & button);
        painter->setFont(font);
        look->style()->drawItemText(painter, rect, flags, option.palette, true, text, QPalette::WindowText);
    }
    painter->restore();
    // Measured from the row's left edge with padding at both ends, the same sum as `row_width`.
    drawn_(name_rect.right() + 1 - item.rect.left() + kRowPadding);
}

}  // namespace tavrin_ui::windows::script_editor_window
