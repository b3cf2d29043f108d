#include "ui/src/widgets/split_terminal_pane/terminal_pane.h"

#include <QPainter>
#include <QTextLine>

#include <algorithm>

#include "core/src/session/styled_line.h"

namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane {

using tavrin_core::session::styled_line::snap_to_char_boundary;
using tavrin_core::terminal_buffer::DisplaySpans;
using tavrin_core::terminal_buffer::Rgba8;

namespace {

const QColor kHighlight(60, 60, 60);

QColor to_qcolor(Rgba8 c) { return QColor(c.r, c.g, c.b, c.a); }

// Appends `text` (UTF-8) to `out` as UTF-16, noting each unit's byte offset
// (counted from `base`). A byte that starts no valid sequence becomes U+FFFD.
void append_utf16(std::string_view text, size_t base, QString& out, std::vector<uint32_t>& byte_at) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        bool valid = len != 0 && i + len <= text.size();
        for (size_t k = 1; valid && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            valid = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!valid) {
            len = 1;
            cp = 0xFFFD;
        }
        const auto at = static_cast<uint32_t>(base + i);
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
            byte_at.push_back(at);
            byte_at.push_back(at);
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
            byte_at.push_back(at);
        }
        i += len;
    }
}

}  // namespace

const QFont& terminal_font() {
    static const QFont font = [] {
        QFont f(QStringLiteral("Geist Mono"));
        f.setStyleHint(QFont::Monospace);
        f.setPixelSize(kFontSize);
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

std::optional<SelectionRange> selection_range(const Selection& selection, uint64_t number) {
    auto bounds = selection.bounds();
    if (!bounds) return std::nullopt;
    const auto [start, end] = *bounds;
    if (number < start.line || number > end.line) return std::nullopt;
    SelectionRange range;
    if (number == start.line) range.start = start.offset;
    if (number == end.line) range.end = end.offset;
    return range;
}

ParagraphCache::ParagraphCache(uint64_t line_number, std::shared_ptr<const DisplaySpans> spans,
                               std::optional<SelectionRange> range, qreal width)
    : line_number_(line_number), range_(range), spans_(std::move(spans)), layout_(std::make_unique<QTextLayout>()) {
    const std::string_view text = spans_.base()->line.text();
    if (range_) {
        // Offsets of a line that has changed since may lie past it or inside a character.
        size_t start = snap_to_char_boundary(text, range_->start);
        std::optional<size_t> end;
        if (range_->end) end = snap_to_char_boundary(text, *range_->end);
        if (start == 0 && !end) spans_.select_all();
        else spans_.select_range(start, end);
    }

    QString utf16;
    utf16.reserve(static_cast<qsizetype>(text.size()));
    byte_at_.reserve(text.size() + 1);
    QList<QTextLayout::FormatRange> formats;
    size_t byte = 0;
    size_t next_selected = 0;
    const auto& in_use = spans_.in_use();
    for (size_t i = 0; i < in_use.size(); ++i) {
        const auto& span = in_use[i];
        const int from = static_cast<int>(utf16.size());
        append_utf16(span.text, byte, utf16, byte_at_);
        byte += span.text.size();
        span_ends_.push_back(static_cast<int>(utf16.size()));
        const bool selected = next_selected < spans_.indexes().size() && spans_.indexes()[next_selected] == i;
        if (selected) ++next_selected;
        QTextCharFormat format;
        format.setForeground(to_qcolor(span.color));
        if (selected) format.setBackground(kHighlight);
        else if (span.background.a != 0) format.setBackground(to_qcolor(span.background));
        formats.append({from, static_cast<int>(utf16.size()) - from, format});
    }
    byte_at_.push_back(static_cast<uint32_t>(byte));

    layout_->setFont(terminal_font());
    layout_->setText(utf16);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    layout_->setFormats(formats);
    layout_->setCacheEnabled(true);
    wrap(width);
}

bool ParagraphCache::reusable_for(const BufferLine& line, const std::optional<SelectionRange>& range) const {
    return spans_.base() == line.spans() && range_ == range && !spans_.has_split();
}

void ParagraphCache::fit(qreal width) {
    if (width > width_ || width < widest_row_) wrap(width);
    width_ = width;
}

void ParagraphCache::wrap(qreal width) {
    width_ = width;
    widest_row_ = 0;
    layout_->beginLayout();
    int row = 0;
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine(), ++row) {
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, row * kLineHeight));
        widest_row_ = std::max(widest_row_, line.naturalTextWidth());
    }
    layout_->endLayout();
}

void ParagraphCache::draw(QPainter& painter, QPointF top_left) const { layout_->draw(&painter, top_left); }

