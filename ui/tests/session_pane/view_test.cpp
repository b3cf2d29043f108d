// The session pane's widgets on the offscreen platform, driven by real mouse
// and key events, over a pane whose session runs against a TCP server.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <unordered_map>

#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/models/triggers.h"
#include "core/src/session.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/log_capture.h"
#include "test_support/src/qt_app.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"
#include "theme/src/qt.h"
#include "theme/src/tavrin.h"
#include "ui/src/components/session_pane/view.h"
#include "ui/tests/session_pane/pane_driver.h"

using namespace tavrin_test;
namespace models = tavrin_core::models;
using jsx_widgets::widget::ViewFn;
using session_pane::Message;
using session_pane::SessionPaneView;

namespace {

// Fixture for the view tests: each test gets its own home folder, its own TCP server and a profile
// that connects to it. `send` only records messages in `sent`, so a view built with it reports
// what the user did while the pane's state stays put until a test applies a message itself. Tests
// that need the full loop pass their own callback instead.
class SessionPaneViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs an application object before the first widget is constructed, so this comes
        // before anything a test body builds.
        qt_app();
        // The stored entry carries the port of this fixture's own server, so a pane for "alpha"
        // connects there. A failed assertion here skips the test body.
        ASSERT_TRUE(models::server::create_server("alpha", {"127.0.0.1", server.port()}));
        ASSERT_TRUE(models::profile::create_profile("alpha", "hero", {"", ""}));
    }
    // The kinds of the messages the view sent, in order.
    std::vector<size_t> kinds() const {
        // Each number is the index of the alternative held by the message's variant, so
        // comparisons check the type and order of messages but not their contents.
        std::vector<size_t> out;
        for (const auto& msg : sent) out.push_back(msg.value.index());
        return out;
    }
    static size_t kind(const Message& msg) { return msg.value.index(); }

    TempHome home;
    TestServer server;
    std::vector<Message> sent;
    // The lambda holds `this` and appends to `sent`, which is declared before it and therefore
    // outlives it.
    gui::Send<Message> send = [this](Message msg) { sent.push_back(std::move(msg)); };
};

}  // namespace

// Follows the reconnect button through disconnected, connected and disconnected again, syncing
// after each change of state, and then checks which message each click produces. The inner block
// destroys the view first and the driver second, before the runtime threads are joined.
TEST_F(SessionPaneViewTest, TheTitleBarNamesTheProfileAndOffersReconnectWhileDisconnected) {
    {
        PaneDriver driver(0, "alpha", "hero");
        SessionPaneView view(driver.pane, send);
        view.resize(600, 400);
        view.show();
        EXPECT_EQ(view.title()->text(), "hero (alpha)");  // the empty caption plays no part
        EXPECT_EQ(view.close_button()->text(), "\u00d7");
        EXPECT_TRUE(view.reconnect_button()->isVisible());

        ASSERT_TRUE(driver.run_until([&] { return driver.pane.connected(); }));
        view.sync(driver.pane, true, true);
        EXPECT_FALSE(view.reconnect_button()->isVisible());

        // The pane can count as connected before the server has taken up the connection, so this
        // waits until there is a client to close.
        ASSERT_TRUE(server.wait_for_client());
        server.close_client();
        ASSERT_TRUE(driver.run_until([&] { return !driver.pane.connected(); }));
        view.sync(driver.pane, true, true);
        EXPECT_TRUE(view.reconnect_button()->isVisible());

        // A click into the input line reports that it took the keyboard; one
        // that finds the keyboard there already has nothing to report.
        view.activateWindow();
        // A widget has keyboard focus only while its window is active, so without this wait the
        // `hasFocus` check below could fail.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        // Showing or activating the window may already have put the focus in the input line.
        // Clearing it makes the first click there a real change of focus.
        view.input_line()->clearFocus();
        QTest::mouseClick(view.close_button(), Qt::LeftButton);
        QTest::mouseClick(view.reconnect_button(), Qt::LeftButton);
        // The point lies five pixels in from the top right corner and is expected to hit the bar
        // itself, giving Activate and not Close.
        QTest::mouseClick(view.title_bar(), Qt::LeftButton, {}, QPoint(view.title_bar()->width() - 5, 5));
        QTest::mouseClick(view.output(), Qt::LeftButton);
        QTest::mouseClick(view.input_line(), Qt::LeftButton);
        QTest::mouseClick(view.input_line(), Qt::LeftButton);
        EXPECT_TRUE(view.input_line()->hasFocus());
        // Six clicks give five messages, because the second click on the input line adds none. The
        // list covers everything since the view was built, so it also shows that showing, syncing
        // and activating the window sent nothing.
        EXPECT_EQ(kinds(),
                  (std::vector<size_t>{kind(Message::Close{}), kind(Message::Reconnect{}), kind(Message::Activate{}),
                                       kind(Message::Activate{}), kind(Message::InputFocused{})}));

        // With the toolbar collapsed there is no title bar; the output still activates.
        view.sync(driver.pane, false, true);
        EXPECT_FALSE(view.title_bar()->isVisible());
    }
    tavrin_core::session::runtime::join_runtime_threads();
}

