#pragma once
// The theme in Qt's terms: colours, style sheets and shadows. Views style their
// widgets only through these, so the look has one source.

#include <QColor>
#include <QString>
#include <functional>

#include "theme/src/builtins/button.h"
#include "theme/src/builtins/styles.h"
#include "theme/src/theme.h"

class QWidget;

namespace tavrin_theme::qt {

QColor color(Color c);
// CSS text of a colour, a background (gradients as qlineargradient) and a border.
QString css(Color c);
QString css(const Background& background);
QString border_css(const Border& border);

// Rules for `selector` and its :hover, :pressed and :disabled forms.
QString button_rules(const QString& selector,
                     const std::function<builtins::button::Style(builtins::button::Status)>& style);
QString container_rules(const QString& selector, const builtins::ContainerStyle& style);

// The base of a window (background, default text colour) and the default style of
// every widget kind, as one style sheet for the window.
QString window_stylesheet(const Theme& theme);
// Puts the theme on a top-level window: its background, the style sheet of its
// widgets, the placeholder colours of its text inputs and editors, and the
// theme's tooltips.
void apply_window(QWidget* window, const Theme& theme);

// Draws `shadow` around `widget` (replacing any effect it had).
void apply_shadow(QWidget* widget, const Shadow& shadow);

}  // namespace tavrin_theme::qt
