/*
 * Builds the form for editing a script once and then brings its widgets in line with the state
 * handed to sync(). What the user does leaves as messages through send_, and the handlers here do
 * not touch the script themselves. Text inputs pair with an echo that is told what was sent and is
 * asked, at the next sync, whether the input must be set. The syncing_ flag and the signal
 * blockers keep values that come from the state from going out again as edits. set_kind() has to
 * run before sync_fields(), because it makes or removes the shortcut recorder that the latter
 * fills.
 */
#include "ui/src/windows/script_editor_window/editor_pane.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "theme/src/builtins/styles.h"
#include "theme/src/qt.h"
#include "ui/src/assets/fonts.h"
#include "ui/src/widgets/hotkey_input.h"
#include "ui/src/windows/script_editor_window/code_editor.h"
#include "ui/src/windows/script_editor_window/style.h"

namespace tavrin_ui::windows::script_editor_window {

namespace {

constexpr int kRowHeight = 32;
// Serves both as the gap between a list's entries and in the height of the label beside them, so
// the two stay in step.
constexpr int kListSpacing = 10;
using Patterns = std::optional<std::vector<std::string>>;

// The label has no parent yet; the layout it is added to gives it one, and with it an owner. The
// same goes for text_input().
QLabel* field_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setMinimumHeight(kRowHeight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLineEdit* text_input(const QString& name, const QString& accessible_name, const QString& placeholder) {
    auto* input = new QLineEdit;
    input->setObjectName(name);
    input->setAccessibleName(accessible_name);
    input->setPlaceholderText(placeholder);
    input->setMinimumHeight(kRowHeight);
    input->setTextMargins(5, 0, 5, 0);
    return input;
}

// Gives the token that CodeEditor::set_syntax() takes. The constexpr test keeps the access to
// `definition` out of the Folder case. The views point at string literals, so they outlive the
// script.
std::string_view syntax_token(const Script& script) {
    return std::visit(
        []<class Node>(const Node& node) -> std::string_view {
            if constexpr (std::is_same_v<Node, Script::Folder>)
                return "txt";
            else if (node.definition.language == ScriptLang::JS)
                return "js";
            else if (node.definition.language == ScriptLang::TS)
                return "ts";
            else
                return "txt";
        },
        script.value);
}

// Scrolls the form up and down; never sideways, so it is as wide as the form needs at least.
class FormScrollArea : public QScrollArea {
public:
    explicit FormScrollArea(QWidget* form) {
        setObjectName("form_scroll");
        // The scroll area owns the form from here on.
        setWidget(form);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The window's background shows through.
        viewport()->setAutoFillBackground(false);
        // This has to follow setWidget(), which turns the form's background filling on.
        form->setAutoFillBackground(false);
    }

    QSize minimumSizeHint() const override {
        // The scroll bar's width is counted even while the bar is not shown, so its appearance
        // does not cut off the fields. A form that needs 400 beside a bar of 14 asks for 414.
        return {widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width(),
                QScrollArea::minimumSizeHint().height()};
    }
};

}  // namespace

// One of a trigger's pattern lists: a text input and a remove button per entry.
class PatternListView : public QWidget {
public:
    using SetAt = std::function<Message(std::size_t, std::string)>;
    using RemoveAt = std::function<Message(std::size_t)>;

    // `noun` names the entries for assistive tools: "Pattern 1", "Remove pattern 1".
    PatternListView(QString name, QString noun, QString placeholder, gui::Send<Message> send, SetAt set_at,
                    RemoveAt remove_at)
        : name_(std::move(name)),
          noun_(std::move(noun)),
          placeholder_(std::move(placeholder)),
          send_(std::move(send)),
          set_at_(std::move(set_at)),
          remove_at_(std::move(remove_at)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // As far apart as the label beside the list counts them: a closer list
        // would leave a gap below it that grows with every entry.
        layout->setSpacing(kListSpacing);
    }

    // Rows are matched to entries by position, not by content. When "b" is removed from "a", "b",
    // "c", the last row is deleted and the second is given "c". An absent list and an empty one
    // both leave no rows, and the widget hides.
    void sync(const Patterns& patterns) {
        const std::size_t count = patterns ? patterns->size() : 0;
        while (rows_.size() > count) {
            // Deleting the row's widget takes its input, its button and their connections along.
            delete rows_.back().row;
            rows_.pop_back();
        }
        while (rows_.size() < count) add_row();
        for (std::size_t i = 0; i < count; ++i) {
            if (rows_[i].echo.must_set((*patterns)[i])) rows_[i].edit->setText(QString::fromStdString((*patterns)[i]));
        }
        setVisible(count > 0);
    }

private:
    // `row` is the parent of `edit`, so the input must not be deleted on its own.
    struct Row {
        QWidget* row;
        QLineEdit* edit;
        gui::TextEcho<std::string> echo;
    };

