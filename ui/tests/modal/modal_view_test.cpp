// The dialog host over a window: the overlay covers the window and takes the
// presses outside the dialog; a press inside the dialog stays there; Escape
// closes it at any window size.

#include "ui/src/modal/view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <vector>

#include "test_support/src/qt_app.h"
#include "test_support/src/temp_home.h"
#include "theme/src/qt.h"
#include "theme/src/tavrin.h"
#include "ui/tests/modal/find_widgets.h"

namespace {

using tavrin_ui::modal::Modal;
using tavrin_ui::modal::ModalView;

// A press where the window system would deliver it: to the topmost widget at `at`.
void press_at(QWidget& window, QPoint at) {
    QWidget* target = window.childAt(at);
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
}

TEST(ModalView, CoversTheWindowAndClosesOnlyOnPressesOutsideTheDialog) {
    tavrin_test::qt_app();
    tavrin_test::TempHome home;
    auto theme = tavrin_theme::tavrin::tavrin();
    QWidget window;
    tavrin_theme::qt::apply_window(&window, theme);
    window.resize(1024, 768);
    int close_requests = 0;
    std::vector<tavrin_ui::modal::Message> sent;
    auto* view = new ModalView(
        theme, [&](tavrin_ui::modal::Message m) { sent.push_back(std::move(m)); }, [&] { ++close_requests; }, &window);
    window.show();
    EXPECT_FALSE(view->isVisible()) << "no dialog, no overlay";

    std::optional<Modal> modal = Modal::connect_dialog();
    view->sync(modal);
    ASSERT_TRUE(tavrin_test::process_events_until([&] { return view->isVisible(); }));
    window.resize(900, 700);
    ASSERT_TRUE(tavrin_test::process_events_until([&] { return view->geometry() == window.rect(); }));
    EXPECT_EQ(view->dialog()->size(), QSize(800, 600));
    EXPECT_EQ(view->dialog()->geometry().center(), window.rect().center());
    auto labels = view->dialog()->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(labels, [](QLabel* l) { return l->text() == "Connect to server..."; }));

    // Inside the dialog: on the header, on a heading and on the body's empty space.
    QPoint corner = view->dialog()->geometry().topLeft();
    for (QPoint inside : {QPoint(400, 10), QPoint(30, 50), QPoint(400, 590)}) press_at(window, corner + inside);
    EXPECT_EQ(close_requests, 0);
    EXPECT_TRUE(sent.empty());
    // Outside it, near a corner of the window.
    press_at(window, QPoint(5, 5));
    EXPECT_EQ(close_requests, 1);

    view->sync(std::nullopt);
    EXPECT_FALSE(view->isVisible());
}

TEST(ModalView, EscapeAsksToCloseAtEveryWindowSize) {
    tavrin_test::qt_app();
    tavrin_test::TempHome home;
    auto theme = tavrin_theme::tavrin::tavrin();
    QWidget window;
    tavrin_theme::qt::apply_window(&window, theme);
    int close_requests = 0;
    auto* view = new ModalView(
        theme, [](tavrin_ui::modal::Message) {}, [&] { ++close_requests; }, &window);
    window.resize(1024, 768);
    window.show();

    // Down to a window no larger than the dialog, where no overlay is left to press.
    for (QSize size : {QSize(1024, 768), QSize(800, 600), QSize(400, 300)}) {
        window.resize(size);
        std::optional<Modal> modal = Modal::connect_dialog();
        view->sync(modal);
        ASSERT_TRUE(tavrin_test::process_events_until([&] { return view->isVisible(); }));
        const int before = close_requests;
        QTest::keyClick(view->dialog(), Qt::Key_A);
        EXPECT_EQ(close_requests, before) << "only Escape closes";
        QTest::keyClick(view->dialog(), Qt::Key_Escape);
        EXPECT_EQ(close_requests, before + 1) << size.width() << "x" << size.height();

        // Closed, the dialog leaves Escape to the window.
        view->sync(std::nullopt);
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_EQ(close_requests, before + 1);
    }
}

// Whether a user can bring `widget` into view inside `window`: every scroll area
// around it scrolls to it, and then nothing clips it.
bool reachable(QWidget& window, QWidget* widget) {
    auto rect_in_window = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    std::vector<QScrollArea*> scrolls;
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) scrolls.push_back(scroll);
    for (QScrollArea* scroll : scrolls) scroll->ensureWidgetVisible(widget, 0, 0);
    const QRect bounds = rect_in_window(widget);
    if (!window.rect().contains(bounds)) return false;
    return std::ranges::all_of(scrolls, [&](QScrollArea* s) { return rect_in_window(s->viewport()).contains(bounds); });
}

TEST(ModalView, StaysCentredAndKeepsEveryControlInReachInASmallWindow) {
    tavrin_test::qt_app();
    tavrin_test::TempHome home;
    auto theme = tavrin_theme::tavrin::tavrin();
    QWidget window;
    tavrin_theme::qt::apply_window(&window, theme);
    auto* view = new ModalView(
        theme, [](tavrin_ui::modal::Message) {}, [] {}, &window);
    window.resize(1024, 768);
    window.show();

    // A server selected: the list's "New Server" and the details' "New Character" show.
    std::optional<Modal> modal = Modal::connect_dialog();
    auto& state = modal->connect_state();
    state.servers_loading = false;
    state.servers.push_back({.name = "alpha", .path = {}, .config = {"127.0.0.1", 4000}});
    state.selected_server = "alpha";
    state.profile_lists["alpha"] = {};
    view->sync(modal);

    struct Case {
        QSize window;
        QSize dialog;
    };
    for (auto c : {Case{{1024, 768}, {800, 600}}, Case{{700, 500}, {700, 500}}, Case{{420, 260}, {420, 260}},
                   Case{{900, 700}, {800, 600}}}) {
        window.resize(c.window);
        ASSERT_TRUE(tavrin_test::process_events_until([&] { return view->dialog()->size() == c.dialog; }))
            << c.window.width() << "x" << c.window.height();
        EXPECT_EQ(view->dialog()->geometry().center(), window.rect().center());
        for (const char* label : {"New Server", "New Character"}) {
            QPushButton* button = tavrin_test::widgets::button(view->dialog(), label);
            ASSERT_NE(button, nullptr) << label;
            EXPECT_TRUE(reachable(window, button)) << label << " in " << c.window.width() << "x" << c.window.height();
        }
    }
}

}  // namespace
