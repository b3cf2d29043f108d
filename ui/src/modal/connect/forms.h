#pragma once
// The connect dialog's forms and confirmations: three pages for servers (create,
// edit, delete) and three for profiles. Each side's pages are built once; `sync`
// fills them from the state and says which page the side's action shows.

#include <QString>
#include <vector>

#include "platform/gui/src/send.h"
#include "theme/src/theme.h"
#include "ui/src/modal/connect.h"
#include "ui/src/modal/connect/parts.h"
#include "ui/src/widgets/masked_text_edit.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tavrin_ui::modal::connect {

class ServerForms {
public:
    ServerForms(gui::Send<Message> send, QWidget* parent);
    // The page of `state.server_action` (which must be set), brought in line with the state.
    QWidget* sync(const State& state);
    // Every page, to put into the dialog's stack.
    std::vector<QWidget*> pages() const;

private:
    void fill_inputs(const ServerConfigFormData& form);

    gui::Send<Message> send_;
    parts::FormPage pages_[3];  // create, edit, confirm
    QLineEdit* create_name_;
    QLineEdit* create_host_;
    QLineEdit* create_port_;
    QLineEdit* edit_host_;
    QLineEdit* edit_port_;
    QLabel* editing_;
    QLabel* question_;
    std::optional<Revision> synced_revision_;
    std::string named_;  // the entry the edit or confirmation page is about
};

class ProfileForms {
public:
    ProfileForms(gui::Send<Message> send, const tavrin_theme::Theme& theme, QWidget* parent);
    // The page of `state.profile_action` (which must be set).
    QWidget* sync(const State& state);
    std::vector<QWidget*> pages() const;

private:
    // The text sent on connect in `editor`, which the form takes.
    QPlainTextEdit* send_on_connect(QPlainTextEdit* editor, const QString& placeholder);
    // The edit form's field, masked (it is often a password) beside the button
    // that shows it.
    QWidget* masked_send_on_connect(const tavrin_theme::Theme& theme);
    void set_send_on_connect_shown(bool shown);

    gui::Send<Message> send_;
    parts::FormPage pages_[3];
    QLineEdit* create_name_;
    QLineEdit* create_caption_;
    QPlainTextEdit* create_send_;
    QLineEdit* edit_caption_;
    widgets::masked_text_edit::MaskedTextEdit* edit_send_;
    QPushButton* show_send_;
    QLabel* editing_;
    QLabel* question_;
    std::optional<Revision> synced_form_;
    std::optional<Revision> synced_editor_;
    std::string named_;  // the entry the edit or confirmation page is about
};

}  // namespace tavrin_ui::modal::connect
