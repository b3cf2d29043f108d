// The split terminal pane on the offscreen platform: wheel and thumb drag
// against the scroll rules, the split and its live tail, selection by real
// mouse events across both parts, and Copy through the window-level filter.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/src/session/styled_line.h"
#include "test_support/src/qt_app.h"
#include "ui/src/widgets/split_terminal_pane.h"

using namespace tavrin_ui::widgets::split_terminal_pane;
using tavrin_core::session::styled_line::StyledLine;
using tavrin_core::terminal_buffer::SelectionPoint;

namespace {

void add_lines(TerminalBuffer& buffer, int from, int to) {
    for (int i = from; i <= to; ++i) {
        buffer.append(StyledLine::from_echo_str("line " + std::to_string(i)));
        buffer.ensure_new_line();
    }
}

// A window with the split pane over an input line, as in a session pane.
struct Window {
    explicit Window(int lines, int height = 400, size_t max_lines = TerminalBuffer::kPaneMaxLines)
        : buffer(std::make_shared<TerminalBuffer>(max_lines)), selection(std::make_shared<Selection>()) {
        add_lines(*buffer, 1, lines);
        split = new SplitTerminalPane(buffer, selection);
        input = new QLineEdit;
        auto* layout = new QVBoxLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(split);
        layout->addWidget(input);
        split->setFixedSize(812, height);
        top.show();
        split->ensure_layout();
    }
    void more(int from, int to) {
        add_lines(*buffer, from, to);
        split->invalidate();
        split->ensure_layout();
    }
    void wheel(QPoint angle, QPoint pixels = {}) {
        QPointF at(100, 100);
        QWheelEvent event(at, split->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(split, &event);
        split->ensure_layout();
    }
    void drag(QPointF from, QPointF to) {
        QTest::mousePress(split, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(split, to.toPoint());
        QTest::mouseRelease(split, Qt::LeftButton, {}, to.toPoint());
        split->ensure_layout();
    }
    void copy_from_input() {
        input->setFocus();
        QTest::keyClick(input, Qt::Key_C, Qt::ControlModifier);
    }

    QApplication& app = tavrin_test::qt_app();
    QWidget top;
    std::shared_ptr<TerminalBuffer> buffer;
    std::shared_ptr<Selection> selection;
    SplitTerminalPane* split;
    QLineEdit* input;
};

// The x of the boundary after `chars` characters of a line.
qreal x_after(const std::string& chars) {
    return QFontMetricsF(terminal_pane::terminal_font()).horizontalAdvance(QString::fromStdString(chars));
}

using tavrin_core::session::styled_line::Color;
using tavrin_core::session::styled_line::Style;
using tavrin_core::session::styled_line::VtSpan;

Style rgb(uint8_t r, uint8_t g, uint8_t b) {
    return Style{Color::Rgb{r, g, b}, Color::DefaultBackground{}};
}

const QColor kHighlight(60, 60, 60);

}  // namespace

TEST(ScrollRules, WheelDeltasMoveThePositionWithinTheHeldLines) {
    struct Case {
        const char* name;
        float start;  // 0: following the newest line
        float delta;
        bool pixels;
        float position;
        bool scrolled_back;
    };
    for (auto c : {Case{"3 lines up", 0, 3, false, 97, true}, Case{"3 lines down", 97, -3, false, 100, false},
                   Case{"5 pixels", 0, 5, true, 99.5, true}, Case{"25 pixels", 0, 25, true, 99, true},
                   Case{"-25 pixels", 99, -25, true, 100, false}, Case{"past the oldest", 0, 500, false, 40, true},
                   Case{"past the newest", 97, -50, false, 100, false}}) {
        SCOPED_TRACE(c.name);
        State state;
        if (c.start) state = State{20, c.start, true};
        scroll_by(state, 60, 100, c.delta, c.pixels);
        EXPECT_FLOAT_EQ(state.position, c.position);
        EXPECT_EQ(state.scrolled_back, c.scrolled_back);
    }
}

TEST(ScrollRules, TheThumbStaysInsideTheBar) {
    struct Case {
        const char* name;
        scroll_bar::ScrollBar bar;
        qreal height;
        QRectF thumb;
    };
    for (auto c : {Case{"empty buffer", {0, 0, 20, 0}, 800, {0, 0, 12, 800}},
                   Case{"held lines fit a page", {0, 15, 20, 15}, 800, {0, 0, 12, 800}},
                   Case{"10,000 lines, at the newest", {0, 10000, 40, 10000}, 800, {0, 768, 12, 32}},
                   Case{"10,000 lines, at the oldest", {0, 10000, 40, 0}, 800, {0, 0, 12, 32}},
                   Case{"position before the oldest held line", {5000, 15000, 40, 100}, 800, {0, 0, 12, 32}},
                   Case{"bar shorter than 32", {0, 10000, 1, 10000}, 20, {0, 0, 12, 20}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scroll_bar::thumb_rect(c.bar, c.height), c.thumb);
    }
}

TEST(SplitTerminalPane, WheelSplitsTheAreaAndTheUpperPartStaysWhileOutputArrives) {
    Window w(100);
    EXPECT_FALSE(w.split->state().scrolled_back);
    EXPECT_EQ(w.split->live_pane().last_line(), 100u);

    w.wheel({0, 3 * 120});
    ASSERT_TRUE(w.split->state().scrolled_back);
    EXPECT_EQ(w.split->scrollback_bounds(), QRectF(0, 0, 800, 200));
    EXPECT_EQ(w.split->live_bounds(), QRectF(0, 200, 800, 200));
    EXPECT_EQ(w.split->scrollback_pane().last_line(), 97u);
    EXPECT_EQ(w.split->live_pane().cache().front().line_number(), 100u);

    w.more(101, 110);
    EXPECT_EQ(w.split->scrollback_pane().last_line(), 97u);
    EXPECT_EQ(w.split->live_pane().cache().front().line_number(), 110u);

    w.wheel({0, -13 * 120});
    EXPECT_FALSE(w.split->state().scrolled_back);
    EXPECT_EQ(w.split->live_bounds(), QRectF(0, 0, 800, 400));

    // Pixel deltas: at most one line per event.
    w.wheel({}, {0, 25});
    EXPECT_FLOAT_EQ(w.split->state().position, 109);
}

TEST(SplitTerminalPane, AWindowShorterThanTheTailGivesTheTailEverything) {
    Window w(100, 150);
    w.wheel({0, 120});
    ASSERT_TRUE(w.split->state().scrolled_back);
    EXPECT_EQ(w.split->scrollback_bounds().height(), 0);
    EXPECT_EQ(w.split->live_bounds(), QRectF(0, 0, 800, 150));
}

TEST(SplitTerminalPane, DraggingTheThumb) {
    Window w(1000);
    QRectF thumb = w.split->thumb();
    EXPECT_EQ(thumb, QRectF(800, 400 - 32, 12, 32));
    w.drag(thumb.center(), thumb.center() - QPointF(0, 1000));
    EXPECT_TRUE(w.split->state().scrolled_back);
    EXPECT_FLOAT_EQ(w.split->state().position, 0);
    EXPECT_EQ(w.split->thumb().top(), 0);
    ASSERT_FALSE(w.split->scrollback_pane().cache().empty());
    EXPECT_EQ(w.split->scrollback_pane().cache().front().line_number(), 1u);

    thumb = w.split->thumb();
    w.drag(thumb.center(), thumb.center() + QPointF(0, 1000));
    EXPECT_FALSE(w.split->state().scrolled_back);

    // Everything fits one page: a drag stays at the newest line.
    Window small(10);
    thumb = small.split->thumb();
    EXPECT_EQ(thumb.height(), 400);
    small.drag(thumb.center(), thumb.center() - QPointF(0, 100));
    EXPECT_FALSE(small.split->state().scrolled_back);
}

TEST(SplitTerminalPane, APositionWhoseLinesAreGoneShowsNothingUntilTheNextWheel) {
    Window w(50, 400, 50);
    w.wheel({0, 10 * 120});
    ASSERT_EQ(w.split->scrollback_pane().last_line(), 40u);
    w.more(51, 200);  // lines 1 to 150 are gone
    EXPECT_TRUE(w.split->scrollback_pane().cache().empty());
    EXPECT_GE(w.split->thumb().top(), 0);
    EXPECT_TRUE(w.split->rect().contains(w.split->thumb().toRect()));
    (void)w.split->grab();

    // The top of the range shows the oldest held line.
    w.wheel({0, 120});
    EXPECT_FLOAT_EQ(w.split->state().position, 150);
    ASSERT_FALSE(w.split->scrollback_pane().cache().empty());
    EXPECT_EQ(w.split->scrollback_pane().cache().front().line_number(), 151u);
}

TEST(SplitTerminalPane, ASelectionRunsFromTheScrollBackIntoTheTailAndCopies) {
    Window w(100);
    w.wheel({0, 10 * 120});  // scroll-back ends at line 90, the tail at line 100
    const QRectF upper = w.split->scrollback_bounds(), tail = w.split->live_bounds();
    // Line 90 is the scroll-back part's bottom row, line 99 the tail's second row from the bottom.
    const QPointF in_line_90(x_after("lin"), upper.bottom() - 10);
    const QPointF in_line_99(x_after("line "), tail.bottom() - 30);

    QApplication::clipboard()->setText("before");
    w.drag(in_line_90, in_line_99);
    auto* selected = std::get_if<Selection::Selected>(&w.selection->value);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->start, (SelectionPoint{90, 3}));
    EXPECT_EQ(selected->end, (SelectionPoint{99, 5}));
    std::string expected = "e 90";
    for (int i = 91; i <= 98; ++i) expected += "\nline " + std::to_string(i);
    expected += "\nline ";
    w.copy_from_input();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);

