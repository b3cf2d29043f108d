/*
 * Builds Qt widgets from the element trees that scripts describe and stacks them over the
 * session's output. ScriptWidgetsLayer::sync takes a snapshot, drops the old frames and makes one
 * frame per named widget, filled by build, which recurses through containers down to labels and
 * progress bars. place_layers then sizes the frames from their layouts, after a sync and on each
 * resize. Qt parents own the widgets, so deleting a frame deletes the tree inside it.
 */
#include "ui/src/components/session_pane/script_widgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "theme/src/builtins/colors.h"
#include "theme/src/qt.h"

namespace tavrin_ui::components::session_pane::script_widgets {

using namespace jsx_widgets::widget;

namespace {

constexpr int kBarGirth = 30;
namespace colors = tavrin_theme::builtins::colors;

QColor to_qcolor(const Rgba& c) {
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// Keeps its own copy of the bar's description, so painting does not depend on the element it was
// built from.
class ScriptProgressBar : public QWidget {
public:
    ScriptProgressBar(const ProgressBar& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
        // The length fills the space unless a size is given; the girth is 30 by default.
        const bool horizontal = !bar.vertical;
        if (bar.width) setFixedWidth(static_cast<int>(*bar.width));
        if (bar.height) setFixedHeight(static_cast<int>(*bar.height));
        if (!bar.width && !horizontal) setFixedWidth(kBarGirth);
        if (!bar.height && horizontal) setFixedHeight(kBarGirth);
        // A horizontal bar without sizes gets a fixed height of 30 and an expanding width; giving
        // it a width makes both directions fixed. place_layers sees this policy through the
        // frame's layout.
        setSizePolicy(horizontal && !bar.width ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                      !horizontal && !bar.height ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(bar_.vertical ? kBarGirth : 100, bar_.vertical ? 100 : kBarGirth); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), bar_.background ? to_qcolor(*bar_.background)
                                                 : tavrin_theme::qt::color(colors::kScriptProgressTrack));
        const float range = bar_.max - bar_.min;
        // An empty or reversed range counts as full, which also avoids dividing by zero. With min
        // 0, max 200 and value 50 the share is 0.25, so a vertical bar 100 high is filled from 75
        // down to its bottom edge.
        const qreal share = range > 0 ? (bar_.value - bar_.min) / range : 1.0;
        QRectF filled = rect();
        if (bar_.vertical)
            filled.setTop(filled.bottom() - filled.height() * share);
        else
            filled.setWidth(filled.width() * share);
        painter.fillRect(filled,
                         bar_.color ? to_qcolor(*bar_.color) : tavrin_theme::qt::color(colors::kScriptProgressBar));
    }

private:
    ProgressBar bar_;
};

QWidget* build_container(const Container& container, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QBoxLayout(
        container.direction == Direction::Column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, widget);
    // An absent padding or spacing becomes 0, replacing the margins and gaps the Qt style would
    // otherwise supply.
    const int padding = static_cast<int>(container.sizing.padding.value_or(0));
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(static_cast<int>(container.sizing.spacing.value_or(0)));
    for (const Element& child : container.children) layout->addWidget(build(child, widget));
    if (container.sizing.width) widget->setFixedWidth(static_cast<int>(*container.sizing.width));
    if (container.sizing.height) widget->setFixedHeight(static_cast<int>(*container.sizing.height));
    return widget;
}

QWidget* build_label(const Label& label, QWidget* parent) {
    auto* widget = new QLabel(QString::fromStdString(label.text), parent);
    QFont font = widget->font();
    font.setPixelSize(16);
    widget->setFont(font);
    // The window's style sheet gives every widget the theme's text colour; the label's
    // own colour needs a rule of its own to win over it.
    if (label.color) {
        const Rgba& c = *label.color;
        widget->setStyleSheet("QLabel { color: " + tavrin_theme::qt::css(tavrin_theme::Color{c.r, c.g, c.b, c.a}) +
                              "; }");
    }
    return widget;
}

}  // namespace

QWidget* build(const Element& element, QWidget* parent) {
    if (auto* container = std::get_if<Container>(&element.kind)) return build_container(*container, parent);
    if (auto* label = std::get_if<Label>(&element.kind)) return build_label(*label, parent);
    // Reached for whatever is neither container nor label: a new element kind needs its own branch
    // above, as std::get throws on a kind other than ProgressBar.
    return new ScriptProgressBar(std::get<ProgressBar>(element.kind), parent);
}

ScriptWidgetsLayer::ScriptWidgetsLayer(QColor background, QWidget* parent) : QWidget(parent), background_(background) {
    // Covers the child widgets too, so clicks go through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScriptWidgetsLayer::sync(const std::shared_ptr<const Inner>& snapshot) {
    // Compared by pointer: the same snapshot costs nothing, and a different one rebuilds every
    // frame.
    if (snapshot == shown_) return;
    shown_ = snapshot;
    for (QWidget* layer : layers_) delete layer;
    layers_.clear();
    // A null snapshot leaves the layer empty, since the old frames are already gone.
    if (!snapshot) return;
    for (const auto& [name, view] : snapshot->widgets) {
        auto* frame = new QWidget(this);
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, background_);
        frame->setPalette(palette);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(build(view(), frame));
        // A child added to a parent that is already visible stays hidden until it is shown.
        frame->show();
        layers_.push_back(frame);  // in name order: the last one ends up on top
    }
    place_layers();
}

void ScriptWidgetsLayer::resizeEvent(QResizeEvent*) {
    place_layers();
}

void ScriptWidgetsLayer::place_layers() {
    for (QWidget* frame : layers_) {
        // Each layer keeps its widget's own size; what fills, fills the output area.
        const QSize hint = frame->sizeHint().expandedTo(frame->minimumSizeHint());
        const Qt::Orientations fills = frame->layout()->expandingDirections();
        // In an 800 by 600 area a horizontal bar without sizes, hinting 100 by 30, becomes 800 by
        // 30, while a label hinting 900 wide is cut to 800.
        const int w = fills & Qt::Horizontal ? width() : std::min(hint.width(), width());
        const int h = fills & Qt::Vertical ? height() : std::min(hint.height(), height());
        frame->setGeometry(0, 0, w, h);
    }
}

}  // namespace tavrin_ui::components::session_pane::script_widgets