// The view's messages are only recorded here, so the line's text and the pane's state can be made
// to differ on purpose: the line holds "look" while the pane is told only "lo".
TEST_F(SessionPaneViewTest, TheInputLineSendsOnEnterAndKeepsWhatIsTypedAhead) {
    session_pane::SessionPane pane = tavrin_test::started_pane(1, "alpha", "hero");
    SessionPaneView view(pane, send);
    view.show();
    QTest::keyClicks(view.input_line(), "look");
    QTest::keyClick(view.input_line(), Qt::Key_Return);
    // Four key presses give four InputChanged messages and Enter gives one Submit, so index 3 is
    // the change that completes "look" and index 4 is the submit. The assertion stops the test
    // before the indexing if any are missing.
    ASSERT_EQ(sent.size(), 5u);
    auto* changed = tavrin_core::get_if<Message::Input>(sent[3]);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(std::get<tavrin_ui::components::session_input::Message::InputChanged>(changed->msg.value).text, "look");
    EXPECT_TRUE(std::holds_alternative<tavrin_ui::components::session_input::Message::Submit>(
        std::get<Message::Input>(sent[4].value).msg.value));

    // The state has only seen "lo" so far: a sync must not undo the typing.
    apply_yields(pane, pane.update(Message::Input{tavrin_ui::components::session_input::Message::InputChanged{"lo"}}));
    view.sync(pane, true, true);
    EXPECT_EQ(view.input_line()->text(), "look");
}

// Covers stacking, click-through and removal of script widgets. Both labels start in the same
// corner, so the order in which they are drawn decides which one is found there.
TEST_F(SessionPaneViewTest, ScriptWidgetsAreDrawnInNameOrderAndLetClicksThrough) {
    session_pane::SessionPane pane = tavrin_test::started_pane(2, "alpha", "hero");
    SessionPaneView view(pane, send);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(view.script_widgets()->findChildren<QLabel*>().empty());

    // `root` is held by value, yet inserting and removing through it changes what the pane gives
    // the view at the next sync.
    auto root = pane.jsx_root();
    // "b" goes in before "a" so that drawing in insertion order would put "a" on top and fail the
    // check below.
    root.insert("b", ViewFn::label("bee", std::nullopt));
    root.insert("a", ViewFn::label("ay, a longer label", std::nullopt));
    view.sync(pane, true, true);
    auto* layer = view.script_widgets();
    // `childAt` returns the topmost child at a point. Names are drawn in ascending order, so the
    // later "b" covers the start of "a".
    auto* on_top = qobject_cast<QLabel*>(layer->childAt(2, 2));
    ASSERT_NE(on_top, nullptr);
    EXPECT_EQ(on_top->text(), "bee");
    // "a" shows beside the shorter "b" on top of it.
    auto* below = qobject_cast<QLabel*>(layer->childAt(on_top->width() + 20, 2));
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->text(), "ay, a longer label");

    // A click on a script widget reaches the output underneath.
    sent.clear();
    // The click goes to the window and not to a widget, so Qt itself picks the receiver. Sent
    // straight to the output, it would pass even if the script layer blocked the mouse. The view
    // is the top-level window, so mapping to it gives window coordinates.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, layer->mapTo(&view, QPoint(2, 2)));
    EXPECT_EQ(kinds(), (std::vector<size_t>{kind(Message::Activate{})}));

    root.remove("b");
    root.remove("a");
    view.sync(pane, true, true);
    // `findChildren` also returns hidden widgets, so hiding the labels would not be enough: the
    // sync has to have taken them out of the layer.
    EXPECT_TRUE(layer->findChildren<QLabel*>().empty());
}