size_t ParagraphCache::byte_offset(int utf16) const {
    return byte_at_[static_cast<size_t>(std::clamp<int>(utf16, 0, static_cast<int>(byte_at_.size()) - 1))];
}

int ParagraphCache::utf16_offset(size_t byte) const {
    auto it = std::lower_bound(byte_at_.begin(), byte_at_.end(), byte);
    if (it == byte_at_.end()) --it;
    return static_cast<int>(it - byte_at_.begin());
}

std::optional<size_t> ParagraphCache::hit_test(QPointF point) const {
    const int row = static_cast<int>(std::floor(point.y() / kLineHeight));
    if (row < 0 || row >= layout_->lineCount()) return std::nullopt;
    const QTextLine line = layout_->lineAt(row);
    if (point.x() >= 0 && point.x() < line.naturalTextWidth())
        return byte_offset(line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters));
    if (point.x() < 0) return 0;
    // Right of the row's text: the end of the last span on that row.
    if (line.textLength() == 0) return std::nullopt;
    const int last_unit = line.textStart() + line.textLength() - 1;
    auto span_end = std::upper_bound(span_ends_.begin(), span_ends_.end(), last_unit);
    if (span_end == span_ends_.end()) return byte_offset(static_cast<int>(byte_at_.size()) - 1);
    return byte_offset(*span_end);
}

void TerminalPane::layout(const TerminalBuffer& buffer, const Selection& selection, std::optional<uint64_t> anchor,
                          QSizeF size) {
    last_line_ = anchor.value_or(buffer.total_lines());
    std::vector<ParagraphCache> previous = std::move(cache_);
    cache_.clear();
    auto reuse = previous.begin();
    qreal remaining = size.height();
    const qreal width = size.width();
    for (uint64_t number = last_line_; number >= buffer.first_line_number() && number > 0 && remaining >= 0;
         --number) {
        const BufferLine* line = buffer.line(number);
        if (!line) break;
        auto range = selection_range(selection, number);
        // Both lists run newest first: skip the paragraphs of newer lines.
        while (reuse != previous.end() && reuse->line_number() > number) ++reuse;
        if (reuse != previous.end() && reuse->line_number() == number && reuse->reusable_for(*line, range)) {
            reuse->fit(width);
            cache_.push_back(std::move(*reuse++));
        } else {
            cache_.emplace_back(number, line->spans(), range, width);
        }
        remaining -= cache_.back().height();
    }
}

void TerminalPane::draw(QPainter& painter, const QRectF& bounds, const QRectF& clip) const {
    const QRectF visible = bounds.intersected(clip);
    if (visible.isEmpty()) return;
    painter.save();
    painter.setClipRect(visible);
    painter.setPen(Qt::white);
    qreal y = bounds.bottom();
    for (const auto& paragraph : cache_) {
        y -= paragraph.height();
        if (y + paragraph.height() < visible.top()) break;
        paragraph.draw(painter, QPointF(bounds.x(), y));
    }
    painter.restore();
}

std::optional<SelectionPoint> TerminalPane::hit_test(QPointF point, qreal height) const {
    qreal bottom = height;
    for (size_t i = 0; i < cache_.size(); ++i) {
        const qreal top = bottom - cache_[i].height();
        if (top <= point.y() && point.y() < bottom) {
            auto offset = cache_[i].hit_test(QPointF(point.x(), point.y() - top));
            if (!offset) return std::nullopt;
            return SelectionPoint{cache_[i].line_number(), *offset};
        }
        bottom = top;
    }
    return std::nullopt;
}

bool TerminalPane::press(Selection& selection, QPointF pos, const QRectF& bounds) {
    focused_ = bounds.contains(pos);
    if (!focused_) return false;
    auto point = hit_test(pos - bounds.topLeft(), bounds.height());
    if (!point) return false;
    selection = Selection::Selecting{*point, *point, *point};
    return true;
}

bool TerminalPane::move(Selection& selection, QPointF pos, const QRectF& bounds) const {
    auto* selecting = std::get_if<Selection::Selecting>(&selection.value);
    if (!selecting) return false;
    auto point = hit_test(pos - bounds.topLeft(), bounds.height());
    if (!point) return false;
    if (*point < selecting->anchor) {
        selecting->start = *point;
        selecting->end = selecting->anchor;
    } else {
        selecting->start = selecting->anchor;
        selecting->end = *point;
    }
    return true;
}

bool TerminalPane::release(Selection& selection) {
    auto* selecting = std::get_if<Selection::Selecting>(&selection.value);
    if (!selecting) return false;
    selection = Selection::Selected{selecting->start, selecting->end};
    return true;
}

}  // namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane
