/*
 * Lays out buffer lines from the bottom up, paints them and maps pointer positions back to bytes
 * of text. TerminalPane::layout() keeps one ParagraphCache per line that fits, newest first,
 * reusing earlier ones where the line is unchanged. A short line is shaped whole and wrapped by
 * Qt; a long one is wrapped here on a column grid, and only its last rows are shaped. Drawing and
 * hit testing walk that same cache, so a layout must come first. press(), move() and release()
 * edit the caller's selection, whose highlight is refreshed by the next layout.
 */
#include "ui/src/widgets/split_terminal_pane/terminal_pane.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "core/src/session/styled_line.h"
#include "theme/src/builtins/colors.h"
#include "theme/src/qt.h"

namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane {

using tavrin_core::session::styled_line::snap_to_char_boundary;
using tavrin_core::terminal_buffer::DisplaySpan;
using tavrin_core::terminal_buffer::Rgba8;

namespace {

const QColor kHighlight = tavrin_theme::qt::color(tavrin_theme::builtins::colors::kScrollbackSelection);

QColor to_qcolor(Rgba8 c) {
    return QColor(c.r, c.g, c.b, c.a);
}

// `length` is the number of bytes consumed and is at least 1, so loops that step by it make
// progress on malformed text too.
struct Decoded {
    char32_t c;
    size_t length;
};

// The character at text[i]. A byte that starts no valid sequence is U+FFFD, one byte long.
Decoded decode(std::string_view text, size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return {b0, 1};
    // The top bits of the lead byte give the length. For C3 A9, 0xC3 >> 5 is 6, so the length is
    // 2; the payload 3 is shifted by 6 and joined with 0x29 to give U+00E9.
    const size_t len = (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    char32_t c = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    // Covers a stray continuation byte as well as a sequence cut off by the end of the text,
    // before any byte past the end is read.
    if (len == 0 || i + len > text.size()) return {0xFFFD, 1};
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // Consuming just the lead byte lets the next byte be decoded on its own, so a valid
        // character after a broken one survives.
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, len};
}

// Appends `text` (UTF-8, starting at byte `base` of its line) to `out` as
// UTF-16, noting each unit's byte offset in the line.
void append_utf16(std::string_view text, size_t base, QString& out, std::vector<size_t>& byte_at) {
    for (size_t i = 0; i < text.size();) {
        const auto [c, len] = decode(text, i);
        // A surrogate pair takes two units, and both get the offset of the one character. "a"
        // followed by a four-byte character gives the offsets 0, 1, 1, so an index into `byte_at`
        // remains a UTF-16 position.
        if (c >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
            byte_at.push_back(base + i);
        } else {
            out.append(QChar(static_cast<char16_t>(c)));
        }
        byte_at.push_back(base + i);
        i += len;
    }
}

// Whether text[from, to) holds a character that can reorder text around it:
// right-to-left letters, Arabic digits, or explicit direction controls. None
// lies below U+0590, whose UTF-8 lead byte is 0xD6.
bool has_bidi(std::string_view text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        // Continuation bytes lie between 0x80 and 0xBF, so this test skips them too and the loop
        // can advance a byte at a time.
        if (static_cast<unsigned char>(text[i]) < 0xD6) continue;
        switch (u_charDirection(static_cast<UChar32>(decode(text, i).c))) {
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC:
            case U_ARABIC_NUMBER:
            case U_LEFT_TO_RIGHT_EMBEDDING:
            case U_LEFT_TO_RIGHT_OVERRIDE:
            case U_RIGHT_TO_LEFT_EMBEDDING:
            case U_RIGHT_TO_LEFT_OVERRIDE:
            case U_POP_DIRECTIONAL_FORMAT:
            case U_LEFT_TO_RIGHT_ISOLATE:
            case U_RIGHT_TO_LEFT_ISOLATE:
            case U_FIRST_STRONG_ISOLATE:
            case U_POP_DIRECTIONAL_ISOLATE: return true;
            default: break;
        }
    }
    return false;
}

size_t offset_in(const DisplaySpan& span, std::string_view text) {
    // Valid only when the span's text is a view into the same storage as `text`, since the offset
    // is a pointer difference.
    return static_cast<size_t>(span.text.data() - text.data());
}

// Columns of the monospace grid that fit `width`.
int columns_for(qreal width) {
    static const qreal cell = QFontMetricsF(terminal_font()).horizontalAdvance(QLatin1Char('0'));
    // The small addend keeps a width that is an exact multiple of the cell from losing a column to
    // rounding. The minimum of one column holds for any width, even zero.
    return std::max(1, static_cast<int>(std::floor(width / cell + 1e-9)));
}

}  // namespace

const QFont& terminal_font() {
    // Built on the first call rather than at static initialization, because a QFont needs the
    // application object to exist.
    static const QFont font = [] {
        QFont f(QStringLiteral("Geist Mono"));
        f.setStyleHint(QFont::Monospace);
        f.setPixelSize(kFontSize);
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

// The number of grid columns a character takes: 0 for U+0301, a combining accent, 2 for U+4E2D, a
// CJK ideograph. Characters of ambiguous East Asian width count as 1.
int cell_width(char32_t c) {
    if (c < 0x300) return 1;  // everything before the combining marks is narrow
    const auto type = u_charType(static_cast<UChar32>(c));
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
    if (c >= 0x1160 && c <= 0x11FF) return 0;  // Hangul vowels and finals join the syllable before them
    const int width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// Returns the byte offset at which each row starts, beginning with `from`. "ab cde" at 4 columns
// gives 0 and 3: the row is full after "d" is refused a fifth cell, so the word "cde" moves down
// as a whole.
std::vector<size_t> wrap_rows(std::string_view text, size_t from, size_t to, int columns) {
    std::vector<size_t> starts{from};
    columns = std::max(columns, 1);
    int cells = 0;       // of the row so far, white space hanging past the end included
    size_t word = from;  // the last place after white space where the row may break
    int word_cells = 0;  // the row's cells before `word`
    bool after_space = false;
    for (size_t i = from; i < to;) {
        const auto b = static_cast<unsigned char>(text[i]);
        const Decoded d = b < 0x80 ? Decoded{b, 1} : decode(text, i);
        const int w = b < 0x80 ? 1 : cell_width(d.c);
        // White space never triggers a break itself; it hangs past the row's end and merely marks
        // the next character as a possible row start. A tab counts as one cell.
        if (d.c == ' ' || d.c == '\t') {
            after_space = true;
        } else {
            if (after_space) {
                word = i;
                word_cells = cells;
                after_space = false;
            }
            // A zero-width mark stays with the character before it, and a wide character is
            // accepted on an empty row even if the row has a single column.
            if (w > 0 && cells > 0 && cells + w > columns) {
                // False when the row already begins with this word, which prevents pushing the
                // same start twice. After the move, `cells` holds just the part of the word read
                // so far.
                if (word > starts.back()) {  // the word moves to the next row
                    starts.push_back(word);
                    cells -= word_cells;
                }
                // Also reached when the row offers no earlier break: "abcdef" at 4 columns gives
                // the starts 0 and 4.
                if (cells > 0 && cells + w > columns) {  // a word longer than a row breaks anywhere
                    starts.push_back(i);
                    cells = 0;
                }
            }
        }
        cells += w;
        i += d.length;
    }
    return starts;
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

// The first unit at or after `byte`. This relies on `byte_at` being in ascending order and never
// empty, which shape() ensures. Offsets outside the block land on its first or last entry, so
// draw() can pass the line's selection to each block unclipped.
int ParagraphCache::Block::utf16_at(size_t byte) const {
    auto it = std::lower_bound(byte_at.begin(), byte_at.end(), byte);
    if (it == byte_at.end()) --it;
    return static_cast<int>(it - byte_at.begin());
}

ParagraphCache::ParagraphCache(uint64_t line_number, const BufferLine& line, qreal width, qreal height,
                               LayoutWork& work)
    : line_number_(line_number) {
    const auto spans = line.spans();
    // Held weakly, as an identity to compare against later, so a cached paragraph does not keep
    // replaced spans alive.
    source_ = spans;
    text_size_ = spans->line.text().size();
    long_ = text_size_ > kWholeLineBytes;
    build(*spans, width, height, work);
}

// The line must still hold the very same spans object, and the size check catches text that
// changed length within it. An expired source yields null and so does not match.
bool ParagraphCache::reusable_for(const BufferLine& line) const {
    const auto spans = line.spans();
    return source_.lock() == spans && spans->line.text().size() == text_size_;
}

void ParagraphCache::fit(const BufferLine& line, qreal width, qreal height, LayoutWork& work) {
    if (!long_) {
        // Rows keep their breaks while the width shrinks no further than the widest row. Wrapped
        // at 500 with a widest row of 430, a width of 450 changes nothing, whereas 420 or 510
        // needs a new wrap.
        if (width > width_ || width < widest_row_) {
            wrap_whole(width);
            work.rows_shaped += static_cast<size_t>(row_count_);
        }
        width_ = width;
        return;
    }
    // Long lines wrap by whole columns, so a width change within one column costs nothing. More
    // height matters only if rows above the shaped ones were left out; less height keeps the extra
    // rows.
    if (columns_for(width) == columns_ && (from_start_ || height <= this->height())) return;
    build(*line.spans(), width, height, work);
}

void ParagraphCache::build(const DisplaySpans& spans, qreal width, qreal height, LayoutWork& work) {
    blocks_.clear();
    const std::string_view text = spans.line.text();
    if (!long_) {
        blocks_.push_back(shape(spans, 0, text.size(), 0, std::nullopt));
        wrap_whole(width);
        work.rows_shaped += static_cast<size_t>(row_count_);
        return;
    }
    // Rows from the end: whole pieces are wrapped until they give the rows asked for.
    columns_ = columns_for(width);
    const auto needed = static_cast<size_t>(std::max(1.0, std::ceil(height / kLineHeight)));
    std::vector<size_t> starts;
    // Index of the last piece. The subtraction cannot wrap around, since a long line is not empty.
    size_t piece = (text.size() - 1) / kWrapPieceBytes;
    size_t end = text.size();
    for (;; --piece) {
        // Pieces start at fixed multiples from the line's beginning, so the row breaks depend on
        // the text and the columns but not on the height asked for. Snapping keeps a character
        // from being split between two pieces.
        const size_t begin = piece == 0 ? 0 : snap_to_char_boundary(text, piece * kWrapPieceBytes);
        const auto rows = wrap_rows(text, begin, end, columns_);
        work.bytes_wrapped += end - begin;
        // Pieces are visited back to front, so the rows of each go before those already found.
        starts.insert(starts.begin(), rows.begin(), rows.end());
        end = begin;
        if (starts.size() >= needed || piece == 0) break;
    }
    // True only when the shaped rows reach the start of the line with none dropped; fit() then
    // knows that more height cannot reveal more.
    from_start_ = piece == 0 && starts.size() <= needed;
    // Keeps the last `needed` rows: with 5 starts and 3 needed, `first` is 2 and the two oldest
    // rows are not shaped.
    const size_t first = starts.size() - std::min(needed, starts.size());
    row_count_ = static_cast<int>(starts.size() - first);
    for (size_t r = first; r < starts.size(); ++r) {
        const size_t to = r + 1 < starts.size() ? starts[r + 1] : text.size();
        blocks_.push_back(shape(spans, starts[r], to, static_cast<int>(r - first), width));
    }
    work.rows_shaped += static_cast<size_t>(row_count_);
}

ParagraphCache::Block ParagraphCache::shape(const DisplaySpans& spans, size_t from, size_t to, int first_row,
                                            std::optional<qreal> row_width) const {
    // Without a row width the block is returned with no lines laid out, and the caller must run
    // wrap_whole() before drawing it or measuring it. With one, the block is a single finished
    // row.
    const bool wrap = !row_width;
    Block block;
    block.first_row = first_row;
    const std::string_view text = spans.line.text();
    QString utf16;
    utf16.reserve(static_cast<qsizetype>(to - from));
    block.byte_at.reserve(to - from + 1);
    QList<QTextLayout::FormatRange> formats;
    // Right-to-left text orders itself within its run and cannot reorder the
    // runs after it (a command echoed after a prompt): with such text about,
    // every run is a bidirectional isolate of its own. The isolate marks take
    // the byte offsets of their run's ends.
    const bool isolate = has_bidi(text, from, to);
    auto append_run = [&](size_t begin, size_t end) {
        if (isolate && begin < end) {
            utf16.append(QChar(0x2068));  // FIRST STRONG ISOLATE
            block.byte_at.push_back(begin);
        }
        append_utf16(text.substr(begin, end - begin), begin, utf16, block.byte_at);
        if (isolate && begin < end) {
            utf16.append(QChar(0x2069));  // POP DIRECTIONAL ISOLATE
            block.byte_at.push_back(end);
        }
    };
    // The first span that reaches past `from`.
    auto span = std::partition_point(spans.spans.begin(), spans.spans.end(),
                                     [&](const DisplaySpan& s) { return offset_in(s, text) + s.text.size() <= from; });
    // `at` is the first byte not yet appended. Clipping each span to `at` and `to` keeps
    // overlapping spans from duplicating text and confines the row to its own bytes. The search
    // above needs the spans in text order.
    size_t at = from;
    for (; span != spans.spans.end() && at < to; ++span) {
        const size_t begin = std::max(offset_in(*span, text), at);
        const size_t end = std::min(offset_in(*span, text) + span->text.size(), to);
        if (begin >= to) break;
        // Text no span covers is drawn in the default colour.
        append_run(at, begin);
        const auto u0 = static_cast<int>(utf16.size());
        append_run(begin, end);
        const auto u1 = static_cast<int>(utf16.size());
        // Recorded in UTF-16 units, closing isolate mark included, for hit_test() to find where a
        // span ends.
        block.span_ends.push_back(u1);
        QTextCharFormat format;
        format.setForeground(to_qcolor(span->color));
        formats.append({u0, u1 - u0, format});
        if (span->background.a != 0) block.backgrounds.push_back({u0, u1, to_qcolor(span->background)});
        at = end;
    }
    if (at < to) append_run(at, to);
    // One entry more than there are units, so the cursor position after the last character also
    // has a byte offset.
    block.byte_at.push_back(to);

    block.layout = std::make_unique<QTextLayout>();
    block.layout->setFont(terminal_font());
    block.layout->setText(utf16);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // A terminal's rows run left to right whatever their first letter.
    option.setTextDirection(Qt::LeftToRight);
    block.layout->setTextOption(option);
    block.layout->setFormats(formats);
    block.layout->setCacheEnabled(true);
    if (!wrap) {  // one row, broken already
        block.layout->beginLayout();
        QTextLine line = block.layout->createLine();
        line.setLineWidth(std::max<qreal>(*row_width, 1));
        line.setPosition(QPointF(0, 0));
        block.layout->endLayout();
    }
    return block;
}

// For short lines, whose single block holds the full text. Besides the rows it records the widest
// one, which fit() needs to decide whether a later width can keep these breaks.
void ParagraphCache::wrap_whole(qreal width) {
    QTextLayout& layout = *blocks_.front().layout;
    width_ = width;
    widest_row_ = 0;
    layout.beginLayout();
    int row = 0;
    // Qt yields one line even for empty text, so an empty line still occupies a row.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++row) {
        line.setLineWidth(std::max<qreal>(width, 1));
        // Rows are placed on a fixed pitch instead of the font's own line height, because
        // hit_test() finds a row by dividing by `kLineHeight`.
        line.setPosition(QPointF(0, row * kLineHeight));
        widest_row_ = std::max(widest_row_, line.naturalTextWidth());
    }
    layout.endLayout();
    row_count_ = row;
}

void ParagraphCache::select(std::optional<SelectionRange> range, std::string_view text) {
    if (!range) {
        selected_.reset();
        return;
    }
    // Offsets of a line that has changed since may lie past it or inside a character.
    const size_t start = snap_to_char_boundary(text, range->start);
    const size_t end = range->end ? snap_to_char_boundary(text, *range->end) : text.size();
    // An end that falls before the start becomes an empty range, for which fill() paints nothing.
    selected_ = std::pair{start, std::max(start, end)};
}

void ParagraphCache::fill(QPainter& painter, const Block& block, QPointF at, int from, int to,
                          const QColor& color) const {
    if (from >= to) return;
    // The range is cut to each row in turn, so one that spans several wrapped rows becomes one
    // rectangle per row.
    for (int i = 0; i < block.layout->lineCount(); ++i) {
        const QTextLine line = block.layout->lineAt(i);
        const int a = std::max(from, line.textStart());
        const int b = std::min(to, line.textStart() + line.textLength());
        if (a >= b) continue;
        const qreal x1 = line.cursorToX(a), x2 = line.cursorToX(b);
        // Within right-to-left text the x position falls as the unit index grows, hence the
        // minimum and the absolute width.
        painter.fillRect(QRectF(at.x() + std::min(x1, x2), at.y() + line.y(), std::abs(x2 - x1), kLineHeight), color);
    }
}

void ParagraphCache::draw(QPainter& painter, QPointF top_left, const QRectF& clip) const {
    for (const Block& block : blocks_) {
        const QPointF at = top_left + QPointF(0, block.first_row * kLineHeight);
        if (at.y() > clip.bottom() || at.y() + block.layout->lineCount() * kLineHeight < clip.top()) continue;
        for (const auto& background : block.backgrounds)
            fill(painter, block, at, background.from, background.to, background.color);
        // Painted over the span backgrounds and beneath the text, so the highlight is visible on
        // coloured output and the glyphs stay legible.
        if (selected_)
            fill(painter, block, at, block.utf16_at(selected_->first), block.utf16_at(selected_->second), kHighlight);
        block.layout->draw(&painter, at);
    }
}

std::optional<size_t> ParagraphCache::hit_test(QPointF point) const {
    const int row = static_cast<int>(std::floor(point.y() / kLineHeight));
    if (row < 0 || row >= row_count_) return std::nullopt;
    // Finds the last block that starts at or above the row. The first block starts at row 0 and
    // `row` is not negative here, so stepping back by one stays within the list.
    const auto block_it =
        std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.first_row <= row; }) - 1;
    const Block& block = *block_it;
    const QTextLine line = block.layout->lineAt(row - block.first_row);
    auto byte = [&](int unit) {
        return block.byte_at[static_cast<size_t>(std::clamp<int>(unit, 0, static_cast<int>(block.byte_at.size()) - 1))];
    };
    if (point.x() >= 0 && point.x() < line.naturalTextWidth())
        return byte(line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters));
    if (point.x() < 0) return 0;
    // Right of the row's text: the end of the last span on that row.
    if (line.textLength() == 0) return std::nullopt;
    const int last_unit = line.textStart() + line.textLength() - 1;
    // Picks the span that holds the row's last unit: with span ends at 5 and 12, a last unit of 7
    // gives 12. A row that ends in text after the last span uses the block's final offset.
    auto span_end = std::upper_bound(block.span_ends.begin(), block.span_ends.end(), last_unit);
    if (span_end == block.span_ends.end()) return block.byte_at.back();
    return byte(*span_end);
}

void TerminalPane::layout(const TerminalBuffer& buffer, const Selection& selection, std::optional<uint64_t> anchor,
                          QSizeF size) {
    // An anchor past the newest line (one that went) shows the newest.
    last_line_ = std::min(anchor.value_or(buffer.total_lines()), buffer.total_lines());
    work_ = {};
    // The old paragraphs are set aside so that unchanged lines can be moved back without being
    // shaped again; those left over are freed on return.
    std::vector<ParagraphCache> previous = std::move(cache_);
    cache_.clear();
    auto reuse = previous.begin();
    qreal remaining = size.height();
    const qreal width = size.width();
    // Runs until the height is exceeded, so the topmost paragraph may stick out above the pane.
    // The test against 0 stops the unsigned counter from wrapping around.
    for (uint64_t number = last_line_; number >= buffer.first_line_number() && number > 0 && remaining >= 0; --number) {
        const BufferLine* line = buffer.line(number);
        if (!line) break;
        // Both lists run newest first: skip the paragraphs of newer lines.
        while (reuse != previous.end() && reuse->line_number() > number) ++reuse;
        if (reuse != previous.end() && reuse->line_number() == number && reuse->reusable_for(*line)) {
            reuse->fit(*line, width, remaining, work_);
            cache_.push_back(std::move(*reuse++));
        } else {
            cache_.emplace_back(number, *line, width, remaining, work_);
        }
        // Applied to reused paragraphs too, since the selection may have changed while the line
        // did not.
        cache_.back().select(selection_range(selection, number), line->line.text());
        remaining -= cache_.back().height();
    }
}

