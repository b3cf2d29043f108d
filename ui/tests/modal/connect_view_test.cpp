// The connect dialog's real widgets, driven by key and mouse events, with the
// real runtime running its store tasks against a temporary HOME.

#include "ui/src/modal/connect/view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "core/src/tagged_union.h"
#include "platform/gui/src/runtime.h"
#include "test_support/src/qt_app.h"
#include "test_support/src/temp_home.h"
#include "theme/src/tavrin.h"
#include "ui/src/assets/fonts.h"
#include "ui/src/widgets/masked_text_edit.h"
#include "ui/tests/modal/find_widgets.h"

namespace {

using namespace tavrin_ui::modal::connect;
using tavrin_test::process_events_until;

using namespace tavrin_test::widgets;
namespace widgets = tavrin_test::widgets;

// The dialog as its host runs it: messages through connect::update, tasks on the
// worker pool, the view synced after each burst.
struct Dialog {
    // Members are destroyed in reverse order, so the temporary home outlives the view and the
    // runtime that work on its files.
    tavrin_test::TempHome home;
    State state;
    std::vector<Event> events;
    std::unique_ptr<ConnectView> view;
    // Declared last so that it is destroyed first, while the state, events and view its callbacks
    // reach through `this` still exist.
    gui::Runtime<Message> runtime{{
        .update =
            [this](Message msg) {
                // update changes `state` in place and hands back an optional event and a task. The
                // event is kept for the tests to inspect, and the task goes back to the runtime.
                // It needs an explicit move, because returning a member of a local would copy it.
                auto out = update(state, std::move(msg));
                if (out.event) events.push_back(std::move(*out.event));
                return std::move(out.task);
            },
        .subscription = {},
        .sync_views = [this] { view->sync(state); },
        .open_window = {},
        .exit = {},
    }};

    explicit Dialog(std::function<void(const tavrin_test::TempHome&)> prepare = {}) {
        tavrin_test::qt_app();
        // Runs before the load is started below, so the files it writes are there for the first
        // listing of servers.
        if (prepare) prepare(home);
        // Has to exist before the runtime starts, since sync_views dereferences it without a null
        // check.
        view = std::make_unique<ConnectView>(runtime.sender(), tavrin_theme::tavrin::tavrin());
        view->resize(800, 566);
        view->show();
        runtime.start(load_servers_async());
    }

    QWidget* root() const { return view.get(); }

