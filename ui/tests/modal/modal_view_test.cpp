// The dialog host over a window: the overlay covers the window and takes the
// presses outside the dialog; a press inside the dialog stays there.

#include "ui/src/modal/view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "theme/src/qt.h"
#include "theme/src/tavrin.h"
#include "test_support/src/qt_app.h"
#include "test_support/src/temp_home.h"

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
    auto* view = new ModalView(theme, [&](tavrin_ui::modal::Message m) { sent.push_back(std::move(m)); },
                               [&] { ++close_requests; }, &window);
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

}  // namespace
