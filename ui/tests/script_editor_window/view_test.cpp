#include "ui/src/windows/script_editor_window/view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <deque>
#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "test_support/src/gui_task.h"
#include "test_support/src/qt_app.h"
#include "theme/src/builtins/styles.h"
#include "theme/src/qt.h"
#include "theme/src/tavrin.h"
#include "ui/src/assets/fonts.h"
#include "ui/src/widgets/hotkey_input.h"
#include "ui/src/windows/script_editor_window/code_editor.h"
#include "ui/src/windows/script_editor_window/script_tree.h"
#include "ui/src/windows/script_editor_window/style.h"
#include "ui/tests/script_editor_window/fixture.h"

namespace fs = std::filesystem;
using namespace tavrin_ui::windows::script_editor_window;
using tavrin_test::read_file;

namespace {

// A window state and its view, with messages handled the way the runtime does:
// after the signal that sent them, followed by a sync.
class EditorView : public ScriptFilesFixture {
protected:
    void SetUp() override {
        tavrin_test::qt_app();
        tavrin_ui::assets::fonts::register_fonts();
        tavrin_ui::assets::fonts::set_default_font();
        ScriptFilesFixture::SetUp();
    }

    void open(const std::string& aliases = "{}", const std::string& hotkeys = "{}",
              const std::string& triggers = "{}") {
        write_files(aliases, hotkeys, triggers);
        auto [state, task] = ScriptEditorWindow::create(tavrin_core::make_shared_string("srv"));
        window_.emplace(std::move(state));
        const auto theme = tavrin_theme::tavrin::secondary_window();
        host_ = std::make_unique<QWidget>();
        tavrin_theme::qt::apply_window(host_.get(), theme);
        host_->resize(1024, 768);
        view_ = new ScriptEditorWindowView(
            theme, [this](Message m) { queue_.push_back(std::move(m)); }, host_.get());
        view_->resize(1024, 768);
        host_->show();
        for (Message& loaded : tavrin_test::run_task(std::move(task))) queue_.push_back(std::move(loaded));
        pump();
    }

    // Applies every queued message (and the ones their tasks deliver), then syncs.
    void pump() {
        QApplication::processEvents();
        while (!queue_.empty()) {
            Message msg = std::move(queue_.front());
            queue_.pop_front();
            auto update = window_->update(std::move(msg));
            for (Message& next : tavrin_test::run_task(std::move(update.task))) queue_.push_back(std::move(next));
            for (const Event& event : update.events) saves_ += std::holds_alternative<Event::FilesChanged>(event.value);
        }
        view_->sync(*window_);
        QApplication::processEvents();
    }

    template <class W = QWidget>
    W* find(const QString& name) {
        W* widget = view_->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    void click(const QString& name) {
        QTest::mouseClick(find(name), Qt::LeftButton);
        pump();
    }
    ScriptTreeView* tree() { return find<ScriptTreeView>("script_tree"); }
    const ScriptTreeModel& rows() { return tree()->tree_model(); }
    // The tree's rows as the view lists them, as name@indent.
    std::vector<std::string> row_names() {
        std::vector<std::string> names;
        for (QModelIndex row = rows().index(0, 0); row.isValid(); row = tree()->indexBelow(row))
            names.push_back(*rows().node(row).name + "@" + std::to_string(rows().node(row).depth * 20));
        return names;
    }
    // The node number of the row named so.
    int row_index(const std::string& name) {
        for (QModelIndex row = rows().index(0, 0); row.isValid(); row = tree()->indexBelow(row))
            if (*rows().node(row).name == name) return rows().number_of(row);
        ADD_FAILURE() << name;
        return 0;
    }
    bool row_selected(const std::string& name) {
        return tree()->selectionModel()->isSelected(rows().index_of(row_index(name)));
    }
    void click_row(const std::string& name) {
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->row_rect(row_index(name)).center());
        pump();
    }
    void type(const QString& name, const QString& text) {
        QWidget* input = find(name);
        input->setFocus();
        QTest::keyClicks(input, text);
        pump();
    }
    bool shown(const QString& name) { return find(name)->isVisibleTo(view_); }
    QString title() { return find<QLabel>("form_title")->text(); }
    const Pane::Editor& form() { return std::get<Pane::Editor>(window_->pane.value); }
    // The texts of the visible labels of the form, top to bottom.
    std::vector<std::string> visible_labels(QWidget* within) {
        std::vector<std::pair<int, std::string>> found;
        for (QLabel* label : within->findChildren<QLabel*>())
            if (label->isVisibleTo(view_) && !label->text().isEmpty())
                found.emplace_back(label->mapTo(view_, QPoint(0, 0)).y(), label->text().toStdString());
        std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<std::string> texts;
        for (auto& [y, text] : found) texts.push_back(text);
        return texts;
    }

    std::optional<ScriptEditorWindow> window_;
    std::unique_ptr<QWidget> host_;
    ScriptEditorWindowView* view_ = nullptr;
    std::deque<Message> queue_;
    int saves_ = 0;
};

}  // namespace

TEST_F(EditorView, TreeRowsAreIndentedByFolderAndHighlightTheSelection) {
    open(R"({"a": {"pattern": "p"}, "b": {"pattern": "p", "package": "f/g"}})",
         R"({"a2": {"key": "Enter", "package": "f"}})");
    EXPECT_EQ(row_names(), (std::vector<std::string>{"a@0", "f@0", "a2@20", "g@20", "b@40"}));
    EXPECT_TRUE(shown("script_tree"));

    click_row("a");
    EXPECT_EQ(title(), "Edit Alias");
    EXPECT_TRUE(row_selected("a"));
    EXPECT_FALSE(row_selected("b"));

    // A folder row highlights itself and leaves the form as it was.
    click_row("g");
    EXPECT_TRUE(row_selected("g"));
    EXPECT_FALSE(row_selected("a"));
    EXPECT_EQ(title(), "Edit Alias");
    EXPECT_EQ(find<QLineEdit>("name_input")->text(), "a");

    // Discarding the form leaves no row highlighted beside the welcome pane.
    click_row("a");
    QTest::mouseClick(find<QPushButton>("discard"), Qt::LeftButton);
    pump();
    EXPECT_FALSE(row_selected("a"));
    EXPECT_TRUE(std::holds_alternative<Pane::Welcome>(window_->pane.value));

    // Nor beside the form of a new definition.
    for (const char* create : {"create_alias", "create_trigger", "create_hotkey"}) {
        click_row("a2");
        click(create);
        EXPECT_TRUE(title().startsWith("Create")) << create;
        EXPECT_FALSE(row_selected("a2")) << create;
    }

    auto* create_folder = find<QPushButton>("create_folder");
    EXPECT_FALSE(create_folder->isEnabled());
    EXPECT_EQ(create_folder->toolTip(), "Create folder");
    EXPECT_EQ(find<QPushButton>("create_hotkey")->toolTip(), "Create hotkey");
}