void TerminalPane::draw(QPainter& painter, const QRectF& bounds, const QRectF& clip) const {
    const QRectF visible = bounds.intersected(clip);
    if (visible.isEmpty()) return;
    painter.save();
    painter.setClipRect(visible);
    // The fallback colour, used for text that no span gave a format.
    painter.setPen(tavrin_theme::qt::color(tavrin_theme::builtins::colors::kScrollbackText));
    qreal y = bounds.bottom();
    for (const auto& paragraph : cache_) {
        y -= paragraph.height();
        // Paragraphs are visited upwards from the bottom, so once one lies above the visible area
        // the remaining ones do as well.
        if (y + paragraph.height() < visible.top()) break;
        paragraph.draw(painter, QPointF(bounds.x(), y), visible);
    }
    painter.restore();
}

std::optional<SelectionPoint> TerminalPane::hit_test(QPointF point, qreal height) const {
    qreal bottom = height;
    for (size_t i = 0; i < cache_.size(); ++i) {
        const qreal top = bottom - cache_[i].height();
        // With a height of 100 and paragraphs 20 and 40 high, the newest covers 80 up to 100 and
        // the next 40 up to 80; y = 80 belongs to the newest. A point below the pane or above the
        // oldest paragraph hits nothing.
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
    // Focus follows the press even when it lands on no text; in that case the existing selection
    // is left as it was.
    focused_ = bounds.contains(pos);
    if (!focused_) return false;
    auto point = hit_test(pos - bounds.topLeft(), bounds.height());
    if (!point) return false;
    // Anchor, start and end coincide, so nothing is highlighted until the pointer moves.
    selection = Selection::Selecting{*point, *point, *point};
    return true;
}

bool TerminalPane::move(Selection& selection, QPointF pos, const QRectF& bounds) const {
    auto* selecting = std::get_if<Selection::Selecting>(&selection.value);
    if (!selecting) return false;
    auto point = hit_test(pos - bounds.topLeft(), bounds.height());
    // Off the text the last range stays in place, so a drag may cross empty space without losing
    // what it selected.
    if (!point) return false;
    // The anchor stays fixed while the two ends swap around it, which keeps start before end as
    // selection_range() requires.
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
    // The anchor is dropped here, so later moves find no selection in progress and change nothing.
    // A second release returns false.
    selection = Selection::Selected{selecting->start, selecting->end};
    return true;
}

}  // namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane
