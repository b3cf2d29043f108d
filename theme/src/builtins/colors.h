#pragma once
// Colours that views use by name and that the theme record does not vary: what
// the map and the scroll-back paint, the session pane, the map editor's caption
// and the collapsed toolbar. Views turn them into Qt's through `qt::color` and
// `qt::css`.

#include "theme/src/theme.h"

namespace tavrin_theme::builtins::colors {

// The collapsed toolbar's menu icon and the name beside it, whatever the button's status.
inline constexpr Color kToolbarMenu = Color::rgb8(92, 92, 92);

// The map editor's caption over the map: its backdrop and the room's heading and title.
inline constexpr Color kMapCaptionBackground{0, 0, 0, 0.8f};
inline constexpr Color kMapCaptionRoomHeading = Color::rgb8(170, 170, 0);
inline constexpr Color kMapCaptionRoomTitle = Color::rgb8(0, 170, 170);

// The map: exits with their arrows and labels, every room's outline, the
// player's marker, and the grid dots, whose alpha the view sets by zoom.
inline constexpr Color kMapExit = Color::rgb8(164, 164, 164);
inline constexpr Color kMapRoomOutline{0, 0, 0, 0.1f};
inline constexpr Color kMapMarker = Color::rgb8(0, 0, 255);
inline constexpr Color kMapGridDot = Color::white();

// The scroll-back: text that brings no colour of its own, the selection behind
// text, and the scroll bar's thumb (drawn faint).
inline constexpr Color kScrollbackText = Color::white();
inline constexpr Color kScrollbackSelection = Color::rgb8(60, 60, 60);
inline constexpr Color kScrollbackThumb = Color::white();

// The session pane: behind its script-built widgets, and a script's progress
// bar where the script gives no colours (its track and its bar).
inline constexpr Color kSessionPaneBackground = Color::rgb8(15, 15, 14);
inline constexpr Color kScriptProgressTrack = Color::rgb8(68, 68, 68);
inline constexpr Color kScriptProgressBar = Color::white();

// The session pane's input line: its background, text and selection, its border
// while hovered without focus, and its background while disabled.
inline constexpr Color kInputLineBackground = Color::rgb8(7, 7, 6);
inline constexpr Color kInputLineText = Color::rgb8(255, 250, 239);
inline constexpr Color kInputLineSelection = Color::rgb8(55, 23, 130);
inline constexpr Color kInputLineHoverBorder = Color::rgb8(255, 250, 239, 26 / 255.0f);
inline constexpr Color kInputLineDisabledBackground = Color::rgb8(20, 20, 20, 230 / 255.0f);

}  // namespace tavrin_theme::builtins::colors