    void add_row() {
        // The index stays right for the row's whole life, since sync() adds and removes rows at
        // the end only. Object names count from 0 and accessible names from 1: the third row holds
        // "pattern_2", read out as "Pattern 3".
        const std::size_t index = rows_.size();
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        QLineEdit* edit = text_input(QStringLiteral("%1_%2").arg(name_).arg(index),
                                     QStringLiteral("%1 %2").arg(noun_).arg(index + 1), placeholder_);
        auto* remove = new QPushButton(QString(QChar(0xF78B)));
        remove->setObjectName(QStringLiteral("remove_%1_%2").arg(name_).arg(index));
        // The button's text is a private-use character that needs the icon font, so assistive
        // tools get words instead.
        remove->setAccessibleName(QStringLiteral("Remove %1 %2").arg(noun_.toLower()).arg(index + 1));
        remove->setFont(icon_font(16));
        remove->setProperty(kRoleProperty, kSecondaryRole);
        remove->setStyleSheet("padding: 8px;");
        layout->addWidget(edit, 1);
        layout->addWidget(remove);
        // The local `layout` is the row's. this->layout() is the list's own, which the constructor
        // made a QVBoxLayout, so the cast holds.
        static_cast<QVBoxLayout*>(this->layout())->addWidget(row);
        rows_.push_back(Row{row, edit, {}});
        // textEdited fires for the user's typing and not for setText(), so sync() does not trigger
        // it. The handler keeps the index rather than a reference to the row, because push_back()
        // may move the rows.
        QObject::connect(edit, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            std::string value = text.toStdString();
            // The echo must get the text before the next line moves it away.
            rows_[index].echo.sent(value);
            send_(set_at_(index, std::move(value)));
        });
        QObject::connect(remove, &QPushButton::clicked, this, [this, index] { send_(remove_at_(index)); });
    }

    QString name_;
    QString noun_;
    QString placeholder_;
    gui::Send<Message> send_;
    SetAt set_at_;
    RemoveAt remove_at_;
    std::vector<Row> rows_;
};

// The focus colour is kept as a member because make_recorder() needs it later, when the theme is
// no longer at hand. Title, rule and name error go straight into the outer column and so stay in
// place while the rest scrolls.
EditorPaneView::EditorPaneView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent)
    : QWidget(parent),
      send_(std::move(send)),
      focus_mark_(tavrin_theme::qt::color(tavrin_theme::builtins::focus_mark(theme).border.color)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    title_ = new QLabel;
    title_->setObjectName("form_title");
    QFont title_font = assets::fonts::text_font();
    title_font.setPixelSize(36);
    title_font.setWeight(QFont::Light);
    title_->setFont(title_font);
    column->addWidget(title_);

    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFixedHeight(1);
    rule->setStyleSheet("background: " + tavrin_theme::qt::css(theme.divider) + "; border: none;");
    column->addWidget(rule);

    name_error_ = new QLabel;
    name_error_->setObjectName("name_error");
    name_error_->setStyleSheet("color: " + tavrin_theme::qt::css(theme.danger) + ";");
    name_error_->setWordWrap(true);
    name_error_->hide();
    column->addWidget(name_error_);

    // Below the title the form scrolls when its rows are more than the window
    // is high (a trigger of 30 patterns): each row keeps its height.
    auto* body = new QWidget;
    auto* body_column = new QVBoxLayout(body);
    body_column->setContentsMargins(0, 0, 0, 0);
    body_column->setSpacing(10);

    auto* fields = new QWidget;
    grid_ = new QGridLayout(fields);
    grid_->setContentsMargins(0, 10, 10, 10);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(10);
    grid_->setColumnStretch(1, 1);
    build_fields();
    body_column->addWidget(fields);

    code_ = new CodeEditor(tavrin_theme::builtins::text_editor(theme));
    code_->setObjectName("code_editor");
    code_->setAccessibleName("Script");
    body_column->addWidget(code_);
    // Unlike textEdited on the inputs, this signal also fires when sync() replaces the body, so
    // the flag has to hold back that case.
    QObject::connect(code_, &QsciScintilla::textChanged, this, [this] {
        if (!syncing_) send_(Message{Message::ScriptEditorAction{code_->body()}});
    });

    auto* buttons_box = new QWidget;
    buttons_ = new QHBoxLayout(buttons_box);
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(20);
    build_buttons(buttons_);
    body_column->addWidget(buttons_box);
    // The editor is as high as its text: the space left is below the buttons.
    body_column->addStretch(1);
    column->addWidget(new FormScrollArea(body), 1);
}

