/*
 * Builds and fades backgrounds by value: fading a gradient edits a copy of its stops, so the
 * caller's background keeps its own alpha.
 */
#include "theme/src/theme.h"

namespace tavrin_theme {

Gradient vertical_gradient(Color bottom, Color top) {
    return Gradient{0, {{0, bottom}, {1, top}}};
}

Background scale_alpha(const Background& background, float factor) {
    if (const auto* color = std::get_if<Color>(&background)) return color->scale_alpha(factor);
    Gradient gradient = std::get<Gradient>(background);
    for (auto& stop : gradient.stops) stop.color = stop.color.scale_alpha(factor);
    return gradient;
}

}  // namespace tavrin_theme
