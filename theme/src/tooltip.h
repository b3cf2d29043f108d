#pragma once
// Tooltips as the theme draws them: a widget's toolTip() text shown just below
// the widget (centred on it, no gap, kept inside the window), with 5 of padding,
// no background or border, in the window's text colour and font.
//
// One application-wide handler takes every widget's tooltip event, so no view
// styles tooltips itself. Drawn as a child of the window rather than Qt's
// separate tooltip window, which could not be left without a background.

namespace tavrin_theme::qt {

// Takes over the tooltips of every widget of the application (the label it
// shows is the window's child named "tooltip"); later calls do nothing.
void install_tooltips();

}  // namespace tavrin_theme::qt