EditorPaneView::~EditorPaneView() = default;

// Makes the fields of every kind at once, except the recorder; set_kind() and sync_fields() later
// hide what does not apply. The counter deals out grid rows from the top: name 0, alias pattern 1,
// shortcut 2, the lists 3 to 5, behavior 6 and the add buttons 7 to 9.
void EditorPaneView::build_fields() {
    using M = Message;
    int row = 0;
    grid_->addWidget(field_label("Name"), row, 0);
    name_input_ = text_input("name_input", "Name", {});
    grid_->addWidget(name_input_, row++, 1);
    QObject::connect(name_input_, &QLineEdit::textEdited, this, [this](const QString& text) {
        std::string name = text.toStdString();
        name_echo_.sent(name);
        send_(M{M::SetScriptName{std::move(name)}});
    });

    pattern_label_ = field_label("Pattern");
    alias_pattern_ = text_input("alias_pattern", "Pattern", "e.g. ^do_thing$");
    grid_->addWidget(pattern_label_, row, 0);
    grid_->addWidget(alias_pattern_, row++, 1);
    QObject::connect(alias_pattern_, &QLineEdit::textEdited, this, [this](const QString& text) {
        std::string pattern = text.toStdString();
        alias_pattern_echo_.sent(pattern);
        send_(M{M::SetAliasPattern{std::move(pattern)}});
    });

    shortcut_label_ = field_label("Shortcut");
    // The cell beside this label stays empty until make_recorder() fills it, so its row is
    // remembered.
    shortcut_row_ = row;
    grid_->addWidget(shortcut_label_, row++, 0);

    struct ListSpec {
        const char* label;
        const char* name;
        const char* noun;
        const char* placeholder;
        PatternListView::SetAt set_at;
        PatternListView::RemoveAt remove_at;
    };
    // The order is patterns, anti-patterns, raw patterns. The add buttons below and the lists in
    // sync_fields() are paired with these rows by index, so all three must change together.
    const ListSpec lists[] = {
        {"Patterns", "pattern", "Pattern", "e.g. ^pattern$",
         [](std::size_t i, std::string t) {
             return M{M::SetTriggerPatternAt{i, std::move(t)}};
         },
         [](std::size_t i) { return M{M::RemoveTriggerPattern{i}}; }},
        {"Anti-Patterns", "anti_pattern", "Anti-pattern", "e.g. ^exclude$",
         [](std::size_t i, std::string t) {
             return M{M::SetTriggerAntiPatternAt{i, std::move(t)}};
         },
         [](std::size_t i) { return M{M::RemoveTriggerAntiPattern{i}}; }},
        {"Raw Patterns", "raw_pattern", "Raw pattern", "e.g. raw pattern",
         [](std::size_t i, std::string t) {
             return M{M::SetTriggerRawPatternAt{i, std::move(t)}};
         },
         [](std::size_t i) { return M{M::RemoveTriggerRawPattern{i}}; }},
    };
    for (const ListSpec& spec : lists) {
        auto* label = field_label(spec.label);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* list = new PatternListView(spec.name, spec.noun, spec.placeholder, send_, spec.set_at, spec.remove_at);
        grid_->addWidget(label, row, 0, Qt::AlignTop);
        grid_->addWidget(list, row++, 1, Qt::AlignTop);
        // The add button does not exist yet; the last loop of this method fills in the null
        // pointer, and set_kind() relies on that.
        pattern_rows_.push_back({label, list, nullptr});
    }

    behavior_label_ = field_label("Behavior");
    behavior_ = new QWidget;
    behavior_->setFixedHeight(kRowHeight);
    auto* radios = new QHBoxLayout(behavior_);
    radios->setContentsMargins(0, 8, 0, 0);
    radios->setSpacing(20);
    plaintext_ = new QRadioButton("Send as text");
    javascript_ = new QRadioButton("JavaScript");
    for (auto [radio, language] :
         {std::pair{plaintext_, ScriptLang::Plaintext}, std::pair{javascript_, ScriptLang::JS}}) {
        radios->addWidget(radio);
        // Checked by a click, the arrow keys or an assistive tool's toggle.
        QObject::connect(radio, &QRadioButton::toggled, this, [this, language](bool checked) {
            // Switching toggles both radios, one off and one on. Answering just the one turned on
            // sends a single message per switch.
            if (checked) send_(M{M::SetScriptLanguage{language}});
        });
    }
    plaintext_->setObjectName("radio_plaintext");
    javascript_->setObjectName("radio_javascript");
    radios->addStretch(1);
    grid_->addWidget(behavior_label_, row, 0);
    grid_->addWidget(behavior_, row++, 1);

    struct AddSpec {
        const char* text;
        const char* name;
        Message msg;
    };
    const AddSpec adds[] = {{"Add Pattern", "add_pattern", M{M::AddTriggerPattern{}}},
                            {"Add Anti-Pattern", "add_anti_pattern", M{M::AddTriggerAntiPattern{}}},
                            {"Add Raw Pattern", "add_raw_pattern", M{M::AddTriggerRawPattern{}}}};
    for (std::size_t i = 0; i < std::size(adds); ++i) {
        auto* add = new QPushButton(adds[i].text);
        add->setObjectName(adds[i].name);
        add->setProperty(kRoleProperty, kSecondaryRole);
        grid_->addWidget(add, row++, 1, Qt::AlignLeft);
        // Each handler holds its own copy of the message, since `adds` is gone when the method
        // returns, and the copy can be sent again at every click.
        QObject::connect(add, &QPushButton::clicked, this, [this, msg = adds[i].msg] { send_(msg); });
        pattern_rows_[i].add = add;
    }
}