TEST_F(EditorView, ATriggerMadeInTheFormIsSaved) {
    open();
    EXPECT_EQ(visible_labels(view_), std::vector<std::string>{"Welcome Pane"});
    click("create_trigger");
    EXPECT_EQ(title(), "Create Trigger");
    EXPECT_FALSE(shown("delete"));
    QWidget* form_widget = find("form_title")->parentWidget();
    EXPECT_EQ(visible_labels(form_widget),
              (std::vector<std::string>{"Create Trigger", "Name", "Patterns", "Behavior"}));
    EXPECT_EQ(find<QLineEdit>("name_input")->placeholderText(), "e.g. myTrigger");

    type("name_input", "hungry");
    type("pattern_0", "^You are hungry");
    click("add_raw_pattern");
    EXPECT_EQ(visible_labels(form_widget),
              (std::vector<std::string>{"Create Trigger", "Name", "Patterns", "Raw Patterns", "Behavior"}));
    EXPECT_EQ(find<QLineEdit>("raw_pattern_0")->placeholderText(), "e.g. raw pattern");
    click("remove_raw_pattern_0");
    EXPECT_EQ(visible_labels(form_widget),
              (std::vector<std::string>{"Create Trigger", "Name", "Patterns", "Behavior"}));
    type("code_editor", "eat bread");
    QTest::keyClick(find("name_input"), Qt::Key_Return);  // inputs have no submit action
    pump();
    EXPECT_EQ(saves_, 0);

    click("save");
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(read_file(file("triggers")),
              "{\n  \"hungry\": {\n    \"pattern\": \"^You are hungry\",\n    \"script\": \"eat bread\"\n  }\n}");
    EXPECT_EQ(title(), "Edit Trigger");
    EXPECT_TRUE(shown("delete"));
    EXPECT_EQ(find<QLineEdit>("name_input")->text(), "hungry");
}

TEST_F(EditorView, AFailedNameCheckShowsItsTextAndKeepsTheForm) {
    open(R"({"taken": {"pattern": "p"}})");
    click("create_alias");
    type("name_input", "bad name");
    type("alias_pattern", "^x$");
    click("save");
    EXPECT_TRUE(shown("name_error"));
    EXPECT_EQ(find<QLabel>("name_error")->text(), "Name can only contain alphanumeric characters");
    EXPECT_EQ(find<QLineEdit>("name_input")->text(), "bad name");
    EXPECT_EQ(find<QLineEdit>("alias_pattern")->text(), "^x$");
    EXPECT_EQ(saves_, 0);

    // Corrected in place, the error goes away once saved.
    QTest::keyClick(find("name_input"), Qt::Key_Backspace);
    for (int i = 0; i < 4; ++i) QTest::keyClick(find("name_input"), Qt::Key_Backspace);
    pump();
    click("save");
    EXPECT_EQ(form().name, "bad");
    EXPECT_FALSE(shown("name_error"));
    EXPECT_EQ(saves_, 1);
}

TEST_F(EditorView, BehaviourRadiosAndHighlighting) {
    open(R"({"a": {"pattern": "p", "language": "TS"}})");
    click_row("a");
    auto* plaintext = find<QRadioButton>("radio_plaintext");
    auto* javascript = find<QRadioButton>("radio_javascript");
    auto* code = find<CodeEditor>("code_editor");
    EXPECT_FALSE(plaintext->isChecked());
    EXPECT_FALSE(javascript->isChecked());
    EXPECT_EQ(code->syntax(), "ts");

    QTest::mouseClick(javascript, Qt::LeftButton, {}, QPoint(4, javascript->height() / 2));
    pump();
    EXPECT_TRUE(javascript->isChecked());
    EXPECT_FALSE(plaintext->isChecked());
    EXPECT_EQ(code->syntax(), "js");
    QTest::mouseClick(plaintext, Qt::LeftButton, {}, QPoint(4, plaintext->height() / 2));
    pump();
    EXPECT_EQ(std::get<Script::Alias>(form().script.value).definition.language, ScriptLang::Plaintext);
    EXPECT_EQ(code->syntax(), "txt");
}

// The form's measures and colours, read from the laid-out widgets and from the
// window painted into an image.
TEST_F(EditorView, TheFormIsDrawnToItsMeasures) {
    const std::string long_line(60, 'w');
    open("{}", "{}",
         R"({"three": {"patterns": ["a", "b", "c"], "language": "JS", "script": "const x = 1;\n\n)" + long_line + " " +
             long_line + " " + long_line + R"("}, "one": {"pattern": "a"}})");
    const auto theme = tavrin_theme::tavrin::secondary_window();
    CodeEditor* code = nullptr;
    auto label = [&](const QString& text) {
        for (QLabel* l : view_->findChildren<QLabel*>())
            if (l->text() == text && l->isVisibleTo(view_)) return l;
        ADD_FAILURE() << text.toStdString();
        return static_cast<QLabel*>(nullptr);
    };
    auto in_window = [&](QWidget* w) { return QRect(w->mapTo(host_.get(), QPoint(0, 0)), w->size()); };
    auto shown_lines = [&] {
        const long last = code->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT) - 1;
        return code->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, last) +
               code->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, last);
    };

    click_row("one");
    // The form, and its code editor, are made when first shown.
    code = find<CodeEditor>("code_editor");
    const int one_pattern = label("Patterns")->height();
    click_row("three");
    // Wrapping settles as the editor paints.
    ASSERT_TRUE(tavrin_test::process_events_until(
        [&] { return code->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN) == shown_lines(); }));
    code->selectAll();

    // A button's tooltip, shown by the tooltip event as the pointer rests on it.
    auto show_tooltip = [&](const QString& name) {
        auto* button = find<QPushButton>(name);
        QHelpEvent event(QEvent::ToolTip, button->rect().center(), button->mapToGlobal(button->rect().center()));
        QApplication::sendEvent(button, &event);
        auto* tip = host_->findChild<QLabel*>("tooltip");
        EXPECT_TRUE(tip && tip->isVisible()) << name.toStdString();
        return std::pair{in_window(button), tip ? in_window(tip) : QRect()};
    };
    // The leftmost button's tooltip is wider than the button: kept inside the window.
    const auto [folder_button, folder_tip] = show_tooltip("create_folder");
    const auto [trigger_button, trigger_tip] = show_tooltip("create_trigger");
    auto* tip = host_->findChild<QLabel*>("tooltip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "Create trigger");
    QApplication::processEvents();
    const QImage image = host_->grab().toImage();
    const QRect editor = in_window(code);

    const std::tuple<const char*, int, int> figures[] = {
        {"patterns label, three patterns", label("Patterns")->height(), 3 * 32 + 2 * 10},
        {"patterns label, one pattern", one_pattern, 32},
        {"tooltip top", trigger_tip.top(), trigger_button.bottom() + 1},
        {"tooltip centred", std::abs(trigger_tip.center().x() - trigger_button.center().x()) <= 1, true},
        {"tooltip padding", trigger_tip.height(), tip->fontMetrics().height() + 10},
        {"leftmost tooltip left", folder_tip.left(), 0},
        {"leftmost tooltip top", folder_tip.top(), folder_button.bottom() + 1},
        {"editor lines shown", static_cast<int>(code->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)),
         static_cast<int>(shown_lines())},
        {"editor wraps the long line", shown_lines() > 3, true},
        {"buttons below the editor", in_window(find("save")).top() > editor.bottom(), true},
    };
    for (const auto& [what, actual, expected] : figures) EXPECT_EQ(actual, expected) << what;

    auto rgb = [](tavrin_theme::Color c) { return tavrin_theme::qt::color(c).rgb(); };
    const std::tuple<const char*, QPoint, QRgb> pixels[] = {
        {"editor border", QPoint(editor.left(), editor.center().y()), rgb(theme.border)},
        {"editor padding", QPoint(editor.left() + 3, editor.top() + 3), rgb(theme.background_dark)},
        {"below the buttons", QPoint(editor.center().x(), host_->height() - 15), rgb(theme.background)},
        {"tooltip padding", trigger_tip.topLeft() + QPoint(2, 2), rgb(theme.background)},
    };
    for (const auto& [what, point, expected] : pixels) EXPECT_EQ(QColor(image.pixel(point)), QColor(expected)) << what;

    auto count = [&](const QRect& area, QColor colour, int tolerance) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c(image.pixel(x, y));
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <=
                    tolerance)
                    ++n;
            }
        return n;
    };
    // The selection fills in the accent colour; the keyword keeps its syntax colour.
    EXPECT_GT(count(editor, QColor(rgb(theme.accent)), 0), 100);
    EXPECT_GT(count(editor, QColor(0x85, 0x99, 0x00), 30), 5);
    // The tooltip's text is drawn in the window's text colour.
    EXPECT_GT(count(trigger_tip, QColor(rgb(theme.text)), 30), 5);
}

