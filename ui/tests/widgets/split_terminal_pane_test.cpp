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
    w.buffer->perform_line_operation(
        7, tavrin_core::session::runtime::line_operation::LineOperation::Replace{
               tavrin_core::make_shared_string("\xc3\xa9"), 0, 6});
    *w.selection = Selection::Selected{SelectionPoint{7, 1}, SelectionPoint{7, 50}};
    w.split->invalidate();
    (void)w.split->grab();
    const std::string copied = w.split->selected_text();
    EXPECT_TRUE(copied.empty() || copied == "\xc3\xa9") << copied;
}
