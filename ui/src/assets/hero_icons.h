#pragma once
// Icons drawn from SVG documents held in the program.

#include <QColor>
#include <QIcon>
#include <string_view>

namespace tavrin_ui::assets::hero_icons {

// The menu icon's document: three bars on a 16 by 16 view box, in the current colour.
std::string_view bars_3_svg();

// The menu icon drawn in one colour (16 by 16 logical pixels, sharp on any scale).
QIcon BARS_3(const QColor& color);

}  // namespace tavrin_ui::assets::hero_icons
