/*
 * Builds the stylesheet text for the script editor window and hands out its icon font at a given
 * size. A button is matched by the value of its role property, so giving a widget one of the role
 * constants is enough to style it.
 */
#include "ui/src/windows/script_editor_window/style.h"

#include "theme/src/builtins/button.h"
#include "theme/src/qt.h"
#include "ui/src/assets/fonts.h"

namespace tavrin_ui::windows::script_editor_window {

QString editor_stylesheet(const tavrin_theme::Theme& theme) {
    namespace button = tavrin_theme::builtins::button;
    // kRoleProperty fills %1 and the role %2, giving for instance QPushButton[role="secondary"].
    // The callback turns each status it is asked about into the theme's style for that status.
    auto rules = [&](const char* role, button::Style (*style)(const tavrin_theme::Theme&, button::Status)) {
        return tavrin_theme::qt::button_rules(QStringLiteral("QPushButton[%1=\"%2\"]").arg(kRoleProperty, role),
                                              [&](button::Status status) { return style(theme, status); });
    };
    // This call fills only %1 to %3. The two %4 stay open for a state suffix, so one later
    // arg(":focus") completes both selectors and arg("") leaves them without a state.
    const QString rows = QStringLiteral("QPushButton[%1=\"%2\"]%4, QPushButton[%1=\"%3\"]%4")
                             .arg(kRoleProperty, kListItemRole, kListItemSelectedRole);
    // Last, so that it draws over the hover and press rules.
    const QString focus_mark = rows.arg(":focus") + " { " +
                               tavrin_theme::qt::border_css(tavrin_theme::builtins::focus_mark(theme).border) + " }\n";
    // Among rules of equal weight the later one wins, so the list rows' padding and alignment must
    // follow the role rules.
    return rules(kSecondaryRole, button::secondary) + rules(kListItemRole, button::list_item) +
           rules(kListItemSelectedRole, button::list_item_selected) + rows.arg("") +
           " { padding: 0px; text-align: left; }\n" + focus_mark;
}

QFont icon_font(int pixel_size) {
    QFont font = assets::fonts::icon_font();
    font.setPixelSize(pixel_size);
    return font;
}

}  // namespace tavrin_ui::windows::script_editor_window