TEST_F(EditorView, AFormOfManyPatternsScrollsAndEachRowKeepsItsHeight) {
    std::string patterns;
    for (int i = 0; i < 30; ++i) patterns += fmt::format("{}\"p{}\"", i ? ", " : "", i);
    open("{}", "{}",
         R"({"many": {"patterns": [)" + patterns + R"(], "anti_patterns": ["a0", "a1"], "raw_patterns": ["r0"]}})");
    host_->resize(800, 600);
    view_->resize(800, 600);
    click_row("many");
    EXPECT_LE(view_->minimumSizeHint().height(), 600);

    // Every input of the three lists, top to bottom: each as high as it asks, none over the next.
    std::vector<QLineEdit*> inputs;
    for (const auto& [name, count] : {std::pair{"pattern", 30}, {"anti_pattern", 2}, {"raw_pattern", 1}})
        for (int i = 0; i < count; ++i) inputs.push_back(find<QLineEdit>(QStringLiteral("%1_%2").arg(name).arg(i)));
    auto top = [&](QWidget* w) { return w->mapTo(view_, QPoint(0, 0)).y(); };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        QWidget* row = inputs[i]->parentWidget();
        EXPECT_EQ(row->height(), row->sizeHint().height()) << i;
        EXPECT_EQ(inputs[i]->height(), 32) << i;
        if (i > 0) {
            EXPECT_GE(top(inputs[i]), top(inputs[i - 1]) + 32) << i;
        }
    }
    // No gap opens below a long list, and its label reads beside its first entry.
    QWidget* last_row = inputs.back()->parentWidget();
    EXPECT_EQ(top(find("radio_plaintext")->parentWidget()), top(last_row) + last_row->height() + 10);
    for (QLabel* label : view_->findChildren<QLabel*>()) {
        if (label->text() == "Patterns") {
            EXPECT_EQ(top(label), top(inputs[0]->parentWidget()));
            EXPECT_LT(label->contentsRect().top() + label->fontMetrics().height(), 32);
        }
    }

    // The form scrolls to its buttons, the title staying in view.
    auto* scroll = find<QScrollArea>("form_scroll");
    const QRect shown(QPoint(0, 0), scroll->viewport()->size());
    auto in_view = [&](QWidget* w) {
        return shown.contains(QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size()));
    };
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(in_view(find("save")));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(in_view(find("save")));
    EXPECT_TRUE(in_view(find("code_editor")));
    EXPECT_GE(top(find("form_title")), 0);

    // Moving the focus down the form brings the focused input into view.
    scroll->verticalScrollBar()->setValue(0);
    inputs[28]->setFocus();
    QTest::keyClick(inputs[28], Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), inputs[29]);
    EXPECT_TRUE(in_view(inputs[29]));
}

TEST_F(EditorView, TheErrorPaneListsEachError) {
    open(R"({"a": {"pattern": "p"}})", R"({"h": {"key": "Enter", "package": "a/b"}})", "[]");
    EXPECT_EQ(visible_labels(find("error_pane")),
              (std::vector<std::string>{"Failed to parse triggers.json for server 'srv'\n"
                                        "invalid type: sequence, expected a map at line 1 column 2",
                                        "Failed to load a script which belongs in 'a', which is not a folder"}));
}

// A file can name a folder path deeper than the view can lay out: that definition is
// listed as not shown and kept in its file; one at the deepest level shown is in the
// tree; the rest edits and saves as ever.
TEST_F(EditorView, AFolderPathTooDeepToShowIsListedAndKept) {
    auto path = [](std::size_t levels) {
        std::string path = "d1";
        for (std::size_t level = 2; level <= levels; ++level) path += fmt::format("/d{}", level);
        return path;
    };
    const std::string triggers = fmt::format(R"({{"deep": {{"pattern": "p", "package": "{}"}},
                                                  "edge": {{"pattern": "p", "package": "{}"}}}})",
                                             path(30'000), path(kMaxFolderDepth));
    open(R"({"a": {"pattern": "p"}})", "{}", triggers);
    host_->repaint();
    EXPECT_EQ(visible_labels(find("error_pane")),
              std::vector<std::string>{"Trigger 'deep' is not shown: its folder is 30000 levels deep, more than the "
                                       "1000 the tree shows. It is kept in its file."});
    EXPECT_EQ(rows().node(rows().index_of(row_index("edge"))).depth, static_cast<int>(kMaxFolderDepth));

    click_row("a");
    type("code_editor", "say hi");
    click("save");
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(read_file(file("aliases")), "{\n  \"a\": {\n    \"pattern\": \"p\",\n    \"script\": \"say hi\"\n  }\n}");
    // Written anew with the rest, and holding what it held (compared whole: a failure
    // would print a path of 30,000 folders).
    EXPECT_TRUE(nlohmann::json::parse(read_file(file("triggers"))) == nlohmann::json::parse(triggers));
}

TEST_F(EditorView, TheRecorderReportsAChordAndStartsIdleInANewHotkeyForm) {
    open(R"({"a": {"pattern": "p"}})", R"({"k": {"key": "Enter", "modifiers": ["CTRL"]}})");
    click_row("k");
    auto* recorder = find<tavrin_ui::widgets::hotkey_input::HotkeyInput>("hotkey_recorder");
    EXPECT_EQ(recorder->text(), "Named(Control) + Named(Enter)");
    QTest::mouseClick(recorder, Qt::LeftButton);
    pump();
    EXPECT_TRUE(window_->recorded_keys.empty());
    EXPECT_EQ(recorder->text(), "listening...");

    // Another hotkey keeps the recorder listening; a form of another kind ends it.
    click("create_hotkey");
    EXPECT_TRUE(find<tavrin_ui::widgets::hotkey_input::HotkeyInput>("hotkey_recorder")->listening());
    click_row("a");
    click("create_hotkey");
    recorder = find<tavrin_ui::widgets::hotkey_input::HotkeyInput>("hotkey_recorder");
    EXPECT_FALSE(recorder->listening());
    EXPECT_EQ(recorder->text(), "click to record");
}

TEST_F(EditorView, TheRecorderIsReachedByTabAndStartedBySpaceOrEnter) {
    using tavrin_ui::widgets::hotkey_input::HotkeyInput;
    open();
    // X11 key presses carry the XKB keycode: Control_L 37, k 45, space 65.
    auto press = [](QWidget* to, Qt::Key key, Qt::KeyboardModifiers held, quint32 keycode, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, held, keycode, 0, 0, "", repeat);
        QApplication::sendEvent(to, &event);
    };
    struct Case {
        Qt::Key start;
        Qt::Key key;
        quint32 keycode;
        const char* recorded;
    };
    // The Space that ends a chord is its key; it does not start another.
    const Case cases[] = {{Qt::Key_Space, Qt::Key_K, 45, "Named(Control) + Code(KeyK)"},
                          {Qt::Key_Return, Qt::Key_Space, 65, "Named(Control) + Code(Space)"}};
    for (const Case& c : cases) {
        click("create_hotkey");
        QWidget* name = find("name_input");
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Tab);
        auto* recorder = find<HotkeyInput>("hotkey_recorder");
        ASSERT_EQ(QApplication::focusWidget(), recorder) << c.recorded;

        QTest::keyClick(recorder, c.start);
        pump();
        EXPECT_EQ(recorder->text(), "listening...") << c.recorded;
        // The start key held down repeats: not a chord.
        press(recorder, c.start, Qt::NoModifier, 0, true);
        press(recorder, Qt::Key_Control, Qt::ControlModifier, 37);
        press(recorder, c.key, Qt::ControlModifier, c.keycode);
        pump();
        EXPECT_EQ(recorder->text(), c.recorded);
        EXPECT_FALSE(recorder->listening()) << c.recorded;
        EXPECT_EQ(QApplication::focusWidget(), recorder) << c.recorded;
    }
}

TEST_F(EditorView, AChordRecordedInTheFormIsSaved) {
    open();
    click("create_hotkey");
    type("name_input", "pack");
    auto* recorder = find<tavrin_ui::widgets::hotkey_input::HotkeyInput>("hotkey_recorder");
    QTest::mouseClick(recorder, Qt::LeftButton);
    // X11 key presses carry the XKB keycode: Control_L 37, Shift_L 50, k 45.
    const std::tuple<Qt::Key, Qt::KeyboardModifiers, quint32, QString> presses[] = {
        {Qt::Key_Control, Qt::ControlModifier, 37, ""},
        {Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, 50, ""},
        {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, 45, "\x0b"}};
    for (const auto& [qt_key, held, keycode, text] : presses) {
        QKeyEvent event(QEvent::KeyPress, qt_key, held, keycode, 0, 0, text);
        QApplication::sendEvent(recorder, &event);
    }
    pump();
    EXPECT_EQ(recorder->text(), "Named(Control) + Named(Shift) + Code(KeyK)");
    click("save");
    EXPECT_EQ(std::get<Script::Hotkey>(load_script_tree("srv").scripts.at("pack").value).definition,
              (HotkeyDefinition{.key = "Code(KeyK)", .modifiers = {"CTRL", "SHIFT"}, .script = ""}));
}

TEST_F(EditorView, LongErrorTextsWrapWithinTheWindow) {
    open(R"({"a": {"pattern": "p"}})");
    host_->resize(600, 400);
    view_->resize(600, 400);
    click_row("a");
    // Changed on disk: the save is refused with a long text, in the form and after a delete in the error pane.
    tavrin_test::write_file(file("aliases"), R"({"a": {"pattern": "changed by hand"}})");
    click("save");
    click("delete");
    ASSERT_TRUE(std::holds_alternative<Pane::Errors>(window_->pane.value));
    auto* pane_text = find("error_pane")->findChild<QLabel*>();
    click_row("a");
    click("save");
    auto* form_text = find<QLabel>("name_error");
    for (QLabel* label : {form_text, pane_text}) {
        ASSERT_NE(label, nullptr);
        EXPECT_GT(label->text().size(), 100);
        EXPECT_LE(label->mapTo(view_, QPoint(label->width(), 0)).x(), view_->width()) << label->text().toStdString();
        EXPECT_GE(label->height(), 2 * label->fontMetrics().height()) << label->text().toStdString();
    }
}

// Ten folders, each with scripts and a sub-folder of scripts, then scripts at the root.
TEST_F(EditorView, ALargeTreeShowsItsRowsAsASmallOneDoes) {
    struct Size {
        int per_folder, per_sub_folder, at_root;
    };
    for (const Size size : {Size{2, 1, 3}, Size{600, 300, 1000}}) {
        std::string triggers = "{";
        std::vector<std::string> expected;
        auto add = [&](const std::string& name, const std::string& package) {
            if (triggers.size() > 1) triggers += ',';
            triggers += fmt::format(R"("{}": {{"pattern": "x"{}}})", name,
                                    package.empty() ? "" : R"(, "package": ")" + package + '"');
        };
        for (int folder = 0; folder < 10; ++folder) {
            expected.push_back(fmt::format("f{}@0", folder));
            for (int i = 0; i < size.per_folder; ++i) {
                add(fmt::format("a{}x{:05}", folder, i), fmt::format("f{}", folder));
                expected.push_back(fmt::format("a{}x{:05}@20", folder, i));
            }
            expected.push_back("z@20");
            for (int i = 0; i < size.per_sub_folder; ++i) {
                add(fmt::format("b{}x{:05}", folder, i), fmt::format("f{}/z", folder));
                expected.push_back(fmt::format("b{}x{:05}@40", folder, i));
            }
        }
        for (int i = 0; i < size.at_root; ++i) {
            add(fmt::format("r{:05}", i), "");
            expected.push_back(fmt::format("r{:05}@0", i));
        }
        open("{}", "{}", triggers + "}");
        ASSERT_EQ(row_names(), expected);
        for (int row = 0; row < rows().node_count(); ++row) {
            const auto& node = rows().node(row);
            EXPECT_EQ(node.script->kind_name(),
                      node.name->starts_with('f') || *node.name == "z" ? "Folder" : "Trigger");
        }

        // The last row, scrolled to, selects its trigger.
        QScrollBar* bar = tree()->verticalScrollBar();
        bar->setValue(bar->maximum());
        const std::string last = fmt::format("r{:05}", size.at_root - 1);
        EXPECT_TRUE(tree()->viewport()->rect().contains(tree()->row_rect(row_index(last))));
        click_row(last);
        EXPECT_TRUE(row_selected(last));
        EXPECT_EQ(find<QLineEdit>("name_input")->text().toStdString(), last);
    }
}

