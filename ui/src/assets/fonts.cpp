/*
 * Registers the embedded font files with Qt and builds the fonts that name them, so register_fonts
 * must run before a family name can resolve to an embedded file.
 */
#include "ui/src/assets/fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace tavrin_ui::assets::fonts {

namespace {
QFont font_of(const char* family) {
    QFont font(family, kDefaultSize);
    font.setPixelSize(kDefaultSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}
}  // namespace

QStringList register_fonts() {
    // Initialized once per process: later calls return the first run's list, failures included.
    static const QStringList failed = [] {
        QStringList missing;
        // Resource paths from ui/CMakeLists.txt, in registration order.
        for (const char* path :
             {":/fonts/Geist-Regular.ttf", ":/fonts/GeistMono-Regular.ttf", ":/fonts/bootstrap-icons.woff"}) {
            if (QFontDatabase::addApplicationFont(path) < 0) missing << path;
        }
        return missing;
    }();
    return failed;
}

void set_default_font() {
    QApplication::setFont(font_of(kText));
}

QFont text_font() {
    return font_of(kText);
}
QFont mono_font() {
    return font_of(kMono);
}
QFont icon_font() {
    return font_of(kIcons);
}

}  // namespace tavrin_ui::assets::fonts