    // Upwards and leftwards selects the same.
    w.drag(in_line_99, in_line_90);
    EXPECT_EQ(w.split->selected_text(), expected);

    // A drag past the right of a row's text takes the row to its end.
    w.drag(QPointF(x_after("line 9"), tail.bottom() - 10), QPointF(700, tail.bottom() - 10));
    EXPECT_EQ(w.split->selected_text(), "00");

    // A click without a drag selects nothing: Copy leaves the clipboard alone.
    QApplication::clipboard()->setText("kept");
    w.drag(in_line_90, in_line_90);
    w.copy_from_input();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");

    // After a press in the input line Ctrl+C is the input line's own.
    w.input->setText("typed");
    QTest::mouseClick(w.input, Qt::LeftButton);
    w.input->selectAll();
    w.copy_from_input();
    EXPECT_EQ(QApplication::clipboard()->text(), "typed");
}

TEST(SplitTerminalPane, CopyIsCWithCtrlWhateverOtherModifiersAreHeld) {
    Window w(3);
    const QRectF tail = w.split->live_bounds();
    w.drag(QPointF(0, tail.bottom() - 10), QPointF(700, tail.bottom() - 10));
    ASSERT_EQ(w.split->selected_text(), "line 3");
    struct Case {
        const char* chord;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool copies;
    };
    for (const auto& c :
         {Case{"Ctrl+C", Qt::Key_C, Qt::ControlModifier, true},
          Case{"Ctrl+Alt+C", Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, true},
          Case{"Ctrl+Shift+C", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, true},
          Case{"Ctrl+Meta+C", Qt::Key_C, Qt::ControlModifier | Qt::MetaModifier, true},
          Case{"Alt+C", Qt::Key_C, Qt::AltModifier, false}, Case{"Ctrl+X", Qt::Key_X, Qt::ControlModifier, false}}) {
        QApplication::clipboard()->setText("before");
        w.input->setFocus();
        QTest::keyClick(w.input, c.key, c.modifiers);
        EXPECT_EQ(QApplication::clipboard()->text(), c.copies ? "line 3" : "before") << c.chord;
    }
}

TEST(SplitTerminalPane, SelectionsOnGoneOrShortenedLinesClampToWhatIsHeld) {
    Window w(10, 400, 5);  // lines 6 to 10 are held
    *w.selection = Selection::Selected{SelectionPoint{2, 4}, SelectionPoint{8, 999}};
    w.split->invalidate();
    w.split->ensure_layout();
    (void)w.split->grab();
    EXPECT_EQ(w.split->selected_text(), "line 6\nline 7\nline 8");

    // A line edit left an offset inside a character and one past the text.
    w.buffer->perform_line_operation(7, tavrin_core::session::runtime::line_operation::LineOperation::Replace{
                                            tavrin_core::make_shared_string("\xc3\xa9"), 0, 6});
    *w.selection = Selection::Selected{SelectionPoint{7, 1}, SelectionPoint{7, 50}};
    w.split->invalidate();
    (void)w.split->grab();
    const std::string copied = w.split->selected_text();
    EXPECT_TRUE(copied.empty() || copied == "\xc3\xa9") << copied;
}

TEST(TerminalPane, TheSelectionFillsItsCharactersOverTheTwentyPixelRowsAcrossRuns) {
    struct Case {
        size_t start, end;
        const char* selected;  // per character of "abcdef": x when highlighted
    };
    for (auto c : {Case{1, 4, "-xxx--"}, Case{0, 2, "xx----"}, Case{3, 6, "---xxx"}, Case{2, 2, "------"},
                   Case{4, 99, "----xx"}}) {
        SCOPED_TRACE(c.selected);
        Window w(0);
        // "ab" red, "cde" green, "f" blue, and below it an unselected line.
        w.buffer->append(StyledLine(
            "abcdef", {VtSpan{rgb(255, 0, 0), 0, 2}, VtSpan{rgb(0, 255, 0), 2, 5}, VtSpan{rgb(0, 0, 255), 5, 6}}));
        w.buffer->ensure_new_line();
        w.buffer->append(StyledLine::from_echo_str("below"));
        *w.selection = Selection::Selected{SelectionPoint{1, c.start}, SelectionPoint{1, c.end}};
        w.split->invalidate();
        const QImage image = w.split->grab().toImage();
        const int top = 400 - 2 * terminal_pane::kLineHeight;
        for (int i = 0; i < 6; ++i) {
            const int x = static_cast<int>((x_after(std::string(i, 'a')) + x_after(std::string(i + 1, 'a'))) / 2);
            const bool highlighted = c.selected[i] == 'x';
            EXPECT_EQ(image.pixelColor(x, top) == kHighlight, highlighted) << "character " << i;
            EXPECT_EQ(image.pixelColor(x, top + terminal_pane::kLineHeight - 1) == kHighlight, highlighted)
                << "character " << i;
            EXPECT_NE(image.pixelColor(x, top + terminal_pane::kLineHeight), kHighlight) << "the row below";
            EXPECT_NE(image.pixelColor(x, top - 1), kHighlight) << "the row above";
        }
        // The selected text keeps its run's colour: "d" is drawn green.
        bool green = false;
        for (int x = static_cast<int>(x_after("abc")); x < static_cast<int>(x_after("abcd")); ++x)
            for (int y = top; y < top + terminal_pane::kLineHeight; ++y)
                green |= image.pixelColor(x, y).green() > 150 && image.pixelColor(x, y).red() < 100;
        EXPECT_TRUE(green);
    }
}

TEST(TerminalPane, LongLinesWrapAtWhiteSpaceFromCellWidths) {
    struct Case {
        const char* name;
        std::string text;
        int columns;
        std::vector<size_t> starts;
    };
    const std::string wide = "\xe4\xb8\x80";       // U+4E00, two cells
    const std::string combining = "\xcc\x81";      // U+0301, no cell
    const std::string emoji = "\xf0\x9f\x98\x80";  // U+1F600, two cells, two UTF-16 units
    for (const auto& c : {
             Case{"words move to the next row", "aaa bbb ccc", 8, {0, 8}},
             Case{"white space hangs past the end", "aaaa    bbbb", 4, {0, 8}},
             Case{"a word longer than a row breaks anywhere", "abcdefghij", 4, {0, 4, 8}},
             Case{"a long word after a short one", "ab cdefghij", 4, {0, 3, 7}},
             Case{"wide characters take two cells", wide + wide + wide, 4, {0, 6}},
             Case{"a combining mark stays with its letter", "abc" + std::string("d") + combining + "e", 4, {0, 6}},
             Case{"characters outside the basic plane", emoji + emoji + emoji, 5, {0, 8}},
             Case{"one cell a row still moves on", "abc", 1, {0, 1, 2}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminal_pane::wrap_rows(c.text, 0, c.text.size(), c.columns), c.starts);
    }
}

TEST(TerminalPane, ALongLineCostsWhatIsOnScreenAndCopiesWhole) {
    // 16 MB without a line end, in pieces as reads bring it, the pane painted
    // between them: words, and unbroken replacement characters.
    std::string words, replacements;
    for (int i = 0; words.size() < 65536; ++i) words += "word" + std::to_string(i % 1000) + " ";
    words.resize(65536);
    for (int i = 0; i < 65535 / 3; ++i) replacements += "\xef\xbf\xbd";
    replacements += "x";
    for (const std::string& piece : {words, replacements}) {
        Window w(3);
        std::string whole;
        const auto bound = [](const terminal_pane::LayoutWork& work, qreal height) {
            EXPECT_LE(work.rows_shaped, static_cast<size_t>(height / terminal_pane::kLineHeight) + 2);
            EXPECT_LE(work.bytes_wrapped, 2 * terminal_pane::kWrapPieceBytes);
        };
        for (int i = 0; i < 256; ++i) {
            w.buffer->append(StyledLine(piece, {VtSpan{rgb(200, 200, 200), 0, piece.size()}}));
            whole += piece;
            w.split->invalidate();
            if (i % 16 == 15) {
                (void)w.split->grab();
                bound(w.split->live_pane().last_work(), 400);
            }
        }
        ASSERT_EQ(w.buffer->line(4)->line.text().size(), 16u << 20);
        for (int width : {500, 813, 300, 1200}) {
            w.split->setFixedSize(width, 400);
            (void)w.split->grab();
            bound(w.split->live_pane().last_work(), 400);
        }
        // A repaint of an unchanged line shapes nothing.
        w.split->invalidate();
        (void)w.split->grab();
        EXPECT_EQ(w.split->live_pane().last_work().rows_shaped, 0u);
        EXPECT_EQ(w.split->live_pane().last_work().bytes_wrapped, 0u);

        // From the line before to the line after, by the mouse: the whole line is copied.
        w.buffer->ensure_new_line();
        w.buffer->append(StyledLine::from_echo_str("after"));
        w.split->invalidate();
        w.split->ensure_layout();
        w.wheel({0, 2 * 120});  // the scroll-back part ends at line 3
        ASSERT_EQ(w.split->scrollback_pane().last_line(), 3u);
        const QRectF upper = w.split->scrollback_bounds(), tail = w.split->live_bounds();
        w.drag(QPointF(x_after("line "), upper.bottom() - 10), QPointF(x_after("aft"), tail.bottom() - 10));
        w.copy_from_input();
        const std::string copied = QApplication::clipboard()->text().toStdString();
        ASSERT_EQ(copied.size(), std::string("3\n").size() + whole.size() + std::string("\naft").size());
        EXPECT_TRUE(copied == "3\n" + whole + "\naft");
    }
}

// A right-to-left override in a prompt reverses the prompt alone: the command
// echoed after it on the same line reads left to right, right of the prompt.
TEST(TerminalPane, RightToLeftServerTextReordersOnlyItsOwnRun) {
    Window w(0);
    const std::string prompt = "\xE2\x80\xAEHP 100> ";  // U+202E first, then 8 cells
    const std::string command = "look north";
    w.buffer->append(StyledLine(prompt, {VtSpan{Style{}, 0, prompt.size()}}, prompt));
    w.buffer->append(StyledLine::from_echo_str(command));
    ASSERT_EQ(w.buffer->line(1)->line.text(), prompt + command);
    w.split->invalidate();
    w.split->ensure_layout();

    // The byte offset at the left quarter of each cell of the row.
    const QRectF bounds = w.split->live_bounds();
    const qreal cell = x_after("0");
    std::vector<size_t> offsets;
    for (int i = 0; i < 18; ++i) {
        auto point = w.split->live_pane().hit_test(QPointF((i + 0.25) * cell, bounds.height() - 10), bounds.height());
        ASSERT_TRUE(point) << "cell " << i;
        offsets.push_back(point->offset);
    }
    // The prompt's eight cells, reversed as its override asks.
    for (int i = 0; i < 8; ++i) {
        EXPECT_LE(offsets[i], prompt.size()) << "cell " << i;
        if (i > 0) {
            EXPECT_LE(offsets[i], offsets[i - 1]) << "cell " << i;
        }
    }
    EXPECT_GT(offsets[0], offsets[7]);
    // Then the command, character by character, left to right.
    for (int i = 8; i < 18; ++i) EXPECT_EQ(offsets[i], prompt.size() + (i - 8)) << "cell " << i;
}