TEST_F(EditorView, ASaveChangesOnlyTheRowsItChanged) {
    struct Case {
        const char* what;
        // Fills the form; then `button` is pressed.
        std::function<void()> form;
        const char* button;
        std::vector<std::string> rows;
        int removed, inserted, changed;
        // The focused row; one taken out must not select the row that takes its place.
        const char* focused = "c";
    };
    const Case cases[] = {
        {"an edit in place",
         [&] {
             click_row("b");
             type("alias_pattern", "q");
         },
         "save",
         {"a@0", "b@0", "c@0", "f@0", "d@20", "e@20"},
         0,
         0,
         1},
        {"a rename",
         [&] {
             click_row("d");
             find<QLineEdit>("name_input")->clear();
             type("name_input", "x");
         },
         "save",
         {"a@0", "b@0", "c@0", "f@0", "e@20", "x@20"},
         1,
         1,
         0},
        {"a new alias",
         [&] {
             click("create_alias");
             type("name_input", "bb");
             type("alias_pattern", "p");
         },
         "save",
         {"a@0", "b@0", "bb@0", "c@0", "f@0", "d@20", "e@20"},
         0,
         1,
         0},
        {"a delete", [&] { click_row("a"); }, "delete", {"b@0", "c@0", "f@0", "d@20", "e@20"}, 1, 0, 0},
        {"a delete of the focused row",
         [&] { click_row("a"); },
         "delete",
         {"b@0", "c@0", "f@0", "d@20", "e@20"},
         1,
         0,
         0,
         "a"},
    };
    for (const Case& c : cases) {
        open(R"({"a": {"pattern": "p"}, "b": {"pattern": "p"}, "c": {"pattern": "p"},
                 "d": {"pattern": "p", "package": "f"}, "e": {"pattern": "p", "package": "f"}})");
        c.form();
        tree()->selectionModel()->setCurrentIndex(rows().index_of(row_index(c.focused)), QItemSelectionModel::NoUpdate);
        const auto selected = window_->selected;
        QSignalSpy reset(&rows(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(&rows(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&rows(), &QAbstractItemModel::dataChanged);
        click(c.button);
        pump();  // whatever the rows' change sent
        EXPECT_EQ(saves_, 1) << c.what;
        EXPECT_EQ(row_names(), c.rows) << c.what;
        EXPECT_EQ(reset.size(), 0) << c.what;
        EXPECT_EQ(removed.size(), c.removed) << c.what;
        EXPECT_EQ(inserted.size(), c.inserted) << c.what;
        EXPECT_EQ(changed.size(), c.changed) << c.what;
        if (c.focused == std::string("c")) {
            EXPECT_EQ(*rows().node(tree()->currentIndex()).name, "c") << c.what;
        }
        EXPECT_EQ(window_->selected, selected) << c.what;
        if (c.button == std::string("delete")) {
            EXPECT_TRUE(std::holds_alternative<Pane::Welcome>(window_->pane.value)) << c.what;
        }
        // Every row is where a fresh load of the files puts it.
        ScriptEditorWindow saved = std::move(*window_);
        open(read_file(file("aliases")));
        EXPECT_EQ(row_names(), c.rows) << c.what;
        EXPECT_EQ(tree_text(saved.scripts->scripts), tree_text(window_->scripts->scripts)) << c.what;
        saves_ = 0;
    }
}

TEST_F(EditorView, TreeKeysMoveTheFocusedRowAndSpaceOrEnterPicksIt) {
    open(R"({"a": {"pattern": "p"}, "b": {"pattern": "q"}, "c": {"pattern": "r"}, "d": {"pattern": "s"}})");
    click_row("a");
    ASSERT_EQ(QApplication::focusWidget(), tree());
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
        pump();
    };
    // Each step: keys pressed, then the picking key; the row then selected.
    struct Step {
        std::vector<Qt::Key> keys;
        Qt::Key pick;
        Qt::KeyboardModifiers pick_modifiers;
        std::string expected;
    };
    const Step steps[] = {
        {{Qt::Key_Down}, Qt::Key_Space, {}, "b"},
        {{Qt::Key_Right}, Qt::Key_Return, {}, "c"},
        {{Qt::Key_Up, Qt::Key_Left}, Qt::Key_Enter, Qt::KeypadModifier, "a"},
        {{Qt::Key_End}, Qt::Key_Return, {}, "d"},
        {{Qt::Key_Home}, Qt::Key_Space, {}, "a"},
        {{Qt::Key_End, Qt::Key_Down}, Qt::Key_Enter, Qt::KeypadModifier, "d"},
    };
    for (const Step& step : steps) {
        for (Qt::Key k : step.keys) key(k);
        key(step.pick, step.pick_modifiers);
        EXPECT_EQ(window_->selected, (ScriptKey{std::nullopt, step.expected}));
        EXPECT_TRUE(row_selected(step.expected)) << step.expected;
        EXPECT_EQ(QApplication::focusWidget(), tree()) << step.expected;
    }
    EXPECT_EQ(find<QLineEdit>("alias_pattern")->text(), "s");
    // Moving alone selects nothing.
    key(Qt::Key_Up);
    EXPECT_EQ(window_->selected, (ScriptKey{std::nullopt, "d"}));

    // The rows come last in the focus chain: Tab from the form's last control reaches them,
    // and Tab or Shift+Tab from any row leaves the tree, back to where the focus came from.
    find("save")->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tree());
    key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), find("save"));
    key(Qt::Key_Tab);
    key(Qt::Key_Home);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), find("create_alias"));
    EXPECT_EQ(window_->selected, (ScriptKey{std::nullopt, "d"}));
}