void EditorPaneView::build_buttons(QHBoxLayout* row) {
    auto button = [&](const char* text, const char* name, bool secondary, Message msg) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        if (secondary) b->setProperty(kRoleProperty, kSecondaryRole);
        QObject::connect(b, &QPushButton::clicked, this, [this, msg = std::move(msg)] { send_(msg); });
        return b;
    };
    delete_ = button("Delete", "delete", true, Message{Message::DeleteScript{}});
    discard_ = button("Discard Changes", "discard", true, Message{Message::DiscardScriptChanges{}});
    save_ = button("Save", "save", false, Message{Message::SaveScript{}});
    // The items' positions matter to sync(), which sets stretches by index: delete is 0, the first
    // stretch 1, discard 2, save 3 and the last stretch 4.
    row->addWidget(delete_);
    row->addStretch(1);
    row->addWidget(discard_);
    row->addWidget(save_);
    row->addStretch(0);
}

void EditorPaneView::make_recorder() {
    // Starting over with a new widget drops whatever the old recorder was doing; deleting a null
    // pointer does nothing.
    delete recorder_;
    recorder_ = new widgets::hotkey_input::HotkeyInput(kRowHeight, true, [this](std::vector<MaybePhysicalKey> keys) {
        send_(Message{Message::MarkHotkeyState{std::move(keys)}});
    });
    recorder_->setObjectName("hotkey_recorder");
    recorder_->setAccessibleName("Shortcut");
    recorder_->set_focus_mark(focus_mark_);
    grid_->addWidget(recorder_, shortcut_row_, 1);
    // Made after the rest of the form, it would come last in the Tab order.
    QWidget::setTabOrder(name_input_, recorder_);
}

void EditorPaneView::set_kind(Kind kind) {
    // A sync that keeps the kind must not rebuild the recorder, which may be in use at that
    // moment.
    if (kind_ == kind) return;
    // A recorder that leaves the form starts idle when a hotkey form comes back.
    if (kind == Kind::Hotkey)
        make_recorder();
    else if (recorder_) {
        delete recorder_;
        recorder_ = nullptr;
    }
    kind_ = kind;
    static const char* const placeholders[] = {"e.g. myCoolAlias", "e.g. doTheThing", "e.g. myTrigger"};
    // The kind's number is the index here, so it must lie between 0 and 2 and follow the order of
    // the texts above.
    name_input_->setPlaceholderText(placeholders[static_cast<int>(kind)]);
    pattern_label_->setVisible(kind == Kind::Alias);
    alias_pattern_->setVisible(kind == Kind::Alias);
    shortcut_label_->setVisible(kind == Kind::Hotkey);
    // Just the add buttons are switched here. The lists and their labels vanish in sync_fields(),
    // which hands them empty lists for any kind but a trigger.
    for (PatternRow& row : pattern_rows_) row.add->setVisible(kind == Kind::Trigger);
}

