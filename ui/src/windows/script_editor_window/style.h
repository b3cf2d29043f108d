#pragma once
// The automation editor's looks beyond the window's defaults: buttons marked
// with a role property take the secondary or list-row styles (a list row with
// the focus takes the theme's focus mark), icons are glyphs of the icon font.

#include <QFont>
#include <QString>

#include "theme/src/theme.h"

namespace tavrin_ui::windows::script_editor_window {

inline constexpr const char* kRoleProperty = "role";
inline constexpr const char* kSecondaryRole = "secondary";
inline constexpr const char* kListItemRole = "list_item";
inline constexpr const char* kListItemSelectedRole = "list_item_selected";

// The rules for the roles above; set on the editor's top widget.
QString editor_stylesheet(const tavrin_theme::Theme& theme);

// The icon font's glyphs for a folder and each kind of script.
inline constexpr char16_t kFolderIcon = 0xF3D3;
inline constexpr char16_t kAliasIcon = 0xF152;
inline constexpr char16_t kTriggerIcon = 0xF46F;
inline constexpr char16_t kHotkeyIcon = 0xF687;

// The icon font at a pixel size.
QFont icon_font(int pixel_size);

}  // namespace tavrin_ui::windows::script_editor_window