    // The whole text of a visible label must match: "Port: 4000" is not found by asking for
    // "4000".
    bool wait_for_text(const QString& text) {
        return process_events_until([&] { return shows(root(), text); });
    }
    bool wait_for_button(const QString& label) {
        return process_events_until([&] { return button(root(), label) != nullptr; });
    }
    // ASSERT_TRUE leaves only this helper, so after a failed press the test still goes on to its
    // next line. The `widgets::` prefix is needed because this member hides the free function of
    // the same name.
    void press(const QString& label) { ASSERT_TRUE(widgets::press(root(), label)) << label.toStdString(); }
    // Adds to what the input already holds; it clears nothing first.
    void type(const QString& placeholder, const QString& text) {
        ASSERT_TRUE(widgets::type(root(), placeholder, text)) << placeholder.toStdString();
    }
};

// The port is pasted without quotes and so becomes a JSON number: "beta" and "23" give {"host":
// "beta.example", "port": 23}.
void write_server(const tavrin_test::TempHome& home, const std::string& name, const std::string& port) {
    tavrin_test::write_file(home.data_folder() / name / "server.json",
                            "{\"host\": \"" + name + ".example\", \"port\": " + port + "}");
    // An empty profiles folder, so the server starts without characters unless the test writes
    // one.
    std::filesystem::create_directories(home.data_folder() / name / "profiles");
}

TEST(ConnectView, CreatesAServerAndAProfileFromTypedTextAndConnectsWithIt) {
    Dialog d;
    ASSERT_TRUE(d.wait_for_text("No servers."));
    EXPECT_TRUE(shows(d.root(), "Select or create a server"));

    d.press("New Server");
    ASSERT_TRUE(d.wait_for_text("Create New Server"));
    d.type("Server Name (e.g., 'MyMUD')", "alpha");
    d.type("Host (e.g., 'mud.example.com')", "127.0.0.1");
    d.type("Port (e.g., '4000')", "abc");
    // Enter submits nothing: only the buttons do.
    QTest::keyClick(input(d.root(), "Port (e.g., '4000')"), Qt::Key_Return);
    // The condition is never met, so events run for the full wait. That gives a message wrongly
    // sent by Enter time to arrive before the check below.
    process_events_until([] { return false; }, 100);
    EXPECT_FALSE(d.state.server_error);

    d.press("Save Server");
    ASSERT_TRUE(d.wait_for_text("Invalid port number. Must be between 1 and 65535."));
    QLineEdit* port = input(d.root(), "Port (e.g., '4000')");
    // The rejected "abc" is still in the input. With it selected, the typed digits replace it
    // instead of making "abc4000".
    port->selectAll();
    QTest::keyClicks(port, "4000");
    d.press("Save Server");
    ASSERT_TRUE(d.wait_for_text("Create a character to continue"));
    EXPECT_TRUE(shows(d.root(), "alpha"));
    EXPECT_TRUE(shows(d.root(), "Host: 127.0.0.1"));
    EXPECT_TRUE(shows(d.root(), "Port: 4000"));
    // Compares the whole file, so indentation, key order, the unquoted port and the lack of a
    // final newline all count.
    EXPECT_EQ(tavrin_test::read_file(d.home.data_folder() / "alpha" / "server.json"),
              "{\n  \"host\": \"127.0.0.1\",\n  \"port\": 4000\n}");

    d.press("New Character");
    ASSERT_TRUE(d.wait_for_text("Create New Profile"));
    EXPECT_FALSE(button(d.root(), "New Server")) << "no new server while a profile form is open";
    // The server's own entry stays visible while the form is open, but it can't be clicked to
    // switch away.
    EXPECT_FALSE(button(d.root(), "alpha")->isEnabled());
    d.type("Profile Name (e.g., 'MyChar')", "hero");
    d.type("Caption (e.g., 'My Cool Character')", "The Hero");
    QPlainTextEdit* send = editor(d.root());
    ASSERT_TRUE(send);
    EXPECT_EQ(send->placeholderText(), "Send on Connect (optional, e.g., 'connect player password')");
    send->setFocus();
    QTest::keyClicks(send, "connect hero");
    // In this multi-line editor Return adds a line break, which the saved JSON below holds as the
    // escape \n.
    QTest::keyClick(send, Qt::Key_Return);
    QTest::keyClicks(send, "secret");
    d.press("Create Profile");
    ASSERT_TRUE(d.wait_for_button("Connect"));
    EXPECT_TRUE(shows(d.root(), "The Hero"));
    EXPECT_EQ(tavrin_test::read_file(d.home.data_folder() / "alpha" / "profiles" / "hero" / "profile.json"),
              "{\n  \"caption\": \"The Hero\",\n  \"send_on_connect\": \"connect hero\\nsecret\"\n}");

    d.press("Connect");
    ASSERT_TRUE(process_events_until([&] { return !d.events.empty(); }));
    // Looking at the front also checks that none of the earlier steps raised an event before
    // Connect.
    auto* connect = tavrin_core::get_if<Event::Connect>(d.events.front());
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->server, "alpha");
    EXPECT_EQ(connect->profile, "hero");
}