// Counts the pixels of `widget`, as the window paints it, that have exactly `color`.
static int pixels_of(QWidget* widget, QColor color) {
    // Only exact matches count, so the blended pixels at the edges of smoothed text are left out.
    // That is why the text checks ask for more than zero pixels, while the solid bar can be
    // checked against an exact number.
    QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).rgb() == color.rgb();
    return count;
}

// Checks that a window-wide theme does not override the colours a script chose, and that a label
// without a colour takes the theme's text colour.
TEST_F(SessionPaneViewTest, ScriptWidgetsShowTheirOwnColoursInAThemedWindow) {
    session_pane::SessionPane pane = tavrin_test::started_pane(3, "alpha", "hero");
    QWidget window;
    auto theme = tavrin_theme::tavrin::tavrin();
    tavrin_theme::qt::apply_window(&window, theme);
    // The window owns the view as its child. It is declared after the pane and so is destroyed
    // first, which means the view never outlives the pane it shows.
    auto* view = new SessionPaneView(pane, send, &window);
    window.resize(600, 400);
    view->resize(600, 400);
    window.show();

    const jsx_widgets::widget::Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    auto root = pane.jsx_root();
    root.insert("a", ViewFn::label("MMMM WWWW", red));
    root.insert("b", ViewFn::label("plain", std::nullopt));
    // A value of 50 on a bar 100 pixels wide should fill 50 columns with blue and leave 50 green.
    root.insert("c", ViewFn::progress_bar({.value = 50, .background = green, .color = blue, .width = 100}));
    view->sync(pane, true, true);
    auto labels = view->script_widgets()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2u);
    // The labels are told apart by their text, so the test does not depend on the order in which
    // `findChildren` lists them.
    QLabel* coloured = labels[0]->text() == "plain" ? labels[1] : labels[0];
    QLabel* plain = labels[0]->text() == "plain" ? labels[0] : labels[1];
    EXPECT_GT(pixels_of(coloured, Qt::red), 0);
    EXPECT_EQ(pixels_of(coloured, tavrin_theme::qt::color(theme.text)), 0);
    // Without a colour of its own a label has the window's text colour.
    EXPECT_GT(pixels_of(plain, tavrin_theme::qt::color(theme.text)), 0);
    // "c" comes last by name, so the bar lies above both labels at this point.
    QWidget* bar = view->script_widgets()->childAt(QPoint(2, 2));
    ASSERT_NE(bar, nullptr);
    // The product is exact: 50 full columns over the bar's whole height. A border, rounded corners
    // or text drawn on the bar would lower the count.
    EXPECT_EQ(pixels_of(bar, Qt::blue), 50 * bar->height());
    EXPECT_EQ(pixels_of(bar, Qt::green), 50 * bar->height());
}

