/*
 * Builds the three pages of each side once and keeps them in line with the state. Typing and
 * button presses leave as messages, and `sync` brings the resulting state back into the widgets.
 * Inputs are overwritten only when a revision has moved, while the error, the name and the page to
 * show are looked at on each `sync`. A side's create and edit pages send the same field and submit
 * messages, so both feed the one form held in the state.
 */
#include "ui/src/modal/connect/forms.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

#include "core/src/tagged_union.h"
#include "theme/src/builtins/styles.h"
#include "theme/src/qt.h"
#include "ui/src/assets/fonts.h"
#include "ui/src/modal/connect/parts.h"

namespace tavrin_ui::modal::connect {

using namespace parts;

namespace {

// The values index `pages_`, and `widgets_of` returns the pages in the same order.
enum Page { kCreate = 0, kEdit = 1, kConfirm = 2 };

// The page of an action, and the name it is about (empty for Create).
std::pair<Page, std::string> page_of(const ServerCrudAction& action) {
    if (auto* edit = tavrin_core::get_if<ServerCrudAction::Edit>(action)) return {kEdit, edit->name};
    if (auto* confirm = tavrin_core::get_if<ServerCrudAction::ConfirmDelete>(action)) return {kConfirm, confirm->name};
    // Create is the one alternative left. Its empty name equals the initial `named_`.
    return {kCreate, {}};
}

// `textChanged` also fires for `setPlainText`. Without the blocker, filling the editor from the
// state would go out as if the user had typed it.
void set_editor_text(QPlainTextEdit* editor, const std::string& text) {
    QSignalBlocker quiet(editor);
    editor->setPlainText(qs(text));
}

std::vector<QWidget*> widgets_of(const FormPage (&pages)[3]) {
    return {pages[0].widget, pages[1].widget, pages[2].widget};
}

}  // namespace

std::vector<QWidget*> ServerForms::pages() const {
    return widgets_of(pages_);
}
std::vector<QWidget*> ProfileForms::pages() const {
    return widgets_of(pages_);
}

ServerForms::ServerForms(gui::Send<Message> send, QWidget* parent) : send_(std::move(send)) {
    // Makes the handler for one field: it tags the input's text with `f`. This and the other
    // handlers capture `this`, so the object must stay at one address for as long as its pages can
    // send.
    auto field = [this](ServerFormField f) {
        return [this, f](const QString& t) { send_(Message::UpdateServerFormField{f, utf8(t)}); };
    };
    const Action cancel{"Cancel", [this] { send_(Message::CancelServerForm{}); }};
    auto submit = [this] { send_(Message::SubmitServerForm{}); };
    const QString host_hint = "Host (e.g., 'mud.example.com')";
    const QString port_hint = "Port (e.g., '4000')";

    // The inputs start without a parent; adding them to the layout in `form_page` puts them under
    // the page, which then owns them.
    create_name_ = input("Server Name (e.g., 'MyMUD')", field(ServerFormField::Name), nullptr);
    create_host_ = input(host_hint, field(ServerFormField::Host), nullptr);
    create_port_ = input(port_hint, field(ServerFormField::Port), nullptr);
    pages_[kCreate] = form_page(parent, "Create New Server", {create_name_, create_host_, create_port_},
                                {{"Save Server", submit}, cancel});

    editing_ = text({}, 20, nullptr);
    edit_host_ = input(host_hint, field(ServerFormField::Host), nullptr);
    edit_port_ = input(port_hint, field(ServerFormField::Port), nullptr);
    // The delete button only asks for the confirmation. It reads `named_` when pressed, not when
    // built, so the one page serves each server in turn.
    pages_[kEdit] =
        form_page(parent, "Edit Server", {editing_, edit_host_, edit_port_}, {{"Save Changes", submit}, cancel},
                  Action{"Delete Server", [this] { send_(Message::RequestConfirmDeleteServer{named_}); }});

    question_ = text({}, 18, nullptr);
    pages_[kConfirm] =
        form_page(parent, "Delete Server", {question_},
                  {{"Yes, Delete This Server", [this] { send_(Message::ConfirmDeleteServer{named_}); }}, cancel});
}

// Fills both pages whichever is showing, so neither keeps text from an earlier form. The edit page
// has no name input; `editing_` shows the name instead.
void ServerForms::fill_inputs(const ServerConfigFormData& form) {
    set_text(create_name_, form.name);
    set_text(create_host_, form.host);
    set_text(create_port_, form.port);
    set_text(edit_host_, form.host);
    set_text(edit_port_, form.port);
}

QWidget* ServerForms::sync(const State& state) {
    // Inputs follow the state only when the form was replaced, never the user's typing.
    if (synced_revision_ != state.server_form.revision) {
        // `synced_revision_` starts empty, so the first `sync` always fills. With 7 synced, for
        // example, typing keeps the form at 7 and the inputs are left alone; a replacement form
        // with revision 8 is copied in once.
        synced_revision_ = state.server_form.revision;
        fill_inputs(state.server_form);
    }
    // All three pages get the same error, so none shows an old one when the action switches pages.
    for (const auto& page : pages_) show_error(page.error, state.server_error);
    auto [page, name] = page_of(*state.server_action);
    // Both labels change together: going from editing a server to confirming its deletion keeps
    // the name, and the question is already right.
    if (named_ != name) {
        named_ = name;
        editing_->setText("Editing: " + qs(name));
        question_->setText("Are you sure you want to delete the server '" + qs(name) + "'? This cannot be undone.");
    }
    return pages_[page].widget;
}

// Sets up the editor and returns the same pointer for use in a field list. Each change sends the
// whole text, not the difference, and programmatic changes would be sent too, which is why `sync`
// fills editors through `set_editor_text`.
QPlainTextEdit* ProfileForms::send_on_connect(QPlainTextEdit* editor, const QString& placeholder) {
    editor->setPlaceholderText(placeholder);
    editor->setFixedHeight(60);
    editor->document()->setDocumentMargin(5);
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [this, editor] {
        send_(Message::UpdateProfileFormSendOnConnect{EditorContent::Edit{utf8(editor->toPlainText())}});
    });
    return editor;
}

