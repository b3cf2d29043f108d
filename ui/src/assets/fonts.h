#pragma once
// The fonts embedded in the program: "Geist" for all text, "Geist Mono" for the
// terminal panes, the input line and the map caption, "bootstrap-icons" for icon
// glyphs drawn as text.

#include <QFont>
#include <QString>
#include <QStringList>

namespace tavrin_ui::assets::fonts {

inline constexpr const char* kText = "Geist";
inline constexpr const char* kMono = "Geist Mono";
inline constexpr const char* kIcons = "bootstrap-icons";
inline constexpr int kDefaultSize = 16;

// Registers the embedded fonts in that order (once per process; later calls do
// nothing). Returns the fonts that could not be registered, empty on success.
QStringList register_fonts();

// Makes "Geist" at the default size, antialiased, the application's font.
void set_default_font();

QFont text_font();
QFont mono_font();
QFont icon_font();

}  // namespace tavrin_ui::assets::fonts