// Feeds the pane one line of 16 MB and, at each paint, bounds the layout work by the size of the
// screen and not by the length of the line. The command typed halfway shows that input still gets
// through while the line is unfinished.
TEST_F(SessionPaneViewTest, ALineWithoutALineEndNeitherStallsTypingNorCostsMoreThanTheScreen) {
    {
        PaneDriver driver(4, "alpha", "hero");
        SessionPaneView view(driver.pane,
                             [&](Message msg) { apply_yields(driver.pane, driver.pane.update(std::move(msg))); });
        view.resize(800, 500);
        view.show();
        ASSERT_TRUE(driver.run_until([&] { return driver.pane.connected(); }));
        ASSERT_TRUE(server.wait_for_client());

        // 16 MB in two halves with the player's command between them; the line end comes last.
        std::string half;
        // The counter varies the words, cycling through 0 to 976. The loop may overshoot by part
        // of a word, and the resize then cuts the text to exactly 8 MB so that sizes can be
        // compared.
        for (int i = 0; half.size() < (8u << 20); ++i) half += "goblin" + std::to_string(i % 977) + " ";
        half.resize(8u << 20);
        const auto& buffer = *driver.pane.buffer();
        // Lines are numbered from 1, so `total_lines()` is also the number of the newest line. The
        // buffer must not be empty when this is called, hence the check for more than zero lines
        // before it below.
        auto newest_size = [&] { return buffer.line(buffer.total_lines())->line.text().size(); };
        // The window's turn: sync and paint; a paint lays out no more than the screen shows.
        auto paint = [&] {
            view.sync(driver.pane, true, true);
            (void)view.output()->grab();
            // These are the figures of the paint that `grab` has just forced, so they must be read
            // after it.
            const auto& work = view.output()->live_pane().last_work();
            // The limit follows the current height: an output 400 pixels high may shape at most
            // 400 / 20 + 2 = 22 rows.
            EXPECT_LE(work.rows_shaped, static_cast<size_t>(view.output()->height() / 20 + 2));
            EXPECT_LE(work.bytes_wrapped, 2 * tavrin_ui::widgets::split_terminal_pane::terminal_pane::kWrapPieceBytes);
        };

        // The write runs on its own thread so that this one can keep driving the session and
        // painting while the data arrives.
        std::thread first([&] { server.write(half); });
        // The wait ends only when the newest line holds the whole first half, so unfinished text
        // must reach the buffer without waiting for its line end.
        ASSERT_TRUE(driver.run_until([&] {
            paint();
            return buffer.total_lines() > 0 && newest_size() == half.size();
        }));
        first.join();
        QTest::keyClicks(view.input_line(), "flee");
        QTest::keyClick(view.input_line(), Qt::Key_Return);
        EXPECT_TRUE(server.wait_received("flee\r\n"));

        // The first "\n" ends the long line and "after" follows as a line of its own. Seeing
        // "after" as the newest line proves that everything before it has been taken in.
        std::thread second([&] { server.write(half + "\nafter\n"); });
        ASSERT_TRUE(driver.run_until([&] {
            paint();
            return buffer.line(buffer.total_lines())->line.text() == "after";
        }));
        second.join();
        // One size is narrower and one wider than the 800 pixels used so far, so the text has to
        // be wrapped anew each way, and the same limits must hold for those paints.
        for (QSize size : {QSize(500, 300), QSize(1200, 800)}) {
            view.resize(size);
            paint();
        }
    }
    tavrin_core::session::runtime::join_runtime_threads();
}