// Letters typed in the tree move the focused row to the next name they begin, across
// folders and regardless of case; the same letter again steps on; Space picks and ends.
TEST_F(EditorView, TypingANamesFirstLettersMovesToIt) {
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(3'600'000);  // the letters of a step belong together however slow
    open(R"({"apple": {"pattern": "p"}, "apricot": {"pattern": "p"}, "banana": {"pattern": "p"},
             "cherry": {"pattern": "p"}, "Berry": {"pattern": "p", "package": "deep"}, "Ölkanne": {"pattern": "p"}})");
    EXPECT_EQ(row_names(), (std::vector<std::string>{"apple@0", "apricot@0", "banana@0", "cherry@0", "deep@0",
                                                     "Berry@20", "Ölkanne@0"}));
    click_row("apple");
    ASSERT_EQ(QApplication::focusWidget(), tree());
    const std::pair<QString, std::string> steps[] = {
        {"b", "banana"},  {"b", "Berry"},  {"b", "banana"},  {" ", "banana"}, {"APR", "apricot"},
        {" ", "apricot"}, {"d", "deep"},   {"e", "deep"},    {"x", "deep"},   {" ", "deep"},
        {"c", "cherry"},  {" ", "cherry"}, {"ö", "Ölkanne"},
    };
    for (const auto& [typed, expected] : steps) {
        for (QChar c : typed) {  // as typed on a keyboard with the letter's own key
            const Qt::Key k = c == ' ' ? Qt::Key_Space : static_cast<Qt::Key>(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Click, tree(), k, QString(c), {});
        }
        pump();
        EXPECT_EQ(*rows().node(tree()->currentIndex()).name, expected) << typed.toStdString();
        // Only Space picks.
        if (typed == " ") {
            EXPECT_EQ(window_->selected->name, expected);
        }
    }
    EXPECT_EQ(window_->selected->name, "cherry");

    // A deleted name leaves its place in the search: the letters pass over it.
    click_row("banana");
    click("delete");
    tree()->setFocus();
    tree()->selectionModel()->setCurrentIndex(rows().index_of(row_index("apple")), QItemSelectionModel::NoUpdate);
    for (const auto& [k, text] : {std::pair{Qt::Key_Space, " "}, std::pair{Qt::Key_B, "b"}})
        QTest::sendKeyEvent(QTest::Click, tree(), k, QString::fromLatin1(text), {});
    pump();
    EXPECT_EQ(*rows().node(tree()->currentIndex()).name, "Berry");
    QApplication::setKeyboardInputInterval(interval);
}

// Letters typed and names are folded alike, beyond ASCII: the capital İ is found by
// an i, ß by ss, Greek by its small letters; an accent still tells letters apart.
TEST_F(EditorView, TypeToFindFoldsTypedLettersAndNamesAlike) {
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(3'600'000);
    open(R"({"abc": {"pattern": "p"}, "İstanbul": {"pattern": "p"}, "Straße": {"pattern": "p"},
             "ΣΟΦΙΑ": {"pattern": "p"}, "Ölkanne": {"pattern": "p"}, "İzmir": {"pattern": "p", "package": "tr"}})");
    click_row("abc");
    const std::pair<QString, std::string> steps[] = {
        {"istan", "İstanbul"}, {"abc", "abc"},   {"ISTAN", "İstanbul"}, {"izm", "İzmir"},
        {"strass", "Straße"},  {"σοφ", "ΣΟΦΙΑ"}, {"ö", "Ölkanne"},      {"o", "Ölkanne"},
    };
    for (const auto& [typed, expected] : steps) {
        for (QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, tree(), static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), {});
        pump();
        EXPECT_EQ(*rows().node(tree()->currentIndex()).name, expected) << typed.toStdString();
        QTest::sendKeyEvent(QTest::Click, tree(), Qt::Key_Space, QStringLiteral(" "), {});  // ends the search
        pump();
    }
    QApplication::setKeyboardInputInterval(interval);
}

// The focus mark is the only difference the keyboard focus makes: a line around the
// focused row's button.
TEST_F(EditorView, TheFocusedRowShowsTheFocusMark) {
    open(R"({"a": {"pattern": "p"}, "b": {"pattern": "q"}, "c": {"pattern": "r"}})");
    click_row("a");
    QTest::keyClick(tree(), Qt::Key_Down);
    pump();
    ASSERT_TRUE(tree()->hasFocus());
    const QImage focused = tree()->viewport()->grab().toImage();
    find("name_input")->setFocus();
    pump();
    ASSERT_FALSE(tree()->hasFocus());
    const QImage unfocused = tree()->viewport()->grab().toImage();
    ASSERT_EQ(focused.size(), unfocused.size());

    const QRect button = tree()->row_rect(row_index("b"));
    int marked = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) {
            if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
            const QPoint at(x, y);
            const bool on_edge = button.contains(at) && !button.adjusted(1, 1, -1, -1).contains(at);
            ASSERT_TRUE(on_edge) << x << "," << y;
            ++marked;
        }
    EXPECT_EQ(marked, 2 * (button.width() + button.height()) - 4);
}

// In the code editor Tab is text; Ctrl+Tab and Ctrl+Shift+Tab move on and back.
TEST_F(EditorView, CtrlTabLeavesTheCodeEditor) {
    open();
    click("create_alias");
    auto* code = find<CodeEditor>("code_editor");
    code->setFocus();
    QTest::keyClick(code, Qt::Key_Tab);
    pump();
    EXPECT_EQ(QApplication::focusWidget(), code);
    EXPECT_EQ(code->text(), "\t");
    const std::tuple<Qt::Key, Qt::KeyboardModifiers, QString> steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, "discard"},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, "radio_javascript"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "radio_javascript"},
    };
    for (const auto& [key, modifiers, expected] : steps) {
        code->setFocus();
        QTest::keyClick(code, key, modifiers);
        pump();
        EXPECT_EQ(QApplication::focusWidget(), find(expected)) << expected.toStdString();
    }
    EXPECT_EQ(code->text(), "\t");
}