QWidget* ProfileForms::masked_send_on_connect(const tavrin_theme::Theme& theme) {
    edit_send_ = new widgets::masked_text_edit::MaskedTextEdit(
        tavrin_theme::qt::color(tavrin_theme::builtins::text_editor(theme).value));
    send_on_connect(edit_send_, "Send on Connect (optional)");
    // Every dot as wide as the next, whatever character it hides.
    edit_send_->setFont(assets::fonts::mono_font());
    // A press flips the state: while masked, `masked()` is true and the text gets shown; the next
    // press passes false and masks it again.
    show_send_ = button(
        "Show", [this] { set_send_on_connect_shown(edit_send_->masked()); }, nullptr);
    show_send_->setObjectName("show_send_on_connect");
    // As wide for "Hide" as for "Show", so the field beside it keeps its width.
    const QFontMetrics metrics(show_send_->font());
    show_send_->setStyleSheet(QStringLiteral("min-width: %1px;")
                                  .arg(std::max(metrics.horizontalAdvance("Show"), metrics.horizontalAdvance("Hide"))));
    auto* field = new QWidget();
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(edit_send_, 1);
    row->addWidget(show_send_, 0, Qt::AlignTop);
    // Must come after both the editor and the button exist, as it touches the two of them.
    set_send_on_connect_shown(false);
    return field;
}

// The one place that changes the masking, so the label always names what the next press will do.
void ProfileForms::set_send_on_connect_shown(bool shown) {
    edit_send_->set_masked(!shown);
    show_send_->setText(shown ? "Hide" : "Show");
}

ProfileForms::ProfileForms(gui::Send<Message> send, const tavrin_theme::Theme& theme, QWidget* parent)
    : send_(std::move(send)) {
    auto field = [this](ProfileFormField f) {
        return [this, f](const QString& t) { send_(Message::UpdateProfileFormField{f, utf8(t)}); };
    };
    const Action cancel{"Cancel", [this] { send_(Message::CancelProfileForm{}); }};
    auto submit = [this] { send_(Message::SubmitProfileForm{}); };

    create_name_ = input("Profile Name (e.g., 'MyChar')", field(ProfileFormField::Name), nullptr);
    create_caption_ = input("Caption (e.g., 'My Cool Character')", field(ProfileFormField::Caption), nullptr);
    create_send_ = send_on_connect(new QPlainTextEdit(), "Send on Connect (optional, e.g., 'connect player password')");
    pages_[kCreate] = form_page(parent, "Create New Profile", {create_name_, create_caption_, create_send_},
                                {{"Create Profile", submit}, cancel});

    editing_ = text({}, 20, nullptr);
    edit_caption_ = input("Caption", field(ProfileFormField::Caption), nullptr);
    QWidget* edit_send = masked_send_on_connect(theme);
    // As on the server side, `named_` is read at the press, so `sync` must have set it for the
    // profile on show.
    pages_[kEdit] =
        form_page(parent, "Edit Profile", {editing_, edit_caption_, edit_send}, {{"Save Changes", submit}, cancel},
                  Action{"Delete Profile", [this] { send_(Message::RequestConfirmDeleteProfile{named_}); }});

    question_ = text({}, 18, nullptr);
    pages_[kConfirm] =
        form_page(parent, "Confirm Deletion", {question_},
                  {{"Yes, Delete This Profile", [this] { send_(Message::ConfirmDeleteProfile{named_}); }}, cancel});
}

// Works like `ServerForms::sync`, but with two revisions, because the editor's content carries its
// own and can be replaced apart from the name and caption.
QWidget* ProfileForms::sync(const State& state) {
    if (synced_form_ != state.profile_form.revision) {
        synced_form_ = state.profile_form.revision;
        set_text(create_name_, state.profile_form.name);
        set_text(create_caption_, state.profile_form.caption);
        set_text(edit_caption_, state.profile_form.caption);
    }
    // The user's own edits keep the revision, so typing neither resets the cursor through
    // `setPlainText` nor masks a text the user has chosen to show.
    if (synced_editor_ != state.send_on_connect_editor.revision()) {
        synced_editor_ = state.send_on_connect_editor.revision();
        set_editor_text(create_send_, state.send_on_connect_editor.text());
        set_editor_text(edit_send_, state.send_on_connect_editor.text());
        // A form opened again starts masked.
        set_send_on_connect_shown(false);
    }
    for (const auto& page : pages_) show_error(page.error, state.profile_error);
    auto [page, name] = page_of(*state.profile_action);
    // Create has an empty name, so opening it after an edit clears `named_`, and the next edit or
    // confirmation sets the labels afresh.
    if (named_ != name) {
        named_ = name;
        editing_->setText("Editing Profile: " + qs(name));
        question_->setText("Are you sure you want to delete profile '" + qs(name) + "'?");
    }
    return pages_[page].widget;
}

}  // namespace tavrin_ui::modal::connect