// What a session is asked to send before its connection is up shows with a
// warning, never lost unseen. What the player types while the server echoes
// (IAC WILL ECHO at a password prompt, until IAC WONT ECHO or the connection's
// end) goes out exactly as typed and is kept nowhere: not in the pane, the
// session log, the input history or a log record; nothing answers the server.
TEST_F(SessionPaneViewTest, NothingSentIsLostUnseenAndWhatIsTypedWhileTheServerEchoesIsKeptNowhere) {
    // These are the moments at which a case acts: before the event loop has run at all, while the
    // connection attempt is held open, or once the server has written its prompt.
    enum class When { BeforeReady, WhileConnecting, AtPrompt };
    const std::string will_echo = "\xFF\xFB\x01", wont_echo = "\xFF\xFC\x01";
    const std::string socket_gone = "Socket no longer exists";
    const std::string no_socket = "Send error: " + socket_gone;
    const std::string loading = "Loading session...";
    // The port differs from case to case, so the table holds this mark and the loop below puts the
    // real address in its place.
    const std::string connecting = "{connecting}";  // "Connecting to 127.0.0.1:<port>..."
    // Later checks search for "hunter", the start of this text, so no other text in the table may
    // contain it.
    const std::string secret = "hunter2pw";
    // Cases name only the fields they need and the rest stay empty or false. Designated
    // initialisers must follow the order of declaration, so moving a field here means moving it in
    // the cases too.
    struct Case {
        const char* what;
        std::string module;              // modules/m.js, when given
        std::string trigger_answer;      // a prompt trigger on "Password: " sends this, when given
        When when = When::AtPrompt;      // when the player types `typed`
        std::string prompt;              // what the server writes for it (AtPrompt)
        std::string typed;               // typed into the input line and Enter ("": nothing)
        bool masked = false;             // the line is masked then
        std::string wire;                // what the server has received then
        std::string then;                // what the server writes next ("close": it closes)
        std::string typed_after;         // typed afterwards
        std::string wire_after;          // what the server receives after `then`
        std::vector<std::string> shown;  // the pane's lines, and so the session log
        std::vector<std::string> history;
        bool warned = false;  // one record "Error writing to connection: Socket no longer exists"
    };
    // Compare two prompt cases. Without WILL ECHO the typed text is echoed onto the prompt's row
    // and ends it, so the server's leading "\r\n" leaves an empty line before "Welcome". With WILL
    // ECHO nothing is echoed, so the same "\r\n" merely ends the bare "Password: " row, and
    // neither the pane nor the history gets the secret.
    const Case cases[] = {
        {.what = "a module sends at its top level",
         .module = "send('x-early');",
         .when = When::BeforeReady,
         .shown = {loading + "x-early", no_socket, connecting, "Connected."},
         .warned = true},
        {.what = "typed before the session is ready",
         .when = When::BeforeReady,
         .typed = "early",
         .shown = {loading + "early", no_socket, connecting, "Connected."},
         .history = {"early"},
         .warned = true},
        {.what = "typed while connecting",
         .when = When::WhileConnecting,
         .typed = "north",
         .shown = {loading + connecting, "north", no_socket, "Connected."},
         .history = {"north"},
         .warned = true},
        {.what = "a password prompt without IAC WILL ECHO",
         .prompt = "Password: ",
         .typed = secret,
         .wire = secret + "\r\n",
         .then = "\r\nWelcome\r\n",
         .typed_after = "look",
         .wire_after = "look\r\n",
         .shown = {loading + connecting, "Connected.", "Password: " + secret, "", "Welcome", "look"},
         .history = {"look", secret}},
        {.what = "IAC WILL ECHO, then IAC WONT ECHO",
         .prompt = "Password: " + will_echo,
         .typed = secret + ";x",
         .masked = true,
         .wire = secret + ";x\r\n",
         .then = wont_echo + "\r\nWelcome\r\n",
         .typed_after = "look",
         .wire_after = "look\r\n",
         .shown = {loading + connecting, "Connected.", "Password: ", "Welcome", "look"},
         .history = {"look"}},
        {.what = "IAC WILL ECHO, then the connection ends",
         .prompt = "Password: " + will_echo,
         .typed = secret,
         .masked = true,
         .wire = secret + "\r\n",
         .then = "close",
         .typed_after = "look",
         .shown = {loading + connecting, "Connected.", "Password: ", "Connection lost", "look", no_socket},
         .history = {"look"},
         .warned = true},
        {.what = "a trigger answers the prompt after IAC WILL ECHO",
         .trigger_answer = secret,
         .prompt = "Password: " + will_echo,
         .masked = true,
         .wire = secret + "\r\n",
         .then = wont_echo + "Welcome\r\n",
         .typed_after = "look",
         .wire_after = "look\r\n",
         .shown = {loading + connecting, "Connected.", "Password: Welcome", "look"},
         .history = {"look"}},
    };
    const auto server_dir = home.data_folder() / "alpha";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The held server leaves the pane at its "Connecting to" line until `start()` is called,
        // which gives the case time to type. A new server for each case also means that
        // `received()` starts out empty.
        std::unique_ptr<TestServer> game = c.when == When::WhileConnecting
                                               ? std::make_unique<TestServer>(TestServer::HoldAttempts{})
                                               : std::make_unique<TestServer>();
        // The address, module and trigger are all stored before the driver is created, so the new
        // session starts with them.
        ASSERT_TRUE(models::server::update_server("alpha", {"127.0.0.1", game->port()}));
        if (!c.module.empty()) write_file(server_dir / "modules" / "m.js", c.module);
        std::unordered_map<std::string, models::triggers::TriggerDefinition> triggers;
        // The pattern matches the prompt text alone, without the telnet bytes that follow it, and
        // `prompt` is set because "Password: " arrives without a line end.
        if (!c.trigger_answer.empty())
            triggers.emplace("answer", models::triggers::TriggerDefinition{
                                           .patterns = {{"^Password: $"}}, .script = c.trigger_answer, .prompt = true});
        ASSERT_TRUE(tavrin_test::save_definitions(models::triggers::triggers_format(), "alpha", triggers));
        const std::string address = "Connecting to 127.0.0.1:" + std::to_string(game->port()) + "...";
        std::vector<std::string> shown;
        for (std::string line : c.shown) {
            if (auto at = line.find(connecting); at != std::string::npos) line.replace(at, connecting.size(), address);
            shown.push_back(std::move(line));
        }

        // Declared outside the block below, so it is still capturing while the pane is destroyed
        // and the threads are joined.
        LogCapture log;
        {
            PaneDriver driver(10, "alpha", "hero");
            auto& pane = driver.pane;
            // As the window runs it: each message applied, then the view synced.
            std::unique_ptr<SessionPaneView> view;
            // The callback uses `view`, which is still null while the constructor runs, so the
            // view must not send anything before this assignment is complete.
            view = std::make_unique<SessionPaneView>(pane, [&](Message msg) {
                apply_yields(pane, pane.update(std::move(msg)));
                view->sync(pane, true, true);
            });
            view->show();
            auto run_until = [&](auto done) {
                return driver.run_until([&] {
                    view->sync(pane, true, true);
                    return done();
                });
            };
            // Looks for a whole line anywhere in the buffer, not for part of one: "Password: " is
            // not found once more text has joined that row.
            auto shows = [&](const std::string& text) {
                return run_until([&] {
                    const auto lines = buffer_lines(*pane.buffer());
                    return std::find(lines.begin(), lines.end(), text) != lines.end();
                });
            };
            auto type = [&](const std::string& text) {
                view->input_line()->selectAll();  // as Enter left it
                QTest::keyClicks(view->input_line(), QString::fromStdString(text));
                // The check sits between typing and Enter because Enter empties a masked line. It
                // also asks the pane, since `typed_after` is entered when the masking is over.
                if (c.masked && pane.input().masked()) {
                    EXPECT_EQ(view->input_line()->echoMode(), QLineEdit::Password);
                    EXPECT_FALSE(view->input_line()->displayText().contains("hunter"));
                }
                QTest::keyClick(view->input_line(), Qt::Key_Return);
            };

            // Typed before the first `run_until`, because running the event loop could already
            // make the session ready.
            if (c.when == When::BeforeReady && !c.typed.empty()) type(c.typed);
            if (c.when == When::WhileConnecting) {
                ASSERT_TRUE(run_until([&] {
                    const auto lines = buffer_lines(*pane.buffer());
                    // The address is only the end of the row, which begins with the loading text.
                    return !lines.empty() && lines.back().ends_with(address);
                }));
                type(c.typed);
                // The failed send must be visible before the server starts; otherwise the
                // connection could come up first and the command would go through.
                ASSERT_TRUE(shows(no_socket));
                game->start();
            }
            ASSERT_TRUE(run_until([&] { return pane.connected(); }));
            ASSERT_TRUE(game->wait_for_client());
            if (c.when == When::AtPrompt) {
                game->write(c.prompt);
                ASSERT_TRUE(shows("Password: "));
                // The prompt's text and the telnet command after it may take effect at different
                // moments, so seeing the text does not yet mean that the line is masked.
                ASSERT_TRUE(run_until([&] { return pane.input().masked() == c.masked; }));
                if (!c.typed.empty()) type(c.typed);
                ASSERT_TRUE(game->wait_received(c.wire));
                // A command's echo waits a moment for a prompt's rest, and then
                // continues its row: the server answers after that.
                if (!c.masked) {
                    ASSERT_TRUE(shows("Password: " + c.typed));
                }
                if (c.masked) {
                    EXPECT_EQ(view->input_line()->text(), "");
                }
                if (c.then == "close")
                    game->close_client();
                else
                    game->write(c.then);
                // The masking ends either through WONT ECHO or through the closed connection. In
                // the case that was never masked this holds at once.
                ASSERT_TRUE(run_until([&] { return !pane.input().masked(); }));
                EXPECT_EQ(view->input_line()->echoMode(), QLineEdit::Normal);
                if (c.masked) {
                    EXPECT_EQ(view->input_line()->text(), "");
                }
                // Waits for the line just before "look", so that the server's text cannot land
                // after the echo. That is normally the second from the end; after a close the
                // error follows "look", which makes it the third.
                ASSERT_TRUE(shows(shown[shown.size() - (c.then == "close" ? 3 : 2)]))
                    << ::testing::PrintToString(buffer_lines(*pane.buffer()));
                type(c.typed_after);
                ASSERT_TRUE(game->wait_received(c.wire + c.wire_after));
            }
            ASSERT_TRUE(shows(shown.back()));
            // By now the last expected line has arrived, so the whole buffer can be compared, and
            // any extra, missing or misplaced line fails.
            EXPECT_EQ(buffer_lines(*pane.buffer()), shown);
            // The history runs from newest to oldest: "look" comes before the secret typed ahead
            // of it.
            EXPECT_EQ(std::vector<std::string>(pane.input().history().begin(), pane.input().history().end()),
                      c.history);
            // The equality also rules out unasked bytes, such as a telnet reply to WILL ECHO.
            EXPECT_EQ(game->received(), c.wire + c.wire_after);
        }
        // Joined once per case, after the pane is gone and before the log file and the captured
        // records are read.
        tavrin_core::session::runtime::join_runtime_threads();

        // The session log holds what the pane showed, less the start-up's line.
        std::vector<std::filesystem::path> logs;
        for (const auto& file : std::filesystem::directory_iterator(server_dir / "logs")) logs.push_back(file.path());
        // Exactly one file is expected, which holds for later cases because each one deletes its
        // log below.
        ASSERT_EQ(logs.size(), 1u);
        std::string expected_log;
        for (const std::string& line : shown) expected_log += line + "\n";
        // The loading text shares its row with whatever came next, so only that prefix is cut:
        // "Loading session...x-early" is logged as "x-early".
        EXPECT_EQ(read_file(logs[0]), expected_log.substr(loading.size()));
        std::filesystem::remove(logs[0]);
        // Without this the first case's module would still be there for the following cases and
        // send its text again.
        std::filesystem::remove_all(server_dir / "modules");

        int warned = 0;
        for (const auto& record : log.records()) {
            EXPECT_EQ(record.message.find("hunter"), std::string::npos) << record.message;
            warned += record.level == "warning" && record.message == "Error writing to connection: " + socket_gone;
        }
        // The number is exact, so a warning repeated for the same failed send fails just as a
        // missing one does.
        EXPECT_EQ(warned, c.warned ? 1 : 0);
    }
}