// A line too long to lay out again at each key is shown in parts. The parts' ends
// are in nothing the editor gives back: not its body (typed into, a part's end
// deleted, then undone), not what it copies; a line break pasted in stays one. A
// body with a carriage return of its own is shown as it is.
TEST_F(EditorView, ALongLineIsShownInPartsAndEditedAsOneLine) {
    const std::string words = [] {
        std::string text;
        for (int i = 0; text.size() < 3 * CodeEditor::kLongLine; ++i) text += fmt::format("word{} ", i);
        return text;
    }();
    const std::string body = fmt::format("first\n{}\n{}\nlast", std::string(2 * CodeEditor::kLongLine + 7, 'B'), words);
    const std::string crlf = fmt::format("{}\r\nend", std::string(2 * CodeEditor::kLongLine, 'C'));
    nlohmann::json aliases;
    aliases["long"] = {{"pattern", "p"}, {"script", body}};
    aliases["crlf"] = {{"pattern", "p"}, {"script", crlf}};
    open(aliases.dump());
    CodeEditor* code = nullptr;
    auto body_now = [&] { return window_->content.text; };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(code, k, modifiers);
        pump();
    };

    click_row("long");
    // The form, and its code editor, are made when first shown.
    code = find<CodeEditor>("code_editor");
    EXPECT_EQ(code->body(), body);
    EXPECT_GT(code->lines(), 4);
    for (int line = 0; line < code->lines(); ++line)
        EXPECT_LE(code->lineLength(line), static_cast<int>(CodeEditor::kLongLine) + 1) << line;
    // The words' line breaks after a blank.
    const long words_part_end = code->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, code->lines() - 3);
    EXPECT_EQ(code->SendScintilla(QsciScintilla::SCI_GETCHARAT, words_part_end - 1), ' ');

    // Typed at the end of the first part of the Bs.
    code->setFocus();
    const long first_part_end = code->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, 1);
    code->SendScintilla(QsciScintilla::SCI_GOTOPOS, first_part_end);
    key(Qt::Key_X);
    std::string typed = body;
    typed.insert(typed.begin() + first_part_end, 'x');
    EXPECT_EQ(body_now(), typed);
    // Backspace at the start of the next part takes its end away, and undo puts it back.
    code->SendScintilla(QsciScintilla::SCI_GOTOPOS, code->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, 2));
    const int lines = code->lines();
    key(Qt::Key_Backspace);
    EXPECT_EQ(code->lines(), lines - 1);
    EXPECT_EQ(body_now(), typed);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(code->lines(), lines);
    EXPECT_EQ(body_now(), typed);

    // Copied across parts: the text as it is.
    code->SendScintilla(QsciScintilla::SCI_SETSEL, 0L, 3L * static_cast<long>(CodeEditor::kLongLine));
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), typed.substr(0, 3 * CodeEditor::kLongLine - 2));
    // A line break pasted in is a line break of the body.
    code->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QApplication::clipboard()->setText(QStringLiteral("\r\nmore\rend"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(body_now(), fmt::format("{}\nmore\nend", typed));

    click_row("crlf");
    EXPECT_EQ(code->lines(), 2);
    EXPECT_EQ(code->body(), crlf);
}

// Rows deeper than the column is wide are reached by scrolling sideways, with the
// scroll bar or by moving the focus to them.
TEST_F(EditorView, DeepRowsAreReachedSideways) {
    std::string path = "l00";
    for (int level = 1; level < 16; ++level) path += fmt::format("/l{:02}", level);
    open(R"({"deepest": {"pattern": "p", "package": ")" + path + R"("}, "top": {"pattern": "p"}})");
    const int deepest = row_index("deepest");
    ASSERT_EQ(rows().node(deepest).depth, 16);
    QScrollBar* sideways = tree()->horizontalScrollBar();
    // Something drawn in the deepest row's button (its icon and name), as far as it is in view.
    auto text_shown = [&] {
        const QRect row = tree()->row_rect(deepest) & tree()->viewport()->rect();
        if (row.isEmpty()) return false;
        const QImage image = tree()->viewport()->grab(row).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != image.pixel(0, 0)) return true;
        return false;
    };
    EXPECT_FALSE(text_shown());
    ASSERT_TRUE(tavrin_test::process_events_until([&] { return sideways->maximum() > 0; }));
    sideways->setValue(sideways->maximum());
    pump();
    EXPECT_TRUE(text_shown());

    // By keyboard: the focus moved to it brings it into view, and back to the top row.
    sideways->setValue(0);
    click_row("top");
    QTest::keyClick(tree(), Qt::Key_Up);
    pump();
    EXPECT_GT(sideways->value(), 0);
    EXPECT_TRUE(text_shown());
    QTest::keyClick(tree(), Qt::Key_Down);
    pump();
    EXPECT_EQ(sideways->value(), 0);
}

TEST_F(EditorView, PageKeysMoveTheFocusedRowByAPage) {
    std::string aliases = "{";
    for (int i = 0; i < 200; ++i) aliases += fmt::format(R"({}"a{:03}": {{"pattern": "p"}})", i ? "," : "", i);
    open(aliases + "}");
    click_row("a000");
    ASSERT_EQ(QApplication::focusWidget(), tree());
    QScrollBar* bar = tree()->verticalScrollBar();
    const int per_page = bar->pageStep() / tree()->row_rect(0).height();
    ASSERT_GT(bar->maximum(), 2 * bar->pageStep());
    QTest::keyClick(tree(), Qt::Key_PageDown);
    QTest::keyClick(tree(), Qt::Key_Space);
    pump();
    // The focused row went down by about a page and is in view.
    const int row = row_index(window_->selected->name);
    EXPECT_GE(row, per_page / 2);
    EXPECT_LE(row, per_page * 2);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(tree()->viewport()->rect().contains(tree()->row_rect(row)));
    QTest::keyClick(tree(), Qt::Key_PageUp);
    QTest::keyClick(tree(), Qt::Key_PageUp);
    QTest::keyClick(tree(), Qt::Key_Space);
    pump();
    EXPECT_EQ(window_->selected->name, "a000");
    EXPECT_EQ(bar->value(), 0);
}

// The focus in another window, the tree scrolled by the wheel: the click that brings the
// editor back selects the row under the pointer and leaves the tree where it was.
TEST_F(EditorView, AClickSelectsTheRowUnderThePointerWhateverHadTheFocus) {
    std::string triggers = "{";
    for (int i = 0; i < 1000; ++i) triggers += fmt::format(R"({}"miss{}": {{"pattern": "x"}})", i ? "," : "", i);
    open("{}", "{}", triggers + "}");
    click_row("miss0");
    ASSERT_EQ(QApplication::focusWidget(), tree());
    QLineEdit game_window;
    game_window.show();
    QApplication::setActiveWindow(&game_window);
    pump();
    ASSERT_FALSE(tree()->hasFocus());
    QScrollBar* bar = tree()->verticalScrollBar();
    while (!tree()->viewport()->rect().contains(tree()->row_rect(row_index("miss142")))) {
        const QPoint at = tree()->viewport()->rect().center();
        QWheelEvent wheel(at, tree()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(tree()->viewport(), &wheel);
        ASSERT_LT(bar->value(), bar->maximum());
    }
    const int scrolled = bar->value();
    const QPoint on_row = tree()->row_rect(row_index("miss132")).center();
    QApplication::setActiveWindow(host_.get());
    ASSERT_TRUE(tree()->hasFocus());
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, on_row);
    pump();
    EXPECT_EQ(window_->selected, (ScriptKey{std::nullopt, "miss132"}));
    EXPECT_TRUE(row_selected("miss132"));
    EXPECT_FALSE(row_selected("miss0"));
    EXPECT_EQ(find<QLineEdit>("name_input")->text(), "miss132");
    EXPECT_EQ(bar->value(), scrolled);

    // A press on one row and a release on another selects neither; a save keeps the tree where it was.
    QTest::mousePress(tree()->viewport(), Qt::LeftButton, {}, tree()->row_rect(row_index("miss133")).center());
    QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, {}, tree()->row_rect(row_index("miss134")).center());
    pump();
    EXPECT_EQ(window_->selected, (ScriptKey{std::nullopt, "miss132"}));
    click("save");
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_TRUE(row_selected("miss132"));
}

