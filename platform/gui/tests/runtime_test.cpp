/*
 * Exercises the message loop with a real Qt event queue. Messages go in through dispatch() or
 * sender(), the update hook records them and answers with a task, and the view sync hook then
 * stands in for drawing. Because tasks, streams and key presses may finish on later turns, tests
 * pump events until a condition holds, or call sync_now() where the sync must have happened by the
 * next line.
 */
#include "platform/gui/src/runtime.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <string>
#include <thread>
#include <vector>

#include "test_support/src/qt_app.h"

namespace {

using tavrin_test::process_events_until;
auto& app = tavrin_test::qt_app;

using Msg = std::string;

// Supplies every hook the runtime needs, with defaults that do nothing, so a test replaces just
// the ones it cares about. The hooks capture `this`, so runtime stays last: it is built after the
// members they use and destroyed before them.
struct Harness {
    std::vector<Msg> seen;
    std::function<gui::Task<Msg>(const Msg&)> reply = [](const Msg&) { return gui::Task<Msg>::none(); };
    std::function<gui::Subscription<Msg>()> subscription = [] { return gui::Subscription<Msg>::none(); };
    std::function<void()> on_sync = [] {};
    int syncs = 0;
    bool exited = false;
    std::vector<gui::WindowId> opened;
    gui::Runtime<Msg> runtime{{
        .update =
            [this](Msg msg) {
                seen.push_back(msg);
                return reply(msg);
            },
        .subscription = [this] { return subscription(); },
        .sync_views =
            [this] {
                ++syncs;
                on_sync();
            },
        .open_window =
            [this](const gui::WindowSettings&) {
                opened.push_back(gui::WindowId::unique());
                return opened.back();
            },
        .exit = [this] { exited = true; },
    }};
};

TEST(GuiRuntime, TasksDeliverTheirMessagesMappedAndWorkComesBackToTheUiThread) {
    app();
    Harness h;
    auto ui_thread = std::this_thread::get_id();
    std::thread::id work_thread;
    h.reply = [&](const Msg& msg) {
        if (msg != "start") return gui::Task<Msg>::none();
        auto work = gui::Task<int>::perform([&] {
            work_thread = std::this_thread::get_id();
            return 7;
        });
        // One batch mixes an immediate message, pool work and a window request. With "start"
        // itself that makes four messages in `seen`, in an order the test leaves open.
        return gui::Task<Msg>::batch(
            gui::Task<Msg>::done("a"), std::move(work).map([](int n) { return "work " + std::to_string(n); }),
            gui::Task<Msg>::open_window({}, [](gui::WindowId id) { return "opened " + gui::to_string(id); }));
    };
    h.runtime.dispatch("start");
    ASSERT_TRUE(process_events_until([&] { return h.seen.size() == 4; }));
    // Reading work_thread is sound here because the worker wrote it before its result could come
    // back as "work 7".
    EXPECT_NE(work_thread, ui_thread);
    EXPECT_NE(std::find(h.seen.begin(), h.seen.end(), "work 7"), h.seen.end());
    EXPECT_NE(std::find(h.seen.begin(), h.seen.end(), "opened " + gui::to_string(h.opened.at(0))), h.seen.end());
}

TEST(GuiRuntime, StreamsStartOnceStopWhenGoneAndDeliverEveryItemInOrder) {
    app();
    Harness h;
    // Filled in by the stream factory below, so nothing may push until the wait on has_value() has
    // succeeded.
    std::optional<gui::QueueStream<Msg>::Sender> sender;
    int starts = 0;
    bool wanted = true;
    h.subscription = [&] {
        if (!wanted) return gui::Subscription<Msg>::none();
        return gui::Subscription<Msg>::run("lines",
                                           [&] {
                                               ++starts;
                                               auto stream = std::make_unique<gui::QueueStream<Msg>>();
                                               sender = stream->sender();
                                               return stream;
                                           })
            .tagged("window-1");
    };
    h.runtime.start(gui::Task<Msg>::none());
    ASSERT_TRUE(process_events_until([&] { return sender.has_value(); }));
    // A flood from another thread: more than one turn's worth.
    std::thread flood([&] {
        for (int i = 0; i < 1000; ++i) sender->push(std::to_string(i));
    });
    // The thread is joined before events are pumped, so the items pile up in the stream and are
    // delivered from a full queue.
    flood.join();
    ASSERT_TRUE(process_events_until([&] { return h.seen.size() == 1000; }));
    // No other message was sent so far, so item i must sit at index i; a lost, doubled or
    // reordered item shows up here.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(h.seen[i], std::to_string(i));
    // The factory counts its runs, so one means the same stream served all thousand messages.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(h.runtime.running_streams(), 1u);

    wanted = false;
    h.runtime.dispatch("stop");
    // Applies the now empty subscription at once, which is what ends the stream; the count is
    // checked without pumping events.
    h.runtime.sync_now();
    EXPECT_EQ(h.runtime.running_streams(), 0u);
    sender->push("after stop");  // the stopped stream's sender may still be used
    // Gives a stray item the chance to arrive, so that "stop" still being last means something.
    QApplication::processEvents();
    EXPECT_EQ(h.seen.back(), "stop");
}

TEST(GuiRuntime, FocusAndSelectRunAfterTheViewsShowWhatTheUpdateMade) {
    app();
    Harness h;
    QWidget window;
    window.resize(200, 50);
    window.show();
    QLineEdit* input = nullptr;
    gui::WidgetId id = gui::WidgetId::unique();
    // At this moment the id names no widget yet. Focus and selection can work only if the runtime
    // holds them back until the sync hook has created and bound the line edit.
    h.reply = [&](const Msg&) {
        return gui::Task<Msg>::batch(gui::Task<Msg>::focus(id), gui::Task<Msg>::select_all(id));
    };
    // The input is made by the view sync that follows the update.
    h.on_sync = [&] {
        // The hook may run on several syncs, but the input must be made once.
        if (input) return;
        input = new QLineEdit("hello", &window);
        input->show();
        gui::bind_widget(id, input);
    };
    h.runtime.sender()("open");
    ASSERT_TRUE(process_events_until([&] { return input && input->hasSelectedText(); }));
    EXPECT_EQ(input->selectedText(), "hello");
    EXPECT_EQ(gui::find_widget(id), input);
    // Destroying the widget must also drop its binding, or find_widget() would return a dangling
    // pointer.
    delete input;
    EXPECT_EQ(gui::find_widget(id), nullptr);
}

TEST(GuiRuntime, SelectRangeSelectsPartOfALineEditInItsOwnUnits) {
    app();
    Harness h;
    QLineEdit input(QString::fromUtf8("say \u00e9t\U0001F600x"));
    gui::WidgetId id = gui::WidgetId::unique();
    gui::bind_widget(id, &input);
    struct Case {
        int start, end;
        const char* selected;
    };
    // The text has nine UTF-16 units: "say " fills 0 to 3, é is 4, t is 5, the emoji takes 6 and
    // 7, and x is 8. So [5, 8) holds t and the whole emoji, 99 is clamped to 9, and -3 to 0.
    for (auto c : {Case{5, 8, "t\U0001F600"}, Case{6, 99, "\U0001F600x"}, Case{-3, 3, "say"}}) {
        h.reply = [&](const Msg&) { return gui::Task<Msg>::select_range(id, c.start, c.end); };
        h.runtime.dispatch("select");
        h.runtime.sync_now();
        EXPECT_EQ(input.selectedText(), QString::fromUtf8(c.selected)) << c.start << ".." << c.end;
        EXPECT_EQ(input.cursorPosition(), std::min(c.end, static_cast<int>(input.text().size())));
    }
}

// Posts a key press and release to `widget`, as a burst of typing queues them.
void post_key(QWidget* widget, int key, const QString& text) {
    // Qt's queue takes ownership of a posted event, so neither is deleted here.
    QApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, {}, text));
    QApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, {}, text));
}

