#include "ui/src/widgets/masked_text_edit.h"

#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tavrin_ui::widgets::masked_text_edit {

MaskedTextEdit::MaskedTextEdit(QColor text_color, QWidget* parent) : QPlainTextEdit(parent), text_color_(text_color) {}

void MaskedTextEdit::set_masked(bool masked) {
    if (masked == masked_) return;
    masked_ = masked;
    // The characters are laid out as ever, so the caret and the selection keep
    // their places, but drawn in the text colour made invisible: the dots stand
    // in for them.
    QColor hidden = text_color_;
    hidden.setAlpha(0);
    const QString css = hidden.name(QColor::HexArgb);
    setStyleSheet(masked ? QStringLiteral("QPlainTextEdit { color: %1; selection-color: %1; }").arg(css) : QString());
    setContextMenuPolicy(masked ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    viewport()->update();
}

QMimeData* MaskedTextEdit::createMimeDataFromSelection() const {
    // Ctrl+C, Ctrl+X and a drag take nothing out of a masked editor.
    if (masked_) return new QMimeData;
    return QPlainTextEdit::createMimeDataFromSelection();
}

void MaskedTextEdit::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (masked_) draw_dots();
}

void MaskedTextEdit::draw_dots() {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(text_color_);
    const qreal radius = std::max(2.0, fontMetrics().height() / 8.0);
    const QPointF offset = contentOffset();
    const int bottom = viewport()->height();
    // Only the blocks on screen: a long text costs what its visible part does.
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        QTextLayout* layout = block.layout();
        const QPointF origin = box.topLeft() + layout->position();
        if (box.top() > bottom) break;
        if (!block.isVisible()) continue;
        const QString text = block.text();
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            const qreal y = origin.y() + line.y() + line.height() / 2;
            const int end = line.textStart() + line.textLength();
            for (int i = line.textStart(); i < end; ++i) {
                // One dot per character: the second half of a surrogate pair
                // and a mark that takes no width add none.
                if (text.at(i).isLowSurrogate()) continue;
                const qreal left = line.cursorToX(i);
                const qreal right = line.cursorToX(i + (text.at(i).isHighSurrogate() ? 2 : 1));
                if (std::abs(right - left) < 1) continue;
                painter.drawEllipse(QPointF(origin.x() + (left + right) / 2, y), radius, radius);
            }
        }
    }
}

}  // namespace tavrin_ui::widgets::masked_text_edit
