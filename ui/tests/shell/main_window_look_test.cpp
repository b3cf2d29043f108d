// The main window's figures measured on its real widgets: the connect dialog's
// buttons and gaps, placeholder colours, the collapsed toolbar, the input line,
// and the window's minimum size.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "core/src/session.h"
#include "test_support/src/qt_app.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"
#include "theme/src/builtins/styles.h"
#include "theme/src/builtins/text_input.h"
#include "theme/src/qt.h"
#include "theme/src/tavrin.h"
#include "ui/src/assets/fonts.h"
#include "ui/src/components/session_input/view.h"
#include "ui/src/main/app.h"
#include "ui/src/modal/view.h"
#include "ui/src/windows/tavrin_window/view.h"
#include "ui/tests/modal/find_widgets.h"

namespace tavrin_ui {
namespace {

using tavrin_test::process_events_until;
namespace widgets = tavrin_test::widgets;

// Figures are collected along the way and compared together at the end, so one wrong size does not
// hide the others.
struct Figure {
    std::string what;
    int measured;
    int expected;
    // Zero asks for an exact match, as for sizes and gaps; colours pass 3 instead.
    int tolerance = 0;
};

// The brightest pixel of a widget as drawn, a little inside its edges.
QColor brightest_pixel(QWidget* widget) {
    // Smoothed glyph edges mix text and background, so on a dark background the brightest pixel is
    // the closest to the pure text colour.
    const QImage image = widget->grab().toImage();
    QColor best(0, 0, 0);
    // Three pixels are skipped on each side to keep the border out. An image six pixels high or
    // less gives no rows, and the result stays black.
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Brightness is the plain sum of the three channels; on a tie the first pixel found is
            // kept.
            if (c.red() + c.green() + c.blue() > best.red() + best.green() + best.blue()) best = c;
        }
    return best;
}

// `over` drawn at `alpha` on `under`.
QColor blend(QColor over, float alpha, QColor under) {
    // Alpha 0 gives `under` and 1 gives `over`. For 200 over 20 at 0.4 the result is 20 + 0.4 *
    // 180 = 92.
    auto mix = [&](int o, int u) { return static_cast<int>(std::lround(u + alpha * static_cast<float>(o - u))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

class MainWindowLook : public ::testing::Test {
protected:
    MainWindowLook() {
        tavrin_test::qt_app();
        // The fonts are set up before the test starts the app, because the measured sizes depend
        // on the font the widgets are built with.
        assets::fonts::register_fonts();
        assets::fonts::set_default_font();
        const auto folder = home.data_folder() / "alpha";
        // Points the server entry at the port the local test server is listening on, so that
        // pressing Connect reaches it.
        tavrin_test::write_file(folder / "server.json",
                                "{\"host\": \"127.0.0.1\", \"port\": " + std::to_string(server.port()) + "}");
        tavrin_test::write_file(folder / "profiles" / "hero" / "profile.json",
                                "{\"caption\": \"\", \"send_on_connect\": \"\"}");
    }
    // The window's panes go first: they tell their sessions to end.
    ~MainWindowLook() override {
        // The App is held by pointer so that it can be destroyed here, ahead of the other members.
        app.reset();
        // Joining before the reset would wait for sessions nobody has told to end. Joining here
        // also finishes the threads before the test server and the home folder are destroyed.
        tavrin_core::session::runtime::join_runtime_threads();
    }

    // Dereferences the modal, so it may be called only while one is open.
    QWidget* dialog() const { return view->modal()->dialog(); }
    bool wait_for_button(const QString& label) {
        // The modal is tested first because there may be none yet, and dialog() would then follow
        // a null pointer.
        return process_events_until([&] { return view->modal() && widgets::button(dialog(), label); });
    }
    // Presses a dialog button and waits for another to show.
    void press_then(const QString& label, const QString& shown) {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(widgets::press(dialog(), label)) << label.toStdString();
        ASSERT_TRUE(wait_for_button(shown)) << shown.toStdString();
    }

    void add(const std::string& what, QSize measured, QSize expected) {
        figures.push_back({what + " width", measured.width(), expected.width()});
        figures.push_back({what + " height", measured.height(), expected.height()});
    }
    void add(const std::string& what, QColor measured, QColor expected) {
        // A tolerance of 3 per channel leaves room for rounding and for text smoothing.
        figures.push_back({what + " red", measured.red(), expected.red(), 3});
        figures.push_back({what + " green", measured.green(), expected.green(), 3});
        figures.push_back({what + " blue", measured.blue(), expected.blue(), 3});
    }
    // A button as wide as its label and padding.
    void add_shrunk(const QString& label) {
        QPushButton* b = widgets::button(dialog(), label);
        ASSERT_TRUE(b) << label.toStdString();
        // Equality with the size hint means that the layout has not stretched the button.
        figures.push_back({label.toStdString() + " width", b->width(), b->sizeHint().width()});
    }
    // The gap between the bottom of one button and the top of the next.
    void add_gap(const QString& above, const QString& below, int expected) {
        QPushButton* a = widgets::button(dialog(), above);
        QPushButton* b = widgets::button(dialog(), below);
        ASSERT_TRUE(a && b);
        // Both edges are mapped into the dialog's coordinates, since the buttons may have
        // different parents. A button at y 100 and 26 high ends at 126; with the next at 176 the
        // gap is 50.
        figures.push_back({"gap above " + below.toStdString(),
                           b->mapTo(dialog(), QPoint(0, 0)).y() - a->mapTo(dialog(), QPoint(0, a->height())).y(),
                           expected});
    }
    void add_no_minimum(const std::string& when) {
        add("minimum size " + when, window->minimumSize(), QSize(0, 0));
        // Qt holds a resize to the window's minimum, so reaching 120x80 shows that the content
        // imposes no larger one.
        window->resize(120, 80);
        add("size shrunk to 120x80 " + when, window->size(), QSize(120, 80));
        // Restores the usual size so that later figures are not measured in a shrunken window.
        window->resize(1024, 768);
    }

    tavrin_test::TempHome home;
    // Being a member, it is already running when the constructor body asks for its port.
    tavrin_test::TestServer server;
    std::unique_ptr<App> app = std::make_unique<App>([] {});
    // This pointer and the view below are borrowed from the App. The test fills them in, and they
    // dangle once the App is reset.
    QWidget* window = nullptr;
    windows::tavrin_window::TavrinWindowView* view = nullptr;
    std::vector<Figure> figures;
};

TEST_F(MainWindowLook, FiguresOfTheDialogTheToolbarAndTheInputLine) {
    const auto theme = tavrin_theme::tavrin::tavrin();
    app->start();
    ASSERT_TRUE(process_events_until([&] {
        auto ids = app->window_ids();
        // The view is stored as part of the wait, because it appears only after the window is
        // registered.
        view = ids.empty() ? nullptr : app->window(ids.front())->findChild<windows::tavrin_window::TavrinWindowView*>();
        return view != nullptr;
    }));
    window = app->window(app->window_ids().front());
    ASSERT_TRUE(widgets::press(view, "Connect"));
    ASSERT_TRUE(wait_for_button("alpha"));
    // Picking the server brings up its details, and "Edit Server" is the sign that they are there.
    press_then("alpha", "Edit Server");
    add_no_minimum("with the dialog open");

    // The server list and the two "new" buttons fill their column (the list is
    // 200 wide with padding 15); the rest shrink.
    figures.push_back({"server button width", widgets::button(dialog(), "alpha")->width(), 170});
    figures.push_back({"New Server width", widgets::button(dialog(), "New Server")->width(), 170});
    QPushButton* new_character = widgets::button(dialog(), "New Character");
    // Compared with its parent's width, since this column has no fixed figure of its own.
    figures.push_back({"New Character width", new_character->width(), new_character->parentWidget()->width()});
    add_shrunk("Edit Server");

    press_then("Edit Server", "Delete Server");
    add_shrunk("Save Changes");
    add_shrunk("Delete Server");
    add_gap("Save Changes", "Delete Server", 50);
    press_then("Delete Server", "Yes, Delete This Server");
    add_shrunk("Yes, Delete This Server");
    add_shrunk("Cancel");
    // Goes back to the server's details, so the next steps start from a known place.
    press_then("Cancel", "Edit Server");

    press_then("New Server", "Save Server");
    add_shrunk("Save Server");
    QLineEdit* name = widgets::input(dialog(), "Server Name (e.g., 'MyMUD')");
    ASSERT_TRUE(name);
    // A focused field may draw a caret, which could be brighter than the placeholder being
    // measured.
    name->clearFocus();
    const auto input_style = tavrin_theme::builtins::text_input::default_style(theme, {});
    add("input placeholder", brightest_pixel(name), tavrin_theme::qt::color(input_style.placeholder));
    press_then("Cancel", "alpha");
    // Cancelling the new server leads back to the list, so the server has to be picked again.
    press_then("alpha", "Edit Server");

    press_then("New Character", "Create Profile");
    add_shrunk("Create Profile");
    QPlainTextEdit* send = widgets::editor(dialog());
    // The placeholder is drawn only while the editor is empty; with text in it the wrong colour
    // would be measured.
    ASSERT_TRUE(send && send->toPlainText().isEmpty());
    send->clearFocus();
    // A QPlainTextEdit paints its text on the viewport, so that is the widget to grab. The
    // expected colour is the text colour at 0.4 over the dark background.
    add("editor placeholder", brightest_pixel(send->viewport()),
        blend(tavrin_theme::qt::color(theme.text), 0.4f, tavrin_theme::qt::color(theme.background_dark)));
    press_then("Cancel", "Edit");

    press_then("Edit", "Delete Profile");
    add_shrunk("Delete Profile");
    add_gap("Save Changes", "Delete Profile", 50);
    press_then("Delete Profile", "Yes, Delete This Profile");
    add_shrunk("Yes, Delete This Profile");
    press_then("Cancel", "Connect");

    // Connecting collapses the toolbar and opens the pane with its input line.
    ASSERT_TRUE(widgets::press(dialog(), "Connect"));
    components::session_input::SessionInputView* input_line = nullptr;
    // Waits for the input line and the collapsed toolbar together, since the figures below need
    // both laid out.
    ASSERT_TRUE(process_events_until([&] {
        input_line = view->findChild<components::session_input::SessionInputView*>();
        return input_line && input_line->isVisible() && view->toolbar()->menu_button()->isVisible();
    }));
    add("menu button", view->toolbar()->menu_button()->size(), QSize(36, 26));
    figures.push_back({"input line height", input_line->height(), 31});
    add_no_minimum("with a session");

    // Reached only if no ASSERT in the test body failed earlier; otherwise the collected figures
    // go unreported.
    for (const auto& f : figures) EXPECT_NEAR(f.measured, f.expected, f.tolerance) << f.what;
}

}  // namespace
}  // namespace tavrin_ui