TEST(ConnectView, EditsAndDeletesProfilesAndServers) {
    Dialog d([](const tavrin_test::TempHome& home) {
        write_server(home, "beta", "23");
        tavrin_test::write_file(home.data_folder() / "beta" / "profiles" / "mage" / "profile.json",
                                "{\"caption\": \"\", \"send_on_connect\": \"hello\"}");
    });
    // Labels match exactly, so "Edit Server" does not satisfy this wait; the button belongs to the
    // loaded profile.
    ASSERT_TRUE(d.wait_for_button("Edit"));

    d.press("Edit");
    ASSERT_TRUE(d.wait_for_text("Editing Profile: mage"));
    EXPECT_EQ(editor(d.root())->toPlainText(), "hello");
    // The edit form's placeholder is plain "Caption", unlike the longer one in the create form.
    // The stored caption is empty, so the result is just "Wise".
    d.type("Caption", "Wise");
    d.press("Save Changes");
    ASSERT_TRUE(d.wait_for_text("Wise"));
    EXPECT_NE(tavrin_test::read_file(d.home.data_folder() / "beta" / "profiles" / "mage" / "profile.json")
                  .find("\"caption\": \"Wise\""),
              std::string::npos);

    d.press("Edit");
    ASSERT_TRUE(d.wait_for_button("Delete Profile"));
    d.press("Delete Profile");
    ASSERT_TRUE(d.wait_for_text("Are you sure you want to delete profile 'mage'?"));
    d.press("Yes, Delete This Profile");
    // With its only profile gone the server itself remains, and the dialog asks for a new
    // character.
    ASSERT_TRUE(d.wait_for_text("Create a character to continue"));
    EXPECT_FALSE(std::filesystem::exists(d.home.data_folder() / "beta" / "profiles" / "mage"));

    d.press("Edit Server");
    ASSERT_TRUE(d.wait_for_text("Editing: beta"));
    EXPECT_EQ(input(d.root(), "Port (e.g., '4000')")->text(), "23");
    d.press("Delete Server");
    ASSERT_TRUE(d.wait_for_text("Are you sure you want to delete the server 'beta'? This cannot be undone."));
    d.press("Yes, Delete This Server");
    ASSERT_TRUE(d.wait_for_text("No servers."));
    EXPECT_FALSE(std::filesystem::exists(d.home.data_folder() / "beta"));
}

// Edit Profile hides the text sent on connect (often a password) behind dots that
// tell nothing of its characters, keeps it from the clipboard, shows it on
// request, and saves it unchanged.
TEST(ConnectView, EditProfileMasksTheTextSentOnConnectUntilShown) {
    const auto profile_file = [](const tavrin_test::TempHome& home) {
        return home.data_folder() / "beta" / "profiles" / "mage" / "profile.json";
    };
    // The field's monospaced font, as the application has it.
    tavrin_test::qt_app();
    // Qt's font database needs the application object, which is why qt_app is called here ahead of
    // the dialog's own call.
    tavrin_ui::assets::fonts::register_fonts();
    Dialog d([&](const tavrin_test::TempHome& home) {
        write_server(home, "beta", "23");
        tavrin_test::write_file(profile_file(home),
                                "{\"caption\": \"\", \"send_on_connect\": \"connect mage hunter2\"}");
    });
    using tavrin_ui::widgets::masked_text_edit::MaskedTextEdit;
    auto open_edit = [&] {
        d.press("Edit");
        ASSERT_TRUE(d.wait_for_text("Editing Profile: mage"));
    };
    ASSERT_TRUE(d.wait_for_button("Edit"));
    open_edit();
    auto* send = dynamic_cast<MaskedTextEdit*>(editor(d.root()));
    ASSERT_TRUE(send);
    EXPECT_TRUE(send->masked());
    // Masking changes only what is painted; the editor still holds the real text, so a save can
    // write it back.
    EXPECT_EQ(send->toPlainText(), "connect mage hunter2");
    ASSERT_TRUE(button(d.root(), "Show"));
    // Kept as the reference picture for the shown, reopened and replaced texts below.
    const QImage masked = send->viewport()->grab().toImage();

    // A known value first, so that nothing left on the clipboard from before can decide the check.
    QApplication::clipboard()->setText("before");
    send->selectAll();
    send->copy();
    EXPECT_FALSE(QApplication::clipboard()->text().contains("hunter2"));

    d.press("Show");
    ASSERT_TRUE(button(d.root(), "Hide"));
    EXPECT_FALSE(send->masked());
    EXPECT_NE(send->viewport()->grab().toImage(), masked);
    d.press("Save Changes");
    ASSERT_TRUE(d.wait_for_button("Edit"));
    EXPECT_NE(tavrin_test::read_file(profile_file(d.home)).find("\"send_on_connect\": \"connect mage hunter2\""),
              std::string::npos);

    // Opened again it is masked again, and other characters of the same count look the same.
    open_edit();
    // `send` still points to the editor found at the first opening, so this relies on the view
    // reusing that widget between forms.
    ASSERT_TRUE(send->masked());
    EXPECT_EQ(send->viewport()->grab().toImage(), masked);
    // Both texts have 20 characters in words of 7, 4 and 7, so only the letters differ and the
    // pictures must match pixel for pixel.
    send->setPlainText("xxxxxxx xxxx xxxxxxx");
    EXPECT_EQ(send->viewport()->grab().toImage(), masked);
}