void EditorPaneView::sync_fields(const ScriptEditorWindow& window, const Pane::Editor& form) {
    const Script& script = form.script;
    // For other kinds the alias input is hidden by set_kind() and keeps its old text and echo.
    if (const auto* alias = std::get_if<Script::Alias>(&script.value)) {
        if (alias_pattern_echo_.must_set(alias->definition.pattern))
            alias_pattern_->setText(QString::fromStdString(alias->definition.pattern));
    }
    // The recorder exists for the hotkey kind alone, so this test stands in for a check of the
    // kind.
    if (recorder_) recorder_->set_keys(window.recorded_keys);
    const auto* trigger = std::get_if<Script::Trigger>(&script.value);
    // Stands in for all three lists when the script is not a trigger, so rows left from a trigger
    // shown before are removed.
    const Patterns none;
    const Patterns* lists[] = {trigger ? &trigger->definition.patterns : &none,
                               trigger ? &trigger->definition.anti_patterns : &none,
                               trigger ? &trigger->definition.raw_patterns : &none};
    for (std::size_t i = 0; i < pattern_rows_.size(); ++i) {
        pattern_rows_[i].list->sync(*lists[i]);
        const int count = *lists[i] ? static_cast<int>((*lists[i])->size()) : 0;
        QLabel* label = pattern_rows_[i].label;
        label->setVisible(count > 0);
        // The label spans n rows of 32 with 10 between them, whatever the rows' own height.
        if (count > 0) label->setFixedHeight(kRowHeight * count + kListSpacing * (count - 1));
        // It reads beside the first entry, as the other labels beside theirs: centred
        // on a long list it would sit half a scroll away from where the list starts.
        label->ensurePolished();
        label->setContentsMargins(0, std::max(0, (kRowHeight - label->fontMetrics().height()) / 2), 0, 0);
    }
    std::optional<ScriptLang> language = std::visit(
        []<class Node>(const Node& node) -> std::optional<ScriptLang> {
            if constexpr (std::is_same_v<Node, Script::Folder>)
                return std::nullopt;
            else
                return node.definition.language;
        },
        script.value);
    // A TS script shows neither selected, which exclusive radios refuse: they are exclusive
    // (and so reported as radios) again once set.
    for (auto [radio, value] : {std::pair{plaintext_, ScriptLang::Plaintext}, std::pair{javascript_, ScriptLang::JS}}) {
        // Without the blocker, a radio checked from the state would send SetScriptLanguage as if
        // the user had chosen it.
        QSignalBlocker block(radio);
        radio->setAutoExclusive(false);
        // With exclusivity off, setting one radio leaves the other alone, so both are set
        // explicitly. An empty language equals neither value and clears both.
        radio->setChecked(language == value);
    }
    plaintext_->setAutoExclusive(true);
    javascript_->setAutoExclusive(true);
}

void EditorPaneView::sync(const ScriptEditorWindow& window, const Pane::Editor& form) {
    // Must stay set until the body has been replaced further down, or that text would be sent back
    // as an edit.
    syncing_ = true;
    const Script& script = form.script;
    // The cast holds as long as Kind's enumerators stand in the order of the variant's
    // alternatives.
    set_kind(static_cast<Kind>(script.value.index()));
    title_->setText(QStringLiteral("%1 %2").arg(
        form.mode == EditMode::Create ? "Create" : "Edit",
        QString::fromUtf8(script.kind_name().data(), static_cast<int>(script.kind_name().size()))));
    name_error_->setVisible(form.name_error.has_value());
    name_error_->setText(QString::fromStdString(form.name_error.value_or("")));
    // A form without a name is treated as one with an empty name.
    if (const std::string name = form.name.value_or(""); name_echo_.must_set(name))
        name_input_->setText(QString::fromStdString(name));
    sync_fields(window, form);

    code_->set_syntax(syntax_token(script));
    // set_body() replaces the whole document and leaves nothing to undo. Comparing revisions keeps
    // a sync with unchanged content from disturbing the text, the caret or the undo history.
    if (content_revision_ != window.content.revision) {
        content_revision_ = window.content.revision;
        code_->set_body(window.content.text);
    }
    const bool editing = form.mode == EditMode::Edit;
    delete_->setVisible(editing);
    // When editing, the space left goes between Delete and the other two buttons, which pushes
    // those to the right edge. When creating, Delete is hidden and the space goes to the end, so
    // Discard and Save stand at the left.
    buttons_->setStretch(1, editing ? 1 : 0);
    buttons_->setStretch(4, editing ? 0 : 1);
    syncing_ = false;
}

}  // namespace tavrin_ui::windows::script_editor_window
