/*
 * Turns an SVG document held in memory into a one-colour icon, with pixmaps of 16, 32 and 48
 * pixels.
 */
#include "ui/src/assets/hero_icons.h"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tavrin_ui::assets::hero_icons {

std::string_view bars_3_svg() {
    // Needs static storage, because the byte array made from it refers to these characters without
    // copying them.
    static constexpr std::string_view kDocument =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="currentColor" aria-hidden="true" data-slot="icon">
  <path fill-rule="evenodd" d="M2 3.75A.75.75 0 0 1 2.75 3h10.5a.75.75 0 0 1 0 1.5H2.75A.75.75 0 0 1 2 3.75ZM2 8a.75.75 0 0 1 .75-.75h10.5a.75.75 0 0 1 0 1.5H2.75A.75.75 0 0 1 2 8Zm0 4.25a.75.75 0 0 1 .75-.75h10.5a.75.75 0 0 1 0 1.5H2.75a.75.75 0 0 1-.75-.75Z" clip-rule="evenodd"/>
</svg>
)";
    return kDocument;
}

QIcon BARS_3(const QColor& color) {
    // The document is parsed once; each colour is the shape painted through as a mask.
    static QSvgRenderer renderer(
        QByteArray::fromRawData(bars_3_svg().data(), static_cast<qsizetype>(bars_3_svg().size())));
    QIcon icon;
    for (int scale : {1, 2, 3}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // SourceIn keeps the alpha already painted and replaces the colour, so the fill shows only
        // on the bars, smooth edges included.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
        painter.end();
        // Set after painting, since a ratio set earlier would also scale the painter. At scale 2
        // the 32 pixel pixmap now counts as 16 logical pixels.
        pixmap.setDevicePixelRatio(scale);
        // The icon keeps its colour in every state of its button.
        for (auto mode : {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled}) icon.addPixmap(pixmap, mode);
    }
    return icon;
}

}  // namespace tavrin_ui::assets::hero_icons