TEST(ConnectView, AFailedServerDeleteShowsItsErrorInTheConfirmation) {
    Dialog d([](const tavrin_test::TempHome& home) { write_server(home, "gamma", "23"); });
    ASSERT_TRUE(d.wait_for_button("Edit Server"));
    d.press("Edit Server");
    ASSERT_TRUE(d.wait_for_button("Delete Server"));
    d.press("Delete Server");
    ASSERT_TRUE(d.wait_for_button("Yes, Delete This Server"));
    // The server's folder became a plain file meanwhile: the store refuses to delete it.
    auto folder = d.home.data_folder() / "gamma";
    // The folder has to go first, as a file can't be written at a path that is a directory.
    std::filesystem::remove_all(folder);
    tavrin_test::write_file(folder, "not a folder");
    d.press("Yes, Delete This Server");
    ASSERT_TRUE(
        d.wait_for_text("Failed to delete server: Cannot delete server 'gamma': Path exists but is not a "
                        "directory: \"" +
                        QString::fromStdString(folder.string()) + "\""));
    // The confirmation stays open after the failure, with its button still there.
    EXPECT_TRUE(button(d.root(), "Yes, Delete This Server"));
}

TEST(ConnectView, SyncNeverUndoesTypingTheUpdateHasNotSeen) {
    Dialog d;
    ASSERT_TRUE(d.wait_for_text("No servers."));
    d.press("New Server");
    ASSERT_TRUE(d.wait_for_text("Create New Server"));
    QLineEdit* host = input(d.root(), "Host (e.g., 'mud.example.com')");
    host->setFocus();
    // Key clicks reach the input at once, while the messages they cause may still be waiting in
    // the runtime.
    QTest::keyClicks(host, "mud.exa");
    // A sync from a state that has not seen the typing yet.
    State behind = d.state;
    behind.server_form.host = "mud";
    // Syncs the view directly, past the runtime. Had it copied "mud" into the input, the text
    // would lose ".exa" and the cursor could not be at 7.
    d.view->sync(behind);
    EXPECT_EQ(host->text(), "mud.exa");
    EXPECT_EQ(host->cursorPosition(), 7);
    // Lets the waiting messages run, each burst with its own sync, until the state has caught up
    // with the input.
    ASSERT_TRUE(process_events_until([&] { return d.state.server_form.host == "mud.exa"; }));
    EXPECT_EQ(host->text(), "mud.exa");

    // Cancel and open again: the form is emptied, and the input with it.
    d.press("Cancel");
    ASSERT_TRUE(d.wait_for_button("New Server"));
    d.press("New Server");
    // Here the state must win over the input: the emptied form has to clear the typed "mud.exa".
    // `host` is read through the earlier pointer, so the same widget must be in use again.
    ASSERT_TRUE(process_events_until(
        [&] { return input(d.root(), "Host (e.g., 'mud.example.com')") && host->text().isEmpty(); }));
}

}  // namespace