TEST_F(EditorView, EachRowIsAccessibleByNameAndKindAndTheSelectedOneSaysSo) {
    open(R"({"a": {"pattern": "p"}, "b": {"pattern": "p", "package": "f"}})", R"({"k": {"key": "Enter"}})");
    click_row("b");
    QAccessibleInterface* tree_access = QAccessible::queryAccessibleInterface(tree());
    ASSERT_NE(tree_access, nullptr);
    std::vector<std::string> rows_seen;
    for (int i = 0; i < tree_access->childCount(); ++i) {
        QAccessibleInterface* row = tree_access->child(i);
        if (!row || row->role() != QAccessible::TreeItem) continue;
        rows_seen.push_back(row->text(QAccessible::Name).toStdString() + ":" +
                            row->text(QAccessible::Description).toStdString() +
                            (row->state().selected ? ":selected" : ""));
    }
    EXPECT_EQ(rows_seen, (std::vector<std::string>{"a:Alias", "f:Folder", "b:Alias:selected", "k:Hotkey"}));
}

// Every control of the window, walked through its accessible interfaces, names what it does
// in its own role; rows report their kind, folders alone as expanded, and a row's toggle
// action picks that row.
TEST_F(EditorView, AssistiveToolsSeeNamedControlsAndRowsThatActOnThemselves) {
    open(R"({"a": {"pattern": "p"}, "b": {"pattern": "p", "package": "f"}, "c": {"pattern": "p", "package": "g"},
             "d": {"pattern": "p", "package": "g"}})",
         R"({"k": {"key": "Enter"}})");
    click("create_trigger");
    click("add_anti_pattern");
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(view_);
    ASSERT_NE(window, nullptr);
    // role:name of every control shown, in tree order; the controls' own names hold no icon glyph.
    std::vector<std::string> controls;
    auto walk = [&](auto& self, QAccessibleInterface* node) -> void {
        if (!node || node->state().invisible) return;
        const QAccessible::Role role = node->role();
        const QString name = node->text(QAccessible::Name);
        const char* kind = role == QAccessible::Button         ? "button"
                           : role == QAccessible::RadioButton  ? "radio"
                           : role == QAccessible::CheckBox     ? "check box"
                           : role == QAccessible::EditableText ? "text"
                           : role == QAccessible::Tree         ? "tree"
                                                               : nullptr;
        if (kind) {
            controls.push_back(std::string(kind) + ":" + name.toStdString());
            EXPECT_FALSE(std::any_of(name.begin(), name.end(), [](QChar c) {
                return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
            })) << controls.back();
        }
        if (role == QAccessible::Tree) return;  // its rows below
        for (int i = 0; i < node->childCount(); ++i) self(self, node->child(i));
    };
    walk(walk, window);
    EXPECT_EQ(controls, (std::vector<std::string>{
                            "button:Create folder", "button:Create alias", "button:Create trigger",
                            "button:Create hotkey", "tree:Scripts", "text:Name", "text:Pattern 1",
                            "button:Remove pattern 1", "text:Anti-pattern 1", "button:Remove anti-pattern 1",
                            "radio:Send as text", "radio:JavaScript", "button:Add Pattern", "button:Add Anti-Pattern",
                            "button:Add Raw Pattern", "text:Script", "button:Discard Changes", "button:Save"}));

    // The rows: name, kind, and the states an assistive tool reads.
    QAccessibleInterface* tree_access = QAccessible::queryAccessibleInterface(tree());
    std::vector<std::string> rows_seen;
    std::vector<QAccessibleInterface*> row_access;
    for (int i = 0; i < tree_access->childCount(); ++i) {
        QAccessibleInterface* row = tree_access->child(i);
        if (!row || row->role() != QAccessible::TreeItem) continue;
        row_access.push_back(row);
        rows_seen.push_back(row->text(QAccessible::Name).toStdString() + ":" +
                            row->text(QAccessible::Description).toStdString() +
                            (row->state().expanded ? ":expanded" : ""));
    }
    EXPECT_EQ(rows_seen, (std::vector<std::string>{"a:Alias", "f:Folder:expanded", "b:Alias", "g:Folder:expanded",
                                                   "c:Alias", "d:Alias", "k:Hotkey"}));

    // Each row's toggle picks that row, wherever it sits in its folder.
    for (std::size_t i = 0; i < row_access.size(); ++i) {
        QAccessibleActionInterface* actions = row_access[i]->actionInterface();
        ASSERT_NE(actions, nullptr) << rows_seen[i];
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction())) << rows_seen[i];
        actions->doAction(QAccessibleActionInterface::toggleAction());
        pump();
        const std::string name = rows_seen[i].substr(0, 1);
        EXPECT_EQ(window_->selected->name, name);
        EXPECT_TRUE(row_selected(name)) << name;
        EXPECT_TRUE(row_access[i]->state().selected) << name;
    }

    // The radios as radios, checked as the language is.
    click_row("a");
    QAccessibleInterface* plaintext = QAccessible::queryAccessibleInterface(find("radio_plaintext"));
    QAccessibleInterface* javascript = QAccessible::queryAccessibleInterface(find("radio_javascript"));
    EXPECT_TRUE(plaintext->state().checked);
    EXPECT_FALSE(javascript->state().checked);
    javascript->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    pump();
    EXPECT_EQ(std::get<Script::Alias>(form().script.value).definition.language, ScriptLang::JS);
    EXPECT_FALSE(plaintext->state().checked);
    EXPECT_TRUE(javascript->state().checked);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(find("create_folder"))->state().disabled);

    // The shortcut recorder: a button showing the chord, whose press starts recording.
    click_row("k");
    QAccessibleInterface* recorder = QAccessible::queryAccessibleInterface(find("hotkey_recorder"));
    EXPECT_EQ(recorder->role(), QAccessible::Button);
    EXPECT_EQ(recorder->text(QAccessible::Name), "Shortcut");
    EXPECT_EQ(recorder->text(QAccessible::Description), "Named(Enter)");
    recorder->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    pump();
    EXPECT_TRUE(window_->recorded_keys.empty());
    EXPECT_EQ(recorder->text(QAccessible::Description), "listening...");
}

// Names are plain text: markup shows as its characters.
TEST_F(EditorView, ANameWithMarkupShowsItsCharacters) {
    const std::string markup = "<b>x</b>";
    open(R"({")" + markup + R"(": {"pattern": "p"}})");
    const QRect row = tree()->row_rect(0);
    const QImage image = tree()->viewport()->grab(row).toImage();
    // The rightmost column drawn in the text's colour is where the whole string ends, far
    // past where a bold "x" would.
    const QColor text = tavrin_theme::qt::color(tavrin_theme::tavrin::secondary_window().text);
    int right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c(image.pixel(x, y));
            if (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) + std::abs(c.blue() - text.blue()) <
                60)
                right = x;
        }
    const int name_left = QFontMetrics(icon_font(16)).horizontalAdvance(QChar(kFolderIcon)) + 8;
    EXPECT_GT(right, name_left + QFontMetrics(tree()->font()).horizontalAdvance(QStringLiteral("<b>x</b")));
    EXPECT_EQ(rows().data(rows().index_of(0), Qt::DisplayRole).toString().toStdString(), markup);
}
