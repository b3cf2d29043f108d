/*
 * Turns theme values into Qt colours, style sheet text and effects, and puts them on widgets. The
 * `css` functions and block builders return text that `window_stylesheet` joins into one sheet.
 * `apply_window` stores the window's placeholder colours as properties and then sets that sheet. A
 * single event filter on the application, shared by the themed windows, reads the properties back
 * when a widget is polished or its palette changes. The filter is a child of `qApp`, so a
 * QApplication must exist before `apply_window` runs.
 */
#include "theme/src/qt.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <cmath>

#include "theme/src/builtins/text_input.h"
#include "theme/src/tooltip.h"

namespace tavrin_theme::qt {

namespace {
using builtins::button::Status;

// Six significant digits hide the float's widening to double: 0.1f prints as 0.1, not 0.100000001.
QString number(float value) {
    return QString::number(static_cast<double>(value), 'g', 6);
}

// The placeholder colours of a themed window, kept on the window itself.
constexpr const char* kInputPlaceholder = "tavrin_input_placeholder";
constexpr const char* kEditorPlaceholder = "tavrin_editor_placeholder";

// A style sheet's text colour also sets the placeholder colour, at half its alpha,
// whenever it gives a widget its palette; the theme has placeholder colours of its
// own. This puts them back on every text input and editor of a themed window.
class PlaceholderColours : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish) {
            if (auto* widget = qobject_cast<QWidget*>(watched)) restore(widget);
        }
        // False lets the event go on to the widget, which still has to handle it.
        return false;
    }

private:
    static void restore(QWidget* widget) {
        const char* role = nullptr;
        if (qobject_cast<QLineEdit*>(widget))
            role = kInputPlaceholder;
        else if (qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget))
            role = kEditorPlaceholder;
        if (!role) return;
        // The colours come from the widget's own top-level window, so windows with different
        // themes keep their own, and inputs in a window that was never themed are left alone.
        const QVariant wanted = widget->window()->property(role);
        if (!wanted.isValid()) return;
        QPalette palette = widget->palette();
        // `setPalette` below causes another PaletteChange, which comes back through the filter;
        // this test ends the recursion once the colour is right.
        if (palette.color(QPalette::PlaceholderText) == wanted.value<QColor>()) return;
        palette.setColor(QPalette::PlaceholderText, wanted.value<QColor>());
        widget->setPalette(palette);
    }
};

void keep_placeholder_colours(QWidget* window, const Theme& theme) {
    // The QPointer becomes null when the application deletes the filter, so a later QApplication
    // in the same process gets a new one. Until then further windows reuse it, and no event is
    // handled twice.
    static QPointer<PlaceholderColours> filter;
    if (!filter) {
        filter = new PlaceholderColours(qApp);
        qApp->installEventFilter(filter);
    }
    using builtins::text_input::default_style;
    window->setProperty(kInputPlaceholder,
                        color(default_style(theme, builtins::text_input::Status::Active).placeholder));
    window->setProperty(kEditorPlaceholder, color(builtins::text_editor(theme).placeholder));
}

QString button_block(const QString& selector, const builtins::button::Style& style) {
    QString rules = selector + " {";
    // A missing background is written out as transparent; leaving the declaration out could let
    // the background of a more general rule show through.
    rules += " background: " + (style.background ? css(*style.background) : QStringLiteral("transparent")) + ";";
    rules += " color: " + css(style.text_color) + ";";
    rules += " " + border_css(style.border);
    return rules + " }\n";
}
}  // namespace