// Handles only lowercase a to z and newline: the key code is the letter's offset from 'a' added to
// Key_A, so 'c' gives Key_A + 2.
void post_typing(QWidget* widget, const QString& typed) {
    for (QChar c : typed) {
        if (c == '\n')
            post_key(widget, Qt::Key_Return, "\r");
        else
            post_key(widget, Qt::Key_A + (c.toLatin1() - 'a'), c);
    }
}

// A command line: its view sends each edit and Enter; Enter selects the line, so the
// next key replaces it, and the command sent stays in it.
TEST(GuiRuntime, KeysQueuedBehindEnterMeetTheLineThatEnterLeft) {
    app();
    Harness h;
    QWidget window;
    window.show();
    auto* line = new QLineEdit(&window);
    line->show();
    line->setFocus();
    gui::WidgetId id = gui::WidgetId::unique();
    gui::bind_widget(id, line);
    auto send = h.runtime.sender();
    QObject::connect(line, &QLineEdit::textEdited, [send](const QString& text) { send("edit " + text.toStdString()); });
    QObject::connect(line, &QLineEdit::returnPressed, [send] { send("enter"); });
    std::string text;
    std::vector<std::string> commands;
    bool close_on_enter = false, closed = false;
    // Edits keep `text` equal to the line's content, and Enter records it as a command. The
    // select_all it returns must take effect before the next queued key, which would otherwise
    // append to the old command.
    h.reply = [&](const Msg& msg) {
        if (msg.starts_with("edit ")) text = msg.substr(5);
        if (msg != "enter") return gui::Task<Msg>::none();
        commands.push_back(text);
        closed = close_on_enter;
        return gui::Task<Msg>::select_all(id);
    };
    // Once Enter has set `closed`, the next sync deletes the line; the null check keeps later
    // syncs from deleting it again.
    h.on_sync = [&] {
        if (!closed || !line) return;
        delete line;
        line = nullptr;
    };
    h.runtime.start(gui::Task<Msg>::none());

    // All keys are queued before any is handled. Were the selection late, the second command would
    // read "aabb" instead of "bb".
    post_typing(line, "aa\nbb\ncc\n");
    ASSERT_TRUE(process_events_until([&] { return commands.size() == 3; }));
    EXPECT_EQ(commands, (std::vector<std::string>{"aa", "bb", "cc"}));
    EXPECT_EQ(line->text(), "cc");
    EXPECT_EQ(line->selectedText(), "cc");

    // The sync before a key may remove the widget the key is for.
    close_on_enter = true;
    // "d" replaces the selected "cc", and Enter then closes the line while the keys for "ef" are
    // still queued for it. Those keys must vanish with their receiver.
    post_typing(line, "d\nef");
    ASSERT_TRUE(process_events_until([&] { return commands.size() == 4; }));
    QApplication::processEvents();
    EXPECT_EQ(commands.back(), "d");
    EXPECT_EQ(line, nullptr);
}

TEST(GuiRuntime, ExitIsPostedToTheApplication) {
    app();
    Harness h;
    h.reply = [](const Msg&) { return gui::Task<Msg>::exit(); };
    h.runtime.dispatch("quit");
    // Waits on the event loop, since the exit hook need not have run when dispatch() returns.
    ASSERT_TRUE(process_events_until([&] { return h.exited; }));
}

}  // namespace