QColor color(Color c) {
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

QString css(Color c) {
    // Channels are clamped and rounded to 0 to 255 (0.5 gives 127.5, so 128), while alpha stays a
    // fraction: white at alpha 0.1 becomes rgba(255, 255, 255, 0.1).
    auto channel = [](float v) { return QString::number(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(channel(c.r), channel(c.g), channel(c.b), number(c.a));
}

QString css(const Background& background) {
    if (const auto* c = std::get_if<Color>(&background)) return css(*c);
    // `std::get` throws if the background is not a gradient, so a new kind of background needs its
    // own branch before this line.
    const auto& gradient = std::get<Gradient>(background);
    // Angle 0 points from the bottom edge to the top edge; positive angles turn clockwise.
    const float dx = std::sin(gradient.angle) / 2, dy = std::cos(gradient.angle) / 2;
    // The line passes through the centre of a unit box whose y grows downwards. Angle 0 gives dx 0
    // and dy 0.5, so it runs from (0.5, 1) to (0.5, 0); a quarter turn, in radians, runs from (0,
    // 0.5) to (1, 0.5).
    QString text = QStringLiteral("qlineargradient(x1: %1, y1: %2, x2: %3, y2: %4")
                       .arg(number(0.5f - dx), number(0.5f + dy), number(0.5f + dx), number(0.5f - dy));
    for (const auto& stop : gradient.stops) text += ", stop: " + number(stop.offset) + " " + css(stop.color);
    return text + ")";
}

QString border_css(const Border& border) {
    const auto& r = border.radius.corners;
    QString text = QStringLiteral("border: %1px solid %2;").arg(number(border.width), css(border.color));
    // Only the line is dropped at zero width; the radii are still written, because they shape the
    // background too.
    if (border.width <= 0) text = QStringLiteral("border: none;");
    text += QStringLiteral(
                " border-top-left-radius: %1px; border-top-right-radius: %2px;"
                " border-bottom-right-radius: %3px; border-bottom-left-radius: %4px;")
                .arg(number(r[0]), number(r[1]), number(r[2]), number(r[3]));
    return text;
}

QString button_rules(const QString& selector, const std::function<builtins::button::Style(Status)>& style) {
    // The order matters: among equally specific rules the last match wins, and a pressed button is
    // normally hovered as well, so :pressed has to follow :hover.
    return button_block(selector, style(Status::Active)) + button_block(selector + ":hover", style(Status::Hovered)) +
           button_block(selector + ":pressed", style(Status::Pressed)) +
           button_block(selector + ":disabled", style(Status::Disabled));
}

QString container_rules(const QString& selector, const builtins::ContainerStyle& style) {
    QString rules = selector + " {";
    rules += " background: " + (style.background ? css(*style.background) : QStringLiteral("transparent")) + ";";
    // Without a text colour no declaration is written, and the widget keeps the one it gets from
    // other rules.
    if (style.text_color) rules += " color: " + css(*style.text_color) + ";";
    rules += " " + border_css(style.border);
    return rules + " }\n";
}

QString window_stylesheet(const Theme& theme) {
    using builtins::text_input::default_style;
    using TextInput = builtins::text_input::Status;
    QString sheet;
    // This rule matches every widget and is as specific as `QPushButton` or `QLineEdit`, so it
    // must come first for their own colours to win.
    sheet += QStringLiteral("QWidget { color: %1; }\n").arg(css(theme.text));
    sheet += button_rules("QPushButton", [&](Status s) { return builtins::button::primary(theme, s); });
    sheet += "QPushButton { padding: 5px 10px; }\n";

    auto input_block = [&](const QString& selector, TextInput status) {
        auto s = default_style(theme, status);
        return selector + " { background: " + css(s.background) + "; color: " + css(s.value) + "; " +
               border_css(s.border) + " selection-background-color: " + css(s.selection) + "; }\n";
    };
    sheet += input_block("QLineEdit", TextInput::Active);
    sheet += input_block("QLineEdit:hover", TextInput::Hovered);
    // After :hover, so that an input both hovered and focused shows the accent border.
    sheet += input_block("QLineEdit:focus", TextInput::Focused);
    sheet += input_block("QLineEdit:disabled", TextInput::Disabled);

    auto editor = builtins::text_editor(theme);
    sheet += "QPlainTextEdit, QTextEdit { background: " + css(editor.background) + "; color: " + css(editor.value) +
             "; " + border_css(editor.border) + " selection-background-color: " + css(editor.selection) + "; }\n";

    auto scroller = builtins::scrollable(theme).scroller;
    sheet += "QScrollBar { background: transparent; border: none; width: 10px; height: 10px; }\n";
    sheet +=
        "QScrollBar::handle { background: " + css(scroller) + "; border: none; min-height: 20px; min-width: 20px; }\n";
    // The arrow buttons and page areas are reduced to nothing, leaving the handle as the visible
    // part of the bar.
    sheet +=
        "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page "
        "{ background: none; border: none; width: 0; height: 0; }\n";

    auto bar = builtins::progress_bar(theme);
    sheet += "QProgressBar { background: " + css(bar.track) + "; border: none; }\n";
    sheet += "QProgressBar::chunk { background: " + css(bar.bar) + "; }\n";

    auto radio = builtins::radio(theme);
    // A radius of 7px is half of the 14px side, which makes the indicator a circle; change them
    // together.
    sheet += "QRadioButton::indicator { background: " + css(radio.background) +
             "; border: none; border-radius: 7px;"
             " width: 14px; height: 14px; }\n";
    // The gradient itself paints the dot. Its radius is half the 14px box, 7px, so the stops at
    // 0.45 and 0.5 place a soft edge between 3.15px and 3.5px from the centre.
    sheet +=
        "QRadioButton::indicator:checked { background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, "
        "fy: 0.5, stop: 0 " +
        css(radio.dot) + ", stop: 0.45 " + css(radio.dot) + ", stop: 0.5 " + css(std::get<Color>(radio.background)) +
        "); }\n";

    auto rule = builtins::rule(theme);
    // 4 and 5 are the values of QFrame::HLine and QFrame::VLine.
    sheet += "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: " + css(rule.color) + "; }\n";
    return sheet;
}

void apply_window(QWidget* window, const Theme& theme) {
    // The background rule below selects by object name so that child widgets do not match it. A
    // name already set is kept, and has to be usable in a `#name` selector.
    if (window->objectName().isEmpty()) window->setObjectName("themed_window");
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    window->setAttribute(Qt::WA_StyledBackground, true);
    // Must precede `setStyleSheet`: applying the sheet changes palettes, and the filter then needs
    // the new theme's colours in place.
    keep_placeholder_colours(window, theme);
    const QString base =
        QStringLiteral("QWidget#%1 { background: %2; }\n").arg(window->objectName(), css(theme.background));
    window->setStyleSheet(base + window_stylesheet(theme));
    install_tooltips();
}

void apply_shadow(QWidget* widget, const Shadow& shadow) {
    auto* effect = new QGraphicsDropShadowEffect(widget);
    effect->setColor(color(shadow.color));
    effect->setOffset(shadow.offset_x, shadow.offset_y);
    effect->setBlurRadius(shadow.blur_radius);
    // The widget takes ownership of the effect.
    widget->setGraphicsEffect(effect);
}

}  // namespace tavrin_theme::qt
